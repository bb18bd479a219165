#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core_test_support.h"
#include "sim/emitters.h"

namespace flurvane {
namespace {

using testing::SaverFixture;
using Rgb = std::array<int, 3>;

Rgb ColourOf(const Emitter& e) { return {e.Red, e.Green, e.Blue}; }

// Colours the chain of `count` emitters from pure blue turned by `baseHue`.
std::vector<Rgb> ColourChain(int count, float baseHue) {
    SaverFixture f(8, 8);
    SaverState& s = *f.state;
    s.Chain.LastEmitter = count - 1;
    s.Chain.BaseRed = 0;
    s.Chain.BaseGreen = 0;
    s.Chain.BaseBlue = 255;
    s.Chain.BaseHue = baseHue;
    s.Chain.HueSpan = 6;
    ColourEmitters(s.Chain);
    std::vector<Rgb> colours;
    for (int i = 0; i < count; ++i) {
        colours.push_back(ColourOf(s.Chain.Emitters[i]));
        EXPECT_EQ(s.Chain.Emitters[i].GlowBase, 255.0f);
    }
    return colours;
}

TEST(ColourEmitters, FiftyEmittersRunOnceAroundTheHueCircle) {
    const auto c = ColourChain(50, 0.5f);
    EXPECT_EQ(c[0], (Rgb{128, 0, 255}));
    EXPECT_EQ(c[1], (Rgb{159, 0, 255}));
    EXPECT_EQ(c[2], (Rgb{190, 0, 255}));
    EXPECT_EQ(c[3], (Rgb{221, 0, 255}));
    EXPECT_EQ(c[24], (Rgb{143, 255, 0}));
    EXPECT_EQ(c[48], (Rgb{96, 0, 255}));
    // A full turn, but the cursor's red has drifted to 127.49995.
    EXPECT_EQ(c[49], (Rgb{127, 0, 255}));

    const auto d = ColourChain(50, 2.25f);
    EXPECT_EQ(d[0], (Rgb{255, 64, 0}));
    EXPECT_EQ(d[1], (Rgb{255, 95, 0}));
}

TEST(ColourEmitters, ShortChains) {
    EXPECT_EQ(ColourChain(7, 0.5f), (std::vector<Rgb>{{128, 0, 255}, {255, 0, 128}, {255, 128, 0},
                                                       {128, 255, 0}, {0, 255, 128}, {0, 128, 255},
                                                       {128, 0, 255}}));
    // Two emitters: the step is a whole turn, which changes nothing.
    EXPECT_EQ(ColourChain(2, 0.5f), (std::vector<Rgb>{{128, 0, 255}, {128, 0, 255}}));
    EXPECT_EQ(ColourChain(1, 0.5f), (std::vector<Rgb>{{128, 0, 255}}));
    EXPECT_EQ(ColourChain(1, 0.0f), (std::vector<Rgb>{{0, 0, 255}}));
}

TEST(ShiftHue, TurnsTheCursorAroundTheHexagon) {
    struct Case {
        float r, g, b, shift;
        float er, eg, eb;
    } cases[] = {
        {0, 0, 255, 1.0f, 255, 0, 255},       // blue to magenta
        {255, 0, 0, 0.5f, 255, 127.5f, 0},    // half way from red to yellow
        {255, 255, 0, 0.0f, 255, 255, 0},     // no turn
        {100, 100, 100, 2.5f, 100, 100, 100}, // a grey stays grey
        {255, 0, 0, 3.0f, 0, 255, 255},       // red to cyan
        {255, 0, 0, 5.5f, 255, 0, 127.5f},    // half a sector backward
        {0, 255, 0, 3.0f, 255, 0, 255},       // green to magenta
        {0, 255, 0, 4.0f, 255, 0, 0},         // green to red
        {255, 0, 0, 6.0f, 255, 0, 0},         // a whole turn changes nothing
    };
    for (const Case& c : cases) {
        HueCursor hue;
        hue.HueRed = c.r;
        hue.HueGreen = c.g;
        hue.HueBlue = c.b;
        hue.HueShift = c.shift;
        PrepareHueStep(hue, c.shift, 6.0f);
        ShiftHue(hue);
        EXPECT_EQ(hue.HueRed, c.er) << c.r << "," << c.g << "," << c.b << " by " << c.shift;
        EXPECT_EQ(hue.HueGreen, c.eg) << c.r << "," << c.g << "," << c.b << " by " << c.shift;
        EXPECT_EQ(hue.HueBlue, c.eb) << c.r << "," << c.g << "," << c.b << " by " << c.shift;
    }
}

TEST(PrepareHueStep, WritesOnlyTheRestOfItsSector) {
    HueCursor hue;
    hue.HueRest1 = hue.HueRest2 = hue.HueRest3 = hue.HueRest4 = hue.HueRest5 = -1;
    PrepareHueStep(hue, 2.25f, 6.0f);
    EXPECT_EQ(hue.HueRest2, 0.25f);
    EXPECT_EQ(hue.HueRest1, -1);
    EXPECT_EQ(hue.HueRest3, -1);
    PrepareHueStep(hue, 5.75f, 6.0f);
    EXPECT_EQ(hue.HueRest5, 0.25f);
    PrepareHueStep(hue, 0.5f, 6.0f);  // below one sector: nothing
    PrepareHueStep(hue, 6.0f, 6.0f);  // a whole turn: nothing
    EXPECT_EQ(hue.HueRest4, -1);
    EXPECT_EQ(hue.HueRest1, -1);
}

}  // namespace
}  // namespace flurvane
