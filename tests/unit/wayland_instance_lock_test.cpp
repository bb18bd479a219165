// The Wayland single-instance lock: keyed by the display's socket, so every
// spelling of one compositor gives one lock, and refused, with a reason,
// wherever the lock file is not a regular file of this user's.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "instance_lock.h"

namespace flurvane::wayland {
namespace {

// A runtime folder with a listening socket "wayland-1" and another
// "wayland-2"; everything in it goes with it.
class RuntimeFolder : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(mkdtemp(folder_), nullptr);
        Dir = folder_;
        MakeSocket(Dir + "/wayland-1");
        MakeSocket(Dir + "/wayland-2");
    }
    void TearDown() override {
        for (const int fd : sockets_) close(fd);
        ASSERT_EQ(std::system(("rm -rf '" + Dir + "'").c_str()), 0);
    }
    void MakeSocket(const std::string& path) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
        ASSERT_EQ(listen(fd, 1), 0);
        sockets_.push_back(fd);
    }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string Dir;

private:
    char folder_[64] = "/tmp/flurvane-runtime-test.XXXXXX";
    std::vector<int> sockets_;
};

TEST_F(RuntimeFolder, EverySpellingOfOneSocketGivesOneLockAndAnotherSocketAnother) {
    ASSERT_EQ(symlink((Dir + "/wayland-1").c_str(), (Dir + "/alias").c_str()), 0);
    const LockPlace first = DisplayLockPath(Dir, "wayland-1");
    ASSERT_FALSE(first.Path.empty()) << first.Problem;
    EXPECT_EQ(first.Path.rfind(Dir + "/flurvane-", 0), 0u) << first.Path;
    for (const std::string& spelling : {std::string("./wayland-1"), Dir + "/./wayland-1", Dir + "//wayland-1",
                                       Dir + "/wayland-1", std::string("alias")})
        EXPECT_EQ(DisplayLockPath(Dir, spelling).Path, first.Path) << spelling;
    // The runtime folder given with a trailing slash, too.
    EXPECT_EQ(DisplayLockPath(Dir + "/", "wayland-1").Path, first.Path);
    EXPECT_NE(DisplayLockPath(Dir, "wayland-2").Path, first.Path);
    // Another instance of the same display: its own file.
    const LockPlace lock = DisplayLockPath(Dir, "wayland-1", "lock");
    EXPECT_NE(lock.Path, first.Path);
    EXPECT_EQ(lock.Path.rfind(Dir + "/flurvane-lock-", 0), 0u) << lock.Path;

    // Two spellings, one holder.
    InstanceLock a, b;
    ASSERT_EQ(a.Take(DisplayLockPath(Dir, "wayland-1").Path), LockState::Taken);
    EXPECT_EQ(b.Take(DisplayLockPath(Dir, Dir + "//wayland-1").Path), LockState::Held);
}

TEST_F(RuntimeFolder, NoSocketOrNoRuntimeFolderIsNoPlaceWithAReason) {
    struct Case {
        std::string Runtime, Display, Words;
    };
    const Case cases[] = {
        {Dir, "wayland-9", "cannot find the display's socket"},
        {"relative", "wayland-1", "XDG_RUNTIME_DIR"},
        {"", Dir + "/wayland-1", "XDG_RUNTIME_DIR"},
        {Dir, "", "WAYLAND_DISPLAY"},
    };
    for (const Case& c : cases) {
        const LockPlace place = DisplayLockPath(c.Runtime, c.Display);
        EXPECT_TRUE(place.Path.empty()) << c.Display;
        EXPECT_NE(place.Problem.find(c.Words), std::string::npos) << place.Problem;
    }
}

TEST_F(RuntimeFolder, ALockFileThatIsNotOursIsRefusedWithAReasonAndNeverFollowed) {
    const std::string target = Dir + "/precious";
    { std::ofstream(target) << "keep me"; }
    struct Case {
        std::string Name;
        std::string Words;
    };
    ASSERT_EQ(mkdir((Dir + "/folder.lock").c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.c_str(), (Dir + "/link.lock").c_str()), 0);
    ASSERT_EQ(symlink((Dir + "/nowhere").c_str(), (Dir + "/dangling.lock").c_str()), 0);
    ASSERT_EQ(mkfifo((Dir + "/fifo.lock").c_str(), 0600), 0);
    const Case cases[] = {
        {"folder.lock", "Is a directory"},
        {"link.lock", "symbolic link"},
        {"dangling.lock", "symbolic link"},
        {"fifo.lock", "not a regular file"},
    };
    for (const Case& c : cases) {
        InstanceLock lock;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(lock.Take(Dir + "/" + c.Name), LockState::Unavailable) << c.Name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.Name;
        EXPECT_NE(lock.Problem().find(c.Words), std::string::npos) << lock.Problem();
        EXPECT_NE(lock.Problem().find(c.Name), std::string::npos) << lock.Problem();
    }
    // The link's target is neither written nor truncated, the dangling one
    // never made.
    EXPECT_EQ(Contents(target), "keep me");
    EXPECT_NE(access((Dir + "/nowhere").c_str(), F_OK), 0);

    if (geteuid() == 0) {
        // Root: a file of another user's in the folder.
        const std::string theirs = Dir + "/theirs.lock";
        { std::ofstream(theirs) << ""; }
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        InstanceLock lock;
        EXPECT_EQ(lock.Take(theirs), LockState::Unavailable);
        EXPECT_NE(lock.Problem().find("another user"), std::string::npos) << lock.Problem();
    } else {
        // Anyone else: a folder this user may not write in.
        const std::string closed = Dir + "/closed";
        ASSERT_EQ(mkdir(closed.c_str(), 0500), 0);
        InstanceLock lock;
        EXPECT_EQ(lock.Take(closed + "/flurvane.lock"), LockState::Unavailable);
        EXPECT_NE(lock.Problem().find("Permission denied"), std::string::npos) << lock.Problem();
        chmod(closed.c_str(), 0700);
    }
}

}  // namespace
}  // namespace flurvane::wayland
