// The saver driver: start, frames with their present, resize, input and
// endings, several drivers sharing one calibration and one set of rules.

#include "saver/saver_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "saver/calibration.h"
#include "saver/saver_state.h"
#include "settings/settings_store.h"

namespace flurvane {
namespace {

constexpr std::int32_t kW = 96;
constexpr std::int32_t kH = 64;

// Every reading is `step` milliseconds after the one before.
class SteppingTicks final : public TickCounter {
public:
    explicit SteppingTicks(std::uint32_t step) : step_(step) {}
    std::uint32_t Milliseconds() override { return now_ += step_; }

private:
    std::uint32_t step_;
    std::uint32_t now_ = 1000;
};

// A clock that moves only by its sleeps and by Work().
class FakeClock final : public PacerClock {
public:
    std::int64_t Now = 0;
    std::int64_t NowNanoseconds() override { return Now; }
    void SleepNanoseconds(std::int64_t d) override { Now += d; }
};

class MapEnvironment final : public Environment {
public:
    std::map<std::string, std::string> Values;
    const char* Find(const char* name) const override {
        const auto it = Values.find(name);
        return it == Values.end() ? nullptr : it->second.c_str();
    }
};

class QuietServices final : public SaverServices {
public:
    int Ends = 0;
    bool AsksPasswordOnLeaving() override { return false; }
    void ShowCursor(bool) override {}
    void SetSaverRunning(bool) override {}
    void SetScreenSaveActive() override { ++Ends; }
    PasswordVerdict VerifyPassword() override { return PasswordVerdict::Accepted; }
};

// Checks in the present that every lit pixel of the surface lies in one of
// the rectangles this frame drew, that those are part of what is to be sent,
// and that the bounds hold everything to be sent.
class CheckingPresenter final : public FramePresenter {
public:
    int Presents = 0;
    std::int64_t LitPixels = 0;
    std::vector<std::int64_t> Times;
    PacerClock* Clock = nullptr;

    bool Present(const FrameChanges& changes) override {
        ++Presents;
        if (Clock != nullptr) Times.push_back(Clock->NowNanoseconds());
        std::vector<bool> covered(static_cast<std::size_t>(changes.Width()) * changes.Height(), false);
        const PixelRect bounds = changes.SendBounds();
        const std::span<const PixelRect> send = changes.Send();
        EXPECT_TRUE(std::equal(changes.Drawn().begin(), changes.Drawn().end(), send.end() - static_cast<std::ptrdiff_t>(changes.Drawn().size())))
            << "this frame's rectangles are the end of what is sent";
        for (const PixelRect& r : send) {
            EXPECT_FALSE(r.Empty());
            EXPECT_GE(r.X, 0);
            EXPECT_GE(r.Y, 0);
            EXPECT_LE(r.X + r.Width, changes.Width());
            EXPECT_LE(r.Y + r.Height, changes.Height());
            EXPECT_TRUE(r.X >= bounds.X && r.Y >= bounds.Y && r.X + r.Width <= bounds.X + bounds.Width &&
                        r.Y + r.Height <= bounds.Y + bounds.Height);
        }
        for (const PixelRect& r : changes.Drawn())
            for (std::int32_t y = r.Y; y < r.Y + r.Height; ++y)
                for (std::int32_t x = r.X; x < r.X + r.Width; ++x)
                    covered[static_cast<std::size_t>(y) * changes.Width() + x] = true;
        for (std::int32_t y = 0; y < changes.Height(); ++y) {
            // Window line y is memory row height - 1 - y.
            const std::uint8_t* row =
                changes.Pixels() + static_cast<std::size_t>(changes.Height() - 1 - y) * changes.RowBytes();
            for (std::int32_t x = 0; x < changes.Width(); ++x) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, row + 4 * x, 4);
                if (pixel == 0) continue;
                ++LitPixels;
                EXPECT_TRUE(covered[static_cast<std::size_t>(y) * changes.Width() + x])
                    << "lit pixel (" << x << ", " << y << ") outside every drawn rectangle";
                if (!covered[static_cast<std::size_t>(y) * changes.Width() + x]) return true;
            }
        }
        return true;
    }
};

struct Rig {
    Random random;
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(static_cast<std::size_t>(kW) * kH * 4, 0);
    SaverRun run;
    explicit Rig(ExitRules* rules = nullptr) : run(random, rules) { run.Resize(pixels.data(), kW, kH, kW * 4); }
    bool Black() const {
        for (std::uint8_t b : pixels)
            if (b != 0) return false;
        return true;
    }
};

TEST(SaverRun, EachFramePresentsItsChangedRectanglesThenErases) {
    Rig rig;
    CheckingPresenter presenter;
    rig.run.Start(DefaultSettings(), DeriveLags(0.0325f));
    ASSERT_TRUE(rig.run.Running());
    for (int n = 0; n < 400; ++n) {
        rig.run.Frame(presenter);
        ASSERT_TRUE(rig.Black()) << "frame " << n << " was not erased after its present";
    }
    EXPECT_EQ(presenter.Presents, 400);
    EXPECT_GT(presenter.LitPixels, 0);
}

TEST(SaverRun, FramesGiveTheSameBytesAsTheStateDrivenByHand) {
    // The driver adds nothing to the saver's own order of calls.
    Rig rig;
    Random random;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kW) * kH * 4, 0);
    SaverState state(random);
    state.Resize(pixels.data(), kW, kH, kW * 4);
    state.Load(DefaultSettings(), DeriveLags(0.05f));
    state.Activate();
    SaverRunOptions options;
    options.Raster = state.Raster;
    rig.run.Start(DefaultSettings(), DeriveLags(0.05f), options);
    for (int n = 0; n < 300; ++n) {
        state.EraseFrame();
        state.Frame();
        rig.run.DrawFrame();
        ASSERT_EQ(rig.pixels, pixels) << "frame " << n;
    }
    EXPECT_EQ(rig.random.State(), random.State());
}

TEST(SaverRun, ALowerRateShowsTheFramesSixtyAFrameShowAtTheSameTime) {
    // Each shown frame at N a second is the 60-a-second frame of its time:
    // frame j is frame j * 60 / N, the sparks stepped but not drawn between.
    for (const int fps : {30, 20, 12, 1}) {
        SCOPED_TRACE(fps);
        Rig sixty;
        Rig lower;
        sixty.run.Start(DefaultSettings(), DeriveLags(0.05f));
        SaverRunOptions options;
        options.FramesPerSecond = fps;
        lower.run.Start(DefaultSettings(), DeriveLags(0.05f), options);
        EXPECT_EQ(lower.run.FramesPerSecond(), fps);
        for (int shown = 1; shown <= 240 / (60 / fps) && !HasFailure(); ++shown) {
            lower.run.DrawFrame();
            for (int n = 0; n < 60 / fps; ++n) sixty.run.DrawFrame();
            ASSERT_EQ(lower.pixels, sixty.pixels) << "shown frame " << shown;
            EXPECT_EQ(lower.run.StepsTaken(), sixty.run.StepsTaken());
        }
        EXPECT_EQ(lower.random.State(), sixty.random.State());
    }
    // A rate that is no divisor of 60 counts as 60.
    Rig odd;
    SaverRunOptions seven;
    seven.FramesPerSecond = 7;
    odd.run.Start(DefaultSettings(), DeriveLags(0.05f), seven);
    EXPECT_EQ(odd.run.FramesPerSecond(), 60);
}

TEST(SaverRun, TheHoldFrameIsShownWhateverTheRateAndTheRateMayChange) {
    Rig sixty;
    SaverRunOptions hold;
    hold.HoldFrame = 101;  // not a multiple of the 4 steps a frame at 15
    sixty.run.Start(DefaultSettings(), DeriveLags(0.05f), hold);
    for (int n = 0; n < 200; ++n) sixty.run.DrawFrame();
    Rig lower;
    hold.FramesPerSecond = 15;
    lower.run.Start(DefaultSettings(), DeriveLags(0.05f), hold);
    for (int n = 0; n < 200; ++n) lower.run.DrawFrame();
    EXPECT_EQ(lower.run.StepsTaken(), 101);
    EXPECT_EQ(lower.run.Phase(), RunPhase::Held);
    EXPECT_EQ(lower.pixels, sixty.pixels);

    // 60, then 30 (two steps a frame), then 60 again: 10 + 20 + 10 steps.
    Rig turns;
    Rig steady;
    turns.run.Start(DefaultSettings(), DeriveLags(0.05f));
    steady.run.Start(DefaultSettings(), DeriveLags(0.05f));
    for (int n = 0; n < 10; ++n) turns.run.DrawFrame();
    turns.run.SetFramesPerSecond(30);
    for (int n = 0; n < 10; ++n) turns.run.DrawFrame();
    turns.run.SetFramesPerSecond(60);
    for (int n = 0; n < 10; ++n) turns.run.DrawFrame();
    for (int n = 0; n < 40; ++n) steady.run.DrawFrame();
    EXPECT_EQ(turns.run.StepsTaken(), 40);
    EXPECT_EQ(turns.run.FramesDrawn(), 30);
    EXPECT_EQ(turns.pixels, steady.pixels);
}

TEST(SaverRun, CalibratedStartMeasuresOnceAndSharesTheStep) {
    // Readings 70 ms apart: three work-load runs reach 210 ms, 70 ms each.
    Rig first;
    SteppingTicks ticks(70);
    first.run.Start(DefaultSettings(), ticks);
    Random twin;
    SteppingTicks twinTicks(70);
    const TimeSteps expected = MeasureTimeSteps(twin, twinTicks);
    EXPECT_EQ(first.run.Steps().TimeStep, expected.TimeStep);
    EXPECT_EQ(first.run.Steps().HeadLag, expected.HeadLag);
    EXPECT_EQ(first.run.Steps().FollowLag, expected.FollowLag);
    EXPECT_FLOAT_EQ(first.run.Steps().TimeStep, 70.0f * kTimeStepScale);

    // A far too slow measurement is limited to the saver's range.
    Rig slow;
    SteppingTicks slowTicks(100000);
    slow.run.Start(DefaultSettings(), slowTicks);
    EXPECT_EQ(slow.run.Steps().TimeStep, kMaximumTimeStep);

    // A start with given steps draws nothing for them: the calibrated start
    // is the measurement followed by that start.
    Rig second;
    SteppingTicks secondTicks(70);
    second.run.Start(DefaultSettings(), MeasureTimeSteps(second.random, secondTicks));
    for (int n = 0; n < 200; ++n) {
        first.run.DrawFrame();
        second.run.DrawFrame();
    }
    EXPECT_EQ(first.pixels, second.pixels);
    EXPECT_EQ(first.random.State(), second.random.State());
}

TEST(SaverRun, DrawingPathIsChosenOnceFromTheOptionsOrTheEnvironment) {
    // The renderer's --raster, then FLURVANE_RASTER, or
    // FLURVANE_REFERENCE_RASTER=1 for FLURVANE_RASTER=reference when that is
    // unset, then the fastest path.
    const RasterRow* best = &BestRaster();
    const RasterRow* reference = &ReferenceRaster();
    const RasterRow* portable = &PortableRaster();
    struct Case {
        const char* name;
        const RasterRow* asked;
        const char* raster;     // FLURVANE_RASTER, null: unset
        const char* alias;      // FLURVANE_REFERENCE_RASTER, null: unset
        const RasterRow* expected;
    };
    const Case cases[] = {
        {"unset", nullptr, nullptr, nullptr, best},
        {"alias on", nullptr, nullptr, "1", reference},
        {"alias off", nullptr, nullptr, "0", best},
        {"alias not exactly 1", nullptr, nullptr, "yes", best},
        {"asked path wins", portable, "reference", "1", portable},
        {"variable names a path", nullptr, "portable", nullptr, portable},
        {"variable before the alias", nullptr, "portable", "1", portable},
        {"variable names the reference", nullptr, "reference", "0", reference},
        {"unknown name: the fastest", nullptr, "sse9", nullptr, best},
        {"unknown name: the alias does not step in", nullptr, "Portable", "1", best},
    };
    for (const Case& c : cases) {
        MapEnvironment env;
        if (c.raster != nullptr) env.Values[kRasterVariable] = c.raster;
        if (c.alias != nullptr) env.Values[kReferenceRasterVariable] = c.alias;
        SaverRunOptions options;
        options.Raster = c.asked;
        options.Env = &env;
        Rig rig;
        rig.run.Start(DefaultSettings(), DeriveLags(0.0325f), options);
        EXPECT_EQ(&rig.run.Raster(), c.expected) << c.name;
        // Read once: a later change of the environment changes nothing.
        env.Values[kReferenceRasterVariable] = c.expected == reference ? "0" : "1";
        env.Values[kRasterVariable] = c.expected == portable ? "reference" : "portable";
        rig.run.DrawFrame();
        EXPECT_EQ(&rig.run.Raster(), c.expected) << c.name;
    }
}

// A FLURVANE_RASTER the table does not know comes back to the host with the
// names it does know; the driver itself says nothing.
TEST(SaverRun, AnUnknownDrawingPathIsHandedToTheHostWithTheKnownNames) {
    MapEnvironment env;
    env.Values[kRasterVariable] = "bogus";
    SaverRunOptions options;
    options.Env = &env;
    testing::internal::CaptureStderr();
    Rig rig;
    rig.run.Start(DefaultSettings(), DeriveLags(0.0325f), options);
    rig.run.DrawFrame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(&rig.run.Raster(), &BestRaster());
    const std::string& complaint = rig.run.RasterComplaint();
    EXPECT_EQ(complaint, ChooseRaster(options).Complaint);
    EXPECT_NE(complaint.find("FLURVANE_RASTER=bogus: no such drawing path"), std::string::npos) << complaint;
    for (const RasterRow& row : RasterRows()) EXPECT_NE(complaint.find(row.Name), std::string::npos) << complaint;
    EXPECT_EQ(complaint.find('\n'), std::string::npos);
    // Nothing to say for a known name or none.
    env.Values[kRasterVariable] = "portable";
    EXPECT_EQ(ChooseRaster(options).Complaint, "");
}

TEST(SaverRun, WithoutAnEnvironmentTheProcessEnvironmentIsRead) {
    // Every saver program honours the alias without passing anything.
    const char* outer = std::getenv(kReferenceRasterVariable);
    const std::string saved = outer != nullptr ? outer : "";
    ASSERT_EQ(setenv(kReferenceRasterVariable, "1", 1), 0);
    EXPECT_EQ(ChooseRaster({}).Row, &ReferenceRaster());
    ASSERT_EQ(unsetenv(kReferenceRasterVariable), 0);
    EXPECT_EQ(ChooseRaster({}).Row, &BestRaster());
    if (outer != nullptr) setenv(kReferenceRasterVariable, saved.c_str(), 1);
}

TEST(SaverRun, SharedExitRulesEndEverySaverAtOnce) {
    QuietServices services;
    ExitRules rules(services, true);
    Rig a(&rules), b(&rules);
    a.run.Start(DefaultSettings(), DeriveLags(0.0325f));
    b.run.Start(DefaultSettings(), DeriveLags(0.0325f));
    CheckingPresenter presenter;
    for (int n = 0; n < 5; ++n) {
        a.run.Frame(presenter);
        b.run.Frame(presenter);
    }
    EXPECT_FALSE(b.run.MouseMove(10, 10)) << "the first movement only records";
    EXPECT_TRUE(b.run.MouseMove(20, 20));
    EXPECT_FALSE(a.run.Running());
    EXPECT_FALSE(b.run.Running());
    EXPECT_EQ(b.run.State().Screen.PixelBytes, nullptr) << "the ending saver detaches its surface";
    // The other one stops framing and reports the end to its host.
    const int presents = presenter.Presents;
    a.run.Frame(presenter);
    EXPECT_EQ(presenter.Presents, presents);
    EXPECT_TRUE(a.run.MouseDown());
    a.run.End();
    EXPECT_EQ(a.run.State().Screen.PixelBytes, nullptr);
    EXPECT_EQ(services.Ends, 1) << "the system's part of the ending runs once";
}

TEST(SaverRun, WithoutRulesInputIsIgnoredAndOnlyACloseEnds) {
    Rig rig;
    rig.run.Start(DefaultSettings(), DeriveLags(0.0325f));
    EXPECT_FALSE(rig.run.MouseDown());
    EXPECT_FALSE(rig.run.MouseMove(1, 1));
    EXPECT_FALSE(rig.run.MouseMove(300, 300));
    EXPECT_TRUE(rig.run.Running());
    rig.run.CloseRequest();
    EXPECT_FALSE(rig.run.Running());
    EXPECT_EQ(rig.run.State().Screen.PixelBytes, nullptr);
}

TEST(SaverRun, CloseRequestRunsTheSystemsPartOfTheEnding) {
    QuietServices services;
    ExitRules rules(services, true);
    Rig rig(&rules);
    rig.run.Start(DefaultSettings(), DeriveLags(0.0325f));
    rig.run.CloseRequest();
    EXPECT_TRUE(rules.Ended());
    EXPECT_EQ(services.Ends, 1);
    EXPECT_FALSE(rig.run.Running());
}

TEST(SaverRun, NothingRunsBeforeStartAndAStartCountsOnce) {
    QuietServices services;
    ExitRules rules(services, true);
    Rig rig(&rules);
    CheckingPresenter presenter;
    rig.run.Frame(presenter);
    EXPECT_EQ(presenter.Presents, 0);
    EXPECT_FALSE(rig.run.MouseDown()) << "input before the start ends nothing";
    EXPECT_FALSE(rules.Ended());
    rig.run.Start(DefaultSettings(), DeriveLags(0.0325f));
    const std::uint64_t drawn = rig.random.State();
    rig.run.Start(DefaultSettings(), DeriveLags(0.5f));
    EXPECT_EQ(rig.random.State(), drawn);
    EXPECT_EQ(rig.run.Steps().TimeStep, 0.0325f);
}

TEST(SaverRun, PhaseGoesFromIdleThroughRunningAndHeldToEnded) {
    QuietServices services;
    ExitRules rules(services, true);
    Rig rig(&rules), other(&rules);
    EXPECT_EQ(rig.run.Phase(), RunPhase::Idle);
    SaverRunOptions options;
    options.HoldFrame = 3;
    rig.run.Start(DefaultSettings(), DeriveLags(0.0325f), options);
    other.run.Start(DefaultSettings(), DeriveLags(0.0325f));
    CheckingPresenter presenter;
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(rig.run.Phase(), RunPhase::Running) << "frame " << n;
        rig.run.Frame(presenter);
    }
    // Held as soon as the hold frame is drawn, before another Frame() call,
    // so a host asks for no further frame; input still ends it.
    EXPECT_EQ(rig.run.Phase(), RunPhase::Held);
    EXPECT_TRUE(rig.run.Running());
    rig.run.Frame(presenter);
    rig.run.DrawFrame();
    EXPECT_EQ(presenter.Presents, 3);
    EXPECT_EQ(rig.run.FramesDrawn(), 3);
    // Input on the other driver ends this one too: the rules are shared.
    EXPECT_FALSE(other.run.MouseMove(1, 1));
    EXPECT_TRUE(other.run.MouseMove(90, 60));
    EXPECT_EQ(rig.run.Phase(), RunPhase::Ended);
    EXPECT_EQ(other.run.Phase(), RunPhase::Ended);
    rig.run.End();
    EXPECT_EQ(rig.run.Phase(), RunPhase::Ended);
}

TEST(SaverRun, AResizeBetweenDrawAndEraseLeavesTheNewMemoryAlone) {
    // Two equal savers; one erases its last frame before the resize, the
    // other is resized with that frame still drawn. The new memory (of
    // another shape, with a pattern that shows every write) must come out
    // the same: the old frame's rectangles are never erased on it.
    constexpr std::int32_t w = 2 * kW, h = kH / 2;
    std::vector<std::uint8_t> memory[2];
    for (int k = 0; k < 2; ++k) {
        Rig rig;
        rig.run.Start(DefaultSettings(), DeriveLags(0.0325f));
        for (int n = 0; n < 300; ++n) rig.run.DrawFrame();
        ASSERT_FALSE(rig.Black());
        if (k == 0) rig.run.EraseFrame();
        memory[k].assign(static_cast<std::size_t>(w) * h * 4, 0xA5);
        rig.run.Resize(memory[k].data(), w, h, w * 4);
        rig.run.EraseFrame();
        for (int n = 0; n < 3; ++n) rig.run.DrawFrame();
        rig.run.EraseFrame();
    }
    EXPECT_EQ(memory[0], memory[1]);
}

TEST(SaverRun, APacerDelaysEachPresentToItsSlot) {
    FakeClock clock;
    SaverRunOptions options;
    options.Pacer = &clock;
    options.FramesPerSecond = 30;
    Rig rig;
    rig.run.Start(DefaultSettings(), DeriveLags(0.0325f), options);
    CheckingPresenter presenter;
    presenter.Clock = &clock;
    for (int n = 0; n < 4; ++n) rig.run.Frame(presenter);
    EXPECT_EQ(presenter.Times, (std::vector<std::int64_t>{0, 33333333, 66666666, 100000000}));

    // Without a pacer no frame waits.
    FakeClock idle;
    Rig unpaced;
    unpaced.run.Start(DefaultSettings(), DeriveLags(0.0325f));
    CheckingPresenter counted;
    counted.Clock = &idle;
    for (int n = 0; n < 4; ++n) unpaced.run.Frame(counted);
    EXPECT_EQ(counted.Times, (std::vector<std::int64_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace flurvane
