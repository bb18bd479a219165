// The speed calibration with a scripted tick counter, and the time-step range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "saver/calibration.h"

namespace flurvane {
namespace {

// Reading n (0 is the start) gives start + Offset(n), wrapping in 32 bits.
class ScriptedTicks final : public TickCounter {
public:
    ScriptedTicks(std::uint32_t start, std::function<std::uint32_t(int)> offset)
        : start_(start), offset_(std::move(offset)) {}
    std::uint32_t Milliseconds() override { return start_ + offset_(reads_++); }
    int Reads() const { return reads_; }

private:
    std::uint32_t start_;
    std::function<std::uint32_t(int)> offset_;
    int reads_ = 0;
};

struct CalibrationCase {
    const char* name;
    std::uint32_t start;
    std::function<std::uint32_t(int)> offset;
    std::int32_t runs;
    std::int32_t elapsed;
    float timeStep;
    float headLag;
    float followLag;
};

TEST(Calibration, MeasuresRunsUntil200Milliseconds) {
    const CalibrationCase cases[] = {
        {"one 210 ms run", 1000, [](int n) { return std::uint32_t(210 * n); }, 1, 210, 1.365f, 0.5128205f, 1.0f},
        {"runs of 1.5 ms", 1000, [](int n) { return std::uint32_t(n * 3 / 2); }, 134, 201, 0.00975f, 71.794876f,
         41.025642f},
        {"exactly 200 ms stops", 5, [](int n) { return std::uint32_t(n == 0 ? 0 : n == 1 ? 199 : 200); }, 2, 200,
         0.65f, 1.0769231f, 1.0f},
        {"a counter that wraps", 0xFFFFFF00u, [](int n) { return std::uint32_t(10 * n); }, 20, 200, 0.065f,
         10.769231f, 6.1538463f},
        {"5 ms runs", 0, [](int n) { return std::uint32_t(5 * n); }, 40, 200, 0.0325f, 21.538462f, 12.307693f},
    };
    for (const CalibrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Random random;
        ScriptedTicks ticks(c.start, c.offset);
        const CalibrationRecord r = CalibrateSpeedRecord(random, ticks);
        EXPECT_EQ(r.CalibStart, static_cast<std::int32_t>(c.start));
        EXPECT_EQ(r.Runs, c.runs);
        EXPECT_EQ(r.CalibElapsed, c.elapsed);
        EXPECT_EQ(ticks.Reads(), c.runs + 1);
        EXPECT_FLOAT_EQ(r.Steps.TimeStep, c.timeStep);
        EXPECT_FLOAT_EQ(r.Steps.HeadLag, c.headLag);
        EXPECT_FLOAT_EQ(r.Steps.FollowLag, c.followLag);
        // TimeStep uses the float value of the scale, in double precision.
        EXPECT_EQ(r.Steps.TimeStep, static_cast<float>(static_cast<double>(c.elapsed) / c.runs * 0.006500000134110451));
    }
}

// Each measurement as a list of run lengths in milliseconds; the counter
// reads the start of a measurement with no time passed since the last run.
std::function<std::uint32_t(int)> Measurements(std::vector<std::vector<std::uint32_t>> lists) {
    std::vector<std::uint32_t> readings;
    std::uint32_t now = 0;
    for (const auto& runs : lists) {
        readings.push_back(now);
        for (std::uint32_t ms : runs) readings.push_back(now += ms);
    }
    return [readings](int n) { return readings.at(static_cast<std::size_t>(n)); };
}

std::vector<std::uint32_t> Runs(int count, std::uint32_t ms) { return std::vector<std::uint32_t>(count, ms); }

std::vector<std::uint32_t> operator+(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Calibration, AMeasurementWithAGapIsMadeAgain) {
    const struct {
        const char* name;
        std::vector<std::vector<std::uint32_t>> measurements;
        std::int32_t made;
        bool disturbed;
        std::int32_t calibStart;
        std::int32_t runs;
        std::int32_t elapsed;
    } cases[] = {
        // A stop of 5 s after three 8 ms runs; the second measurement is calm.
        {"stopped once", {Runs(3, 8) + Runs(1, 5000), Runs(25, 8)}, 2, false, 5024, 25, 200},
        {"stopped twice", {Runs(2, 8) + Runs(1, 900), Runs(10, 8) + Runs(1, 400), Runs(25, 8)}, 3, false, 1396,
         25, 200},
        // 61 ms after 6 ms runs is a gap; 59 ms is not (under ten times the
        // median), nor is 50 ms after 1 ms runs (not over 50 ms).
        {"just over ten times the median", {Runs(5, 6) + Runs(1, 61) + Runs(19, 6), Runs(34, 6)}, 2, false, 205,
         34, 204},
        {"just under ten times the median", {Runs(5, 6) + Runs(1, 59) + Runs(19, 6)}, 1, false, 0, 25, 203},
        {"50 ms after 1 ms runs", {Runs(100, 1) + Runs(1, 50) + Runs(50, 1)}, 1, false, 0, 151, 200},
        // Slow throughout: 60 ms runs are no gap.
        {"a slow machine", {Runs(4, 60)}, 1, false, 0, 4, 240},
        // The median of the earlier runs counts: after 6, 6, 30 the median is
        // 6, so 70 is a gap; after 6, 30, 30 it is 30 and 70 is not.
        {"median of earlier runs, gap", {Runs(2, 6) + Runs(1, 30) + Runs(1, 70) + Runs(1, 100), Runs(34, 6)}, 2,
         false, 212, 34, 204},
        {"median of earlier runs, no gap", {Runs(1, 6) + Runs(2, 30) + Runs(1, 70) + Runs(1, 100)}, 1, false, 0, 5,
         236},
        // Every measurement stopped: the gap runs are left out and the
        // fastest remaining runs count (7 ms over 9 ms and 8 ms).
        {"stopped three times",
         {Runs(4, 9) + Runs(1, 3000), Runs(6, 7) + Runs(1, 800), Runs(3, 8) + Runs(1, 5000)},
         3, true, 3036, 6, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Random random;
        ScriptedTicks ticks(0, Measurements(c.measurements));
        const CalibrationRecord r = CalibrateSpeedRecord(random, ticks);
        EXPECT_EQ(r.Measurements, c.made);
        EXPECT_EQ(r.Disturbed, c.disturbed);
        EXPECT_EQ(r.CalibStart, c.calibStart);
        EXPECT_EQ(r.Runs, c.runs);
        EXPECT_EQ(r.CalibElapsed, c.elapsed);
        EXPECT_EQ(r.Steps.TimeStep,
                  static_cast<float>(static_cast<double>(c.elapsed) / c.runs * 0.006500000134110451));
        std::size_t reads = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(c.made); ++i) reads += 1 + c.measurements[i].size();
        EXPECT_EQ(static_cast<std::size_t>(ticks.Reads()), reads);
    }
}

TEST(Calibration, AStuckCounterEndsAfterTheRunLimit) {
    Random random;
    ScriptedTicks ticks(77, [](int) { return 0u; });
    const CalibrationRecord r = CalibrateSpeedRecord(random, ticks, 10);
    EXPECT_EQ(r.Runs, 10);
    EXPECT_EQ(r.CalibElapsed, 0);
    EXPECT_EQ(r.Steps.TimeStep, 0.0f);
    EXPECT_EQ(LimitTimeStep(r.Steps).TimeStep, kMinimumTimeStep);
}

TEST(Calibration, WorkLoadDrawsThreeNumbersPerIteration) {
    Random worked, reference;
    BenchmarkWork(worked);
    for (int i = 0; i < 2 * 4000 * 3; ++i) reference.Next();
    EXPECT_EQ(worked.State(), reference.State());
}

TEST(Calibration, TimeStepIsLimitedAndTheLagsDerivedAgain) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float measured;
        float limited;
    } cases[] = {
        {0.00075f, 0.0325f}, {0.0325f, 0.0325f}, {0.05f, 0.05f}, {0.5f, 0.5f}, {1.0f, 1.0f},
        {1.365f, 1.0f},      {0.0f, 0.0325f},    {-0.2f, 0.0325f}, {nan, 0.0325f}, {inf, 0.0325f},
        {-inf, 0.0325f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measured);
        TimeSteps measured{c.measured, 123.0f, 456.0f};
        const TimeSteps got = LimitTimeStep(measured);
        EXPECT_EQ(got.TimeStep, c.limited);
        EXPECT_EQ(got.HeadLag, static_cast<float>(0.7 / static_cast<double>(c.limited)));
        EXPECT_EQ(got.FollowLag, std::max(1.0f, static_cast<float>(0.4 / static_cast<double>(c.limited))));
    }
}

}  // namespace
}  // namespace flurvane
