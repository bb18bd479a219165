#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core_test_support.h"
#include "render/rasterizer.h"
#include "render/rasterizer_fast.h"

namespace flurvane {
namespace {

using testing::SaverFixture;

TEST(RoundHalfDown, TiesGoTowardMinusInfinity) {
    struct Case {
        float value;
        std::int32_t expected;
    } cases[] = {{2.5f, 2}, {3.5f, 3}, {2.5000002f, 3}, {2.51f, 3}, {-0.5f, -1},
                 {-2.5f, -3}, {-0.6f, -1}, {-0.4f, 0}, {7.0f, 7}, {0.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(RoundHalfDown(c.value), c.expected) << c.value;
}

TEST(SetSparkShape, BoxAndSteppingValuesFollowTheDiameter) {
    struct Case {
        float size;
        std::int32_t box;
        std::int32_t centre;
        float stepU;
        float startU;
    } cases[] = {
        {1.0f, 3, 1, 2.0f, -4.0f},
        {1.5f, 5, 2, 2.0f / 1.5f, -4.0f},
        {5.0f, 7, 3, 0.4f, -1.6f},
        {5.01f, 9, 4, 2.0f / 5.01f, -10.0f / 5.01f},
    };
    for (const Case& c : cases) {
        Spark spark;
        SetSparkShape(spark, c.size, 600);
        EXPECT_EQ(spark.BoxWidth, c.box) << c.size;
        EXPECT_EQ(spark.BoxHeight, c.box) << c.size;
        EXPECT_EQ(spark.LastColumn, c.box - 1);
        EXPECT_EQ(spark.LastRow, c.box - 1);
        EXPECT_EQ(spark.CentreColumn, c.centre);
        EXPECT_EQ(spark.RowBase, c.centre + 600);
        EXPECT_FLOAT_EQ(spark.StepU, c.stepU) << c.size;
        EXPECT_FLOAT_EQ(spark.StepV, c.stepU) << c.size;
        EXPECT_FLOAT_EQ(spark.StartU, c.startU) << c.size;
        EXPECT_FLOAT_EQ(spark.HalfWidth, c.size / 2);
    }
}

TEST(SetSparkShape, HandEditedDiametersAreKeptInsideOneToSixtyFour) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float size;
        float taken;
    } cases[] = {{0.0f, 1.0f}, {-3e38f, 1.0f}, {0.5f, 1.0f}, {nan, 1.0f}, {-inf, 1.0f},
                 {64.0f, 64.0f}, {65.0f, 64.0f}, {3e38f, 64.0f}, {inf, 64.0f}};
    for (const Case& c : cases) {
        Spark spark;
        SetSparkShape(spark, c.size, 100);
        EXPECT_EQ(spark.Width, c.taken) << c.size;
        EXPECT_GE(spark.BoxWidth, 3);
        EXPECT_LE(spark.BoxWidth, 67);
    }
}

// A spark of size 5 at (100, 50) with Bright 500, colour (255, 128, 0), on a
// black 800 x 600 surface.
struct DrawFixture : SaverFixture {
    DrawFixture() {
        SetSparkShape(spark, 5.0f, 600);
        spark.X = 100.0f;
        spark.Y = 50.0f;
        spark.Bright = 500.0f;
        spark.Red = 255;
        spark.Green = 128;
        spark.Blue = 0;
    }
    const std::uint8_t* Pixel(int column, int memoryRow) const {
        return pixels.data() + static_cast<std::size_t>(memoryRow) * 3200 + column * 4;
    }
    Spark spark;
};

TEST(DrawSparkBlend, DrawsTheSoftDiscAndRecordsItsBox) {
    DrawFixture f;
    Surface& screen = f.state->Screen;
    DrawSparkBlend(screen, f.spark);

    ASSERT_EQ(screen.DirtyCount, 1);
    EXPECT_EQ(screen.DirtyRects[0].StartOffset, 1750788);
    EXPECT_EQ(screen.DirtyRects[0].EndOffset, 1769988);
    EXPECT_EQ(screen.DirtyRects[0].SpanBytes, 28);

    // On black, the red byte of a pure-red-channel spark is the intensity.
    const int row551[7] = {0, 0, 100, 255, 255, 255, 100};
    const int row553[7] = {0, 0, 0, 53, 100, 53, 0};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(f.Pixel(97 + k, 551)[2], row551[k]) << "row 551 column " << 97 + k;
        EXPECT_EQ(f.Pixel(97 + k, 553)[2], row553[k]) << "row 553 column " << 97 + k;
    }
    EXPECT_EQ(f.Pixel(99, 551)[1], 50);
    EXPECT_EQ(f.Pixel(100, 551)[1], 128);
    EXPECT_EQ(f.Pixel(100, 551)[0], 0);
    EXPECT_EQ(f.Pixel(100, 551)[3], 0);

    // Nothing outside the box, nothing in its first column or two lowest rows.
    for (int row = 0; row < 600; ++row)
        for (int column = 0; column < 800; ++column) {
            const bool inside = column >= 98 && column <= 103 && row >= 549 && row <= 553;
            if (!inside) {
                const std::uint8_t* p = f.Pixel(column, row);
                ASSERT_EQ(p[0] | p[1] | p[2] | p[3], 0) << column << "," << row;
            }
        }
}

TEST(DrawSparkBlend, SecondSparkMixesIntoTheFirst) {
    DrawFixture f;
    DrawSparkBlend(f.state->Screen, f.spark);
    Spark blue = f.spark;
    blue.Red = 0;
    blue.Green = 0;
    blue.Blue = 255;
    DrawSparkBlend(f.state->Screen, blue);
    // Intensity 100 over (0, 50, 100): each byte moves 100/255 toward the colour.
    const std::uint8_t* p = f.Pixel(99, 551);
    EXPECT_EQ(p[0], 100);  // 0 + 255 * 100 / 255
    EXPECT_EQ(p[1], 30);   // 50 - 50 * 100 / 255 = 30.39
    EXPECT_EQ(p[2], 61);   // 100 - 100 * 100 / 255 = 60.78
    EXPECT_EQ(f.state->Screen.DirtyCount, 2);
}

TEST(DrawSparkBlend, ClippedBoxesKeepTheirUnclippedDiscCoordinates) {
    // The same disc drawn at a column and a row where it is cut by the left
    // edge and the bottom edge must leave the visible pixels as they are when
    // drawn whole, shifted.
    DrawFixture whole;
    whole.spark.X = 10.0f;
    whole.spark.Y = 10.0f;
    DrawSparkBlend(whole.state->Screen, whole.spark);

    struct Case {
        float x, y;
        int dx, dy;  // shift in columns and memory rows from the whole drawing
    } cases[] = {{1.0f, 10.0f, -9, 0}, {10.0f, 599.0f, 0, -589}, {0.0f, 600.0f, -10, -590}};
    for (const Case& c : cases) {
        DrawFixture cut;
        cut.spark.X = c.x;
        cut.spark.Y = c.y;
        DrawSparkBlend(cut.state->Screen, cut.spark);
        for (int row = 0; row < 600; ++row)
            for (int column = 0; column < 800; ++column) {
                const int wc = column - c.dx, wr = row - c.dy;
                const std::uint8_t* got = cut.Pixel(column, row);
                const bool mapped = wc >= 0 && wc < 800 && wr >= 0 && wr < 600;
                const int want = mapped ? whole.Pixel(wc, wr)[2] : 0;
                ASSERT_EQ(got[2], want) << "case " << c.x << "," << c.y << " at " << column << "," << row;
            }
        const DirtyRect& rect = cut.state->Screen.DirtyRects[0];
        EXPECT_GE(rect.StartOffset, 0);
        EXPECT_LE(rect.EndOffset + rect.SpanBytes, 600 * 3200);
    }
}

TEST(DrawSparkBlend, SparksOffTheSurfaceRecordARectangleAndTouchNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y;
    } cases[] = {{-50.0f, 50.0f}, {900.0f, 50.0f}, {100.0f, -50.0f}, {100.0f, 700.0f},
                 {-1e7f, -1e7f}, {3e38f, 50.0f}, {100.0f, -3e38f}, {nan, 50.0f}, {100.0f, inf}};
    for (const Case& c : cases) {
        DrawFixture f;
        f.spark.X = c.x;
        f.spark.Y = c.y;
        DrawSparkBlend(f.state->Screen, f.spark);
        EXPECT_EQ(f.state->Screen.DirtyCount, 1);
        const DirtyRect& rect = f.state->Screen.DirtyRects[0];
        EXPECT_TRUE(rect.SpanBytes <= 0 || rect.EndOffset < rect.StartOffset) << c.x << "," << c.y;
        EXPECT_TRUE(f.AllBlack()) << c.x << "," << c.y;
        EraseDirtyRects(f.state->Screen);
        EXPECT_TRUE(f.AllBlack());
    }
}

TEST(DrawSparkBlend, ZeroBrightnessRecordsButChangesNothing) {
    DrawFixture f;
    f.spark.Bright = 0.0f;
    DrawSparkBlend(f.state->Screen, f.spark);
    EXPECT_EQ(f.state->Screen.DirtyCount, 1);
    EXPECT_TRUE(f.AllBlack());
}

TEST(EraseDirtyRects, BlacksOutEveryRecordedBoxOverlapsIncluded) {
    DrawFixture f;
    DrawSparkBlend(f.state->Screen, f.spark);
    f.spark.X = 102.0f;
    f.spark.Y = 51.0f;
    DrawSparkBlend(f.state->Screen, f.spark);
    f.spark.X = 0.0f;  // cut by the left edge
    DrawSparkBlend(f.state->Screen, f.spark);
    ASSERT_FALSE(f.AllBlack());
    EraseDirtyRects(f.state->Screen);
    EXPECT_TRUE(f.AllBlack());
    EXPECT_EQ(f.state->Screen.DirtyCount, 0);
    EraseDirtyRects(f.state->Screen);  // an empty list erases nothing
    EXPECT_EQ(f.state->Screen.DirtyCount, 0);
}

TEST(EraseDirtyRects, ClearsExactlyTheRectangleForEveryRowWidth) {
    // Widths 1..40 pixels cover every way a row is cleared (one store, two
    // overlapping ones of each size, a plain fill; one masked vector, whole
    // vectors and a masked tail): every pixel of the rectangle turns black
    // and every pixel around it keeps its value, through every path's erase.
    constexpr std::int32_t kW = 48, kH = 5;
    std::vector<std::uint32_t> pixels(kW * kH);
    Surface s;
    s.Attach(reinterpret_cast<std::uint8_t*>(pixels.data()), kW, kH, 4 * kW);
    for (const RasterRow& path : RasterRows()) {
        if (!path.Available()) continue;
        for (std::int32_t width = 1; width <= 40; ++width) {
            for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = 0x01020304u + static_cast<std::uint32_t>(k);
            const std::int32_t x0 = 3, y0 = 1, y1 = 3;
            s.DirtyRects.push_back(DirtyRect{4 * (y0 * kW + x0), 4 * (y1 * kW + x0), 4 * width});
            s.DirtyCount = 1;
            EraseSparkRects(path, s);
            EXPECT_EQ(s.DirtyCount, 0);
            EXPECT_TRUE(s.DirtyRects.empty());
            for (std::int32_t y = 0; y < kH; ++y) {
                for (std::int32_t x = 0; x < kW; ++x) {
                    const bool inside = y >= y0 && y <= y1 && x >= x0 && x < x0 + width;
                    const auto k = static_cast<std::size_t>(y * kW + x);
                    ASSERT_EQ(pixels[k], inside ? 0u : 0x01020304u + static_cast<std::uint32_t>(k))
                        << path.Name << ", width " << width << " at " << x << "," << y;
                }
            }
        }
    }
}

// A surface whose rows are longer than its pixels (a host may hand in row
// padding): every path draws the same pixels as on an unpadded surface,
// never writes into the padding, and its erase leaves every byte zero.
TEST(EraseDirtyRects, PaddedRowsDrawAndEraseAsUnpadded) {
    constexpr std::int32_t kW = 40, kH = 30, kPad = 64;
    constexpr std::int32_t kPlain = 4 * kW, kPadded = kPlain + kPad;
    const auto attach = [](Surface& s, std::vector<std::uint8_t>& pixels, std::int32_t rowBytes) {
        s.Attach(pixels.data(), kW, kH, rowBytes);
    };
    for (const RasterRow& path : RasterRows()) {
        if (!path.Available()) continue;
        std::vector<std::uint8_t> plainPixels(kPlain * kH, 0), paddedPixels(kPadded * kH, 0);
        Surface plain, padded;
        attach(plain, plainPixels, kPlain);
        attach(padded, paddedPixels, kPadded);
        std::mt19937 gen(4242);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int frame = 0; frame < 12; ++frame) {
            for (int n = 0; n < 25; ++n) {
                Spark spark;
                SetSparkShape(spark, 1.0f + 24.0f * unit(gen) * unit(gen), kH);
                spark.X = -12.0f + 64.0f * unit(gen);
                spark.Y = -12.0f + 54.0f * unit(gen);
                spark.Bright = 620.0f * unit(gen);
                spark.Red = std::floor(256.0f * unit(gen));
                spark.Green = n % 3 == 0 ? 255.0f * unit(gen) : 17.0f;
                spark.Blue = 200.0f;
                DrawSpark(path, plain, spark);
                DrawSpark(path, padded, spark);
            }
            bool drewSomething = false;
            for (std::int32_t row = 0; row < kH; ++row) {
                const std::uint8_t* a = plainPixels.data() + row * kPlain;
                const std::uint8_t* b = paddedPixels.data() + row * kPadded;
                ASSERT_EQ(std::memcmp(a, b, kPlain), 0) << path.Name << ", frame " << frame << ", row " << row;
                for (std::int32_t k = 0; k < kPad; ++k)
                    ASSERT_EQ(b[kPlain + k], 0) << path.Name << ": padding of row " << row << " written";
                for (std::int32_t k = 0; k < kPlain; ++k) drewSomething = drewSomething || a[k] != 0;
            }
            ASSERT_TRUE(drewSomething) << "frame " << frame;
            EraseSparkRects(path, padded);
            EraseSparkRects(path, plain);
            const auto nonZero = std::count_if(paddedPixels.begin(), paddedPixels.end(), [](std::uint8_t b) { return b != 0; });
            ASSERT_EQ(nonZero, 0) << path.Name << ", frame " << frame << ": bytes left after the erase";
        }
    }
}

// A surface of more than 2 GiB, as a 23200 x 23200 screen gives: the offsets
// of its upper rows lie beyond the 32-bit range. Every path must record them
// whole, draw where they point and erase there (a truncated offset erases
// 4 GiB away from the box, outside the surface). The memory is a mapping
// the system backs only where it is touched, a few pages per spark.
TEST(Surface, SparksOnASurfaceOverTwoGiBAreRecordedDrawnAndErasedInPlace) {
    constexpr std::int32_t kW = 23200, kH = 23200;
    constexpr std::int64_t kRowBytes = 4 * kW;
    const auto bytes = static_cast<std::size_t>(kRowBytes) * kH;
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) GTEST_SKIP() << "no address space for a surface of " << bytes << " bytes";
    auto* pixels = static_cast<std::uint8_t*>(map);
    Surface s;
    s.Attach(pixels, kW, kH, static_cast<std::int32_t>(kRowBytes));
    struct Case {
        float x, y;
    } cases[] = {{100, 50}, {kW - 3.0f, 2}, {11600, 11600}, {1, kH - 4.0f}, {kW - 2.0f, kH - 1.0f}};
    for (const RasterRow& path : RasterRows()) {
        if (!path.Available()) continue;
        std::vector<std::int64_t> centres;
        for (const Case& c : cases) {
            Spark spark;
            SetSparkShape(spark, 11, kH);
            spark.X = c.x;
            spark.Y = c.y;
            spark.Bright = 550;
            spark.Red = 255;
            spark.Green = 128;
            spark.Blue = 64;
            DrawSpark(path, s, spark);
            // The box's top memory row is RowBase - RoundHalfDown(Y), its
            // first column RoundHalfDown(X) - CentreColumn, both clipped.
            const std::int64_t top = std::min<std::int64_t>(spark.RowBase - RoundHalfDown(c.y), kH - 1);
            const std::int64_t bottom = std::max<std::int64_t>(spark.RowBase - RoundHalfDown(c.y) - spark.LastRow, 0);
            const std::int64_t left = std::max<std::int64_t>(RoundHalfDown(c.x) - spark.CentreColumn, 0);
            const DirtyRect& rect = s.DirtyRects.back();
            EXPECT_EQ(rect.StartOffset, bottom * kRowBytes + 4 * left) << path.Name << " at " << c.x << "," << c.y;
            EXPECT_EQ(rect.EndOffset, top * kRowBytes + 4 * left) << path.Name << " at " << c.x << "," << c.y;
            // The disc's centre lies at column X + 1, memory row ScreenH - Y + 1.
            const std::int64_t column = std::min<std::int64_t>(RoundHalfDown(c.x) + 1, kW - 1);
            const std::int64_t row = std::min<std::int64_t>(kH - RoundHalfDown(c.y) + 1, kH - 1);
            centres.push_back(row * kRowBytes + 4 * column);
            EXPECT_NE(pixels[centres.back() + 2], 0) << path.Name << ": nothing drawn at " << c.x << "," << c.y;
        }
        ASSERT_GT(s.DirtyRects.front().EndOffset, std::int64_t{INT32_MAX}) << "the case does not reach past 2 GiB";
        const std::vector<DirtyRect> drawn = s.DirtyRects;
        EraseSparkRects(path, s);
        for (const DirtyRect& rect : drawn)
            for (std::int64_t row = rect.StartOffset; row <= rect.EndOffset; row += kRowBytes)
                for (std::int64_t k = 0; k < rect.SpanBytes; ++k)
                    ASSERT_EQ(pixels[row + k], 0) << path.Name << ": left after the erase at byte " << row + k;
    }
    munmap(map, bytes);
}

// A width whose row length in bytes leaves the 32-bit range is refused as
// no surface, whatever row length is claimed.
TEST(Surface, ResizeRefusesSidesBeyondTheLimits) {
    SaverFixture f(10, 10);
    std::uint8_t byte = 0;
    f.state->Resize(&byte, 1 << 29, 1, INT32_MAX);
    EXPECT_FALSE(f.state->Screen.Attached());
    f.state->Resize(&byte, 1, kMaxSurfaceHeight + 1, 4);
    EXPECT_FALSE(f.state->Screen.Attached());
    f.state->Resize(f.pixels.data(), 10, 10, 40);
    EXPECT_TRUE(f.state->Screen.Attached());
}

TEST(Surface, ResizeLaysTheViewsAndRefreshesEveryRowBase) {
    SaverFixture f(10, 10);
    f.state->Pool.Sparks[7].LastRow = 4;
    std::vector<std::uint8_t> big(800 * 600 * 4, 0);
    f.state->Resize(big.data(), 800, 600, 3200);
    const Surface& s = f.state->Screen;
    EXPECT_EQ(s.RowBytes, 3200);
    EXPECT_EQ(s.LastX, 799);
    EXPECT_EQ(s.LastY, 599);
    EXPECT_EQ(f.state->Pool.Sparks[7].RowBase, 602);
    EXPECT_EQ(f.state->Pool.Sparks[8].RowBase, 600);  // never shaped
    // The top screen line is the last memory row.
    s.PixelLongs[599 * 800 + 10] = 0x00112233u;
    EXPECT_EQ(s.PixelBytes[599 * 3200 + 40 + 2], 0x11);

    // No surface: nothing may be drawn through the views.
    f.state->Resize(nullptr, 0, 0, 0);
    EXPECT_FALSE(f.state->Screen.Attached());
    EXPECT_EQ(f.state->Screen.ScreenH, 0);
}

}  // namespace
}  // namespace flurvane
