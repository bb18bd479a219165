// The Wayland single-instance lock: a path that stays in the runtime folder,
// one holder at a time and its record, keyed by the display's socket, so
// every spelling of one compositor gives one lock, and refused, with a
// reason, wherever the lock file is not a regular file of this user's.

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
    // mkdtemp creates the folder and writes its real name over the X's in folder_, so Dir can only
    // be copied from it afterwards, and the sockets need Dir to exist.
    void SetUp() override {
        ASSERT_NE(mkdtemp(folder_), nullptr);
        Dir = folder_;
        MakeSocket(Dir + "/wayland-1");
        MakeSocket(Dir + "/wayland-2");
    }
    // Closing a bound Unix socket leaves its file in place, so the folder is removed with its
    // content as a second step.
    void TearDown() override {
        for (const int fd : sockets_) close(fd);
        ASSERT_EQ(std::system(("rm -rf '" + Dir + "'").c_str()), 0);
    }
    // bind is what makes the file at path. The descriptor is kept in sockets_ so that the socket
    // goes on listening until TearDown.
    void MakeSocket(const std::string& path) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a small fixed array, and the copy below takes the terminating zero too,
        // hence strictly less. A path here has 43 characters: 33 for the folder and 10 for
        // "/wayland-1".
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
        ASSERT_EQ(listen(fd, 1), 0);
        sockets_.push_back(fd);
    }
    // A file that cannot be opened reads as an empty string, just like an empty file, so a
    // comparison with "" could not tell the two apart.
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string Dir;

private:
    // A writable array rather than a string literal, because mkdtemp changes it in place.
    char folder_[64] = "/tmp/flurvane-runtime-test.XXXXXX";
    std::vector<int> sockets_;
};

TEST_F(RuntimeFolder, EverySpellingOfOneSocketGivesOneLockAndAnotherSocketAnother) {
    ASSERT_EQ(symlink((Dir + "/wayland-1").c_str(), (Dir + "/alias").c_str()), 0);
    const LockPlace first = DisplayLockPath(Dir, "wayland-1");
    ASSERT_FALSE(first.Path.empty()) << first.Problem;
    // rfind with position 0 can match only at the very start, so a result of 0 means that the path
    // begins with this prefix.
    EXPECT_EQ(first.Path.rfind(Dir + "/flurvane-", 0), 0u) << first.Path;
    // The spellings differ as text by a dot component, a doubled slash, a full path or a symbolic
    // link. Equal lock paths therefore need the socket itself to be identified, not just its name
    // compared.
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
    // Both holders live in this one process and a still has the lock. A lock owned per process, as
    // classic fcntl record locks are, would let b in as well.
    EXPECT_EQ(b.Take(DisplayLockPath(Dir, Dir + "//wayland-1").Path), LockState::Held);
}

TEST_F(RuntimeFolder, NoSocketOrNoRuntimeFolderIsNoPlaceWithAReason) {
    struct Case {
        std::string Runtime, Display, Words;
    };
    // Each row breaks one input and expects the message to name the culprit. In the third row the
    // display is a full path to a real socket, yet the runtime folder is still required.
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
    // The stream below is a temporary, closed at the end of its statement, so the text is in the
    // file before any lock is tried.
    const std::string target = Dir + "/precious";
    { std::ofstream(target) << "keep me"; }
    struct Case {
        std::string Name;
        std::string Words;
    };
    ASSERT_EQ(mkdir((Dir + "/folder.lock").c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.c_str(), (Dir + "/link.lock").c_str()), 0);
    // An open that creates missing files and follows links would make "nowhere" through this one,
    // which is what the access check further down looks for.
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
        // Opening a FIFO can block until its other end is opened, so the time limit shows that
        // Take came back without waiting for a peer.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.Name;
        EXPECT_NE(lock.Problem().find(c.Words), std::string::npos) << lock.Problem();
        EXPECT_NE(lock.Problem().find(c.Name), std::string::npos) << lock.Problem();
    }
    // The link's target is neither written nor truncated, the dangling one
    // never made.
    EXPECT_EQ(Contents(target), "keep me");
    EXPECT_NE(access((Dir + "/nowhere").c_str(), F_OK), 0);

    // The two branches need different rights. Only root can normally give a file to another user,
    // while permission bits do not stop root from writing in a closed folder.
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

TEST(WaylandInstanceLock, PathStaysInTheRuntimeFolder) {
    struct Case {
        const char* Runtime;
        const char* Display;
        const char* Path;
    };
    // InstanceLockPath is checked on text alone; these sockets need not exist. A display directly
    // in the runtime folder is cut to its name, while any other slash becomes %2F, so
    // "../../../etc/x" stays one file name and cannot climb out. A runtime folder that is empty or
    // relative gives an empty path.
    const Case cases[] = {
        {"/run/user/1000", "wayland-1", "/run/user/1000/flurvane-wayland-1.lock"},
        {"/run/user/1000/", "wayland-1", "/run/user/1000/flurvane-wayland-1.lock"},
        {"/run/user/1000", "/run/user/1000/wayland-1", "/run/user/1000/flurvane-wayland-1.lock"},
        {"/run/user/1000", "/tmp/wayland-1", "/run/user/1000/flurvane-%2Ftmp%2Fwayland-1.lock"},
        {"/run/user/1000", "../../../etc/x", "/run/user/1000/flurvane-..%2F..%2F..%2Fetc%2Fx.lock"},
        {"/run/user/1000", "/run/user/1000/sub/w", "/run/user/1000/flurvane-%2Frun%2Fuser%2F1000%2Fsub%2Fw.lock"},
        {"/run/user/1000", "a b\n", "/run/user/1000/flurvane-a%20b%0A.lock"},
        {"relative/dir", "wayland-1", ""},
        {"", "wayland-1", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(InstanceLockPath(c.Runtime, c.Display), c.Path) << c.Display;

    // Spelled out, this name would take 9 + 300 + 5 = 314 characters with prefix and suffix, over
    // the usual limit of 255 for a file name. The hash must still tell 300 from 301 letters.
    const std::string longName(300, 'w');
    const std::string hashed = InstanceLockPath("/run/user/1000", longName);
    EXPECT_EQ(hashed.rfind("/run/user/1000/flurvane-hash-", 0), 0u) << hashed;
    EXPECT_NE(hashed, InstanceLockPath("/run/user/1000", std::string(301, 'w')));
}

TEST(WaylandInstanceLock, OneHolderAtATime) {
    char folder[] = "/tmp/flurvane-lock-test.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = InstanceLockPath(folder, "wayland-7");
    {
        // The inner scope ends the first holder's life before the third attempt, which uses the
        // same path and must then succeed.
        InstanceLock first;
        ASSERT_EQ(first.Take(path), LockState::Taken);
        InstanceLock second;
        EXPECT_EQ(second.Take(path), LockState::Held);
    }
    InstanceLock again;
    EXPECT_EQ(again.Take(path), LockState::Taken) << "the lock goes with its holder";
    InstanceLock none;
    // Take does not create a missing parent folder; it reports the lock as unavailable, which is
    // distinct from held.
    EXPECT_EQ(none.Take(InstanceLockPath(std::string(folder) + "/missing", "w")), LockState::Unavailable);
    unlink(path.c_str());
    // rmdir removes only an empty folder, so the lock file has to be unlinked first.
    rmdir(folder);
}

TEST(WaylandInstanceLock, TheRecordNamesTheHolderOnlyWhileItHoldsTheLock) {
    char folder[] = "/tmp/flurvane-lock-test.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = InstanceLockPath(folder, "wayland-7");
    {
        InstanceLock holder;
        ASSERT_EQ(holder.Take(path), LockState::Taken);
        // A lock that is held but has no record yet reads as empty, the same answer as for a lock
        // nobody holds.
        EXPECT_EQ(HeldRecord(path), "");
        holder.Record("1234 saver\n");
        EXPECT_EQ(HeldRecord(path), "1234 saver\n");
        // The first record has 11 bytes and this one 9. Overwriting without cutting the file would
        // leave "r\n" behind the new text.
        holder.Record("99 saver\n");  // the whole content, a shorter one too
        EXPECT_EQ(HeldRecord(path), "99 saver\n");
    }
    // The holder is gone: its record in the file means nothing any more.
    EXPECT_EQ(HeldRecord(path), "");
    EXPECT_EQ(HeldRecord(std::string(folder) + "/missing.lock"), "");
    unlink(path.c_str());
    rmdir(folder);
}

}  // namespace
}  // namespace flurvane::wayland
