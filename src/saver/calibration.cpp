#include "saver/calibration.h"

#include <array>
#include <cmath>

#include "base/numeric.h"

namespace flurvane {
namespace {

// Tells the optimiser that the memory may be read, so the stores into the
// work array are kept.
inline void KeepMemory(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    asm volatile("" : : "r"(p) : "memory");
#else
    static const void* volatile sink;
    sink = p;
#endif
}

}  // namespace

void BenchmarkWork(Random& random) {
    std::array<std::int32_t, 101> work{};
    volatile float scratch = 0;  // nothing reads it, but every store happens
    for (int pass = 1; pass <= 2; ++pass) {
        for (int count = 1; count <= 4000; ++count) {
            const std::int32_t k = Int32Even(static_cast<double>(random.Next()) * 100.0);
            work[static_cast<std::size_t>(k)] = Int32Even(static_cast<double>(random.Next()) * 1200.0);
            const std::int32_t m = Int32Even(static_cast<double>(random.Next()));
            const double root = std::sqrt(static_cast<double>(work[static_cast<std::size_t>(m)]));
            scratch = static_cast<float>(root * root);
        }
    }
    (void)scratch;
    KeepMemory(work.data());
}

CalibrationRecord CalibrateSpeedRecord(Random& random, TickCounter& ticks, std::int32_t maximumRuns) {
    CalibrationRecord record;
    const std::uint32_t start = ticks.Milliseconds();
    record.CalibStart = static_cast<std::int32_t>(start);
    std::uint32_t elapsed = 0;
    do {
        BenchmarkWork(random);
        // Unsigned 32-bit difference: right across a wrap of the counter.
        elapsed = ticks.Milliseconds() - start;
        record.CalibElapsed = static_cast<std::int32_t>(elapsed);
        ++record.Runs;
    } while (elapsed < 200 && record.Runs < maximumRuns);
    const double perRun = static_cast<double>(elapsed) / static_cast<double>(record.Runs);
    record.Steps = DeriveLags(static_cast<float>(perRun * static_cast<double>(kTimeStepScale)));
    return record;
}

TimeSteps CalibrateSpeed(Random& random, TickCounter& ticks) { return CalibrateSpeedRecord(random, ticks).Steps; }

TimeSteps LimitTimeStep(const TimeSteps& measured) {
    float step = measured.TimeStep;
    if (!std::isfinite(step) || step <= 0.0f)
        step = kMinimumTimeStep;
    else if (step < kMinimumTimeStep)
        step = kMinimumTimeStep;
    else if (step > kMaximumTimeStep)
        step = kMaximumTimeStep;
    return DeriveLags(step);
}

}  // namespace flurvane
