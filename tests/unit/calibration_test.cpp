// The speed calibration with a scripted tick counter, and the time-step range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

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
