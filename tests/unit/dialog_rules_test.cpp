/*
 * Checks the settings dialog's rules by calling plain functions on plain values; screen sizes,
 * mouse position, frame margins and installed fonts are all passed in as arguments. Stored
 * settings become slider and switch positions through ControlsFromSettings, and SaveTexts turns
 * those positions back into text for the file, so a value refused on the way in is also replaced
 * on the way out. The remaining tests cover the panel's gradient and layout, label and font
 * choice, window size and position, and the zoom frames. Each test builds its own values, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "dialog/dialog_layout.h"
#include "dialog/dialog_rules.h"
#include "settings/settings_store.h"
#include "settings_test_files.h"

namespace flurvane {

namespace {

// One row of the table below. Edit changes a fresh copy of the default settings, and being a plain
// function pointer it takes only lambdas without captures. Expected holds the five sliders (size,
// explosion, scatter, quantity, span), then the four switches in the order size, explosion,
// scatter, quantity.
struct ControlsCase {
    const char* Name;
    void (*Edit)(Settings&);
    DialogControls Expected;
};

}  // namespace

// A value is rounded half to even before it is shown: 2.5 gives 2 and 3.5 gives 4. One outside its
// slider's range is not clamped to the nearer end but replaced by the slider's design value, so a
// quantity of 2000 shows 500, not 1000.
TEST(DialogRules, ControlsTakeTheStoredValuesOrRefuseThem) {
    const ControlsCase cases[] = {
        {"defaults", [](Settings&) {}, {{3, 10, 10, 800, 5}, {1, 1, 1, 1}}},
        {"size halves to even down", [](Settings& s) { s.Size = 2.5f; }, {{2, 10, 10, 800, 5}, {1, 1, 1, 1}}},
        {"size halves to even up", [](Settings& s) { s.Size = 3.5f; }, {{4, 10, 10, 800, 5}, {1, 1, 1, 1}}},
        {"quantity above the range", [](Settings& s) { s.Quantity = 2000; }, {{3, 10, 10, 500, 5}, {1, 1, 1, 1}}},
        {"quantity below the range", [](Settings& s) { s.Quantity = 0; }, {{3, 10, 10, 500, 5}, {1, 1, 1, 1}}},
        {"span equal to its design value", [](Settings& s) { s.Span = 3; }, {{3, 10, 10, 800, 3}, {1, 1, 1, 1}}},
        {"span above the range", [](Settings& s) { s.Span = 50; }, {{3, 10, 10, 800, 3}, {1, 1, 1, 1}}},
        {"explosion beyond 16 bits", [](Settings& s) { s.Explosion = 1e9f; }, {{3, 0, 10, 800, 5}, {1, 1, 1, 1}}},
        {"scatter negative", [](Settings& s) { s.Scatter = -0.6f; }, {{3, 10, 0, 800, 5}, {1, 1, 1, 1}}},
        {"size not a number",
         [](Settings& s) { s.Size = std::numeric_limits<float>::quiet_NaN(); },
         {{1, 10, 10, 800, 5}, {1, 1, 1, 1}}},
        {"slider ends accepted",
         [](Settings& s) {
             // Size, Scatter, Quantity and Span sit at an end of their range and differ from the
             // design values 1, 0, 500 and 3, so a wrong refusal would show. Explosion 0 is its
             // design value as well.
             s.Size = 10;
             s.Explosion = 0;
             s.Scatter = 100;
             s.Quantity = 1000;
             s.Span = 2;
         },
         {{10, 0, 100, 1000, 2}, {1, 1, 1, 1}}},
        {"switch states and refusals",
         [](Settings& s) {
             // 2 is the dimmed state and is kept. 3 and -1 are no switch state and show as 0, the
             // same as a stored 0.
             s.SizeRandom = 2;
             s.ExplosionRandom = 0;
             s.ScatterRandom = 3;
             s.QuantityRandom = -1;
         },
         {{3, 10, 10, 800, 5}, {2, 0, 0, 0}}},
    };
    for (const ControlsCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Settings settings = DefaultSettings();
        c.Edit(settings);
        const DialogControls got = ControlsFromSettings(settings);
        EXPECT_EQ(got.Sliders, c.Expected.Sliders);
        EXPECT_EQ(got.Switches, c.Expected.Switches);
    }
}

TEST(DialogRules, ZeroedSettingsShowTheDesignValuesWhereRefused) {
    // A file whose every value failed to convert leaves zeros behind.
    const DialogControls got = ControlsFromSettings(Settings{});
    // Size, quantity and span do not reach down to 0, so they fall back to 1, 500 and 3; explosion
    // and scatter show 0 either way. These design values are not the defaults, which are 3, 10,
    // 10, 800 and 5.
    EXPECT_EQ(got.Sliders, (std::array<std::int16_t, kSliderCount>{1, 0, 0, 500, 3}));
    EXPECT_EQ(got.Switches, (std::array<std::int16_t, kSwitchCount>{0, 0, 0, 0}));
    EXPECT_EQ(DesignControls().Sliders, got.Sliders);
}

// The label has no leading blank; the blank belongs to the saved text alone (see SaveTexts below).
TEST(DialogRules, ValueLabelsArePlainDecimal) {
    EXPECT_EQ(ValueLabelText(3), "3");
    EXPECT_EQ(ValueLabelText(0), "0");
    EXPECT_EQ(ValueLabelText(1000), "1000");
}

TEST(DialogRules, ToggleSwapsClearAndTickedAndClearsADimmedBox) {
    EXPECT_EQ(ToggleSwitch(kSwitchClear), kSwitchTicked);
    EXPECT_EQ(ToggleSwitch(kSwitchTicked), kSwitchClear);
    EXPECT_EQ(ToggleSwitch(kSwitchDimmed), kSwitchClear);
    // Two clicks bring back only a clear or ticked box; a dimmed one goes to clear and then to
    // ticked.
    for (std::int16_t start : {kSwitchClear, kSwitchTicked}) EXPECT_EQ(ToggleSwitch(ToggleSwitch(start)), start);
    // No sequence of clicks reaches the dimmed state.
    std::int16_t state = kSwitchDimmed;
    for (int i = 0; i < 5; ++i) {
        state = ToggleSwitch(state);
        EXPECT_NE(state, kSwitchDimmed);
    }
}

// The arguments are the slider's index, its position and the direction. Quantity (3) moves by 10
// with an arrow and by 50 with a page. A step past an end stops at that end: 980 + 50 gives 1000,
// and 520 - 50 gives 500. Unlike a stored value, it does not fall back to the design value.
TEST(DialogRules, ArrowAndPageStepsStayInTheRange) {
    EXPECT_EQ(SliderAfterArrow(3, 800, +1), 810);
    EXPECT_EQ(SliderAfterPage(3, 800, +1), 850);
    EXPECT_EQ(SliderAfterPage(3, 980, +1), 1000);
    EXPECT_EQ(SliderAfterPage(3, 520, -1), 500);
    EXPECT_EQ(SliderAfterArrow(0, 1, -1), 1);
    EXPECT_EQ(SliderAfterPage(1, 10, +1), 20);
    EXPECT_EQ(SliderAfterArrow(4, 20, +1), 20);
}

TEST(DialogRules, SaveWritesTheNineShownValuesWithTheirBlank) {
    DialogControls controls = ControlsFromSettings(DefaultSettings());
    const auto defaults = SaveTexts(controls);
    // The texts follow the setting order, the five sliders and then the four switches.
    const std::array<std::string, kSettingCount> expected{" 3", " 10", " 10", " 800", " 5", " 1", " 1", " 1", " 1"};
    EXPECT_EQ(defaults, expected);

    // A refused value is saved as shown, and a dimmed box stays dimmed.
    Settings odd = DefaultSettings();
    // SaveTexts sees only the controls, never the settings they came from, so the stored 2000 is
    // lost on saving and 500 takes its place.
    odd.Quantity = 2000;
    odd.SizeRandom = 2;
    odd.QuantityRandom = 0;
    const auto repaired = SaveTexts(ControlsFromSettings(odd));
    EXPECT_EQ(repaired[kQuantitySetting], " 500");
    EXPECT_EQ(repaired[kSizeRandomSetting], " 2");
    EXPECT_EQ(repaired[kQuantityRandomSetting], " 0");
}

// Starting from an empty file text, the three steps in a row must give the whole expected file,
// character for character.
TEST(DialogRules, FirstSaveOfTheDefaultsGivesTheKnownFile) {
    const std::string file = ApplySettingTexts("", SaveTexts(ControlsFromSettings(DefaultSettings())));
    EXPECT_EQ(file, testing::kDefaultsFile);
}

TEST(DialogRules, GradientCoversThePanelWithRoundedLevels) {
    const std::vector<GradientLine> lines = PanelGradient(kPanelHeight);
    ASSERT_EQ(lines.size(), 268u);  // y = 0 .. 267 inclusive
    struct Expect {
        int Y;
        int Level;
    };
    // Levels near a half show the rounding: 2.589 at y = 1, 2.499 at y = 266.
    for (const Expect& e : {Expect{0, 0}, Expect{1, 3}, Expect{30, 76}, Expect{66, 154}, Expect{133, 220},
                            Expect{134, 220}, Expect{200, 156}, Expect{266, 2}, Expect{267, 0}}) {
        SCOPED_TRACE(e.Y);
        // Lines come in order from y = 0 without gaps, so the index is the y itself.
        const GradientLine& line = lines[static_cast<std::size_t>(e.Y)];
        EXPECT_EQ(line.Y, e.Y);
        EXPECT_EQ(line.Red, e.Level);
        EXPECT_EQ(line.Green, e.Level);
        EXPECT_EQ(line.Blue, e.Level + 30);
    }
    // The grey level peaks at 220 in the middle, so blue, always 30 higher, peaks at 250 and stays
    // within a byte.
    for (const GradientLine& line : lines) EXPECT_LE(line.Blue, 250);
}

// The height is rounded half to even and the lines run from 0 up to it inclusive. A height of 0
// therefore still gives one line, at level 0 with blue 30, while a negative height gives none.
TEST(DialogRules, GradientOfOddHeights) {
    EXPECT_EQ(PanelGradient(266.5).size(), 267u);  // 266.5 made whole is 266
    EXPECT_EQ(PanelGradient(267.5).size(), 269u);  // and 267.5 is 268
    const auto flat = PanelGradient(0);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].Blue, 30);
    EXPECT_TRUE(PanelGradient(-4).empty());
}

TEST(DialogRules, WindowIsThePanelWithFixedAllowances) {
    // The allowances add 6 to the width and 25 to the height: 312 + 6 and 267 + 25.
    const PixelSize size = WindowSizeForPanel(kPanelWidth, kPanelHeight);
    EXPECT_EQ(size.Width, 318);
    EXPECT_EQ(size.Height, 292);
}

TEST(DialogRules, OuterSizeIsTheScaledClientPlusTheSystemsFrame) {
    // Frames as AdjustWindowRectEx(ForDpi) reports them for a captioned,
    // fixed-size window: the fixed allowances' frame, a Windows 10/11 fixed
    // frame (3 border + 4 padding on each side, 23 caption), a taller caption
    // of a larger theme, and the Windows 10 frame at 144 dpi.
    struct Case {
        const char* Name;
        int Dpi;
        // Left, top, right, bottom, with the caption counted in the top: {7, 30, 7, 7} makes 312 x
        // 267 into 326 x 304.
        FrameMargins Frame;
        PixelSize Client, Outer;
    };
    const Case cases[] = {
        {"fixed allowances", 96, kDesignFrame, {312, 267}, {318, 292}},
        {"Windows 10 and 11 at 96 dpi", 96, {7, 30, 7, 7}, {312, 267}, {326, 304}},
        {"a 31-pixel caption", 96, {7, 38, 7, 7}, {312, 267}, {326, 312}},
        {"Windows 10 and 11 at 144 dpi", 144, {10, 45, 10, 10}, {468, 401}, {488, 456}},
        {"120 dpi", 120, {8, 37, 8, 8}, {390, 334}, {406, 379}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The dpi scales only the client area, by dpi / 96. The frame is added as given, because
        // its margins are already in pixels of that dpi: at 144 dpi the width is 468 + 10 + 10 =
        // 488.
        const PixelSize client = DialogClientSize(c.Dpi);
        EXPECT_EQ(client.Width, c.Client.Width);
        EXPECT_EQ(client.Height, c.Client.Height);
        const PixelSize outer = OuterSizeForClient(client, c.Frame);
        EXPECT_EQ(outer.Width, c.Outer.Width);
        EXPECT_EQ(outer.Height, c.Outer.Height);
    }
    // 267 at 144 dpi is 400.5: halves go away from zero, as MulDiv rounds.
    EXPECT_EQ(ScaleToDpi(267, 144), 401);
    EXPECT_EQ(ScaleToDpi(-267, 144), -401);
    EXPECT_EQ(ScaleToDpi(13, 120), 16);  // 16.25
}

TEST(DialogLayout, EveryControlLiesInsideThePanelAndNoneOverlap) {
    // Labels, sliders, switches and buttons go into one list so that every pair is compared once,
    // across kinds too. The names identify a failing pair and must differ from each other.
    std::vector<std::pair<std::string, LayoutBox>> boxes;
    for (const LabelLayout& l : kDialogLabels) boxes.emplace_back(std::string(l.Name), l.Box);
    for (std::size_t i = 0; i < kSliderBoxes.size(); ++i) boxes.emplace_back("HS" + std::to_string(i), kSliderBoxes[i]);
    for (std::size_t i = 0; i < kSwitchBoxes.size(); ++i) boxes.emplace_back("Chk" + std::to_string(i), kSwitchBoxes[i]);
    for (const ButtonLayout& b : kDialogButtons) boxes.emplace_back(std::string(b.Name), b.Box);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto& [name, b] = boxes[i];
        EXPECT_TRUE(b.X >= 0 && b.Y >= 0 && b.Right() <= kPanelWidth && b.Bottom() <= kPanelHeight) << name;
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const LayoutBox& o = boxes[j].second;
            // Right and bottom edges are exclusive, so boxes that merely touch count as apart.
            const bool apart = b.Right() <= o.X || o.Right() <= b.X || b.Bottom() <= o.Y || o.Bottom() <= b.Y;
            EXPECT_TRUE(apart) << name << " overlaps " << boxes[j].first;
            EXPECT_NE(name, boxes[j].first);
        }
    }
    // Each slider has its name (the settings table's) and its value label,
    // each box its "ﾗﾝﾀﾞﾑ" label in its row.
    for (int i = 0; i < kSliderCount; ++i) {
        // One index serves the label, the slider box and the row of the settings table, so
        // reordering just one of them puts a name beside the wrong slider.
        EXPECT_EQ(DialogLabel(LabelRole::SliderName, i).Text, kSettingTable[static_cast<std::size_t>(i)].DisplayKey);
        EXPECT_EQ(DialogLabel(LabelRole::SliderName, i).Box.Y, kSliderBoxes[static_cast<std::size_t>(i)].Y);
        EXPECT_EQ(DialogLabel(LabelRole::Value, i).Box.Y, kSliderBoxes[static_cast<std::size_t>(i)].Y + 4);
    }
    for (int i = 0; i < kSwitchCount; ++i)
        EXPECT_EQ(DialogLabel(LabelRole::Random, i).Box.Y, kSwitchBoxes[static_cast<std::size_t>(i)].Y);
}

// A left-aligned label keeps its X and a right-aligned one its right edge: {32, 27} ends at 59, so
// a text 31 wide starts at 28. Where the panel ends first the label is cut to fit: a text 70 wide
// ending at 59 would start at -11, so it starts at 0 and is 59 wide.
TEST(DialogLayout, WideTextGrowsItsLabelAwayFromTheAnchorUpToThePanel) {
    struct Case {
        const char* Name;
        LayoutBox Box;
        LabelAlign Align;
        // The measured text width and the panel width, in the same pixels as Box.
        int Text, Panel;
        LayoutBox Expected;
    };
    const Case cases[] = {
        {"narrower text keeps the box", {16, 240, 214, 13}, LabelAlign::Left, 150, 312, {16, 240, 214, 13}},
        {"exactly the box", {12, 192, 165, 13}, LabelAlign::Left, 165, 312, {12, 192, 165, 13}},
        {"left-aligned grows right", {12, 192, 165, 13}, LabelAlign::Left, 190, 312, {12, 192, 190, 13}},
        {"left-aligned stops at the panel", {260, 64, 32, 13}, LabelAlign::Left, 80, 312, {260, 64, 52, 13}},
        {"right-aligned grows left", {32, 60, 27, 13}, LabelAlign::Right, 31, 312, {28, 60, 31, 13}},
        {"right-aligned stops at the panel", {20, 84, 39, 13}, LabelAlign::Right, 70, 312, {0, 84, 59, 13}},
        {"scaled pixels at 144 dpi", {18, 288, 248, 20}, LabelAlign::Left, 460, 468, {18, 288, 450, 20}},
    };
    for (const Case& c : cases) EXPECT_EQ(FittedLabelBox(c.Box, c.Align, c.Text, c.Panel), c.Expected) << c.Name;
}

TEST(DialogLayout, FontIsTheDesignFaceElseTheFirstInstalledFallback) {
    // The order of `installed` has no influence: Meiryo UI comes first in these lists, yet is
    // chosen only when no preferred face is there. The inner lambda refers to the local vector, so
    // it may be called only while ChooseFontFace runs.
    const auto choose = [](std::vector<std::string_view> installed) {
        return ChooseFontFace([&](std::string_view face) {
            return std::find(installed.begin(), installed.end(), face) != installed.end();
        });
    };
    EXPECT_EQ(choose({"Meiryo UI", "ＭＳ Ｐゴシック"}), kFontFace);
    EXPECT_EQ(choose({"Meiryo UI", "Yu Gothic UI"}), "Yu Gothic UI");
    EXPECT_EQ(choose({"Meiryo UI", "MS UI Gothic"}), "MS UI Gothic");
    EXPECT_EQ(choose({"Meiryo UI", "Tahoma"}), "Meiryo UI");
    EXPECT_EQ(choose({"Tahoma", "Segoe UI"}), std::nullopt);  // the system's message font then
}

// The order of the two steps matters: 101.5 is first made 102 and then halved to 51, whereas
// halving first would give 50.75 and end at 50. A window larger than the screen gets a negative
// origin, and -101 gives -50, not -51.
TEST(DialogRules, CentringRoundsThenHalvesTowardZero) {
    struct Case {
        double Screen, Window;
        std::int64_t Expected;
    };
    for (const Case& c : {Case{15360, 4770, 5295}, Case{100.5, 0, 50}, Case{101.5, 0, 51}, Case{101, 0, 50},
                          Case{0, 101, -50}, Case{0, 4770, -2385}}) {
        SCOPED_TRACE(c.Screen);
        EXPECT_EQ(CentredOrigin(c.Screen, c.Screen, c.Window, c.Window).X, c.Expected);
        EXPECT_EQ(CentredOrigin(c.Screen, c.Screen, c.Window, c.Window).Y, c.Expected);
    }
    // The work is done in twips, 15 to the pixel: (1024 * 15 - 318 * 15) / 2 = 5295, which is
    // pixel 353. One more pixel of screen gives 5302, still inside pixel 353.
    const PixelPoint at = CentredWindowPosition(1024, 768, 318, 292, 15, 15);
    EXPECT_EQ(at.X, 353);
    EXPECT_EQ(at.Y, 238);
    const PixelPoint odd = CentredWindowPosition(1025, 769, 318, 292, 15, 15);
    EXPECT_EQ(odd.X, 353);  // 5302 twips
    EXPECT_EQ(odd.Y, 238);  // 3577 twips
}

TEST(DialogRules, ZoomOriginIsTheMouseOrTheScreenCorner) {
    const ZoomOrigin seen = ZoomOriginFromMouse(true, 100, 200);
    EXPECT_EQ(seen.ZoomFromX, 100);
    EXPECT_EQ(seen.ZoomFromY, 200);
    const ZoomOrigin failed = ZoomOriginFromMouse(false, 100, 200);
    EXPECT_EQ(failed.ZoomFromX, 0);
    EXPECT_EQ(failed.ZoomFromY, 0);
    // 40000 does not fit in 16 bits, so that coordinate becomes 0 while the other keeps its value.
    const ZoomOrigin wide = ZoomOriginFromMouse(true, 40000, 7);
    EXPECT_EQ(wide.ZoomFromX, 0);
    EXPECT_EQ(wide.ZoomFromY, 7);
    EXPECT_EQ(ZoomPointRect(seen), (ScreenRect{100, 200, 100, 200}));
}

TEST(DialogRules, ZoomRunsFromTheMouseToTheWindowAndBack) {
    const ScreenRect point = ZoomPointRect(ZoomOriginFromMouse(true, 503, 398));
    const ScreenRect window{353, 238, 671, 530};
    const auto opening = ZoomSequence(point, window);
    // The starting rectangle is not among the frames, but the target is, exactly, as the last one.
    // The assertion also keeps front() and back() off an empty sequence.
    ASSERT_EQ(opening.size(), static_cast<std::size_t>(kZoomFrames));
    EXPECT_EQ(opening.back(), window);
    // The first frame is one fifteenth of the way: 503 + (353 - 503) / 15.
    EXPECT_EQ(opening.front(), (ScreenRect{493, 387, 514, 407}));
    for (std::size_t i = 1; i < opening.size(); ++i) {
        EXPECT_LE(opening[i].Left, opening[i - 1].Left);
        EXPECT_GE(opening[i].Right, opening[i - 1].Right);
    }
    // The last closing frame is left out of the comparison below, because it is the point itself,
    // which the opening does not contain.
    const auto closing = ZoomSequence(window, point);
    EXPECT_EQ(closing.back(), point);
    // Closing retraces the opening: frame i of one is frame n - i of the other.
    for (std::size_t i = 0; i + 1 < closing.size(); ++i) EXPECT_EQ(closing[i], opening[opening.size() - 2 - i]);
    // With no frames asked for, the target alone is returned, so the window still ends up in its
    // place.
    EXPECT_EQ(ZoomSequence(point, window, 0), std::vector<ScreenRect>{window});
}

}  // namespace flurvane
