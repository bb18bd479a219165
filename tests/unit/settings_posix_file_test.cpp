// The POSIX settings file operations on a real temporary folder.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "posix_file_system.h"
#include "settings/settings_store.h"

namespace flurvane {
namespace {

const Settings kDefaults = DefaultSettings();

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
        EXPECT_EQ(std::memcmp(&loaded, &kDefaults, sizeof loaded), 0) << "a refused file loads as no file";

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
        {"build tree", [&] { Write(Path("CMakeCache.txt"), ""); }, true},
        {"build tree in a closed folder",
         [&] { Write(Path("CMakeCache.txt"), ""); chmod(prog.c_str(), 0555); }, true},
        {"CMakeCache.txt that is a folder", [&] { mkdir(Path("CMakeCache.txt").c_str(), 0700); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mkdir(prog.c_str(), 0700), 0);
        c.seed();
        EXPECT_EQ(PosixIniPath(prog, files_), c.programFolder ? ini : user);
        EXPECT_EQ(InBuildTree(prog + "/."), c.name == std::string("build tree") ||
                                                 c.name == std::string("build tree in a closed folder"));
        chmod(prog.c_str(), 0700);
        std::error_code ec;
        std::filesystem::remove_all(prog, ec);
        std::filesystem::remove_all(Path("real.ini"), ec);
        std::filesystem::remove_all(Path("CMakeCache.txt"), ec);
    }
    if (oldXdg) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

TEST(PosixProgramDirectory, IsTheFolderOfTheRunningProgram) {
    const std::string dir = ProgramDirectory(nullptr);
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(access((dir + "/flurvane_tests").c_str(), X_OK), 0) << dir;
}

}  // namespace
}  // namespace flurvane
