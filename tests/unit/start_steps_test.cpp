// The time steps a saver starts with: the options' fixed step or the
// measurement, chosen in one place for every host.

#include <gtest/gtest.h>

#include "saver/calibration.h"
#include "saver/saver_run.h"

namespace flurvane {
namespace {

// Every reading is 70 ms after the one before; counts its readings.
class SteppingTicks final : public TickCounter {
public:
    std::uint32_t Milliseconds() override {
        ++Reads;
        return now_ += 70;
    }
    int Reads = 0;

private:
    std::uint32_t now_ = 1000;
};

void ExpectSame(const TimeSteps& a, const TimeSteps& b) {
    EXPECT_EQ(a.TimeStep, b.TimeStep);
    EXPECT_EQ(a.HeadLag, b.HeadLag);
    EXPECT_EQ(a.FollowLag, b.FollowLag);
}

TEST(StartTimeSteps, AFixedStepReadsNoClockAndDrawsNothingElseTheMeasurement) {
    SaverRunOptions fixed;
    fixed.FixedTimeStep = 0.1f;
    Random random;
    const std::uint64_t before = random.State();
    SteppingTicks ticks;
    ExpectSame(StartTimeSteps(fixed, random, &ticks), DeriveLags(0.1f));
    ExpectSame(StartTimeSteps(fixed, random, nullptr), DeriveLags(0.1f));
    EXPECT_EQ(ticks.Reads, 0);
    EXPECT_EQ(random.State(), before);

    // Without a fixed step: the measurement, exactly, with its draws.
    Random twin;
    SteppingTicks twinTicks;
    ExpectSame(StartTimeSteps(SaverRunOptions{}, random, &ticks), MeasureTimeSteps(twin, twinTicks));
    EXPECT_GT(ticks.Reads, 0);
    EXPECT_EQ(random.State(), twin.State());

    // No clock and no fixed step: the range's smallest step, no draws.
    Random untouched;
    ExpectSame(StartTimeSteps(SaverRunOptions{}, untouched, nullptr), DeriveLags(kMinimumTimeStep));
    EXPECT_EQ(untouched.State(), Random{}.State());
}

}  // namespace
}  // namespace flurvane
