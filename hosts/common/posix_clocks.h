#pragma once
// The core's clocks on POSIX systems.

#include <cstdint>

#include "base/tick_clock.h"

namespace flurvane {

// Milliseconds since an arbitrary start (CLOCK_MONOTONIC), as a wrapping
// 32-bit count.
class PosixTickCounter final : public TickCounter {
public:
    std::uint32_t Milliseconds() override;
};

// CLOCK_MONOTONIC and nanosleep.
class PosixPacerClock final : public PacerClock {
public:
    std::int64_t NowNanoseconds() override;
    void SleepNanoseconds(std::int64_t duration) override;
};

}  // namespace flurvane
