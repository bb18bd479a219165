#pragma once
// The settings store's file operations on POSIX systems.

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "settings/settings_file_system.h"

namespace flurvane {

class PosixFileSystem final : public SettingsFileSystem {
public:
    FileReadResult ReadWhole(const std::string& path, std::string& bytes) override;
    // ReplaceFileWhole on the target (a link is followed and stays a link),
    // then the folder fsync'ed. Missing folders are created with mode 0700.
    // A new file gets mode 0644 (less the umask).
    bool ReplaceWhole(const std::string& path, std::string_view bytes) override;
    // Tries to create (and removes) a temporary file in the folder, so that
    // permissions, read-only mounts and access-control lists all count.
    bool CanCreateFileIn(const std::string& folder) override;
    // strerror's words for the errno of the failed step.
    std::string FailureReason() const override { return reason_; }

    // The reasons given for a file that is refused without a system error.
    static constexpr const char* kNotRegular = "not a regular file";
    static constexpr const char* kTooLarge = "larger than 16 MiB";
    static_assert(kSettingsFileLimit == std::size_t{16} << 20, "kTooLarge names the limit");

private:
    bool Fail(int error);
    bool RefuseUnlessSmallRegular(const struct stat& st);
    std::string reason_;
};

// `path`, or the file a symbolic link there points to, so that replacing
// the file keeps the link. False, with errno set, when the link cannot be
// resolved.
bool ResolveLink(const std::string& path, std::string& target);

// Writes all of `bytes` to `fd`, again after a signal; false with errno set
// when a write fails (EIO when the system takes nothing).
bool WriteAll(int fd, std::string_view bytes);

// Replaces the file at `target` (missing, or a regular file) in one step:
// the bytes go to a new file "<target>.tmp.<pid>.<n>" beside it, created
// exclusively with `newFileMode` (less the umask), given the old file's
// mode when there is one, written, fsync'ed, closed and renamed over the
// target. So the path holds the old file or the new one, whole. On failure
// only that new file is removed. The result is 0, or the errno of the first
// step that failed.
int ReplaceFileWhole(const std::string& target, std::string_view bytes, mode_t newFileMode);

// The folder holding the running program (from /proc/self/exe, else from
// argv0), without a trailing slash; "." when it cannot be found.
std::string ProgramDirectory(const char* argv0);

// True when a CMakeCache.txt is in the folder or one of its parents: the
// program runs from its build tree.
bool InBuildTree(const std::string& programDir);

// The INI path for this program: ChoosePosixIniPath with what the program
// directory holds and the per-user path from XDG_CONFIG_HOME and HOME.
std::string PosixIniPath(const std::string& programDir, SettingsFileSystem& files);

}  // namespace flurvane
