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
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <utility>
#include <vector>

#include "password_buffer.h"

namespace flurvane::lock {
namespace {

constexpr char kAccepted = 'y';
constexpr char kRefused = 'n';
constexpr char kInfo = 'i';
constexpr char kError = 'e';
// The descriptor the child keeps its socket on.
constexpr int kChildFd = 3;
// A packet from the child: a kind byte and a text PAM bounds to 512 bytes.
constexpr std::size_t kPacketBytes = 1 + PAM_MAX_MSG_SIZE;

struct ChildConversation {
    const char* Password;  // null: no prompt is answered
    int Fd;
};

void SendPacket(int fd, char kind, const char* text) {
    char packet[kPacketBytes];
    packet[0] = kind;
    const std::size_t length = text != nullptr ? strnlen(text, kPacketBytes - 1) : 0;
    if (length > 0) std::memcpy(packet + 1, text, length);
    while (send(fd, packet, 1 + length, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

void FreeAnswers(pam_response* answers, int count) {
    for (int j = 0; j < count; ++j) {
        if (answers[j].resp != nullptr) {
            explicit_bzero(answers[j].resp, strlen(answers[j].resp));
            std::free(answers[j].resp);
        }
    }
    std::free(answers);
}

// PAM asks; the answers are strings it frees. The password prompts get the
// password (a fingerprint conversation answers none); the texts for the
// user go to the locker to be shown, never to a log.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    auto* answers = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (answers == nullptr) return PAM_BUF_ERR;
    const auto* conversation = static_cast<const ChildConversation*>(data);
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        if (style == PAM_PROMPT_ECHO_OFF || style == PAM_PROMPT_ECHO_ON) {
            if (conversation->Password == nullptr) {
                FreeAnswers(answers, i);
                return PAM_CONV_ERR;
            }
            answers[i].resp = strdup(conversation->Password);
            if (answers[i].resp == nullptr) {
                FreeAnswers(answers, i);
                return PAM_BUF_ERR;
            }
        } else if (style == PAM_TEXT_INFO || style == PAM_ERROR_MSG) {
            SendPacket(conversation->Fd, style == PAM_TEXT_INFO ? kInfo : kError, messages[i]->msg);
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

// The child's whole life: one attempt per packet until the socket ends.
[[noreturn]] void ChildMain(const char* service, const char* user, const char* configDir, bool password) {
    // The attempt's bytes live here, locked against swapping and wiped
    // after each check.
    static char attempt[PasswordBuffer::kCapacity + 1];
    mlock(attempt, sizeof attempt);
    for (;;) {
        ssize_t got;
        do {
            got = recv(kChildFd, attempt, sizeof attempt - 1, 0);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) _exit(0);
        attempt[got] = '\0';
        ChildConversation conversation{password ? attempt : nullptr, kChildFd};
        const pam_conv conv{&Converse, &conversation};
        pam_handle_t* handle = nullptr;
        int result = configDir[0] != '\0' ? pam_start_confdir(service, user, &conv, configDir, &handle)
                                          : pam_start(service, user, &conv, &handle);
        if (result == PAM_SUCCESS) result = pam_authenticate(handle, 0);
        if (handle != nullptr) pam_end(handle, result);
        explicit_bzero(attempt, sizeof attempt);
        SendPacket(kChildFd, result == PAM_SUCCESS ? kAccepted : kRefused, nullptr);
    }
}

// Just after fork, in the child: only the socket stays, on kChildFd, and
// the standard streams point at /dev/null (a module's own descriptors must
// not take their numbers).
void KeepOnly(int fd) {
    if (fd != kChildFd) {
        if (dup2(fd, kChildFd) < 0) _exit(1);
    }
    fcntl(kChildFd, F_SETFD, 0);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) _exit(1);
    for (int s = 0; s < 3; ++s)
        if (null != s) dup2(null, s);
    if (close_range(kChildFd + 1, ~0U, 0) != 0) {
        for (int other = kChildFd + 1; other < 65536; ++other) close(other);
    }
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

PamCheck::PamCheck(std::string service, std::string user, std::string configDir, Conversation conversation)
    : service_(std::move(service)),
      user_(std::move(user)),
      configDir_(std::move(configDir)),
      conversation_(conversation) {
    if (user_.empty()) user_ = CurrentUserName();
}

PamCheck::~PamCheck() { EndChild(); }

bool PamCheck::Spawn() {
    if (child_ > 0) return true;
    if (user_.empty()) return false;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return false;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        // It dies with the locker, whenever that happens.
        prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (getppid() != parent) _exit(0);
        sigset_t all;
        sigemptyset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) signal(sig, SIG_DFL);
        KeepOnly(fds[1]);
        ChildMain(service_.c_str(), user_.c_str(), configDir_.c_str(), conversation_ == Conversation::Password);
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    child_ = child;
    fd_ = fds[0];
    running_ = false;
    return true;
}

void PamCheck::EndChild() {
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    close(fd_);
    fd_ = -1;
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    running_ = false;
}

bool PamCheck::Start(const char* password, std::int64_t nowNs) {
    if (running_ || !Spawn()) return false;
    const char* bytes = conversation_ == Conversation::Password && password != nullptr ? password : "";
    // An empty packet would read as the socket's end: a fingerprint check
    // sends one NUL, which the child reads as the empty text.
    const std::size_t length = bytes[0] != '\0' ? strnlen(bytes, PasswordBuffer::kCapacity) : 1;
    ssize_t sent;
    do {
        sent = send(fd_, bytes, length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(length)) {
        // The child is gone or stuck: the next attempt gets a new one.
        EndChild();
        return false;
    }
    running_ = true;
    if (nowNs < 0) {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        nowNs = static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }
    startedNs_ = nowNs;
    return true;
}

std::optional<Verdict> PamCheck::Receive(bool wait, std::string* text) {
    if (child_ <= 0) return std::nullopt;
    char packet[kPacketBytes];
    for (;;) {
        const ssize_t got = recv(fd_, packet, sizeof packet, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            if (!wait || !running_) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            poll(&p, 1, -1);
            continue;
        }
        if (got <= 0) {
            // The child died (or its socket broke): a refusal when it was
            // checking; the next Start makes a new one.
            const bool was = running_;
            EndChild();
            if (was) return Verdict::Refused;
            return std::nullopt;
        }
        const char kind = packet[0];
        if (kind == kInfo || kind == kError) {
            if (text != nullptr) text->assign(packet + 1, static_cast<std::size_t>(got - 1));
            continue;
        }
        if (!running_) continue;  // an answer nobody waits for any more
        running_ = false;
        return kind == kAccepted ? Verdict::Accepted : Verdict::Refused;
    }
}

std::optional<Verdict> PamCheck::Collect(std::string* text) { return Receive(false, text); }

std::optional<Verdict> PamCheck::Wait(std::string* text) { return Receive(true, text); }

bool PamCheck::Abandon() {
    EndChild();
    return Spawn();
}

}  // namespace flurvane::lock
