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
    // ReplaceFileWhole on the target (a link is followed and stays a link;
    // a link to a missing file creates that file, and a failure names it),
    // then the folder fsync'ed. Missing folders are created with mode 0700.
    // A new file gets mode 0644 (less the umask). The empty path (no
    // settings file) fails with kNoSettingsFile.
    bool ReplaceWhole(const std::string& path, std::string_view bytes) override;
    // Tries to create (and removes) a temporary file in the folder, so that
    // permissions, read-only mounts and access-control lists all count.
    bool CanCreateFileIn(const std::string& folder) override;
    // strerror's words for the errno of the failed step.
    std::string FailureReason() const override { return reason_; }

    // The reasons given for a file that is refused without a system error.
    static constexpr const char* kNotRegular = "not a regular file";
    static constexpr const char* kTooLarge = "larger than 16 MiB";
    // The reason a save to the empty path (no settings file) fails.
    static constexpr const char* kNoSettingsFile =
        "no settings file: HOME is unset or not absolute, and the password database names no home folder";
    static_assert(kSettingsFileLimit == std::size_t{16} << 20, "kTooLarge names the limit");

private:
    bool Fail(int error);
    bool RefuseUnlessSmallRegular(const struct stat& st);
    std::string reason_;
};

// `path`, or the file a symbolic link there points to (through a chain of
// links, each relative one read against its own folder), so that replacing
// the file keeps the link. The target need not exist: a link to a missing
// file names that file. False, with errno set, when a link cannot be read
// or the chain is too long (ELOOP).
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

// True when the program runs from this project's build tree: the nearest
// CMakeCache.txt in the folder or above it names this project
// (CMAKE_PROJECT_NAME:STATIC=...), is a regular file, and neither it nor its
// folder can be written by another user (each belongs to this user or root,
// with no write for others, nor for a group other than the owner's private
// one).
bool InBuildTree(const std::string& programDir);

// The INI path for this program: ChoosePosixIniPath with what the program
// directory holds and the per-user path from XDG_CONFIG_HOME, HOME and the
// password database's entry for this user. Empty when there is none.
std::string PosixIniPath(const std::string& programDir, SettingsFileSystem& files);

}  // namespace flurvane
