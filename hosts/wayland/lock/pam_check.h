#pragma once
// The password check through PAM, off the frame loop, in one long-lived
// child process.
//
// The child is made once at start, before the program opens anything else
// (no compositor connection, no instance lock, no font files), and holds
// nothing but its end of a socket pair: its standard streams point at
// /dev/null, every other descriptor is closed. Each attempt goes to it
// through the socket (one packet: the password's bytes); it asks PAM
// (pam_authenticate for the user running the program, through our own
// service file) and answers with packets of its own: the texts PAM has for
// the user ("i" or "e" and the text) and then the verdict ("y" or "n").
// Limits lowered on the locker later (processes, open files) are not the
// child's, so they cannot refuse the right password; the child dies with the
// locker (PR_SET_PDEATHSIG) and holds nothing of the display, so a killed
// locker leaves nothing behind that a new one would wait for.
//
// A check that does not answer in time is abandoned: the child is killed
// and made anew (closing every descriptor but its socket, since by then the
// locker holds many). The password never reaches argv, the environment, a
// log or a file.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "lock_prompt.h"

namespace flurvane::lock {

// No core dumps and no tracing by processes of the same user (the password
// is in this process's memory), for the whole life of the process and of
// the children it makes.
void HardenProcess();

// What the child's conversation answers PAM's prompts with.
enum class Conversation {
    Password,     // every prompt gets the attempt's password
    Fingerprint,  // no prompt is answered: the modules read a reader
};

class PamCheck {
public:
    // `service`: the file in /etc/pam.d ("flurvane"); `user`: the account to
    // check (empty: the one running the program). `configDir`: another
    // folder of service files, for tests; empty for the system's.
    PamCheck(std::string service, std::string user, std::string configDir = {},
             Conversation conversation = Conversation::Password);
    ~PamCheck();
    PamCheck(const PamCheck&) = delete;
    PamCheck& operator=(const PamCheck&) = delete;

    // Makes the child when there is none. False when it could not be made
    // (no user, or no process or socket to be had).
    bool Spawn();
    bool HasChild() const { return child_ > 0; }

    // Hands `password` (NUL-terminated; ignored for a fingerprint check) to
    // the child, making one first when there is none. False when a check
    // runs already or nothing could take it. Returns at once; `nowNs`
    // (CLOCK_MONOTONIC nanoseconds; -1: read now) starts the check's time.
    bool Start(const char* password, std::int64_t nowNs = -1);
    bool Running() const { return running_; }
    // When the running check started (Start's `nowNs`).
    std::int64_t StartedNs() const { return startedNs_; }
    // The child's process id (tests), or -1.
    pid_t Child() const { return child_; }
    // The socket while a child lives (for poll), else -1.
    int Fd() const { return fd_; }

    // What has arrived, without waiting: PAM's last text for the user goes
    // to `text` (when one came), and the verdict once the child gave it. A
    // child that died counts as a refusal, and the next Start makes another.
    std::optional<Verdict> Collect(std::string* text = nullptr);
    // Waits for the running check's verdict (tests, and the end).
    std::optional<Verdict> Wait(std::string* text = nullptr);
    // Gives up on the running check: the child is killed and made anew
    // (false when the new one could not be made; the next Start tries again).
    bool Abandon();

    // The prompt's StartCheck, with a PamCheck as its context.
    static bool StartFor(const char* password, void* self) { return static_cast<PamCheck*>(self)->Start(password); }

private:
    void EndChild();
    std::optional<Verdict> Receive(bool wait, std::string* text);

    std::string service_;
    std::string user_;
    std::string configDir_;
    Conversation conversation_;
    pid_t child_ = -1;
    int fd_ = -1;
    bool running_ = false;
    std::int64_t startedNs_ = 0;
};

// The account running the program (from the password database, never from
// the environment); empty when it has no entry.
std::string CurrentUserName();

}  // namespace flurvane::lock
