#include "posix_clocks.h"

#include <cerrno>
#include <ctime>

namespace flurvane {
namespace {

std::int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

std::uint32_t PosixTickCounter::Milliseconds() {
    // Keeps the low 32 bits, so the count wraps like the system tick counter.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(MonotonicNanoseconds() / 1000000));
}

std::int64_t PosixPacerClock::NowNanoseconds() { return MonotonicNanoseconds(); }

void PosixPacerClock::SleepNanoseconds(std::int64_t duration) {
    if (duration <= 0) return;
    timespec request{};
    request.tv_sec = static_cast<time_t>(duration / 1000000000);
    request.tv_nsec = static_cast<long>(duration % 1000000000);
    timespec remaining{};
    // A signal cuts the sleep short; sleep on for what is left.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

}  // namespace flurvane
