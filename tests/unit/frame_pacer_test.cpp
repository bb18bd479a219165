// The frame pacer with a fake clock.

#include <gtest/gtest.h>

#include <vector>

#include "posix_clocks.h"
#include "saver/frame_pacer.h"

namespace flurvane {
namespace {

constexpr std::int64_t kMs = 1000000;

// A clock that only moves when the test or a sleep moves it.
class FakeClock final : public PacerClock {
public:
    std::int64_t Now = 5 * kMs;
    std::int64_t Oversleep = 0;   // added to every sleep
    bool WakeEarly = false;       // each sleep lasts half of what was asked
    std::vector<std::int64_t> Sleeps;

    std::int64_t NowNanoseconds() override { return Now; }
    void SleepNanoseconds(std::int64_t d) override {
        Sleeps.push_back(d);
        Now += (WakeEarly ? (d + 1) / 2 : d) + Oversleep;
    }
};

// Slot n of a 60 fps grid started at `origin`.
std::int64_t Slot(std::int64_t origin, std::int64_t n) { return origin + n * 1000000000 / 60; }

TEST(FramePacer, FramesFollowASteadyGrid) {
    FakeClock clock;
    FramePacer pacer(clock);
    const std::int64_t origin = clock.Now;
    pacer.WaitForNextFrame();
    EXPECT_TRUE(clock.Sleeps.empty());  // the first frame is shown at once
    for (int n = 1; n <= 180; ++n) {
        clock.Now += 3 * kMs;  // the frame's work
        pacer.WaitForNextFrame();
        ASSERT_EQ(clock.Now, Slot(origin, n)) << n;
    }
    EXPECT_EQ(clock.Sleeps.size(), 180u);  // one sleep per frame, no polling
    EXPECT_EQ(pacer.SkippedSlots(), 0);
    EXPECT_EQ(clock.Now - origin, 3000 * kMs);  // no drift: 180 frames are 3 s
}

TEST(FramePacer, LateFramesSkipSlotsInsteadOfCatchingUp) {
    FakeClock clock;
    FramePacer pacer(clock);
    const std::int64_t origin = clock.Now;
    pacer.WaitForNextFrame();
    clock.Now += 40 * kMs;  // slot 1 (16.7 ms) and slot 2 (33.3 ms) are missed
    const std::size_t sleepsBefore = clock.Sleeps.size();
    pacer.WaitForNextFrame();
    EXPECT_EQ(clock.Sleeps.size(), sleepsBefore);  // a late frame is shown at once
    EXPECT_EQ(pacer.SkippedSlots(), 1);            // it takes slot 2; slot 1 is skipped
    clock.Now += 1 * kMs;
    pacer.WaitForNextFrame();
    EXPECT_EQ(clock.Now, Slot(origin, 3));  // the next frame waits for slot 3, not at once
    clock.Now += 1 * kMs;
    pacer.WaitForNextFrame();
    EXPECT_EQ(clock.Now, Slot(origin, 4));
}

TEST(FramePacer, SleepsThatEndEarlyOrLateStayOnTheGrid) {
    {
        SCOPED_TRACE("early wake-ups sleep again for the rest");
        FakeClock clock;
        clock.WakeEarly = true;
        FramePacer pacer(clock);
        const std::int64_t origin = clock.Now;
        pacer.WaitForNextFrame();
        pacer.WaitForNextFrame();
        EXPECT_EQ(clock.Now, Slot(origin, 1));
        for (std::int64_t d : clock.Sleeps) EXPECT_GT(d, 0);
    }
    {
        SCOPED_TRACE("a sleep that overshoots a whole slot skips it");
        FakeClock clock;
        clock.Oversleep = 20 * kMs;
        FramePacer pacer(clock);
        const std::int64_t origin = clock.Now;
        pacer.WaitForNextFrame();
        pacer.WaitForNextFrame();  // wakes at 36.7 ms, in slot 2
        EXPECT_EQ(pacer.SkippedSlots(), 1);
        clock.Oversleep = 0;
        pacer.WaitForNextFrame();
        EXPECT_EQ(clock.Now, Slot(origin, 3));
    }
}

TEST(FramePacer, ClockGoingBackOrResetStartsANewGrid) {
    FakeClock clock;
    FramePacer pacer(clock);
    pacer.WaitForNextFrame();
    clock.Now -= 500 * kMs;
    pacer.WaitForNextFrame();  // must not sleep for half a second
    EXPECT_TRUE(clock.Sleeps.empty());
    const std::int64_t origin = clock.Now;
    pacer.WaitForNextFrame();
    EXPECT_EQ(clock.Now, Slot(origin, 1));

    pacer.Reset();
    clock.Now += 1 * kMs;
    const std::size_t sleeps = clock.Sleeps.size();
    pacer.WaitForNextFrame();
    EXPECT_EQ(clock.Sleeps.size(), sleeps);
}

TEST(FramePacer, OtherRates) {
    FakeClock clock;
    FramePacer pacer(clock, 30);
    const std::int64_t origin = clock.Now;
    pacer.WaitForNextFrame();
    pacer.WaitForNextFrame();
    EXPECT_EQ(clock.Now, origin + 1000000000 / 30);
}

TEST(PosixClocks, SleepLastsAtLeastTheRequestAndTheCountersAgree) {
    PosixPacerClock clock;
    PosixTickCounter ticks;
    const std::int64_t before = clock.NowNanoseconds();
    const std::uint32_t ticksBefore = ticks.Milliseconds();
    clock.SleepNanoseconds(20 * kMs);
    // The tick readings lie inside the clock readings, so ticked <= slept.
    const std::uint32_t ticked = ticks.Milliseconds() - ticksBefore;
    const std::int64_t slept = clock.NowNanoseconds() - before;
    EXPECT_GE(slept, 20 * kMs);
    EXPECT_GE(ticked, 19u);
    EXPECT_LE(static_cast<std::int64_t>(ticked), slept / kMs + 1);
    clock.SleepNanoseconds(0);  // returns at once
    clock.SleepNanoseconds(-5);
}

}  // namespace
}  // namespace flurvane
