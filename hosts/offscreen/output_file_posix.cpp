/*
 * Writes output bytes by one of two routes, chosen by what stands at the path once links are
 * resolved. Missing and regular files go to ReplaceFileWhole, directories are refused, and the
 * rest is written in place.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "posix_file_system.h"

namespace flurvane::render {
namespace {

// Always false, so callers can return it directly; `error` is an errno value.
bool Fail(std::string& reason, int error) {
    reason = std::generic_category().message(error);
    return false;
}

std::string_view AsText(std::span<const unsigned char> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A device or FIFO: written as it is, never created, truncated or removed.
bool WriteInPlace(const std::string& path, std::span<const unsigned char> bytes, std::string& reason) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(reason, errno);
    // The first error wins: close runs even after a failed write, but its error counts only if the
    // write succeeded.
    int error = 0;
    if (!WriteAll(fd, AsText(bytes))) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    return error == 0 || Fail(reason, error);
}

}  // namespace

bool WriteOutputFile(const std::string& path, std::span<const unsigned char> bytes, std::string& reason) {
    std::string target;
    if (!ResolveLink(path, target)) return Fail(reason, errno);
    struct stat st {};
    const bool exists = stat(target.c_str(), &st) == 0;
    // Only ENOENT means a missing file; any other stat failure ends here.
    if (!exists && errno != ENOENT) return Fail(reason, errno);
    if (exists && S_ISDIR(st.st_mode)) return Fail(reason, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) return WriteInPlace(target, bytes, reason);
    const int error = ReplaceFileWhole(target, AsText(bytes), 0666);
    return error == 0 || Fail(reason, error);
}

}  // namespace flurvane::render
