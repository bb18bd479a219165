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
    // Temporary "<path>.tmp-XXXXXX" beside the target (mkstemp), written,
    // fsync'ed, renamed over the target, then the folder fsync'ed. Missing
    // folders are created with mode 0700. A new file gets mode 0644 (less the
    // umask); an existing file keeps its mode.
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
