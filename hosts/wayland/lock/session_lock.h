#pragma once
// flurvane --lock on Wayland: the session locked through ext-session-lock-v1,
// the saver on every output's lock surface, and the password prompt.
//
// The Wayland saver (wayland_saver.h) runs the outputs as for /s and asks
// this object for what differs: the surfaces' role, the keyboards of every
// seat, the prompt laid over each frame, and what the loop waits on beside
// the compositor (the PAM check's pipe, the next key repeat). The pointer
// ends nothing and neither do termination signals: only a password PAM
// accepts unlocks (or the compositor's `finished`). No error path unlocks:
// what cannot go on ends the process with the session still locked, which
// the compositor keeps locked.
//
// Success is only ever the compositor's word: `locked` for this program's
// own lock object, in a dispatch of its own (a `finished` in the same
// dispatch means the lock did not hold). No file says "already locked".

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lock_keys.h"
#include "lock_phase.h"
#include "lock_prompt.h"
#include "lock_start.h"
#include "pam_check.h"
#include "password_buffer.h"
#include "prompt_overlay.h"
#include "prompt_painter.h"
#include "saver/frame_pacer.h"
#include "surface_role.h"

struct ext_session_lock_manager_v1;
struct ext_session_lock_v1;

namespace flurvane::lock {

class SessionLock {
public:
    // The checks and options of lock_start.h's PrepareLock; `clock`: the
    // loop's clock, which times the keys, the checks and the grace.
    SessionLock(wl_display* display, PacerClock& clock);
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    // A registry global: binds the lock manager; true when it was that.
    bool OnGlobal(wl_registry* registry, std::uint32_t name, std::string_view interface, std::uint32_t version);
    bool Offered() const { return manager_ != nullptr; }
    // The password check's child is there (PrepareLock made it).
    bool Ready() const { return start_ != nullptr && start_->Password != nullptr; }

    // Asks the compositor to lock the session (once).
    void Lock();
    LockPhase Phase() const { return phase_; }
    // The program goes on running the outputs.
    bool Active() const { return LockActive(phase_); }
    // Called once after the dispatch in which the session became locked
    // (for --daemonize and for ending a saver that runs beside). Reset
    // after the call. A `finished` in that same dispatch takes the news back
    // and makes the phase Refused.
    bool TakeLockedNews();
    // The pointer moved or was clicked on a lock surface (the grace).
    void OnPointerInput();

    // The role of an output's surface; null before the lock is asked for.
    std::unique_ptr<wayland::SurfaceRole> MakeRole(wl_surface* surface, wl_output* output,
                                                  wayland::RoleEvents& events);

    // Keyboards: a seat's capabilities (a keyboard may come later), and a
    // seat that goes.
    void OnSeatCapabilities(wl_seat* seat, std::uint32_t version, std::uint32_t capabilities);
    void DropSeat(wl_seat* seat);

    // The loop: one descriptor readable when a check has news (or -1), the
    // next wake (CLOCK_MONOTONIC nanoseconds, INT64_MAX for none: a key
    // repeat, a check's time running out, the idle wipe, the clock's next
    // minute, a PAM text's end), and the work after each wait (verdicts,
    // repeats due, the unlock).
    int CheckFd() const { return watch_.Epoll; }
    std::int64_t NextWake() const;
    void AfterWait(std::int64_t now);

    // The prompt's picture for an output of `scale` pixels per surface unit
    // and `width` x `height` pixels (the picture is never larger), drawn
    // anew only when the prompt changed; empty before the lock, and when it
    // cannot be made (said once). Pictures of scales no output asks for any
    // more are let go.
    const OverlayImage& Prompt(double scale, int width = 1 << 15, int height = 1 << 15);
    // Changes whenever what Prompt gives changes (the lock's phase, the
    // prompt's state, the clock, the warnings).
    std::uint32_t PromptGeneration() const { return Generation() * 2 + (phase_ == LockPhase::Locked ? 1u : 0u); }

    // Listener entry points.
    void OnLocked();
    void OnFinished();
    struct Keys;
    void OnKey(Keys& keys, std::uint32_t key, std::uint32_t state);
    void OnKeymap(Keys& keys, std::uint32_t format, int fd, std::uint32_t size);
    void OnModifiers(Keys& keys, std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                     std::uint32_t group);

private:
    // Moves to the phase after `event`, with what the lock object needs.
    void Step(LockEvent event);
    void Typed(const KeyPress& press, std::int64_t now);
    bool InGrace(std::int64_t now);
    void Watch();
    void StartFingerprint(std::int64_t now);
    void Extras(std::int64_t now);
    std::uint32_t Generation() const { return prompt_.Generation() + extras_.Generation; }

    wl_display* display_;
    PacerClock& clock_;
    ext_session_lock_manager_v1* manager_ = nullptr;
    ext_session_lock_v1* lock_ = nullptr;
    LockPhase phase_ = LockPhase::Unasked;
    bool lockedNews_ = false;


    std::vector<std::unique_ptr<Keys>> keys_;
    std::unique_ptr<PreparedLock> start_;
    PasswordBuffer password_;
    LockPrompt prompt_;
    PromptTexts texts_;
    // An epoll over the checks' sockets, and the sockets in it.
    struct CheckWatch {
        int Epoll = -1;
        int Password = -1;
        int Fingerprint = -1;
    };
    CheckWatch watch_;

    // When the session became locked, and whether the grace after it is
    // over or has unlocked.
    struct Grace {
        std::int64_t LockedAt = 0;
        bool Over = false;
        bool Unlock = false;
    };
    Grace grace_;
    std::int64_t lastKeyAt_ = 0;
    // When the fingerprint check may start again, and the pause before that.
    struct FingerprintRetry {
        std::int64_t AgainAt = 0;
        std::int64_t Pause = 0;
    };
    FingerprintRetry fingerprint_;
    // What the prompt shows beside the password (PAM's latest text until
    // MessageUntil, the clock until NextMinute's start, the warnings), and a
    // count of its changes.
    struct ShownExtras {
        PromptExtras Shown;
        std::int64_t MessageUntil = 0;
        std::int64_t NextMinute = 0;
        std::uint32_t Generation = 0;
    };
    ShownExtras extras_;

    // The prompt's picture at each scale the outputs ask for, each drawn
    // anew when the prompt changed; one not asked for during the last
    // kPictureLife pictures handed out goes.
    struct Picture {
        double Scale = 0;
        int MaxWidth = 0;
        int MaxHeight = 0;
        std::uint32_t Generation = 0;
        std::uint64_t LastUse = 0;
        OverlayImage Image;
    };
    std::vector<Picture> pictures_;
    bool saidNoPrompt_ = false;
    OverlayImage empty_;
};

}  // namespace flurvane::lock
