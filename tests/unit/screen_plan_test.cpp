// The screens a host covers for each monitor mode, and the span across
// outputs of unequal scales.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "saver/screen_plan.h"

namespace flurvane {

void PrintTo(const PlannedScreen& s, std::ostream* out) {
    *out << (s.Animated ? "saver " : "black ") << s.Area.X << "," << s.Area.Y << " " << s.Area.Width << "x"
         << s.Area.Height << " stream " << s.Stream;
}

void PrintTo(const PixelRect& r, std::ostream* out) { *out << r.X << "," << r.Y << " " << r.Width << "x" << r.Height; }

namespace {

using Screens = std::vector<PlannedScreen>;

TEST(ScreenPlan, EachSpanAndPrimaryOverMonitorLists) {
    // The primary listed second, a smaller monitor left of it and above its
    // top, a third right of it; and one of no area.
    const MonitorArea three[] = {
        {{-1280, -200, 1280, 1024}, false},
        {{0, 0, 1920, 1080}, true},
        {{1920, 0, 1024, 768}, false},
        {{5000, 0, 0, 768}, false},
    };
    const PixelRect left{-1280, -200, 1280, 1024}, middle{0, 0, 1920, 1080}, right{1920, 0, 1024, 768};
    EXPECT_EQ(PlanScreens(three, MonitorMode::Each),
              (Screens{{middle, true, 0}, {left, true, 1}, {right, true, 2}}));
    EXPECT_EQ(PlanScreens(three, MonitorMode::Span), (Screens{{{-1280, -200, 4224, 1280}, true, 0}}));
    EXPECT_EQ(PlanScreens(three, MonitorMode::Primary),
              (Screens{{middle, true, 0}, {left, false, 0}, {right, false, 0}}));

    // One monitor: the same single screen in every mode.
    const MonitorArea one[] = {{{0, 0, 800, 600}, true}};
    for (const MonitorMode mode : {MonitorMode::Each, MonitorMode::Span, MonitorMode::Primary})
        EXPECT_EQ(PlanScreens(one, mode), (Screens{{{0, 0, 800, 600}, true, 0}}));

    // No primary flagged: the first listed takes its place.
    const MonitorArea unflagged[] = {{{0, 0, 800, 600}, false}, {{800, 0, 800, 600}, false}};
    EXPECT_EQ(PlanScreens(unflagged, MonitorMode::Primary),
              (Screens{{{0, 0, 800, 600}, true, 0}, {{800, 0, 800, 600}, false, 0}}));

    // Nothing usable: nothing planned, the host falls back.
    const MonitorArea empty[] = {{{0, 0, 0, 0}, true}};
    EXPECT_TRUE(PlanScreens(empty, MonitorMode::Each).empty());
    EXPECT_TRUE(PlanScreens({}, MonitorMode::Span).empty());
}

TEST(ScreenPlan, SpanIsDrawnAtTheLargestScaleAndSeamsMeet) {
    // Scale 1 at 1280x720 and, right of it, scale 1.5 at 1280x720 pixels
    // (853x480 logical, not whole at that scale), lower by 100 units.
    const OutputPlace two[] = {{{0, 0, 1280, 720}, 1.0}, {{1280, 100, 853, 480}, 1.5}};
    const SpanLayout span = PlanSpan(two);
    EXPECT_EQ(span.Scale, 1.5);
    EXPECT_EQ(span.Width, 3200);   // (1280 + 853) x 1.5 = 3199.5, rounded
    EXPECT_EQ(span.Height, 1080);  // 720 x 1.5
    ASSERT_EQ(span.Parts.size(), 2u);
    EXPECT_EQ(span.Parts[0], (PixelRect{0, 0, 1920, 1080}));  // scaled down once by its compositor
    EXPECT_EQ(span.Parts[1], (PixelRect{1920, 150, 1280, 720}));  // its own pixels: not scaled
    EXPECT_EQ(span.Parts[0].X + span.Parts[0].Width, span.Parts[1].X);

    // Fractional edges on both sides of a seam round to the same pixel.
    const OutputPlace thirds[] = {{{0, 0, 333, 100}, 1.25}, {{333, 0, 333, 100}, 1.25}, {{666, 0, 334, 100}, 1.0}};
    const SpanLayout t = PlanSpan(thirds);
    EXPECT_EQ(t.Width, 1250);
    EXPECT_EQ(t.Parts[0].X + t.Parts[0].Width, t.Parts[1].X);
    EXPECT_EQ(t.Parts[1].X + t.Parts[1].Width, t.Parts[2].X);
    EXPECT_EQ(t.Parts[2].X + t.Parts[2].Width, t.Width);

    // An output of no area gets no part; no output at all, no span.
    const OutputPlace withEmpty[] = {{{0, 0, 0, 0}, 3.0}, {{10, 20, 100, 50}, 2.0}};
    const SpanLayout e = PlanSpan(withEmpty);
    EXPECT_EQ(e.Scale, 2.0);
    EXPECT_TRUE(e.Parts[0].Empty());
    EXPECT_EQ(e.Parts[1], (PixelRect{0, 0, 200, 100}));
    EXPECT_EQ(PlanSpan({}).Width, 0);
}

}  // namespace
}  // namespace flurvane
