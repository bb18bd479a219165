#pragma once
// The frame pacer: hosts call WaitForNextFrame before each present, so frames
// follow a steady grid of slots (kFramesPerSecond by default) instead of
// spinning a core at thousands of frames per second. A host that waits on
// its own (a poll on the display, frame callbacks) asks NextSlotTime when
// the next frame may come and calls TakeSlot when it shows one.

#include <cstdint>

#include "base/tick_clock.h"

namespace flurvane {

// The frame rate of every host: the pacer's slots a second, and one slot's
// length on the pacer's clock (nanoseconds).
inline constexpr int kFramesPerSecond = 60;
inline constexpr std::int64_t kFramePeriodNanoseconds = 1'000'000'000 / kFramesPerSecond;

class FramePacer {
public:
    // A rate of 0 or less is kFramesPerSecond.
    explicit FramePacer(PacerClock& clock, int framesPerSecond = kFramesPerSecond);

    // The first call starts the grid at the current time and returns at once.
    // Every later call sleeps until the next slot of the grid (never spinning)
    // and returns. A call that comes after its slot has passed returns at once
    // and the grid goes on with the first slot after the current time: missed
    // slots are skipped, never made up by a burst of fast frames.
    void WaitForNextFrame();

    // The non-blocking form, on the host's own reading of the clock. The
    // time from which the next frame may be shown: `now` itself before the
    // first frame, and when the clock went back behind the grid.
    std::int64_t NextSlotTime(std::int64_t now) const;
    // A frame is shown at `now`: the first starts the grid, a later one takes
    // the slot `now` lies in (at least the next, skipping missed ones), and a
    // clock gone back starts a new grid, all as WaitForNextFrame does after
    // its sleep.
    void TakeSlot(std::int64_t now);

    // Forgets the grid; the next call starts a new one (e.g. after a pause).
    void Reset();
    // Another rate (frames a second, at least 1), on a new grid from the
    // next frame on; the same rate keeps the grid.
    void SetFramesPerSecond(int framesPerSecond);
    int FramesPerSecond() const { return static_cast<int>(framesPerSecond_); }

    // The time between two slots, in nanoseconds (rounded down).
    std::int64_t PeriodNanoseconds() const;

    // Slots skipped so far because frames came late.
    std::int64_t SkippedSlots() const { return skipped_; }

private:
    // The time of slot n of the grid.
    std::int64_t SlotTime(std::int64_t n) const;
    // `now` lies before the last slot taken: the clock went back.
    bool WentBack(std::int64_t now) const;

    PacerClock& clock_;
    std::int64_t framesPerSecond_;
    bool started_ = false;
    std::int64_t origin_ = 0;  // time of slot 0
    std::int64_t slot_ = 0;    // the slot the last frame was presented in
    std::int64_t skipped_ = 0;
};

}  // namespace flurvane
