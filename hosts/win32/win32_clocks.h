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

// While one exists the system timer runs at 1 ms resolution
// (timeBeginPeriod): timeGetTime counts single milliseconds for the
// calibration, and a Sleep of a few milliseconds ends close to when it was
// asked to.
class FineTimerResolution {
public:
    FineTimerResolution();
    ~FineTimerResolution();
    FineTimerResolution(const FineTimerResolution&) = delete;
    FineTimerResolution& operator=(const FineTimerResolution&) = delete;

private:
    bool set_ = false;
};

// QueryPerformanceCounter for the time, Sleep for the waits.
class PerformanceClock final : public PacerClock {
public:
    PerformanceClock();
    std::int64_t NowNanoseconds() override;
    void SleepNanoseconds(std::int64_t duration) override;

private:
    std::int64_t frequency_ = 1;
};

}  // namespace flurvane::win32
