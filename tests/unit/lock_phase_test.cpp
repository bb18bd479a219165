// The session lock's phases, without a compositor: every event in every
// phase, and what each step asks of the lock object.

#include "lock_phase.h"

#include <gtest/gtest.h>

namespace flurvane::lock {
namespace {

TEST(LockPhases, EveryEventInEveryPhase) {
    using P = LockPhase;
    using E = LockEvent;
    using R = LockRequest;
    struct Case {
        P From;
        E Event;
        P To;
        R Request;
    };
    const Case moves[] = {
        {P::Unasked, E::Ask, P::Asking, R::Create},
        {P::Asking, E::Locked, P::Locked, R::None},
        {P::Asking, E::Finished, P::Refused, R::Destroy},
        {P::Locked, E::Finished, P::Finished, R::UnlockAndDestroy},
        {P::Locked, E::Accepted, P::Unlocked, R::UnlockAndDestroy},
        // `finished` in the dispatch that brought `locked`: never locked.
        {P::Locked, E::FinishedWithLocked, P::Refused, R::UnlockAndDestroy},
        {P::Asking, E::FinishedWithLocked, P::Refused, R::Destroy},
    };
    const P phases[] = {P::Unasked, P::Asking, P::Locked, P::Refused, P::Finished, P::Unlocked};
    const E events[] = {E::Ask, E::Locked, E::Finished, E::FinishedWithLocked, E::Accepted};
    for (P from : phases) {
        for (E event : events) {
            Case want{from, event, from, R::None};  // anything else changes nothing
            for (const Case& m : moves)
                if (m.From == from && m.Event == event) want = m;
            const LockStep step = StepLock(from, event);
            EXPECT_EQ(step.Phase, want.To) << "phase " << int(from) << ", event " << int(event);
            EXPECT_EQ(step.Request, want.Request) << "phase " << int(from) << ", event " << int(event);
        }
    }
}

}  // namespace
}  // namespace flurvane::lock
