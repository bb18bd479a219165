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
#include <fstream>
#include <string>

#include "lock_prompt.h"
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
        EXPECT_EQ(check.Fd(), -1);
    }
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
