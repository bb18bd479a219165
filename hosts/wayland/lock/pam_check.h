#pragma once
// The password check through PAM, off the frame loop.
//
// Each attempt runs in a child process: the child has its own copy of the
// password (fork), asks PAM (pam_authenticate for the user running the
// program, through our own service file), writes one byte with the verdict
// to a pipe and ends. The lock's loop waits on the pipe's read end beside
// the compositor's connection, so the sparks keep moving while PAM checks
// (pam_unix's delay after a wrong password is two seconds). A child that
// crashes or hangs cannot take the lock down with it, and the password
// never reaches argv, the environment or a log.

#include <sys/types.h>

#include <optional>
#include <string>

#include "lock_prompt.h"

namespace flurvane::lock {

// No core dumps and no tracing by processes of the same user (the password
// is in this process's memory), for the whole life of the process.
void HardenProcess();

class PamCheck {
public:
    // `service`: the file in /etc/pam.d ("flurvane"); `user`: the account to
    // check (empty: the one running the program). `configDir`: another
    // folder of service files, for tests; empty for the system's.
    PamCheck(std::string service, std::string user, std::string configDir = {});
    ~PamCheck();
    PamCheck(const PamCheck&) = delete;
    PamCheck& operator=(const PamCheck&) = delete;

    // Starts a check of `password` (NUL-terminated). False when one runs
    // already or no child could be made. Returns at once.
    bool Start(const char* password);
    bool Running() const { return child_ > 0; }
    // The checking child's process id while a check runs (tests).
    pid_t Child() const { return child_; }
    // The pipe's read end while a check runs (for poll), else -1.
    int Fd() const { return readFd_; }
    // The verdict once the child has given it (or died: a refusal), without
    // waiting; empty while it still checks.
    std::optional<Verdict> Collect();
    // Waits for the running check's verdict (tests, and the end).
    std::optional<Verdict> Wait();

    // The prompt's StartCheck, with a PamCheck as its context.
    static bool StartFor(const char* password, void* self) { return static_cast<PamCheck*>(self)->Start(password); }

private:
    std::optional<Verdict> Finish(bool wait);

    std::string service_;
    std::string user_;
    std::string configDir_;
    pid_t child_ = -1;
    int readFd_ = -1;
};

// The account running the program (from the password database, never from
// the environment); empty when it has no entry.
std::string CurrentUserName();

}  // namespace flurvane::lock
