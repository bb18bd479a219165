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

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "lock_keys.h"
#include "lock_phase.h"
#include "lock_prompt.h"
#include "pam_check.h"
#include "password_buffer.h"
#include "prompt_overlay.h"
#include "saver/frame_pacer.h"
#include "surface_role.h"

struct ext_session_lock_manager_v1;
struct ext_session_lock_v1;

namespace flurvane::lock {

class SessionLock {
public:
    // `service`: the PAM service file ("flurvane"); `clock`: the loop's
    // clock, which times the keys' repeats.
    SessionLock(wl_display* display, std::string service, PacerClock& clock);
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    // A registry global: binds the lock manager; true when it was that.
    bool OnGlobal(wl_registry* registry, std::uint32_t name, std::string_view interface, std::uint32_t version);
    bool Offered() const { return manager_ != nullptr; }

    // Asks the compositor to lock the session (once).
    void Lock();
    LockPhase Phase() const { return phase_; }
    // The program goes on running the outputs.
    bool Active() const { return LockActive(phase_); }
    // Called once when the session became locked (for --daemonize and for
    // ending a saver that runs beside). Reset after the call.
    bool TakeLockedNews();

    // The role of an output's surface; null before the lock is asked for.
    std::unique_ptr<wayland::SurfaceRole> MakeRole(wl_surface* surface, wl_output* output,
                                                  wayland::RoleEvents& events);

    // Keyboards: a seat's capabilities (a keyboard may come later), and a
    // seat that goes.
    void OnSeatCapabilities(wl_seat* seat, std::uint32_t version, std::uint32_t capabilities);
    void DropSeat(wl_seat* seat);

    // The loop: the PAM check's pipe (or -1), the next wake for a key
    // repeat (CLOCK_MONOTONIC nanoseconds, INT64_MAX for none), and the
    // work after each wait (the verdict, repeats due, the unlock).
    int CheckFd() const { return check_.Fd(); }
    std::int64_t NextWake() const;
    void AfterWait(std::int64_t now);

    // The prompt's picture for an output of `scale` pixels per surface unit,
    // drawn anew only when the prompt changed; empty before the lock.
    const OverlayImage& Prompt(double scale);
    // Changes whenever what Prompt gives changes (the lock's phase or the
    // prompt's state).
    std::uint32_t PromptGeneration() const {
        return prompt_.Generation() * 2 + (phase_ == LockPhase::Locked ? 1u : 0u);
    }

    // Listener entry points.
    void OnLocked();
    void OnFinished();
    struct Keys;
    void OnKey(Keys& keys, std::uint32_t key, std::uint32_t state);
    void OnKeymap(Keys& keys, std::uint32_t format, int fd, std::uint32_t size);

private:
    // Moves to the phase after `event`, with what the lock object needs.
    void Step(LockEvent event);
    void Typed(const KeyPress& press);

    wl_display* display_;
    PacerClock& clock_;
    ext_session_lock_manager_v1* manager_ = nullptr;
    ext_session_lock_v1* lock_ = nullptr;
    LockPhase phase_ = LockPhase::Unasked;
    bool lockedNews_ = false;

    std::vector<std::unique_ptr<Keys>> keys_;
    PasswordBuffer password_;
    PamCheck check_;
    LockPrompt prompt_;
    PromptTexts texts_;

    // The prompt's picture at each scale the outputs have, each drawn anew
    // when the prompt changed.
    struct Picture {
        double Scale = 0;
        std::uint32_t Generation = 0;
        OverlayImage Image;
    };
    std::vector<Picture> pictures_;
    OverlayImage empty_;
    bool promptFailureSaid_ = false;  // a prompt that could not be painted was said
};

}  // namespace flurvane::lock
