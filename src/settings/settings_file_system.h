#pragma once
// The file operations the settings store needs, behind an interface so the
// core does no platform I/O itself and tests can inject failures.
//
// Hosts implement it once per platform (hosts/common for POSIX, hosts/win32
// for Windows). Paths are the platform's own narrow strings (UTF-8 on POSIX).

#include <cstddef>
#include <string>
#include <string_view>

namespace flurvane {

enum class FileReadResult {
    Read,     // the whole file is in `bytes`
    Missing,  // no such file (or a missing folder on the way)
    Failed,   // the file exists but could not be read, or was refused
};

// The largest settings file read: far above any real one (a few hundred
// bytes), small enough that a hostile file cannot eat the memory or stall
// the start.
inline constexpr std::size_t kSettingsFileLimit = std::size_t{16} << 20;  // 16 MiB

class SettingsFileSystem {
public:
    virtual ~SettingsFileSystem() = default;

    // Reads the whole file into `bytes` (cleared first). Only a regular file
    // (a link to one is followed) of at most kSettingsFileLimit bytes is
    // read; it is opened without blocking and checked as opened. Anything
    // else (a device, a FIFO, a socket, a folder, a larger file) is Failed
    // without a byte read, so loading takes the defaults and a save leaves
    // it alone.
    virtual FileReadResult ReadWhole(const std::string& path, std::string& bytes) = 0;

    // Replaces the file with exactly `bytes`, durably: the bytes go to a new
    // temporary file beside the target, are flushed to disk, and the
    // temporary is renamed over the target, so that at every moment the path
    // holds either the old file or the new one, whole. Missing folders of the
    // path are created first. On any failure the old file is untouched, the
    // temporary is removed, and the result is false.
    virtual bool ReplaceWhole(const std::string& path, std::string_view bytes) = 0;

    // True when the current user can create a file in this folder.
    virtual bool CanCreateFileIn(const std::string& folder) = 0;

    // Why the most recent ReadWhole that gave Failed, or ReplaceWhole that
    // gave false, failed: the system's own words in UTF-8 ("Permission
    // denied", "No space left on device"), for messages shown to the user.
    // Empty when the layer has no words for it.
    virtual std::string FailureReason() const { return {}; }
};

}  // namespace flurvane
