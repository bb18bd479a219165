#include "posix_file_system.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "settings/settings_location.h"

namespace flurvane {
namespace {

// The folder part of a path ("." when it has none).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Creates the folder and its missing parents, each with mode 0700.
bool MakeFolders(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT) return false;
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolders(parent)) return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Opens a new, unused file beside `base` for writing: "<base><suffix><pid>.<n>",
// created exclusively (with `mode`, less the umask) so that nothing already
// there is followed or reused.
int CreateUniqueFile(const std::string& base, const char* suffix, std::string& name, mode_t mode = 0644) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = base + suffix + std::to_string(getpid()) + "." + std::to_string(++counter);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

std::optional<std::string_view> Env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

}  // namespace

bool ResolveLink(const std::string& path, std::string& target) {
    // Each link is read and followed by hand, so that a link whose target
    // does not exist yet still names it: the save creates that file.
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
        if (!S_ISLNK(st.st_mode)) return true;
        if (hops == 40) {  // the kernel's own limit on a chain of links
            errno = ELOOP;
            return false;
        }
        std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(target.c_str(), text.data(), text.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) == text.size()) {  // the link changed while it was read
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string next(text.data(), static_cast<std::size_t>(n));
        if (next.empty()) {
            errno = ENOENT;
            return false;
        }
        // A relative link is relative to the folder that holds it.
        target = next.front() == '/' ? next : FolderOf(target) + "/" + next;
    }
}

bool WriteAll(int fd, std::string_view bytes) {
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
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int ReplaceFileWhole(const std::string& target, std::string_view bytes, mode_t newFileMode) {
    std::string temporary;
    const int fd = CreateUniqueFile(target, ".tmp.", temporary, newFileMode);
    if (fd < 0) return errno;
    // The first failing step's errno is the result.
    int error = 0;
    const auto step = [&error](bool done) {
        if (!done && error == 0) error = errno != 0 ? errno : EIO;
        return done;
    };
    bool ok = step(WriteAll(fd, bytes));
    struct stat old {};
    if (ok && stat(target.c_str(), &old) == 0) ok = step(fchmod(fd, old.st_mode & 07777) == 0);
    if (ok) ok = step(fsync(fd) == 0);
    if (!step(close(fd) == 0)) ok = false;
    if (ok) ok = step(rename(temporary.c_str(), target.c_str()) == 0);
    if (!ok) unlink(temporary.c_str());
    return error;
}

bool PosixFileSystem::Fail(int error) {
    reason_ = std::generic_category().message(error);
    return false;
}

FileReadResult PosixFileSystem::ReadWhole(const std::string& path, std::string& bytes) {
    bytes.clear();
    // A look before opening, so that no device or FIFO is even opened (an
    // open can block, or act on a device); the same test is made again on
    // what was opened, which is what counts.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FileReadResult::Missing;
        Fail(errno);
        return FileReadResult::Failed;
    }
    if (!RefuseUnlessSmallRegular(st)) return FileReadResult::Failed;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FileReadResult::Missing;
        Fail(errno);
        return FileReadResult::Failed;
    }
    const auto failed = [&](int error) {
        if (error != 0) Fail(error);
        close(fd);
        bytes.clear();
        return FileReadResult::Failed;
    };
    if (fstat(fd, &st) != 0) return failed(errno);
    if (!RefuseUnlessSmallRegular(st)) return failed(0);
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno);
        }
        // A file that grows past the limit while being read is refused too.
        if (bytes.size() + static_cast<std::size_t>(n) > kSettingsFileLimit) {
            reason_ = kTooLarge;
            return failed(0);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return FileReadResult::Read;
}

bool PosixFileSystem::RefuseUnlessSmallRegular(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    if (!S_ISREG(st.st_mode)) {
        reason_ = kNotRegular;
        return false;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > kSettingsFileLimit) {
        reason_ = kTooLarge;
        return false;
    }
    return true;
}

bool PosixFileSystem::ReplaceWhole(const std::string& path, std::string_view bytes) {
    if (path.empty()) {
        reason_ = kNoSettingsFile;
        return false;
    }
    // A symbolic link stays a link: the file it points to is replaced, or
    // created when it does not exist yet. A failure there names that file.
    std::string target;
    if (!ResolveLink(path, target)) return Fail(errno);
    const auto failed = [&](int error) {
        Fail(error);
        if (target != path) reason_ = target + ": " + reason_;
        return false;
    };
    const std::string folder = FolderOf(target);
    if (!MakeFolders(folder)) return failed(errno);
    if (const int error = ReplaceFileWhole(target, bytes, 0644); error != 0) return failed(error);
    SyncFolder(folder);
    return true;
}

bool PosixFileSystem::CanCreateFileIn(const std::string& folder) {
    std::string probe;
    const int fd = CreateUniqueFile((folder.empty() ? std::string(".") : folder) + "/", ".flurvane-probe.", probe);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

std::string ProgramDirectory(const char* argv0) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string exe;
    if (n > 0) {
        exe.assign(buffer, static_cast<std::size_t>(n));
    } else if (argv0 != nullptr && std::string_view(argv0).find('/') != std::string_view::npos) {
        char resolved[PATH_MAX];
        exe = realpath(argv0, resolved) != nullptr ? resolved : argv0;
    } else {
        return ".";
    }
    return FolderOf(exe);
}

namespace {

// True when no user but the owner can change what the folder or file holds:
// it belongs to this user or to root, and neither others nor a group may
// write it (a group only when it is the owner's own private group, as with
// a umask of 002).
bool OnlyOwnerWrites(const struct stat& st) {
    if (st.st_uid != getuid() && st.st_uid != 0) return false;
    if ((st.st_mode & S_IWOTH) != 0) return false;
    if ((st.st_mode & S_IWGRP) == 0) return true;
    const passwd* owner = getpwuid(st.st_uid);
    const group* group = getgrgid(st.st_gid);
    return owner != nullptr && group != nullptr && owner->pw_gid == st.st_gid &&
           std::string_view(owner->pw_name) == group->gr_name && (group->gr_mem == nullptr || group->gr_mem[0] == nullptr);
}

// True when the file is a CMakeCache.txt that this project wrote: a regular
// file (not a link) that only its owner writes, with the line CMake writes
// for the top project's name.
bool NamesThisProject(const std::string& cache) {
    const int fd = open(cache.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    std::string text;
    constexpr std::size_t kLimit = std::size_t{4} << 20;  // a real cache is a few dozen KiB
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && OnlyOwnerWrites(st) && st.st_size >= 0 &&
        static_cast<std::size_t>(st.st_size) <= kLimit) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || text.size() + static_cast<std::size_t>(n) > kLimit) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    constexpr std::string_view kLine = "CMAKE_PROJECT_NAME:STATIC=" FLURVANE_PROJECT_NAME;
    for (std::size_t at = text.find(kLine); at != std::string::npos; at = text.find(kLine, at + 1)) {
        const std::size_t end = at + kLine.size();
        const bool starts = at == 0 || text[at - 1] == '\n';
        const bool ends = end == text.size() || text[end] == '\n' || text[end] == '\r';
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

bool InBuildTree(const std::string& programDir) {
    // The nearest CMakeCache.txt at or above the program's folder marks its
    // build root; only that one counts, and only when this project wrote it
    // in a folder no other user can write. So a stray cache (one left in the
    // home folder, or by anyone in the shared temporary folder) never moves
    // the settings of a copy below it.
    std::string folder = programDir;
    for (;;) {
        const std::string cache = folder + "/CMakeCache.txt";
        struct stat st {};
        if (lstat(cache.c_str(), &st) == 0) {
            struct stat holder {};
            return stat(folder.c_str(), &holder) == 0 && OnlyOwnerWrites(holder) && NamesThisProject(cache);
        }
        if (folder == "/" || folder == ".") return false;
        const std::string parent = FolderOf(folder);
        if (parent == folder) return false;
        folder = parent;
    }
}

std::string PosixIniPath(const std::string& programDir, SettingsFileSystem& files) {
    const std::string programIni = ProgramDirIniPath(programDir, '/');
    PosixProgramFolder folder;
    struct stat st {};
    if (lstat(programIni.c_str(), &st) == 0 && access(programIni.c_str(), W_OK) == 0) {
        // The save replaces the file with a new one made beside it (beside
        // the target of a link), so that folder must take a new file too.
        char resolved[PATH_MAX];
        const std::string target = realpath(programIni.c_str(), resolved) != nullptr ? resolved : programIni;
        folder.SavableIniThere = files.CanCreateFileIn(FolderOf(target));
    }
    folder.InBuildTree = InBuildTree(programDir);
    // The password database's home folder, for when HOME is unset or not
    // absolute (a root shell started without one, a service).
    std::optional<std::string> passwordHome;
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
        passwordHome = user->pw_dir;
    return ChoosePosixIniPath(programIni, folder,
                              PosixUserIniPath(Env("XDG_CONFIG_HOME"), Env("HOME"), passwordHome));
}

}  // namespace flurvane
