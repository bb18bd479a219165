#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace flurvane::wayland {
namespace {

bool PlainNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// Room for "flurvane-" and ".lock" inside the usual 255-byte name limit.
constexpr std::size_t kLongestName = 200;

}  // namespace

std::string InstanceLockPath(std::string_view runtimeDir, std::string_view display, std::string_view instance) {
    while (runtimeDir.size() > 1 && runtimeDir.back() == '/') runtimeDir.remove_suffix(1);
    if (runtimeDir.empty() || runtimeDir.front() != '/') return {};

    if (display.size() > runtimeDir.size() + 1 && display.substr(0, runtimeDir.size()) == runtimeDir &&
        display[runtimeDir.size()] == '/' && display.find('/', runtimeDir.size() + 1) == std::string_view::npos)
        display.remove_prefix(runtimeDir.size() + 1);

    std::string name;
    for (const char c : display) {
        if (PlainNameByte(c)) {
            name += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            name += escaped;
        }
    }
    if (name.size() > kLongestName) {
        std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
        for (const char c : display) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        name = std::string("hash-") + hex;
    }
    std::string path(runtimeDir == "/" ? "" : runtimeDir);
    path += instance.empty() ? std::string("/flurvane") : "/flurvane-" + std::string(instance);
    return path + "-" + name + ".lock";
}

void InstanceLock::Record(std::string_view record) {
    if (fd_ < 0) return;
    if (ftruncate(fd_, 0) != 0) return;
    const ssize_t written = pwrite(fd_, record.data(), record.size(), 0);
    (void)written;  // a record that could not be written is no record
}

std::string HeldRecord(const std::string& path) {
    if (path.empty()) return {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    std::string record;
    // Only a file someone holds has a record that means anything: a lock
    // taken here means nobody did (it goes again with the close).
    int result;
    do {
        result = flock(fd, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    struct stat st {};
    if (result != 0 && errno == EWOULDBLOCK && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char bytes[64];
        const ssize_t got = pread(fd, bytes, sizeof bytes, 0);
        if (got > 0) record.assign(bytes, static_cast<std::size_t>(got));
    }
    close(fd);
    return record;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) close(fd_);
}

LockState InstanceLock::Take(const std::string& path) {
    if (path.empty()) return LockState::Unavailable;
    if (fd_ >= 0) return LockState::Taken;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return LockState::Unavailable;
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? LockState::Held : LockState::Unavailable;
    }
    fd_ = fd;
    return LockState::Taken;
}

}  // namespace flurvane::wayland
