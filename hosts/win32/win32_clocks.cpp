#include "win32_clocks.h"

#include <mmsystem.h>

namespace flurvane::win32 {

std::uint32_t MultimediaTicks::Milliseconds() { return timeGetTime(); }

FineTimerResolution::FineTimerResolution() : set_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

FineTimerResolution::~FineTimerResolution() {
    if (set_) timeEndPeriod(1);
}

PerformanceClock::PerformanceClock() {
    LARGE_INTEGER f{};
    if (QueryPerformanceFrequency(&f) != 0 && f.QuadPart > 0) frequency_ = f.QuadPart;
}

std::int64_t PerformanceClock::NowNanoseconds() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // Whole seconds and the remainder apart, so the product cannot overflow.
    const std::int64_t seconds = now.QuadPart / frequency_;
    const std::int64_t rest = now.QuadPart % frequency_;
    return seconds * 1000000000 + rest * 1000000000 / frequency_;
}

void PerformanceClock::SleepNanoseconds(std::int64_t duration) {
    if (duration <= 0) return;
    // Whole milliseconds, rounded up so a short wait still sleeps instead of
    // turning into a busy loop of zero-length sleeps.
    const std::int64_t ms = (duration + 999999) / 1000000;
    Sleep(static_cast<DWORD>(ms > 1000 ? 1000 : ms));
}

}  // namespace flurvane::win32
