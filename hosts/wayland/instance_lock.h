#pragma once
// One saver or settings dialog per Wayland display.
//
// Wayland has no list of other clients' windows to search, so the program
// holds an exclusive flock(2) on a file in $XDG_RUNTIME_DIR named after the
// display for as long as it runs. The lock is taken in one step, so of two
// programs started at the same moment only one runs; it goes with the
// process, however that ends.

#include <string>
#include <string_view>

namespace flurvane::wayland {

// The lock file for `display` (WAYLAND_DISPLAY: a socket name, or a path)
// in `runtimeDir`: "<runtimeDir>/flurvane-<name>.lock". A display given as
// a path inside the runtime folder counts as its name there, so both
// spellings share one lock. Every byte of the name outside A-Z, a-z, 0-9,
// '.', '_' and '-' is written as %XX, so no display name can put the file
// anywhere but in the runtime folder; a name too long for a file name is
// replaced by a hash of it. Empty when `runtimeDir` is not an absolute path.
// An `instance` other than the main one (empty) has its own file,
// "<runtimeDir>/flurvane-<instance>-<name>.lock" (`instance`: plain bytes).
std::string InstanceLockPath(std::string_view runtimeDir, std::string_view display,
                             std::string_view instance = {});

enum class LockState {
    Taken,        // this process holds the lock
    Held,         // another process holds it: end at once
    Unavailable,  // no lock file can be made (no runtime folder): run unguarded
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

    // Creates the file if needed (mode 0600, never through a symbolic link)
    // and takes the lock without waiting.
    LockState Take(const std::string& path);
    // Writes `record` as the file's whole content while the lock is held:
    // who holds it ("<process id> saver"), for a later program that must
    // end it (the lock screen ends a saver that runs beside it).
    void Record(std::string_view record);

private:
    int fd_ = -1;
};

}  // namespace flurvane::wayland
