// The frame pacer with a fake clock.

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(FramePacer, ANewRateStartsItsGridAtTheLastFrame) {
    FakeClock clock;
    FramePacer pacer(clock);
    const std::int64_t origin = clock.Now;
    pacer.WaitForNextFrame();
    pacer.WaitForNextFrame();
    pacer.SetFramesPerSecond(30);
    EXPECT_EQ(pacer.FramesPerSecond(), 30);
    pacer.WaitForNextFrame();
    EXPECT_EQ(clock.Now, Slot(origin, 1) + 1000000000 / 30);
    pacer.SetFramesPerSecond(30);  // the same rate keeps the grid
    pacer.WaitForNextFrame();
    EXPECT_EQ(clock.Now, Slot(origin, 1) + 2 * 1000000000 / 30);
    pacer.SetFramesPerSecond(0);  // no rate: ignored
    EXPECT_EQ(pacer.FramesPerSecond(), 30);
}

TEST(FramePacer, AFrameExactlyOnItsSlotKeepsTheGrid) {
    // Frames with no work between them, at rates whose period is no whole
    // number of nanoseconds: each waits a whole period, none comes at once.
    for (const int fps : {60, 30, 12, 7}) {
        FakeClock clock;
        FramePacer pacer(clock, fps);
        const std::int64_t origin = clock.Now;
        pacer.WaitForNextFrame();
        for (int n = 1; n <= 3 * fps; ++n) {
            pacer.WaitForNextFrame();
            ASSERT_EQ(clock.Now, origin + n * std::int64_t{1000000000} / fps) << fps << " frame " << n;
        }
        EXPECT_EQ(pacer.SkippedSlots(), 0);
    }
}

TEST(FramePacer, SlotQueryNeverSleepsAndFollowsTheSameGrid) {
    FakeClock clock;
    FramePacer pacer(clock);
    const std::int64_t origin = 7 * kMs;
    EXPECT_EQ(pacer.NextSlotTime(origin), origin);  // before the first frame: at once
    pacer.TakeSlot(origin);
    EXPECT_EQ(pacer.NextSlotTime(origin + 3 * kMs), Slot(origin, 1));
    pacer.TakeSlot(Slot(origin, 1) + 2 * kMs);  // a little after its slot: still slot 1
    EXPECT_EQ(pacer.NextSlotTime(Slot(origin, 1) + 5 * kMs), Slot(origin, 2));
    pacer.TakeSlot(Slot(origin, 3) + 1 * kMs);  // late: slot 2 is skipped
    EXPECT_EQ(pacer.SkippedSlots(), 1);
    EXPECT_EQ(pacer.NextSlotTime(Slot(origin, 3) + 2 * kMs), Slot(origin, 4));
    // A frame taken before its slot (a display that runs a little fast)
    // still counts as the next slot, never as the one already taken.
    pacer.TakeSlot(Slot(origin, 4) - 1 * kMs);
    EXPECT_EQ(pacer.NextSlotTime(Slot(origin, 4)), Slot(origin, 5));
    // The clock gone back behind the grid: at once, then a new grid.
    const std::int64_t back = origin - 400 * kMs;
    EXPECT_EQ(pacer.NextSlotTime(back), back);
    pacer.TakeSlot(back);
    EXPECT_EQ(pacer.NextSlotTime(back + 1 * kMs), Slot(back, 1));
    EXPECT_TRUE(clock.Sleeps.empty());

    // Over many frames of uneven work, a host that waits on its own until
    // NextSlotTime takes the same slots as WaitForNextFrame.
    FakeClock blockingClock;
    FramePacer blocking(blockingClock);
    FramePacer polled(clock);
    std::int64_t now = blockingClock.Now;
    std::uint32_t work = 12345;
    for (int frame = 0; frame < 2000; ++frame) {
        blocking.WaitForNextFrame();
        now = std::max(now, polled.NextSlotTime(now));
        polled.TakeSlot(now);
        ASSERT_EQ(now, blockingClock.Now) << frame;
        work = work * 1103515245u + 12345u;
        const std::int64_t spent = static_cast<std::int64_t>((work >> 8) % 40000) * 1000;  // 0 to 40 ms
        blockingClock.Now += spent;
        now += spent;
    }
    EXPECT_EQ(polled.SkippedSlots(), blocking.SkippedSlots());
    EXPECT_GT(blocking.SkippedSlots(), 0);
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
