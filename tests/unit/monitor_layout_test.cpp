// The X11 savers' monitors and places: which list of monitors is believed,
// and where each saver goes for the three rules.

#include "monitor_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace flurvane::x11 {
namespace {

using Rects = std::vector<MonitorRect>;

TEST(ChooseMonitorsTest, BelievesTheRightList) {
    const Rects two{{0, 0, 1000, 600, false}, {1000, 0, 640, 480, true}};
    const Rects one{{0, 0, 1000, 600, true}};
    struct Case {
        const char* Name;
        std::optional<Rects> Randr, Xinerama;
        Rects Expected;
    } cases[] = {
        // RandR 1.5's list, the primary first whatever the order.
        {"randr", two, std::nullopt, {{1000, 0, 640, 480, true}, {0, 0, 1000, 600, false}}},
        // A RandR server's own Xinerama lists the same monitors.
        {"randr and its xinerama", two, Rects{{1000, 0, 640, 480, false}, {0, 0, 1000, 600, false}},
         {{1000, 0, 640, 480, true}, {0, 0, 1000, 600, false}}},
        // Screens joined by Xinerama: RandR speaks for the first only.
        {"joined screens", one, two, {{1000, 0, 640, 480, true}, {0, 0, 1000, 600, false}}},
        {"xinerama only, no primary", std::nullopt, Rects{{0, 0, 1000, 600, false}, {1000, 0, 640, 480, false}},
         {{0, 0, 1000, 600, true}, {1000, 0, 640, 480, false}}},
        // Nothing usable: the whole root.
        {"neither", std::nullopt, std::nullopt, {{0, 0, 1640, 600, true}}},
        {"empty lists", Rects{}, Rects{}, {{0, 0, 1640, 600, true}}},
        {"outside the root", Rects{{2000, 0, 100, 100, true}, {0, 0, 0, 600, false}}, std::nullopt,
         {{0, 0, 1640, 600, true}}},
        // Clipped to the root; a mirror of a monitor is one monitor.
        {"clipped and mirrored", Rects{{-10, 0, 1010, 600, false}, {0, 0, 1000, 600, true}, {1000, 0, 900, 700, false}},
         std::nullopt, {{0, 0, 1000, 600, true}, {1000, 0, 640, 600, false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseMonitors(c.Randr, c.Xinerama, 1640, 600), c.Expected) << c.Name;
}

TEST(PlaceSaversTest, EachSpanPrimary) {
    const Rects monitors{{1000, 0, 640, 480, true}, {0, 0, 1000, 600, false}};
    const MonitorRect root{0, 0, 1640, 600, true};
    using Places = std::vector<SaverPlace>;
    EXPECT_EQ(PlaceSavers(MonitorMode::Each, monitors, 1640, 600, 1),
              (Places{{monitors[0], true, 1}, {monitors[1], true, 1}}));
    EXPECT_EQ(PlaceSavers(MonitorMode::Primary, monitors, 1640, 600),
              (Places{{monitors[0], true, 0}, {monitors[1], false, 0}}));
    EXPECT_EQ(PlaceSavers(MonitorMode::Span, monitors, 1640, 600), (Places{{root, true, 0}}));
    // One monitor, even smaller than the root: the whole root, as before
    // monitors were read, so a one-monitor screen keeps its picture.
    for (MonitorMode rule : {MonitorMode::Each, MonitorMode::Span, MonitorMode::Primary})
        EXPECT_EQ(PlaceSavers(rule, {{0, 0, 1000, 600, true}}, 1640, 600), (Places{{root, true, 0}}));
}

TEST(PlacesInWindowTest, PartsOfAWindowSomeoneElseOwns) {
    using Places = std::vector<SaverPlace>;
    const Places places{{{1000, 0, 640, 480, true}, true, 0}, {{0, 0, 1000, 600, false}, true, 0}};
    // xsecurelock's window over the whole root: one part per monitor, in
    // the window's pixels.
    EXPECT_EQ(PlacesInWindow(places, {0, 0, 1640, 600, false}), places);
    EXPECT_EQ(PlacesInWindow(places, {-5, 0, 1700, 600, false}),
              (Places{{{1005, 0, 640, 480, true}, true, 0}, {{5, 0, 1000, 600, false}, true, 0}}));
    // A window per monitor (XScreenSaver), a preview area, a window that
    // cuts a monitor: the whole window, animated.
    const Places whole{{{0, 0, 640, 480, true}, true, 0}};
    EXPECT_EQ(PlacesInWindow(places, {1000, 0, 640, 480, false}), whole);
    EXPECT_EQ(PlacesInWindow(places, {10, 10, 640, 480, false}), whole);
    EXPECT_EQ(PlacesInWindow(places, {0, 0, 1200, 600, false}), (Places{{{0, 0, 1200, 600, true}, true, 0}}));
}

TEST(PlaceCoveredTest, AMonitorRestsWhileAWindowFillsIt) {
    const Rects monitors{{0, 0, 800, 600, true}, {800, 0, 640, 480, false}};
    const MonitorRect left = monitors[0], right = monitors[1], span{0, 0, 1440, 600, true};
    const MonitorRect maximizedRight{800, 24, 640, 456, false}, fullLeft{0, 0, 800, 600, false};
    struct Case {
        const char* Name;
        Rects Covers;
        MonitorRect Place;
        bool Covered;
    } cases[] = {
        {"nothing over it", {}, left, false},
        {"maximized on the other monitor", {maximizedRight}, left, false},
        {"maximized on its monitor", {maximizedRight}, right, true},
        {"full screen on its monitor", {fullLeft}, left, true},
        // A window mostly on the left monitor counts there only.
        {"centre on the left", {{500, 100, 400, 300, false}}, right, false},
        // A span rests only while every monitor is filled.
        {"span, one monitor filled", {maximizedRight}, span, false},
        {"span, both filled", {maximizedRight, fullLeft}, span, true},
        {"a place without a monitor", {fullLeft}, {2000, 0, 10, 10, false}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PlaceCovered(monitors, c.Covers, c.Place), c.Covered) << c.Name;
}

}  // namespace
}  // namespace flurvane::x11
