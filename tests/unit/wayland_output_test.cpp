// An output's rules that need no compositor: its scales (buffer size,
// buffer scale, picture scale, damage in surface units) and the gate that
// lets its next frame through.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "frame_gate.h"
#include "output_scale.h"

namespace flurvane::wayland {
namespace {

TEST(OutputScale, IntegerScaleGoesThroughTheBufferScaleWhereTheCompositorHasIt) {
    struct Case {
        const char* What;
        int Pending;
        bool BufferScaleRequest;
        int Width, Height;
        int WantWidth, WantHeight, WantSet;
    };
    const Case cases[] = {
        {"scale 1: the surface's own scale, nothing set", 1, true, 800, 600, 800, 600, 0},
        {"scale 2", 2, true, 640, 360, 1280, 720, 2},
        {"scale 3 on a compositor without set_buffer_scale", 3, false, 640, 360, 640, 360, 0},
        {"a scale of 0 counts as 1", 0, true, 800, 600, 800, 600, 0},
    };
    for (const Case& c : cases) {
        OutputScale scale;
        scale.SetPending(c.Pending);
        scale.TakePending();
        const OutputScale::Buffer b = scale.Apply(c.Width, c.Height, false, c.BufferScaleRequest);
        EXPECT_EQ(b.Width, c.WantWidth) << c.What;
        EXPECT_EQ(b.Height, c.WantHeight) << c.What;
        EXPECT_EQ(b.SetBufferScale, c.WantSet) << c.What;
        EXPECT_FALSE(b.Fractional) << c.What;
    }
}

TEST(OutputScale, ANewIntegerScaleRemakesTheBuffersAndSetsOnlyWhatChanged) {
    OutputScale scale;
    scale.SetPending(2);
    EXPECT_TRUE(scale.TakePending()) << "nothing applied yet";
    EXPECT_EQ(scale.Apply(100, 50, false, true).SetBufferScale, 2);
    EXPECT_FALSE(scale.TakePending()) << "a done event without a new scale";
    EXPECT_EQ(scale.Apply(100, 50, false, true).SetBufferScale, 0) << "the same scale is not set again";
    EXPECT_EQ(scale.PictureScale(false), 2.0);
    scale.SetPending(1);
    EXPECT_TRUE(scale.TakePending());
    EXPECT_EQ(scale.Apply(100, 50, false, true).SetBufferScale, 1) << "back from 2 to 1 must be said";
}

TEST(OutputScale, AFractionalScaleNeedsAViewportAndOutranksTheIntegerOne) {
    OutputScale scale;
    scale.SetPending(2);
    scale.TakePending();
    EXPECT_EQ(scale.Apply(1367, 769, true, true).SetBufferScale, 2);
    EXPECT_FALSE(scale.SetPreferred(0)) << "0 is no scale";
    EXPECT_TRUE(scale.SetPreferred(180));
    EXPECT_FALSE(scale.SetPreferred(180)) << "the same scale again changes nothing";

    // Without a viewport the fractional scale cannot apply: the integer one does.
    EXPECT_FALSE(scale.Apply(1367, 769, false, true).Fractional);

    // 1367 x 1.5 = 2050.5, rounded half up; 769 x 1.5 = 1153.5.
    const OutputScale::Buffer b = scale.Apply(1367, 769, true, true);
    EXPECT_TRUE(b.Fractional);
    EXPECT_EQ(b.Width, 2051);
    EXPECT_EQ(b.Height, 1154);
    EXPECT_EQ(b.SetBufferScale, 1) << "the buffer scale 2 goes back to 1 under the viewport";
    EXPECT_EQ(scale.PictureScale(true), 1.5);
    EXPECT_EQ(scale.PictureScale(false), 1.0);
    scale.SetPending(3);
    EXPECT_FALSE(scale.TakePending()) << "an integer scale changes nothing under a fractional one";
}

TEST(OutputScale, DamageInSurfaceUnitsIsRoundedOutwards) {
    OutputScale scale;
    EXPECT_EQ(scale.ToSurfaceUnits({3, 5, 4, 1}), (PixelRect{3, 5, 4, 1})) << "before any buffer: scale 1";
    scale.SetPending(2);
    scale.TakePending();
    scale.Apply(100, 100, false, true);
    // Pixels 3..6 and row 5 lie in units 1..3 and row 2.
    EXPECT_EQ(scale.ToSurfaceUnits({3, 5, 4, 1}), (PixelRect{1, 2, 3, 1}));
    EXPECT_EQ(scale.ToSurfaceUnits({0, 0, 200, 200}), (PixelRect{0, 0, 100, 100}));
    // The black pixel's buffer scale of 1.
    EXPECT_TRUE(scale.ResetToOne());
    EXPECT_FALSE(scale.ResetToOne());
    EXPECT_EQ(scale.ToSurfaceUnits({3, 5, 4, 1}), (PixelRect{3, 5, 4, 1}));
}

class StillClock final : public PacerClock {
public:
    std::int64_t NowNanoseconds() override { return 0; }
    void SleepNanoseconds(std::int64_t) override { ADD_FAILURE() << "the output's pacer never sleeps"; }
};

constexpr std::int64_t kPeriod = kFramePeriodNanoseconds;
constexpr FrameGate kOpen{.Running = true, .Shown = true, .CallbackPending = false, .BufferFree = true};

TEST(FrameGate, EachOfItsConditionsShutsIt) {
    StillClock clock;
    FrameSchedule schedule(clock);
    EXPECT_EQ(schedule.Next(kOpen, 1000), 1000) << "the first frame comes at once";
    struct Case {
        const char* What;
        FrameGate Gate;
    };
    const Case cases[] = {
        {"the driver not running (idle, its frame held, or ended)", {false, true, false, true}},
        {"the surface closed", {true, false, false, true}},
        {"the last frame's callback pending", {true, true, true, true}},
        {"no buffer the compositor has let go of", {true, true, false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(schedule.Next(c.Gate, 1000), INT64_MAX) << c.What;
}

TEST(FrameGate, FramesKeepThePacersGridWhateverTheCallbacksTiming) {
    StillClock clock;
    FrameSchedule schedule(clock);
    const std::int64_t t0 = 7'000'000;
    // Slot n of the grid the first frame starts, to the nanosecond.
    const auto slot = [&](std::int64_t n) { return t0 + n * 1'000'000'000 / kFramesPerSecond; };
    schedule.Took(t0);
    EXPECT_EQ(schedule.Next(kOpen, t0 + 1), slot(1)) << "one period after the first frame";
    // A frame drawn late stays on the grid: the next one is not pushed back.
    schedule.Took(slot(1) + 3'000'000);
    EXPECT_EQ(schedule.Next(kOpen, slot(1) + 3'000'001), slot(2));
    // Slots missed altogether are skipped, never made up.
    schedule.Took(slot(5) + kPeriod / 2);
    EXPECT_EQ(schedule.Next(kOpen, slot(5) + kPeriod / 2 + 1), slot(6));
}

// The keys go only after a whole second without the callback asked for
// first (a callback asked again while one is missing does not restart the
// wait), once, and come back with the next callback.
TEST(KeyHold, KeysGoWhenCallbacksStopAndComeBackWithTheNextOne) {
    const std::int64_t second = KeyHold::kWithoutFrames;
    KeyHold keys;
    EXPECT_EQ(keys.Deadline(), INT64_MAX) << "nothing asked for: nothing to wait for";
    keys.Asked(10);
    EXPECT_FALSE(keys.Done()) << "a callback that came while the keys are held changes nothing";
    keys.Asked(100);
    keys.Asked(100 + second / 2);  // the first one replaced, still missing
    EXPECT_EQ(keys.Deadline(), 100 + second);
    EXPECT_FALSE(keys.Release(100 + second - 1));
    EXPECT_TRUE(keys.Held());
    EXPECT_TRUE(keys.Release(100 + second));
    EXPECT_FALSE(keys.Held());
    EXPECT_EQ(keys.Deadline(), INT64_MAX) << "let go: no further wake-up while hidden";
    EXPECT_FALSE(keys.Release(100 + 5 * second)) << "let go once";
    EXPECT_TRUE(keys.Done()) << "shown again: the keys are taken back";
    EXPECT_TRUE(keys.Held());
    keys.Asked(200 + 5 * second);
    EXPECT_EQ(keys.Deadline(), 200 + 6 * second) << "the wait starts afresh";
}

}  // namespace
}  // namespace flurvane::wayland
