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

namespace {

// One measurement's figures: all runs, and the runs that were not gaps.
struct Measurement {
    std::uint32_t start = 0;
    std::uint32_t elapsed = 0;
    std::int32_t runs = 0;
    std::uint32_t calmElapsed = 0;  // milliseconds of the runs that were not gaps
    std::int32_t calmRuns = 0;
    bool sawGap = false;
};

// The tick differences of the runs so far, counted per millisecond. Every
// run before the last one of a measurement is shorter than 200 ms (the
// measurement would have ended), so 200 counters hold them all.
class RunHistogram {
public:
    void Add(std::uint32_t ms) {
        ++count_[ms < kBins ? ms : kBins - 1];
        ++total_;
    }
    // True when a run of `ms` exceeds kGapMedianFactor times the median of
    // the runs so far (the mean of the two middle ones for an even count).
    bool FarAboveMedian(std::uint32_t ms) const {
        if (total_ == 0) return false;
        const std::uint64_t lowRank = (total_ - 1) / 2, highRank = total_ / 2;
        std::uint64_t low = 0, high = 0, seen = 0;
        bool haveLow = false;
        for (std::uint32_t v = 0; v < kBins; ++v) {
            seen += count_[v];
            if (!haveLow && seen > lowRank) {
                low = v;
                haveLow = true;
            }
            if (seen > highRank) {
                high = v;
                break;
            }
        }
        return 2ull * ms > kGapMedianFactor * (low + high);
    }

private:
    static constexpr std::uint32_t kBins = 200;
    std::array<std::uint32_t, kBins> count_{};
    std::uint64_t total_ = 0;
};

Measurement Measure(Random& random, TickCounter& ticks, std::int32_t maximumRuns) {
    Measurement m;
    m.start = ticks.Milliseconds();
    RunHistogram earlier;
    std::uint32_t previous = m.start;
    do {
        BenchmarkWork(random);
        const std::uint32_t now = ticks.Milliseconds();
        // Unsigned 32-bit differences: right across a wrap of the counter.
        const std::uint32_t run = now - previous;
        previous = now;
        m.elapsed = now - m.start;
        ++m.runs;
        if (run > kGapMinimumMilliseconds && earlier.FarAboveMedian(run)) {
            m.sawGap = true;
        } else {
            m.calmElapsed += run;
            ++m.calmRuns;
        }
        earlier.Add(run);
    } while (m.elapsed < 200 && m.runs < maximumRuns);
    return m;
}

float StepOf(std::uint32_t elapsed, std::int32_t runs) {
    const double perRun = static_cast<double>(elapsed) / static_cast<double>(runs);
    return static_cast<float>(perRun * static_cast<double>(kTimeStepScale));
}

}  // namespace

CalibrationRecord CalibrateSpeedRecord(Random& random, TickCounter& ticks, std::int32_t maximumRuns) {
    CalibrationRecord record;
    Measurement best;
    for (std::int32_t n = 1; n <= kMaximumMeasurements; ++n) {
        const Measurement m = Measure(random, ticks, maximumRuns);
        record.Measurements = n;
        if (!m.sawGap) {
            record.CalibStart = static_cast<std::int32_t>(m.start);
            record.CalibElapsed = static_cast<std::int32_t>(m.elapsed);
            record.Runs = m.runs;
            record.Steps = DeriveLags(StepOf(m.elapsed, m.runs));
            return record;
        }
        // The first run is never a gap, so calmRuns is at least 1. Compare
        // calmElapsed / calmRuns without dividing.
        if (n == 1 || static_cast<std::uint64_t>(m.calmElapsed) * static_cast<std::uint64_t>(best.calmRuns) <
                          static_cast<std::uint64_t>(best.calmElapsed) * static_cast<std::uint64_t>(m.calmRuns))
            best = m;
    }
    record.Disturbed = true;
    record.CalibStart = static_cast<std::int32_t>(best.start);
    record.CalibElapsed = static_cast<std::int32_t>(best.calmElapsed);
    record.Runs = best.calmRuns;
    record.Steps = DeriveLags(StepOf(best.calmElapsed, best.calmRuns));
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
