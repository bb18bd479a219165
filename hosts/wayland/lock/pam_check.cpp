/*
 * Checks a password in a forked child and brings a one-byte verdict back over a pipe. Start forks;
 * the child runs PAM with Converse supplying the password, writes the byte and exits, while the
 * parent keeps the child's id and the pipe's read end. Collect and Wait both go through Finish,
 * which reads the byte, reaps the child and resets both members so that another Start can run.
 * Anything but the accepting byte, including a pipe that closes empty, is a refusal.
 */
#include "pam_check.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace flurvane::lock {
namespace {

constexpr char kAccepted = 'y';
constexpr char kRefused = 'n';

struct Conversation {
    const char* Password;
};

// PAM asks; the answers are strings it frees. Only the password prompts get
// the password; messages for the user are not shown (and never logged).
int Converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    // Zeroed, so entries for plain messages keep a null answer, and the cleanup below can tell
    // which ones hold a copy of the password.
    auto* answers = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (answers == nullptr) return PAM_BUF_ERR;
    const auto* conversation = static_cast<const Conversation*>(data);
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        if (style == PAM_PROMPT_ECHO_OFF || style == PAM_PROMPT_ECHO_ON) {
            answers[i].resp = strdup(conversation->Password);
            if (answers[i].resp == nullptr) {
                for (int j = 0; j < i; ++j) {
                    if (answers[j].resp != nullptr) {
                        explicit_bzero(answers[j].resp, strlen(answers[j].resp));
                        std::free(answers[j].resp);
                    }
                }
                std::free(answers);
                return PAM_BUF_ERR;
            }
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

// In the child: the whole check, then the verdict on `fd`.
[[noreturn]] void CheckInChild(const char* service, const char* user, const char* configDir, const char* password,
                               std::size_t passwordBytes, int fd) {
    // A memory lock is not inherited across fork: take it again for this
    // process's copy of the password, which goes with the process (the
    // caller's copy may be read-only memory).
    mlock(password, passwordBytes + 1);
    // Dispositions set in the parent are inherited across fork; the defaults let these signals end
    // the child.
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    Conversation conversation{password};
    const pam_conv conv{&Converse, &conversation};
    pam_handle_t* handle = nullptr;
    int result = configDir[0] != '\0' ? pam_start_confdir(service, user, &conv, configDir, &handle)
                                      : pam_start(service, user, &conv, &handle);
    if (result == PAM_SUCCESS) result = pam_authenticate(handle, 0);
    const char verdict = result == PAM_SUCCESS ? kAccepted : kRefused;
    // Ended before the verdict is written, so once the parent has read the byte only the exit is
    // left to wait for.
    if (handle != nullptr) pam_end(handle, result);
    ssize_t written;
    do {
        written = write(fd, &verdict, 1);
    } while (written < 0 && errno == EINTR);
    // _exit skips the exit handlers and stdio flushing that belong to the state copied from the
    // parent.
    _exit(0);
}

}  // namespace

void HardenProcess() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

std::string CurrentUserName() {
    std::vector<char> scratch(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) != 0 || found == nullptr) return {};
    // The entry's strings lie in scratch, so the name is copied into the returned string before
    // scratch goes.
    return found->pw_name;
}

PamCheck::PamCheck(std::string service, std::string user, std::string configDir)
    : service_(std::move(service)), user_(std::move(user)), configDir_(std::move(configDir)) {
    if (user_.empty()) user_ = CurrentUserName();
}

PamCheck::~PamCheck() {
    if (child_ > 0) {
        // Killing the child closes its write end, so the waiting Finish sees the end of the pipe
        // and reaps it.
        kill(child_, SIGKILL);
        Finish(true);
    }
}

bool PamCheck::Start(const char* password) {
    if (child_ > 0 || user_.empty()) return false;
    int fds[2];
    // Close-on-exec keeps the pipe out of programs a PAM module may run; one holding the write end
    // would hide the child's death from the reader.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const std::size_t bytes = strlen(password);
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        CheckInChild(service_.c_str(), user_.c_str(), configDir_.c_str(), password, bytes, fds[1]);
    }
    // With the parent's copy left open, the read would never reach the end of the pipe after a
    // crash.
    close(fds[1]);
    // Only the read end becomes non-blocking: Collect then gets EAGAIN while the check runs.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    child_ = child;
    readFd_ = fds[0];
    return true;
}

std::optional<Verdict> PamCheck::Finish(bool wait) {
    if (child_ <= 0) return std::nullopt;
    char verdict = 0;
    ssize_t got;
    for (;;) {
        got = read(readFd_, &verdict, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            if (!wait) return std::nullopt;
            pollfd p{readFd_, POLLIN, 0};
            poll(&p, 1, -1);
            continue;
        }
        break;
    }
    // A byte, or the end of the pipe: the child has finished (or died, which
    // counts as a refusal).
    close(readFd_);
    readFd_ = -1;
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    return got == 1 && verdict == kAccepted ? Verdict::Accepted : Verdict::Refused;
}

std::optional<Verdict> PamCheck::Collect() { return Finish(false); }

std::optional<Verdict> PamCheck::Wait() { return Finish(true); }

}  // namespace flurvane::lock
