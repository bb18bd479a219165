// The POSIX settings file operations on a real temporary folder.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <string>
#include <vector>

#include "posix_file_system.h"
#include "settings_expect.h"
#include "settings/settings_store.h"

namespace flurvane {
namespace {

const Settings kDefaults = DefaultSettings();

// Sets (or, with nullptr, unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The lines CMake writes around the project's name in a build tree's cache.
std::string CacheNaming(const std::string& project) {
    return "# This is the CMakeCache file.\n\nCMAKE_BUILD_TYPE:STRING=Release\n//Value Computed by CMake\n"
           "CMAKE_PROJECT_NAME:STATIC=" + project + "\nCMAKE_SKIP_RPATH:BOOL=NO\n";
}

class PosixFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/flurvane-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    std::string Path(const std::string& name) const { return root_ + "/" + name; }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    std::string root_;
    PosixFileSystem files_;
};

TEST_F(PosixFiles, ReadTellsMissingFromFailed) {
    std::string bytes = "stale";
    EXPECT_EQ(files_.ReadWhole(Path("none.ini"), bytes), FileReadResult::Missing);
    EXPECT_TRUE(bytes.empty());
    Write(Path("plain"), "x");
    EXPECT_EQ(files_.ReadWhole(Path("plain/under.ini"), bytes), FileReadResult::Missing);
    EXPECT_EQ(files_.ReadWhole(root_, bytes), FileReadResult::Failed);  // a folder
    const std::string big(300000, 'a');
    Write(Path("big.ini"), big + std::string("\0z", 2));
    EXPECT_EQ(files_.ReadWhole(Path("big.ini"), bytes), FileReadResult::Read);
    EXPECT_EQ(bytes, big + std::string("\0z", 2));
}

// Runs `work` on a thread; when it has not returned after five seconds,
// `unblock` runs (so a blocked open or read comes back) and the result is
// false.
bool ReturnsPromptly(const std::function<void()>& work, const std::function<void()>& unblock) {
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
    unblock();
    done.wait();
    return false;
}

// What the settings path may be made to point at: each is refused without
// a byte read, loads as no file (the defaults), and a save leaves it alone.
TEST_F(PosixFiles, OnlySmallRegularFilesAreRead) {
    ASSERT_EQ(symlink("/dev/zero", Path("zero.ini").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", Path("null.ini").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("fifo.ini").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(Path("held.ini").c_str(), 0600), 0);
    const int writer = open(Path("held.ini").c_str(), O_RDWR | O_CLOEXEC);  // a writer that sends nothing
    ASSERT_GE(writer, 0);
    Write(Path("sparse.ini"), "[Section]\r\n");
    ASSERT_EQ(truncate(Path("sparse.ini").c_str(), off_t{2} << 30), 0);
    Write(Path("over.ini"), std::string(kSettingsFileLimit + 1, ';'));

    const struct {
        const char* name;
        const char* reason;
    } refused[] = {
        {"zero.ini", PosixFileSystem::kNotRegular}, {"null.ini", PosixFileSystem::kNotRegular},
        {"fifo.ini", PosixFileSystem::kNotRegular}, {"held.ini", PosixFileSystem::kNotRegular},
        {"sparse.ini", PosixFileSystem::kTooLarge}, {"over.ini", PosixFileSystem::kTooLarge},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        const auto unblock = [&] {
            // Opening the FIFO's other end lets a blocked open or read return.
            const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) close(fd);
            close(writer);
        };
        std::string bytes = "stale";
        FileReadResult result = FileReadResult::Read;
        ASSERT_TRUE(ReturnsPromptly([&] { result = files_.ReadWhole(path, bytes); }, unblock));
        EXPECT_EQ(result, FileReadResult::Failed);
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(files_.FailureReason(), c.reason);

        Settings loaded;
        ASSERT_TRUE(ReturnsPromptly([&] { LoadSettings(loaded, files_, path); }, unblock));
        {
            SCOPED_TRACE("a refused file loads as no file");
            testing::ExpectSettings(loaded, kDefaults);
        }

        std::string reason;
        bool saved = true;
        ASSERT_TRUE(ReturnsPromptly(
            [&] { saved = SaveSettingsCommit(files_, path, {" 4", " 1", " 1", " 500", " 2", " 0", " 0", " 0", " 0"}, &reason); },
            unblock));
        EXPECT_FALSE(saved);
        EXPECT_EQ(reason, c.reason);
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the refused file was replaced";
        EXPECT_EQ(after.st_size, before.st_size);
    }
    close(writer);
    EXPECT_EQ(Names(root_).size(), 6u) << "a temporary file was left behind";

    // A file of exactly the limit, and a link to a regular file, are read.
    const std::string full = "[Section]\r\n\xBB\xB2\xBD\xDE= 7\r\n" + std::string(kSettingsFileLimit - 20, ';');
    ASSERT_EQ(full.size(), kSettingsFileLimit);
    Write(Path("full.ini"), full);
    ASSERT_EQ(symlink(Path("full.ini").c_str(), Path("link.ini").c_str()), 0);
    std::string bytes;
    EXPECT_EQ(files_.ReadWhole(Path("link.ini"), bytes), FileReadResult::Read);
    EXPECT_TRUE(bytes == full);  // not EXPECT_EQ: 16 MiB in a failure message
    Settings loaded;
    LoadSettings(loaded, files_, Path("link.ini"));
    EXPECT_EQ(loaded.Size, 7.0f);
}

TEST_F(PosixFiles, ReplaceCreatesFoldersAndLeavesNoTemporary) {
    const std::string path = Path("a/b/Flurvane.ini");
    ASSERT_TRUE(files_.ReplaceWhole(path, "one"));
    std::string bytes;
    ASSERT_EQ(files_.ReadWhole(path, bytes), FileReadResult::Read);
    EXPECT_EQ(bytes, "one");
    struct stat st {};
    ASSERT_EQ(stat(Path("a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(files_.ReplaceWhole(path, "two"));
    ASSERT_EQ(files_.ReadWhole(path, bytes), FileReadResult::Read);
    EXPECT_EQ(bytes, "two");
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // an existing file keeps its mode
    EXPECT_EQ(Names(Path("a/b")), std::vector<std::string>{"Flurvane.ini"});
}

TEST_F(PosixFiles, FailedReplaceLeavesTheOldFileAndNoTemporary) {
    // The target is a folder: the rename fails after the temporary was written.
    ASSERT_EQ(mkdir(Path("target.ini").c_str(), 0700), 0);
    EXPECT_FALSE(files_.ReplaceWhole(Path("target.ini"), "new"));
    EXPECT_EQ(files_.FailureReason(), "Is a directory");
    EXPECT_EQ(Names(root_), std::vector<std::string>{"target.ini"});
    // A folder on the way is a file.
    Write(Path("plain"), "keep");
    EXPECT_FALSE(files_.ReplaceWhole(Path("plain/Flurvane.ini"), "new"));
    EXPECT_EQ(files_.FailureReason(), "Not a directory");
    std::string bytes;
    ASSERT_EQ(files_.ReadWhole(Path("plain"), bytes), FileReadResult::Read);
    EXPECT_EQ(bytes, "keep");
}

TEST_F(PosixFiles, ReplaceThroughASymbolicLinkKeepsTheLink) {
    Write(Path("real.ini"), "old");
    ASSERT_EQ(symlink(Path("real.ini").c_str(), Path("link.ini").c_str()), 0);
    ASSERT_TRUE(files_.ReplaceWhole(Path("link.ini"), "new"));
    struct stat st {};
    ASSERT_EQ(lstat(Path("link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::string bytes;
    ASSERT_EQ(files_.ReadWhole(Path("real.ini"), bytes), FileReadResult::Read);
    EXPECT_EQ(bytes, "new");
}

// A link to a file that does not exist yet: the save creates the link's
// target (and its folder), through a chain of links and relative ones, and
// the link stays a link. A failure names the target, not the link.
TEST_F(PosixFiles, SaveThroughADanglingLinkCreatesItsTarget) {
    ASSERT_EQ(symlink("dots/Flurvane.ini", Path("relative.ini").c_str()), 0);
    ASSERT_EQ(symlink(Path("relative.ini").c_str(), Path("chain.ini").c_str()), 0);
    ASSERT_TRUE(SaveSettingsCommit(files_, Path("chain.ini"), {" 4", " 1", " 1", " 500", " 2", " 0", " 0", " 0", " 0"}));
    for (const char* link : {"relative.ini", "chain.ini"}) {
        struct stat st {};
        ASSERT_EQ(lstat(Path(link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
    Settings loaded;
    LoadSettings(loaded, files_, Path("dots/Flurvane.ini"));
    EXPECT_EQ(loaded.Size, 4.0f);
    EXPECT_EQ(loaded.Quantity, 500);
    EXPECT_EQ(Names(Path("dots")), std::vector<std::string>{"Flurvane.ini"});

    Write(Path("plain"), "keep");
    ASSERT_EQ(symlink(Path("plain/Flurvane.ini").c_str(), Path("blocked.ini").c_str()), 0);
    std::string reason;
    EXPECT_FALSE(SaveSettingsCommit(files_, Path("blocked.ini"), {" 4", " 1", " 1", " 500", " 2", " 0", " 0", " 0", " 0"},
                                    &reason));
    EXPECT_EQ(reason, Path("plain/Flurvane.ini") + ": Not a directory");

    ASSERT_EQ(symlink(Path("loop-b.ini").c_str(), Path("loop-a.ini").c_str()), 0);
    ASSERT_EQ(symlink(Path("loop-a.ini").c_str(), Path("loop-b.ini").c_str()), 0);
    EXPECT_FALSE(files_.ReplaceWhole(Path("loop-a.ini"), "x"));
    EXPECT_EQ(files_.FailureReason(), std::generic_category().message(ELOOP));
}

// With no home folder at all the path is empty: a save there fails and
// writes nothing anywhere.
TEST_F(PosixFiles, SaveToNoSettingsFileFails) {
    EXPECT_FALSE(files_.ReplaceWhole("", "x"));
    EXPECT_EQ(files_.FailureReason(), PosixFileSystem::kNoSettingsFile);
    std::string bytes;
    EXPECT_EQ(files_.ReadWhole("", bytes), FileReadResult::Missing);
}

TEST_F(PosixFiles, CanCreateFileIn) {
    EXPECT_TRUE(files_.CanCreateFileIn(root_));
    EXPECT_TRUE(Names(root_).empty());  // the probe is removed
    EXPECT_FALSE(files_.CanCreateFileIn(Path("missing")));
    if (geteuid() != 0) {
        ASSERT_EQ(mkdir(Path("closed").c_str(), 0500), 0);
        EXPECT_FALSE(files_.CanCreateFileIn(Path("closed")));
        chmod(Path("closed").c_str(), 0700);
    }
}

TEST_F(PosixFiles, ClosedProgramFolderUsesThePerUserFileForLoadAndSave) {
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = oldXdg ? oldXdg : "";
    setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    const std::string user = PosixIniPath(Path("no-such-program-folder"), files_);
    EXPECT_EQ(user, Path("config/flurvane/Flurvane.ini"));
    if (oldXdg) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");

    // The per-user folder is created by the save.
    ASSERT_TRUE(SaveSettingsCommit(files_, user, {" 4", " 10", " 10", " 800", " 5", " 1", " 1", " 1", " 0"}));
    Settings s;
    LoadSettings(s, files_, user);
    EXPECT_EQ(s.Size, 4.0f);
    EXPECT_EQ(s.QuantityRandom, 0);
}

// HOME unset or not absolute: the home folder from the password database,
// never the program's folder.
TEST_F(PosixFiles, WithoutAUsableHomeThePasswordDatabaseNamesTheFolder) {
    const passwd* user = getpwuid(getuid());
    if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] != '/') GTEST_SKIP() << "no home in the database";
    const std::string expected = std::string(user->pw_dir) + "/.config/flurvane/Flurvane.ini";
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ASSERT_EQ(mkdir(Path("prog").c_str(), 0700), 0);
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        SCOPED_TRACE(home == nullptr ? "unset" : home);
        ScopedEnv scoped("HOME", home);
        EXPECT_EQ(PosixIniPath(Path("prog"), files_), expected);
    }
}

// The program's folder holds the settings only for a portable copy (a
// Flurvane.ini this user can save is already there) or in a build tree.
// Run as root and as a normal user: root can write files that others cannot.
TEST_F(PosixFiles, ProgramFolderHoldsTheSettingsOnlyForAPortableCopyOrABuildTree) {
    const bool root = geteuid() == 0;
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = oldXdg ? oldXdg : "";
    setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    const std::string user = Path("config/flurvane/Flurvane.ini");
    const std::string prog = Path("prog");
    const std::string ini = prog + "/Flurvane.ini";
    const struct {
        const char* name;
        std::function<void()> seed;
        bool programFolder;
    } cases[] = {
        {"writable folder, no file", [] {}, false},
        {"writable file", [&] { Write(ini, "[Section]\n"); }, true},
        {"read-only file", [&] { Write(ini, ""); chmod(ini.c_str(), 0444); }, root},
        {"writable file in a closed folder",
         [&] { Write(ini, ""); chmod(ini.c_str(), 0666); chmod(prog.c_str(), 0555); }, root},
        {"FIFO", [&] { mkfifo(ini.c_str(), 0600); }, true},
        {"link to a writable file", [&] { Write(Path("real.ini"), ""); symlink(Path("real.ini").c_str(), ini.c_str()); },
         true},
        {"dangling link", [&] { symlink(Path("none.ini").c_str(), ini.c_str()); }, false},
        {"a folder named Flurvane.ini", [&] { mkdir(ini.c_str(), 0700); }, true},
        {"build tree", [&] { Write(Path("CMakeCache.txt"), CacheNaming("Flurvane")); }, true},
        {"build tree in a closed folder",
         [&] { Write(Path("CMakeCache.txt"), CacheNaming("Flurvane")); chmod(prog.c_str(), 0555); }, true},
        {"cache in the program's own folder", [&] { Write(prog + "/CMakeCache.txt", CacheNaming("Flurvane")); }, true},
        // A cache that is not ours, or that another user could have put or
        // changed there, is no build tree.
        {"empty CMakeCache.txt", [&] { Write(Path("CMakeCache.txt"), ""); }, false},
        {"another project's cache", [&] { Write(Path("CMakeCache.txt"), CacheNaming("Flurvane2")); }, false},
        {"our name in another line",
         [&] { Write(Path("CMakeCache.txt"), "X_CMAKE_PROJECT_NAME:STATIC=Flurvane\n"); }, false},
        {"a nearer stray cache hides ours",
         [&] { Write(Path("CMakeCache.txt"), CacheNaming("Flurvane")); Write(prog + "/CMakeCache.txt", ""); }, false},
        {"cache others can write",
         [&] { Write(Path("CMakeCache.txt"), CacheNaming("Flurvane")); chmod(Path("CMakeCache.txt").c_str(), 0666); },
         false},
        {"cache in a folder others can write",
         [&] { Write(Path("CMakeCache.txt"), CacheNaming("Flurvane")); chmod(root_.c_str(), 01777); }, false},
        {"link to our cache",
         [&] { Write(Path("real.ini"), CacheNaming("Flurvane")); symlink(Path("real.ini").c_str(), Path("CMakeCache.txt").c_str()); },
         false},
        {"CMakeCache.txt that is a folder", [&] { mkdir(Path("CMakeCache.txt").c_str(), 0700); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mkdir(prog.c_str(), 0700), 0);
        c.seed();
        EXPECT_EQ(PosixIniPath(prog, files_), c.programFolder ? ini : user);
        EXPECT_EQ(InBuildTree(prog + "/."), c.name == std::string("build tree") ||
                                                 c.name == std::string("build tree in a closed folder") ||
                                                 c.name == std::string("cache in the program's own folder"));
        chmod(prog.c_str(), 0700);
        chmod(root_.c_str(), 0700);
        std::error_code ec;
        std::filesystem::remove_all(prog, ec);
        std::filesystem::remove_all(Path("real.ini"), ec);
        std::filesystem::remove_all(Path("CMakeCache.txt"), ec);
    }
    if (oldXdg) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");

    // As root: a cache of ours that another user owns.
    if (root) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) return;
        ASSERT_EQ(mkdir(prog.c_str(), 0700), 0);
        Write(Path("CMakeCache.txt"), CacheNaming("Flurvane"));
        EXPECT_TRUE(InBuildTree(prog));
        ASSERT_EQ(chown(Path("CMakeCache.txt").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        EXPECT_FALSE(InBuildTree(prog));
        ASSERT_EQ(chown(Path("CMakeCache.txt").c_str(), 0, 0), 0);
        ASSERT_EQ(chown(root_.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        EXPECT_FALSE(InBuildTree(prog)) << "the cache's folder belongs to another user";
        ASSERT_EQ(chown(root_.c_str(), 0, 0), 0);
    }
}

TEST(PosixProgramDirectory, IsTheFolderOfTheRunningProgram) {
    const std::string dir = ProgramDirectory(nullptr);
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(access((dir + "/flurvane_tests").c_str(), X_OK), 0) << dir;
}

}  // namespace
}  // namespace flurvane
