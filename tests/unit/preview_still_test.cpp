// The preview still: rendered at a screen-like size for the preview area and
// scaled down to it by area averaging.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "saver/offscreen_run.h"

namespace flurvane {
namespace {

using Rgb = std::vector<std::uint8_t>;

// A grey picture from one value per pixel (each repeated in R, G and B).
Rgb Grey(const std::vector<int>& values) {
    Rgb rgb;
    for (int v : values)
        for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<std::uint8_t>(v));
    return rgb;
}

TEST(AreaAverage, EachPixelIsTheMeanOfTheAreaItCovers) {
    const struct {
        const char* name;
        std::int32_t sw, sh;
        std::vector<int> source;
        std::int32_t w, h;
        std::vector<int> expected;
    } cases[] = {
        {"2x2 to 1", 2, 2, {0, 255, 255, 255}, 1, 1, {191}},     // 191.25
        {"halves round up", 2, 1, {0, 1}, 1, 1, {1}},              // 0.5
        {"a third each side", 3, 1, {0, 255, 0}, 2, 1, {85, 85}},  // (0 + 255 / 2) / 1.5
        {"unequal", 3, 1, {30, 60, 90}, 2, 1, {40, 80}},           // (30 + 30) / 1.5, (30 + 90) / 1.5
        {"two directions", 3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 0}, 2, 2, {28, 28, 28, 28}},  // 63.75 / 2.25
        {"unchanged", 2, 2, {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
        {"taller than the source: nearest rows", 2, 1, {10, 30}, 1, 3, {20, 20, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AreaAverageRgb(Grey(c.source), c.sw, c.sh, c.w, c.h), Grey(c.expected));
    }
    // A single bright pixel's light is kept, spread over what covers it.
    Rgb spot(9 * 9 * 3, 0);
    spot[(4 * 9 + 4) * 3 + 1] = 243;  // green at the centre
    const Rgb small = AreaAverageRgb(spot, 9, 9, 3, 3);
    EXPECT_EQ(small[(1 * 3 + 1) * 3 + 1], 27);  // 243 / 9
    EXPECT_EQ(small[(1 * 3 + 1) * 3 + 0], 0);
    // Sizes that cannot be scaled give nothing.
    EXPECT_TRUE(AreaAverageRgb(spot, 9, 9, 0, 3).empty());
    EXPECT_TRUE(AreaAverageRgb(spot, 10, 9, 3, 3).empty());  // too few bytes
}

TEST(PreviewStill, RenderedAtAScreenLikeSizeInTheAreasProportions) {
    const struct {
        std::int32_t w, h;
        StillSize expected;
    } cases[] = {
        {152, 112, {1179, 869}},     // the usual area: about 1280 x 800 pixels, 152:112
        {160, 100, {1280, 800}},
        {1920, 1080, {1349, 759}},   // larger than that: still a screen's worth
        {30000, 30000, {1012, 1012}},
        {2000, 10, {2024, 506}},     // proportions kept within 4:1
        {1, 1, {1012, 1012}},
    };
    for (const auto& c : cases) {
        const StillSize size = PreviewRenderSize(c.w, c.h);
        EXPECT_EQ(size.Width, c.expected.Width) << c.w << "x" << c.h;
        EXPECT_EQ(size.Height, c.expected.Height) << c.w << "x" << c.h;
    }
}

TEST(PreviewStill, ShowsTheSaverInMiniatureAtAnySize) {
    // The usual area: the chain has spread out, so the sparks' light lies in
    // many separate places of the picture, in several hues.
    const Rgb still = RenderPreviewStill(kPreviewWidth, kPreviewHeight);
    ASSERT_EQ(still.size(), static_cast<std::size_t>(kPreviewWidth * kPreviewHeight * 3));
    int litCells = 0;
    for (int cy = 0; cy < 4; ++cy)
        for (int cx = 0; cx < 4; ++cx) {
            bool lit = false;
            for (int y = cy * 28; y < (cy + 1) * 28; ++y)
                for (int x = cx * 38; x < (cx + 1) * 38; ++x)
                    for (int c = 0; c < 3; ++c) lit = lit || still[(y * kPreviewWidth + x) * 3 + c] > 8;
            litCells += lit;
        }
    EXPECT_GE(litCells, 5) << "the sparks sit in one corner";
    bool red = false, green = false, blue = false;
    for (std::size_t i = 0; i < still.size(); i += 3) {
        red = red || (still[i] > 2 * still[i + 1] + 8 && still[i] > 2 * still[i + 2] + 8);
        green = green || (still[i + 1] > 2 * still[i] + 8 && still[i + 1] > 2 * still[i + 2] + 8);
        blue = blue || (still[i + 2] > 2 * still[i] + 8 && still[i + 2] > 2 * still[i + 1] + 8);
    }
    EXPECT_TRUE(red && green && blue) << "the rainbow is missing";
    EXPECT_EQ(RenderPreviewStill(kPreviewWidth, kPreviewHeight), still);  // a fresh source every time
    // Other areas get a still of their own size.
    EXPECT_EQ(RenderPreviewStill(200, 150).size(), 200u * 150u * 3u);
    EXPECT_EQ(RenderPreviewStill(1, 1).size(), 3u);
    EXPECT_TRUE(RenderPreviewStill(0, 112).empty());
}

TEST(PreviewStill, AnAreaLargerThanTheRenderRepeatsTheMiniaturesPixels) {
    // The miniature of any area is at most the render's size; the still is
    // it enlarged by NearestSource, so a host may enlarge into its own
    // memory. 2400 x 300: reduced down the height, enlarged across.
    const PreviewMiniature huge = RenderPreviewMiniature(30000, 30000);
    EXPECT_EQ(huge.Width, 1012);
    EXPECT_EQ(huge.Height, 1012);
    EXPECT_EQ(huge.Rgb.size(), 1012u * 1012u * 3u);

    constexpr std::int32_t kW = 2400, kH = 300;  // render 2024 x 506
    const PreviewMiniature mini = RenderPreviewMiniature(kW, kH);
    ASSERT_EQ(mini.Width, 2024);
    ASSERT_EQ(mini.Height, kH);
    const Rgb still = RenderPreviewStill(kW, kH);
    ASSERT_EQ(still.size(), static_cast<std::size_t>(kW) * kH * 3);
    std::size_t differing = 0;
    for (std::int32_t y = 0; y < kH; ++y)
        for (std::int32_t x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c)
                differing += still[(static_cast<std::size_t>(y) * kW + x) * 3 + c] !=
                             mini.Rgb[(static_cast<std::size_t>(y) * mini.Width + NearestSource(x, mini.Width, kW)) * 3 + c];
    EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace flurvane
