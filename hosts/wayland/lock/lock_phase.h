#pragma once
// The session lock's phases and what moves it from one to the next,
// without any Wayland code: the compositor's `locked` and `finished`, the
// request to lock and an accepted password, each with what must happen to
// the ext_session_lock_v1 object on the way.

namespace flurvane::lock {

enum class LockPhase {
    Unasked,   // no lock requested yet
    Asking,    // requested; neither `locked` nor `finished` yet
    Locked,    // the session is locked: this program unlocks it
    Refused,   // `finished` before `locked`, or in the same dispatch: another locker
               // holds it, or the compositor said no
    Finished,  // `finished` after `locked`: the compositor ended the lock itself
    Unlocked,  // the password was accepted and the unlock sent
};

enum class LockEvent {
    Ask,       // this program asks for the lock
    Locked,    // the compositor's `locked`
    Finished,  // the compositor's `finished`
    // `finished` in the same dispatch as `locked`: the lock never held, and
    // nobody may hear "locked" of it.
    FinishedWithLocked,
    Accepted,  // the password (a finger, the grace) was accepted
};

// What the lock object needs on the way to the next phase.
enum class LockRequest {
    None,
    Create,            // ext_session_lock_manager_v1.lock
    Destroy,           // refused: the object is only destroyed
    UnlockAndDestroy,  // the only way out of a lock that was held
};

struct LockStep {
    LockPhase Phase;
    LockRequest Request;
};

// The phase after `event` in `phase`; an event that does not apply leaves
// the phase as it is and needs nothing.
LockStep StepLock(LockPhase phase, LockEvent event);

// The outputs go on being covered, and keys count only once locked.
inline bool LockActive(LockPhase phase) { return phase == LockPhase::Asking || phase == LockPhase::Locked; }

}  // namespace flurvane::lock
