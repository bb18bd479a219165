#pragma once
// One saver or settings dialog per Wayland display.
//
// Wayland has no list of other clients' windows to search, so the program
// holds an exclusive flock(2) on a file in $XDG_RUNTIME_DIR named after the
// display's socket (its device and inode, so that every spelling of
// WAYLAND_DISPLAY that reaches one compositor shares one lock) for as long as
// it runs. The lock is taken in one step, so of two programs started at the
// same moment only one runs; it goes with the process, however that ends.

#include <string>
#include <string_view>

namespace flurvane::wayland {

// The lock file for the key `display` in `runtimeDir`:
// "<runtimeDir>/flurvane-<name>.lock" (DisplayLockPath gives the socket's
// key). A key given as a path inside the runtime folder counts as its name
// there. Every byte of the name outside A-Z, a-z, 0-9,
// '.', '_' and '-' is written as %XX, so no display name can put the file
// anywhere but in the runtime folder; a name too long for a file name is
// replaced by a hash of it. Empty when `runtimeDir` is not an absolute path.
// An `instance` other than the main one (empty) has its own file,
// "<runtimeDir>/flurvane-<instance>-<name>.lock" (`instance`: plain bytes).
std::string InstanceLockPath(std::string_view runtimeDir, std::string_view display,
                             std::string_view instance = {});

// Where the lock of the display WAYLAND_DISPLAY names lives, or why there is
// none (`Path` empty, `Problem` one phrase for stderr).
struct LockPlace {
    std::string Path;
    std::string Problem;
};

// The socket is found as libwayland finds it: `display` as it stands when it
// is absolute, else in `runtimeDir`; then stat(2) (symbolic links followed,
// as connect(2) follows them) gives its device and inode, the key
// "<device>-<inode>" in hexadecimal.
LockPlace DisplayLockPath(std::string_view runtimeDir, std::string_view display, std::string_view instance = {});

enum class LockState {
    Taken,        // this process holds the lock
    Held,         // another process holds it: end at once
    Unavailable,  // no lock can be taken there: Problem() says why
};

// The record in `path` while another process holds its lock; empty when
// nobody holds it, or it cannot be read.
std::string HeldRecord(const std::string& path);

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates the file if needed (mode 0600, never through a symbolic link,
    // never truncating what is there) and takes the lock without waiting. A
    // path that is not a regular file of this user's is Unavailable.
    LockState Take(const std::string& path);
    // Why the last Take was Unavailable.
    const std::string& Problem() const { return problem_; }
    // Writes `record` as the file's whole content while the lock is held:
    // who holds it ("<process id> saver"), for a later program that must
    // end it (the lock screen ends a saver that runs beside it).
    void Record(std::string_view record);

private:
    int fd_ = -1;
    std::string problem_;
};

}  // namespace flurvane::wayland
