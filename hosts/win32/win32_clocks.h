#pragma once
// The clocks the core asks for, on Win32.

#include <windows.h>

#include "base/tick_clock.h"

namespace flurvane::win32 {

// timeGetTime: the multimedia timer's wrapping millisecond count.
class MultimediaTicks final : public TickCounter {
public:
    std::uint32_t Milliseconds() override;
};

// QueryPerformanceCounter for the time, Sleep for the waits. While it exists
// the system timer runs at 1 ms resolution (timeBeginPeriod), so a Sleep of
// a few milliseconds ends close to when it was asked to.
class PerformanceClock final : public PacerClock {
public:
    PerformanceClock();
    ~PerformanceClock() override;
    PerformanceClock(const PerformanceClock&) = delete;
    PerformanceClock& operator=(const PerformanceClock&) = delete;

    std::int64_t NowNanoseconds() override;
    void SleepNanoseconds(std::int64_t duration) override;

private:
    std::int64_t frequency_ = 1;
    bool periodSet_ = false;
};

}  // namespace flurvane::win32
