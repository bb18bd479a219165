// The lock's password check through PAM in a child process, with service
// files of the test's own (pam_start_confdir): pam_exec hands the password
// to a script that compares it, so the test sees what PAM was given.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <utility>
#include <vector>
#include <string>

#include "lock_prompt.h"
#include "lock_start.h"
#include "pam_check.h"

namespace flurvane::lock {
namespace {

class PamFolder {
public:
    PamFolder() {
        char name[] = "/tmp/flurvane-pam-XXXXXX";
        dir_ = mkdtemp(name);
    }
    ~PamFolder() {
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) std::perror("rm");
    }
    void Service(const std::string& name, const std::string& lines) const {
        std::ofstream(dir_ + "/" + name) << lines;
    }
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
};

std::string ExecLine(const std::string& expected, const std::string& gate = {}) {
    return "auth required pam_exec.so quiet expose_authtok " FLURVANE_PAM_EXEC_TEST_SCRIPT " " + expected +
           (gate.empty() ? "" : " " + gate) + "\n";
}

TEST(PamCheck, GivesPamThePasswordAndReportsItsVerdict) {
    PamFolder pam;
    pam.Service("flurvane-test", ExecLine("s3cret-パス"));
    PamCheck check("flurvane-test", "", pam.Dir());
    struct Case {
        const char* password;
        Verdict verdict;
    };
    const Case cases[] = {
        {"s3cret-パス", Verdict::Accepted},
        {"s3cret", Verdict::Refused},
        {"", Verdict::Refused},
        {"s3cret-パスx", Verdict::Refused},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(check.Start(c.password));
        EXPECT_TRUE(check.Running());
        EXPECT_GE(check.Fd(), 0);
        EXPECT_EQ(check.Wait(), c.verdict) << c.password;
        EXPECT_FALSE(check.Running());
    }
}

// The descriptors a process holds, by number, and what each is.
std::vector<std::pair<int, std::string>> Descriptors(pid_t pid) {
    std::vector<std::pair<int, std::string>> found;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        found.emplace_back(std::stoi(entry.path().filename().string()), target.rfind("socket:", 0) == 0 ? "socket" : target);
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(PamCheck, OneLongLivedChildHoldingOnlyItsSocketTakesEveryAttempt) {
    PamFolder pam;
    pam.Service("flurvane-test", ExecLine("pw"));
    // A descriptor the locker holds (its compositor connection, say) that
    // the child must not.
    const int held = open("/dev/zero", O_RDONLY);
    ASSERT_GE(held, 0);
    PamCheck check("flurvane-test", "", pam.Dir());
    ASSERT_TRUE(check.Spawn());
    const pid_t child = check.Child();
    for (const char* attempt : {"no", "pw", "again"}) {
        ASSERT_TRUE(check.Start(attempt));
        check.Wait();
    }
    EXPECT_EQ(check.Child(), child);
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}, {3, "socket"}};
    EXPECT_EQ(Descriptors(child), expected);
    // Made anew (as after an abandoned check, when the locker holds much
    // more), it holds as little.
    ASSERT_TRUE(check.Abandon());
    EXPECT_NE(check.Child(), child);
    ASSERT_TRUE(check.Start("pw"));  // an answer: the child is past its start
    EXPECT_EQ(check.Wait(), Verdict::Accepted);
    EXPECT_EQ(Descriptors(check.Child()), expected);
    close(held);
}

TEST(PamCheck, ALimitLoweredOnTheLockerLaterCannotRefuseTheRightPassword) {
    PamFolder pam;
    pam.Service("flurvane-test", ExecLine("pw"));
    const pid_t locker = fork();
    ASSERT_GE(locker, 0);
    if (locker == 0) {
        PamCheck check("flurvane-test", "", pam.Dir());
        if (!check.Spawn()) _exit(2);
        // As `prlimit --nofile=4` on the running lock: nothing more may be
        // opened here, and PAM (its files, pam_exec's pipes) runs elsewhere.
        const rlimit few{4, 4};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(3);
        if (!check.Start("pw")) _exit(4);
        _exit(check.Wait() == Verdict::Accepted ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(locker, &status, 0), locker);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// True once `pid` has ended (gone, or a zombie nobody has reaped yet).
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(PamCheck, AHungCheckIsAbandonedAndTheChildDiesWithTheLocker) {
    PamFolder pam;
    const std::string gate = pam.Dir() + "/gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    pam.Service("flurvane-test", ExecLine("pw", gate));
    PamCheck check("flurvane-test", "", pam.Dir());
    ASSERT_TRUE(check.Start("pw", 1000));
    EXPECT_EQ(check.StartedNs(), 1000);
    const pid_t hung = check.Child();
    EXPECT_FALSE(check.Collect().has_value());
    // Abandoned: the hung child is gone at once, a new one takes the next
    // attempt, and nothing of the old check comes back.
    ASSERT_TRUE(check.Abandon());
    EXPECT_TRUE(Ended(hung));
    EXPECT_FALSE(check.Running());
    pam.Service("flurvane-test", "auth required pam_permit.so\n");
    ASSERT_TRUE(check.Start("pw"));
    EXPECT_EQ(check.Wait(), Verdict::Accepted);
    // The script the hung child's pam_exec started still waits on the gate.
    const int fd = open(gate.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
        EXPECT_EQ(write(fd, "\n", 1), 1);
        close(fd);
    }

    // A locker killed while its child checks takes the child with it.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pam.Service("flurvane-test", ExecLine("pw", gate));
    const pid_t locker = fork();
    ASSERT_GE(locker, 0);
    if (locker == 0) {
        PamCheck mine("flurvane-test", "", pam.Dir());
        if (!mine.Start("pw")) _exit(2);
        const pid_t child = mine.Child();
        if (write(report[1], &child, sizeof child) != sizeof child) _exit(3);
        pause();
        _exit(0);
    }
    close(report[1]);
    pid_t child = -1;
    ASSERT_EQ(read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    close(report[0]);
    ASSERT_EQ(kill(locker, SIGKILL), 0);
    ASSERT_EQ(waitpid(locker, nullptr, 0), locker);
    bool ended = false;
    for (int i = 0; i < 500 && !(ended = Ended(child)); ++i) usleep(10000);
    EXPECT_TRUE(ended) << "the check's child outlived its locker";
    const int again = open(gate.c_str(), O_WRONLY | O_NONBLOCK);
    if (again >= 0) {
        EXPECT_EQ(write(again, "\n", 1), 1);
        close(again);
    }
}

TEST(PamCheck, PamsTextsReachTheLockerAndAFingerprintConversationAnswersNoPrompt) {
    PamFolder pam;
    // pam_exec's stdout goes to the conversation as PAM_TEXT_INFO.
    pam.Service("finger", "auth required pam_exec.so stdout /bin/echo Place your finger on the reader\n");
    pam.Service("prompts", ExecLine("pw"));
    for (const Conversation kind : {Conversation::Password, Conversation::Fingerprint}) {
        PamCheck check("finger", "", pam.Dir(), kind);
        ASSERT_TRUE(check.Start(kind == Conversation::Password ? "pw" : nullptr));
        std::string text;
        EXPECT_EQ(check.Wait(&text), Verdict::Accepted);
        EXPECT_EQ(text, "Place your finger on the reader");
    }
    // A module that asks for the password gets no answer from the
    // fingerprint conversation: refused, whatever was typed elsewhere.
    PamCheck finger("prompts", "", pam.Dir(), Conversation::Fingerprint);
    ASSERT_TRUE(finger.Start(nullptr));
    EXPECT_EQ(finger.Wait(), Verdict::Refused);
}

TEST(PamCheck, ServicesThatAlwaysOrNeverAcceptAndAMissingOne) {
    PamFolder pam;
    pam.Service("permit", "auth required pam_permit.so\n");
    pam.Service("deny", "auth required pam_deny.so\n");
    for (const auto& [service, verdict] : {std::pair{"permit", Verdict::Accepted}, std::pair{"deny", Verdict::Refused},
                                           std::pair{"absent", Verdict::Refused}}) {
        PamCheck check(service, "", pam.Dir());
        ASSERT_TRUE(check.Start("anything"));
        EXPECT_EQ(check.Wait(), verdict) << service;
    }
}

TEST(PamCheck, ReturnsAtOnceAndTheLoopCollectsLater) {
    PamFolder pam;
    const std::string gate = pam.Dir() + "/gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    pam.Service("flurvane-test", ExecLine("pw", gate));
    PamCheck check("flurvane-test", "", pam.Dir());
    PasswordBuffer buffer;
    LockPrompt prompt(buffer, &PamCheck::StartFor, &check);
    KeyPress typed;
    typed.Action = KeyAction::Type;
    typed.Text[0] = 'p';
    prompt.Key(typed);
    typed.Text[0] = 'w';
    prompt.Key(typed);
    KeyPress submit;
    submit.Action = KeyAction::Submit;
    prompt.Key(submit);
    // The check waits on the gate, and the prompt has come back checking.
    EXPECT_EQ(prompt.State(), PromptState::Checking);
    EXPECT_EQ(buffer.Bytes(), 0u);
    EXPECT_FALSE(check.Collect().has_value());
    EXPECT_FALSE(check.Start("again"));  // one check at a time
    // Open the gate: the verdict arrives on the pipe.
    const int fd = open(gate.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "\n", 1), 1);
    close(fd);
    const auto verdict = check.Wait();
    ASSERT_TRUE(verdict.has_value());
    prompt.Finish(*verdict);
    EXPECT_EQ(prompt.State(), PromptState::Unlocked);
}

TEST(PamCheck, AChildThatDiesIsARefusal) {
    PamFolder pam;
    const std::string gate = pam.Dir() + "/gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    pam.Service("flurvane-test", ExecLine("pw", gate));
    PamCheck check("flurvane-test", "", pam.Dir());
    ASSERT_TRUE(check.Start("pw"));
    EXPECT_FALSE(check.Collect().has_value());
    // Killed before it answers: refused, and the next check can start.
    ASSERT_EQ(kill(check.Child(), SIGKILL), 0);
    EXPECT_EQ(check.Wait(), Verdict::Refused);
    // The script pam_exec started still waits on the gate: let it go.
    const int fd = open(gate.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
        EXPECT_EQ(write(fd, "\n", 1), 1);
        close(fd);
    }
    pam.Service("flurvane-test", "auth required pam_permit.so\n");
    ASSERT_TRUE(check.Start("pw"));
    EXPECT_EQ(check.Wait(), Verdict::Accepted);
}

TEST(LockStart, TooFewDescriptorsRefuseBeforeAnythingIsAsked) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As `ulimit -n 16` before the start: the hard limit too.
        const rlimit few{16, 16};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(3);
        if (freopen("/dev/null", "w", stderr) == nullptr) _exit(4);
        _exit(PrepareLock(LockOptions{}) == 1 && !TakePreparedLock() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(LockStart, TheDaemonizingParentEndsOnlyWithTheChildsWord) {
    PamFolder pam;
    pam.Service("flurvane", "auth required pam_permit.so\n");
    struct Case {
        bool reports;   // the child says "locked"
        int childEnds;  // then ends with this status
        int parentEnds;
    };
    for (const Case c : {Case{true, 5, 0}, Case{false, 1, 1}, Case{false, 3, 3}, Case{false, 0, 1}}) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t parent = fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            close(report[0]);
            LockOptions options;
            options.Daemonize = true;
            // Only the child comes back from here.
            if (PrepareLock(options, pam.Dir().c_str()) >= 0) _exit(9);
            const pid_t self = getpid();
            if (write(report[1], &self, sizeof self) != sizeof self) _exit(8);
            // The child's own check works (its PAM child was made after the
            // fork, so the parent's exit does not take it along).
            auto prepared = TakePreparedLock();
            if (!prepared || !prepared->Password->Start("pw") || prepared->Password->Wait() != Verdict::Accepted)
                _exit(7);
            if (c.reports) ReportLocked();
            usleep(100000);
            _exit(c.childEnds);
        }
        close(report[1]);
        pid_t child = -1;
        ASSERT_EQ(read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
        close(report[0]);
        EXPECT_NE(child, parent);
        int status = 0;
        ASSERT_EQ(waitpid(parent, &status, 0), parent);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.parentEnds) << c.reports << " " << c.childEnds;
        // The child goes on after a report: wait until it has ended.
        for (int i = 0; i < 300 && kill(child, 0) == 0 && !Ended(child); ++i) usleep(10000);
    }
}

TEST(PamCheck, HardeningMakesTheProcessUndumpable) {
    // In a child, so the test program stays as it was.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HardenProcess();
        _exit(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace flurvane::lock
