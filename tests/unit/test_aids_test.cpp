// The test aids every Linux saver honours, and the driver's part in them:
// a fixed time step in place of the measurement, a frame held on screen.

#include "test_aids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "saver/saver_run.h"
#include "settings/settings_store.h"

namespace flurvane {
namespace {

TEST(TestAids, ReadsTheTwoVariablesAndComplainsAboutBadValues) {
    struct Case {
        const char* Step;
        const char* Frame;
        std::optional<float> WantStep;
        std::optional<std::int64_t> WantFrame;
        bool Complains;
    };
    const Case cases[] = {
        {nullptr, nullptr, std::nullopt, std::nullopt, false},
        {"0.0325", "600", 0.0325f, 600, false},
        {".5", "1", 0.5f, 1, false},
        {"10", nullptr, 10.0f, std::nullopt, false},
        {"0.0001", nullptr, 0.0001f, std::nullopt, false},
        {"0.00009", nullptr, std::nullopt, std::nullopt, true},
        {"10.5", nullptr, std::nullopt, std::nullopt, true},
        {"-1", "0", std::nullopt, std::nullopt, true},
        {"1e-2", "-5", std::nullopt, std::nullopt, true},
        {"", "", std::nullopt, std::nullopt, true},
        {" 0.5", "12x", std::nullopt, std::nullopt, true},
        {nullptr, "99999999999999999999", std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        const TestAids aids = ReadTestAids(c.Step, c.Frame);
        EXPECT_EQ(aids.TimeStep, c.WantStep) << (c.Step ? c.Step : "(unset)");
        EXPECT_EQ(aids.HoldFrame, c.WantFrame) << (c.Frame ? c.Frame : "(unset)");
        EXPECT_EQ(!aids.Complaints.empty(), c.Complains) << (c.Step ? c.Step : "(unset)");
    }
}

// The Linux programs read the drawing path here, once: a name passed over
// is one line naming the program, and the savers draw with the fastest path.
TEST(TestAids, TheDrawingPathIsReadOnceAndAPassedOverNameIsOneLine) {
    const char* outer = std::getenv(kRasterVariable);
    const std::string saved = outer != nullptr ? outer : "";
    ASSERT_EQ(setenv(kRasterVariable, "sse9", 1), 0);
    testing::internal::CaptureStderr();
    const SaverRunOptions options = TestAidOptions();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(options.Raster, &BestRaster());
    EXPECT_EQ(said.rfind("flurvane: FLURVANE_RASTER=sse9: no such drawing path", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    ASSERT_EQ(setenv(kRasterVariable, "reference", 1), 0);
    EXPECT_EQ(TestAidOptions().Raster, &ReferenceRaster());
    if (outer != nullptr)
        setenv(kRasterVariable, saved.c_str(), 1);
    else
        unsetenv(kRasterVariable);
}

class CountingPresenter final : public FramePresenter {
public:
    int Presents = 0;
    std::vector<std::uint8_t> Last;
    bool Present(const FrameChanges& changes) override {
        ++Presents;
        Last.assign(changes.Pixels(), changes.Pixels() + static_cast<std::size_t>(changes.RowBytes()) * changes.Height());
        return true;
    }
};

// A counter no real calibration would finish on quickly: any measurement
// would give a step far from the fixed one.
class SlowTicks final : public TickCounter {
public:
    std::uint32_t Milliseconds() override { return now_ += 97; }

private:
    std::uint32_t now_ = 0;
};

TEST(TestAids, FixedStepReplacesTheMeasurementAndTheHeldFrameIsTheRenderersFrame) {
    constexpr int kW = 120, kH = 90, kHold = 40;
    std::vector<std::uint8_t> surface(static_cast<std::size_t>(kW) * kH * 4, 0);
    Random random;
    SaverRun run(random);
    run.Resize(surface.data(), kW, kH, kW * 4);
    SaverRunOptions options;
    options.FixedTimeStep = 0.0325f;
    options.HoldFrame = kHold;
    SlowTicks ticks;
    run.Start(DefaultSettings(), ticks, options);
    EXPECT_EQ(run.Steps().TimeStep, 0.0325f);
    EXPECT_EQ(run.Steps().HeadLag, DeriveLags(0.0325f).HeadLag);

    CountingPresenter presenter;
    for (int i = 0; i < kHold + 10; ++i) run.Frame(presenter);
    EXPECT_EQ(presenter.Presents, kHold);
    EXPECT_EQ(run.FramesDrawn(), kHold);
    EXPECT_TRUE(run.Running()) << "a held frame keeps the saver running";

    // The same frame from a fresh source with the step given directly: no
    // random draws went to the measurement.
    std::vector<std::uint8_t> other(surface.size(), 0);
    Random fresh;
    SaverRun reference(fresh);
    reference.Resize(other.data(), kW, kH, kW * 4);
    reference.Start(DefaultSettings(), DeriveLags(0.0325f));
    CountingPresenter expected;
    for (int i = 0; i < kHold; ++i) reference.Frame(expected);
    EXPECT_EQ(presenter.Last, expected.Last);
    run.End();
    reference.End();
}

}  // namespace
}  // namespace flurvane
