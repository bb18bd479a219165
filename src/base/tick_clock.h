#pragma once
// The clocks the core asks the hosts for.

#include <cstdint>

namespace flurvane {

// A 32-bit millisecond tick counter that wraps, like the system's
// multimedia timer. Used by the speed calibration.
class TickCounter {
public:
    virtual ~TickCounter() = default;
    virtual std::uint32_t Milliseconds() = 0;
};

// A monotonic clock with a sleep, used by the frame pacer.
class PacerClock {
public:
    virtual ~PacerClock() = default;
    // Monotonic time in nanoseconds.
    virtual std::int64_t NowNanoseconds() = 0;
    // Blocks the calling thread for about this long (never spins).
    virtual void SleepNanoseconds(std::int64_t duration) = 0;
};

}  // namespace flurvane
