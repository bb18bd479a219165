/*
 * Maps a phase and an event to the next phase and the request the lock object needs, keeping no
 * state of its own: the caller stores the phase and carries out the request. A pair without a rule
 * gives the same phase and None, so a repeated event asks for nothing twice.
 */
#include "lock_phase.h"

namespace flurvane::lock {

LockStep StepLock(LockPhase phase, LockEvent event) {
    switch (event) {
    case LockEvent::Ask:
        if (phase == LockPhase::Unasked) return {LockPhase::Asking, LockRequest::Create};
        break;
    case LockEvent::Locked:
        if (phase == LockPhase::Asking) return {LockPhase::Locked, LockRequest::None};
        break;
    case LockEvent::Finished:
        if (phase == LockPhase::Asking) return {LockPhase::Refused, LockRequest::Destroy};
        // The compositor ended the lock by its own means: the object may only
        // go through unlock_and_destroy now.
        if (phase == LockPhase::Locked) return {LockPhase::Finished, LockRequest::UnlockAndDestroy};
        break;
    case LockEvent::FinishedWithLocked:
        // Here `locked` has already been stepped through, so the object must leave by
        // unlock_and_destroy although the phase ends as Refused.
        if (phase == LockPhase::Locked) return {LockPhase::Refused, LockRequest::UnlockAndDestroy};
        if (phase == LockPhase::Asking) return {LockPhase::Refused, LockRequest::Destroy};
        break;
    case LockEvent::Accepted:
        if (phase == LockPhase::Locked) return {LockPhase::Unlocked, LockRequest::UnlockAndDestroy};
        break;
    }
    return {phase, LockRequest::None};
}

}  // namespace flurvane::lock
