/*
 * Lets one program at a time hold a display, through an flock on a file whose name is derived from
 * the display's socket. DisplayLockPath turns the socket into a key and InstanceLockPath turns the
 * key into a path. Take opens, checks and locks that file and keeps the descriptor, which Record
 * then writes through. HeldRecord is the other side: a different process reads the record through
 * a descriptor of its own.
 */
#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

    // Only a direct child of the folder loses the prefix: in /run/user/1000 the key
    // "/run/user/1000/wayland-0" becomes "wayland-0", while "/run/user/1000/a/b" stays whole and
    // has its slashes escaped below.
    if (display.size() > runtimeDir.size() + 1 && display.substr(0, runtimeDir.size()) == runtimeDir &&
        display[runtimeDir.size()] == '/' && display.find('/', runtimeDir.size() + 1) == std::string_view::npos)
        display.remove_prefix(runtimeDir.size() + 1);

    std::string name;
    for (const char c : display) {
        if (PlainNameByte(c)) {
            name += c;
        } else {
            // Room for '%', two digits and the NUL. The cast to unsigned char keeps a byte such as
            // 0xE9 at "%E9" where char is signed; sign extension would give eight digits.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            name += escaped;
        }
    }
    // Measured after escaping, which can triple the length: 70 slashes make 210 characters and so
    // take the hash, which runs over the unescaped key.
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

LockPlace DisplayLockPath(std::string_view runtimeDir, std::string_view display, std::string_view instance) {
    if (display.empty()) return {{}, "WAYLAND_DISPLAY is not set"};
    const bool absolute = display.front() == '/';
    if (runtimeDir.empty() || runtimeDir.front() != '/')
        return {{}, "XDG_RUNTIME_DIR is not an absolute folder, so there is no place for the lock"};
    const std::string socket = absolute ? std::string(display) : std::string(runtimeDir) + "/" + std::string(display);
    struct stat st {};
    if (stat(socket.c_str(), &st) != 0)
        return {{}, "cannot find the display's socket " + socket + ": " + std::strerror(errno)};
    char key[64];
    // An inode number is unique only within its device, so the key needs both. Hex digits and '-'
    // pass PlainNameByte, so device 0x2b with inode 0x1f gives "flurvane-2b-1f.lock" for the main
    // instance.
    std::snprintf(key, sizeof key, "%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return {InstanceLockPath(runtimeDir, key, instance), {}};
}

void InstanceLock::Record(std::string_view record) {
    if (fd_ < 0) return;
    // Emptied first, so a shorter record leaves no tail of a longer one behind it.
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
        // A shared request is refused while another descriptor holds the exclusive lock, so
        // EWOULDBLOCK is the answer that makes the record worth reading.
        result = flock(fd, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    struct stat st {};
    if (result != 0 && errno == EWOULDBLOCK && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char bytes[64];
        // At most 64 bytes are read; a longer record comes back cut off.
        const ssize_t got = pread(fd, bytes, sizeof bytes, 0);
        if (got > 0) record.assign(bytes, static_cast<std::size_t>(got));
    }
    close(fd);
    return record;
}

InstanceLock::~InstanceLock() {
    // Closing the descriptor gives up the lock. The file stays in place, and a later Take opens it
    // again.
    if (fd_ >= 0) close(fd_);
}

LockState InstanceLock::Take(const std::string& path) {
    // An object that already holds a lock answers Taken without looking at `path`, so one object
    // never holds two locks.
    if (fd_ >= 0) return LockState::Taken;
    const auto unavailable = [&](std::string why) {
        problem_ = "cannot take the single-instance lock " + path + ": " + std::move(why);
        return LockState::Unavailable;
    };
    if (path.empty()) return unavailable("no path");
    // O_NONBLOCK: a FIFO put there must not hang the open.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int error = errno;
        return unavailable(error == ELOOP ? "it is a symbolic link" : std::strerror(error));
    }
    struct stat st {};
    // Checked on the open descriptor, not on the path, so the file examined is the very file that
    // gets locked.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        const bool regular = S_ISREG(st.st_mode);
        close(fd);
        return unavailable(regular ? "the file belongs to another user" : "it is not a regular file");
    }
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved before close, which may change errno.
        const int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? LockState::Held : unavailable(std::strerror(error));
    }
    // Set only once the lock is held, so `fd_` >= 0 means "locked" to Record, to the destructor
    // and to a second Take.
    fd_ = fd;
    return LockState::Taken;
}

}  // namespace flurvane::wayland
