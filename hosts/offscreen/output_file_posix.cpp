#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

namespace flurvane::render {
namespace {

bool Fail(std::string& reason, int error) {
    reason = std::generic_category().message(error);
    return false;
}

bool WriteAll(int fd, std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// A device or FIFO: written as it is, never created, truncated or removed.
bool WriteInPlace(const std::string& path, std::span<const unsigned char> bytes, std::string& reason) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(reason, errno);
    int error = 0;
    if (!WriteAll(fd, bytes)) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    return error == 0 || Fail(reason, error);
}

}  // namespace

bool WriteOutputFile(const std::string& path, std::span<const unsigned char> bytes, std::string& reason) {
    std::string target = path;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) == nullptr) return Fail(reason, errno);
        target = resolved;
    }
    const bool exists = stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return Fail(reason, errno);
    if (exists && S_ISDIR(st.st_mode)) return Fail(reason, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) return WriteInPlace(target, bytes, reason);

    // A new file beside the target, created exclusively so nothing already
    // there is followed or reused, and only ever removed by us.
    static unsigned counter = 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".tmp." + std::to_string(getpid()) + "." + std::to_string(++counter);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Fail(reason, errno);
    int error = 0;
    const auto step = [&error](bool done) {
        if (!done && error == 0) error = errno != 0 ? errno : EIO;
        return done;
    };
    bool ok = step(WriteAll(fd, bytes));
    if (ok && exists) ok = step(fchmod(fd, st.st_mode & 07777) == 0);
    if (ok) ok = step(fsync(fd) == 0);
    if (!step(close(fd) == 0)) ok = false;
    if (ok) ok = step(rename(temporary.c_str(), target.c_str()) == 0);
    if (!ok) {
        unlink(temporary.c_str());
        return Fail(reason, error);
    }
    return true;
}

}  // namespace flurvane::render
