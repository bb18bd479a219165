#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "settings/dialog_rules.h"
#include "settings/settings_store.h"
#include "settings_test_files.h"

namespace flurvane {

namespace {

struct ControlsCase {
    const char* Name;
    void (*Edit)(Settings&);
    DialogControls Expected;
};

}  // namespace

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
             s.Size = 10;
             s.Explosion = 0;
             s.Scatter = 100;
             s.Quantity = 1000;
             s.Span = 2;
         },
         {{10, 0, 100, 1000, 2}, {1, 1, 1, 1}}},
        {"switch states and refusals",
         [](Settings& s) {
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
    EXPECT_EQ(got.Sliders, (std::array<std::int16_t, kSliderCount>{1, 0, 0, 500, 3}));
    EXPECT_EQ(got.Switches, (std::array<std::int16_t, kSwitchCount>{0, 0, 0, 0}));
    EXPECT_EQ(DesignControls().Sliders, got.Sliders);
}

TEST(DialogRules, ValueLabelsArePlainDecimal) {
    EXPECT_EQ(ValueLabelText(3), "3");
    EXPECT_EQ(ValueLabelText(0), "0");
    EXPECT_EQ(ValueLabelText(1000), "1000");
}

TEST(DialogRules, ToggleSwapsClearAndTickedAndClearsADimmedBox) {
    EXPECT_EQ(ToggleSwitch(kSwitchClear), kSwitchTicked);
    EXPECT_EQ(ToggleSwitch(kSwitchTicked), kSwitchClear);
    EXPECT_EQ(ToggleSwitch(kSwitchDimmed), kSwitchClear);
    for (std::int16_t start : {kSwitchClear, kSwitchTicked}) EXPECT_EQ(ToggleSwitch(ToggleSwitch(start)), start);
    // No sequence of clicks reaches the dimmed state.
    std::int16_t state = kSwitchDimmed;
    for (int i = 0; i < 5; ++i) {
        state = ToggleSwitch(state);
        EXPECT_NE(state, kSwitchDimmed);
    }
}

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
    const std::array<std::string, kSettingCount> expected{" 3", " 10", " 10", " 800", " 5", " 1", " 1", " 1", " 1"};
    EXPECT_EQ(defaults, expected);

    // A refused value is saved as shown, and a dimmed box stays dimmed.
    Settings odd = DefaultSettings();
    odd.Quantity = 2000;
    odd.SizeRandom = 2;
    odd.QuantityRandom = 0;
    const auto repaired = SaveTexts(ControlsFromSettings(odd));
    EXPECT_EQ(repaired[kQuantitySetting], " 500");
    EXPECT_EQ(repaired[kSizeRandomSetting], " 2");
    EXPECT_EQ(repaired[kQuantityRandomSetting], " 0");
}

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
        const GradientLine& line = lines[static_cast<std::size_t>(e.Y)];
        EXPECT_EQ(line.Y, e.Y);
        EXPECT_EQ(line.Red, e.Level);
        EXPECT_EQ(line.Green, e.Level);
        EXPECT_EQ(line.Blue, e.Level + 30);
    }
    for (const GradientLine& line : lines) EXPECT_LE(line.Blue, 250);
}

TEST(DialogRules, GradientOfOddHeights) {
    EXPECT_EQ(PanelGradient(266.5).size(), 267u);  // 266.5 made whole is 266
    EXPECT_EQ(PanelGradient(267.5).size(), 269u);  // and 267.5 is 268
    const auto flat = PanelGradient(0);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].Blue, 30);
    EXPECT_TRUE(PanelGradient(-4).empty());
}

TEST(DialogRules, WindowIsThePanelWithFixedAllowances) {
    const PixelSize size = WindowSizeForPanel(kPanelWidth, kPanelHeight);
    EXPECT_EQ(size.Width, 318);
    EXPECT_EQ(size.Height, 292);
}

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
    const ZoomOrigin wide = ZoomOriginFromMouse(true, 40000, 7);
    EXPECT_EQ(wide.ZoomFromX, 0);
    EXPECT_EQ(wide.ZoomFromY, 7);
    EXPECT_EQ(ZoomPointRect(seen), (ScreenRect{100, 200, 100, 200}));
}

TEST(DialogRules, ZoomRunsFromTheMouseToTheWindowAndBack) {
    const ScreenRect point = ZoomPointRect(ZoomOriginFromMouse(true, 503, 398));
    const ScreenRect window{353, 238, 671, 530};
    const auto opening = ZoomSequence(point, window);
    ASSERT_EQ(opening.size(), static_cast<std::size_t>(kZoomFrames));
    EXPECT_EQ(opening.back(), window);
    // The first frame is one fifteenth of the way: 503 + (353 - 503) / 15.
    EXPECT_EQ(opening.front(), (ScreenRect{493, 387, 514, 407}));
    for (std::size_t i = 1; i < opening.size(); ++i) {
        EXPECT_LE(opening[i].Left, opening[i - 1].Left);
        EXPECT_GE(opening[i].Right, opening[i - 1].Right);
    }
    const auto closing = ZoomSequence(window, point);
    EXPECT_EQ(closing.back(), point);
    // Closing retraces the opening: frame i of one is frame n - i of the other.
    for (std::size_t i = 0; i + 1 < closing.size(); ++i) EXPECT_EQ(closing[i], opening[opening.size() - 2 - i]);
    EXPECT_EQ(ZoomSequence(point, window, 0), std::vector<ScreenRect>{window});
}

}  // namespace flurvane
