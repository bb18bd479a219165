// The fast drawing paths against the per-pixel reference: same surface bytes
// and same recorded rectangles, spark by spark and over whole runs of the
// saver.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/random.h"
#include "render/rasterizer.h"
#include "render/rasterizer_fast.h"
#include "render/rasterizer_plan.h"
#include "render/spark_steps.h"
#include "saver/offscreen_run.h"
#include "scenario_settings.h"
#include "settings/settings_store.h"

namespace flurvane {
namespace {

// Sanitizer, debug and emulated (cross-built, run under qemu) builds run the
// long comparisons with fewer frames.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(FLURVANE_TESTS_EMULATED)
constexpr int kFrameScale = 10;
#else
constexpr int kFrameScale = 1;
#endif

std::vector<const RasterRow*> FastPaths() {
    std::vector<const RasterRow*> paths;
    for (const RasterRow& row : RasterRows())
        if (&row != &ReferenceRaster() && row.Available()) paths.push_back(&row);
    return paths;
}

bool SameRects(const Surface& a, const Surface& b) {
    if (a.DirtyCount != b.DirtyCount || a.DirtyRects.size() != b.DirtyRects.size()) return false;
    for (std::size_t k = 0; k < a.DirtyRects.size(); ++k) {
        const DirtyRect& x = a.DirtyRects[k];
        const DirtyRect& y = b.DirtyRects[k];
        if (x.StartOffset != y.StartOffset || x.EndOffset != y.EndOffset || x.SpanBytes != y.SpanBytes)
            return false;
    }
    return true;
}

// Empty when the two surfaces (w x h pixels, rows of rowBytes, bottom-up)
// hold the same bytes; otherwise where the first difference lies, as a
// pixel on the screen, what each side holds there, and how many pixels
// differ.
std::string Difference(std::span<const std::uint8_t> reference, std::span<const std::uint8_t> fast, std::int32_t w,
                       std::int32_t h, std::int64_t rowBytes) {
    if (reference.size() != fast.size()) return "surfaces of different sizes";
    std::int64_t count = 0, first = -1;
    for (std::int32_t row = 0; row < h; ++row)
        for (std::int32_t x = 0; x < w; ++x) {
            const std::int64_t at = row * rowBytes + 4 * x;
            if (std::memcmp(reference.data() + at, fast.data() + at, 4) != 0) {
                if (first < 0) first = at;
                ++count;
            }
        }
    if (count == 0) return "";
    const std::int64_t row = first / rowBytes, x = (first % rowBytes) / 4;
    const auto pixel = [&](std::span<const std::uint8_t> bytes) {
        char text[40];
        std::snprintf(text, sizeof text, "(B,G,R,4th) %u,%u,%u,%u", bytes[first], bytes[first + 1], bytes[first + 2],
                      bytes[first + 3]);
        return std::string(text);
    };
    return "first difference at pixel x " + std::to_string(x) + ", y " + std::to_string(h - 1 - row) +
           " from the top (memory row " + std::to_string(row) + "): reference " + pixel(reference) + ", this path " +
           pixel(fast) + "; " + std::to_string(count) + " pixels differ";
}

// A plain surface over its own memory, with a background pattern.
struct TestSurface {
    TestSurface(std::int32_t w, std::int32_t h) : Pixels(static_cast<std::size_t>(w) * h * 4) {
        S.Attach(Pixels.data(), w, h, 4 * w);
        S.DirtyRects.reserve(64);
    }
    std::vector<std::uint8_t> Pixels;
    Surface S;
};

// The table of paths: best first, every name found again, the fastest path
// the first available row, and a row this processor cannot run drawing the
// reference's bytes through the portable path.
TEST(FastRasterizer, TableOfPathsIsBestFirstAndEveryRowDraws) {
    const auto rows = RasterRows();
    ASSERT_EQ(&rows.back(), &ReferenceRaster());
    EXPECT_EQ(&rows[rows.size() - 2], &PortableRaster());
    const RasterRow* best = nullptr;
    for (const RasterRow& row : rows) {
        EXPECT_EQ(RasterNamed(row.Name), &row) << row.Name;
        // In the build whole or not at all.
        EXPECT_EQ(row.Runs == nullptr, row.Draw == nullptr) << row.Name;
        EXPECT_EQ(row.Draw == nullptr, row.Erase == nullptr) << row.Name;
        // An unavailable row draws through the portable one.
        EXPECT_EQ(&Runnable(row), row.Available() ? &row : &PortableRaster()) << row.Name;
        if (best == nullptr && row.Available()) best = &row;
    }
    EXPECT_EQ(best, &BestRaster());
    EXPECT_EQ(RasterNamed("AVX2"), nullptr);
    EXPECT_EQ(RasterNamed(""), nullptr);
    EXPECT_EQ(RasterNames(), "avx512, avx2, neon, portable, reference");

    Spark spark;
    SetSparkShape(spark, 9, 40);
    spark.X = 20.3f, spark.Y = 17.8f, spark.Bright = 520, spark.Red = 255, spark.Green = 90, spark.Blue = 3;
    TestSurface reference(40, 40);
    DrawSparkBlend(reference.S, spark);
    for (const RasterRow& row : rows) {
        TestSurface drawn(40, 40);
        DrawSpark(row, drawn.S, spark);
        EXPECT_EQ(drawn.Pixels, reference.Pixels) << row.Name;
        EXPECT_TRUE(SameRects(drawn.S, reference.S)) << row.Name;
        EraseSparkRects(row, drawn.S);
        EXPECT_EQ(std::count(drawn.Pixels.begin(), drawn.Pixels.end(), 0), static_cast<long>(drawn.Pixels.size()))
            << row.Name;
        EXPECT_EQ(drawn.S.DirtyCount, 0) << row.Name;
    }
}

// SolidIsExact decides where the fast paths store the colour outright for a
// capped intensity. Wherever it says yes, the reference's blend
// b + (c - b) x 255 / 255 must give the colour itself over every old byte b;
// and it must say yes for the colours the saver makes (0 and 2^-14 .. 255),
// no outside 0 .. 255. Colours are sampled over every binary exponent from
// far below the bound up to 255, so a bound moved down to where the blend
// stops being exact (near 2^-22) fails here.
TEST(FastRasterizer, SolidIsExactOnlyWhereTheCappedBlendGivesTheColour) {
    const auto blendGivesColour = [](float c) {
        for (int b = 0; b <= 255; ++b) {
            const double old = b;
            if (static_cast<float>(old + (static_cast<double>(c) - old) * 255 / 255.0) != c) return false;
        }
        return true;
    };
    std::vector<float> colours = {0.0f, 0x1p-14f, 0x1.fffffep-15f, 0x1.000002p-14f, 0.5f, 1.0f, 127.5f,
                                  128.00002f, 254.99998f, 255.0f, 3.1415927f, 200.33333f, 1e-6f, 1e-30f,
                                  std::numeric_limits<float>::denorm_min()};
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    for (int e = -40; e <= 7; ++e)
        for (int n = 0; n < 40; ++n) colours.push_back(std::ldexp(mantissa(gen), e));
    int accepted = 0;
    for (float c : colours) {
        if (!steps::SolidIsExact(c)) continue;
        ++accepted;
        ASSERT_TRUE(blendGivesColour(c)) << "SolidIsExact accepts " << c << " but the blend does not give it";
    }
    EXPECT_GT(accepted, 40 * 20);
    for (float c : {0.0f, 0x1p-14f, 1.0f, 37.0f, 254.99998f, 255.0f}) EXPECT_TRUE(steps::SolidIsExact(c)) << c;
    for (float c : {-0x1p-14f, -1.0f, 255.00002f, 256.0f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()})
        EXPECT_FALSE(steps::SolidIsExact(c)) << c;
}

// For whole-number colours the fast paths blend without the division; that
// must give the reference's byte for every colour, old byte and intensity.
TEST(FastRasterizer, WholeColourBlendGivesTheReferenceByteInEveryCase) {
    for (int colour = 0; colour <= 255; ++colour) {
        for (int old = 0; old <= 255; ++old) {
            for (int i = 0; i <= 255; ++i) {
                const double b = old;
                const auto reference = static_cast<float>(b + (colour - b) * i / 255.0);
                const int expected = static_cast<int>(std::nearbyint(static_cast<double>(reference)));
                const int fast =
                    BlendWholeChannel(old, static_cast<float>(colour), static_cast<float>(i));
                if (fast != expected)
                    FAIL() << "colour " << colour << " old " << old << " intensity " << i << ": " << fast
                           << " instead of " << expected;
            }
        }
    }
}

// One spark drawn by each path over the same background must leave the same
// bytes (fourth byte included) and record the same rectangle.
void ExpectSameSpark(const Spark& spark, std::int32_t w, std::int32_t h, std::uint32_t seed,
                     const char* what) {
    TestSurface reference(w, h);
    std::mt19937 gen(seed);
    for (auto& byte : reference.Pixels) byte = static_cast<std::uint8_t>(gen());
    if (seed % 3 == 0) std::fill(reference.Pixels.begin(), reference.Pixels.end(), 0);
    const std::vector<std::uint8_t> background = reference.Pixels;
    DrawSparkBlend(reference.S, spark);
    for (const RasterRow* path : FastPaths()) {
        TestSurface fast(w, h);
        fast.Pixels = background;
        fast.S.PixelBytes = fast.Pixels.data();
        DrawSpark(*path, fast.S, spark);
        EXPECT_TRUE(SameRects(reference.S, fast.S)) << what << " via " << path->Name;
        const std::string difference = Difference(reference.Pixels, fast.Pixels, w, h, 4 * w);
        EXPECT_TRUE(difference.empty()) << what << " via " << path->Name << ": " << difference;
    }
}

Spark MakeSpark(float size, float x, float y, float bright, float red, float green, float blue,
                std::int32_t screenH) {
    Spark spark;
    SetSparkShape(spark, size, screenH);
    spark.X = x;
    spark.Y = y;
    spark.Bright = bright;
    spark.Red = red;
    spark.Green = green;
    spark.Blue = blue;
    return spark;
}

TEST(FastRasterizer, SingleSparksMatchTheReference) {
    constexpr std::int32_t w = 80, h = 60;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float size, x, y, bright, red, green, blue;
    } cases[] = {
        {"centre, solid core", 5, 40, 30, 500, 255, 128, 0},
        {"fractional colour", 11, 40.3f, 29.7f, 586, 200.33333f, 17.25f, 0.1f},
        {"colour too small for a solid store", 9, 40, 30, 600, 1e-6f, 255, 3},
        {"smallest disc", 1, 10.5f, 10.5f, 459, 1, 2, 3},
        {"largest box", 64, 40, 30, 586, 10, 250, 90},
        {"dim", 7, 40, 30, 3, 255, 255, 255},
        {"brightness 0.5 rounds to nothing", 7, 40, 30, 0.5f, 255, 255, 255},
        {"brightness just above 0.5", 7, 40, 30, 0.50001f, 255, 255, 255},
        {"brightness 0", 7, 40, 30, 0, 255, 255, 255},
        {"negative brightness", 7, 40, 30, -20, 255, 255, 255},
        {"NaN brightness", 7, 40, 30, nan, 255, 255, 255},
        {"infinite brightness", 7, 40, 30, inf, 255, 255, 255},
        {"left edge", 11, 1.4f, 30, 550, 255, 0, 255},
        {"right edge", 11, 78.6f, 30, 550, 255, 0, 255},
        {"top edge", 11, 40, 0.2f, 550, 255, 0, 255},
        {"bottom edge", 11, 40, 59.5f, 550, 255, 0, 255},
        {"bottom-left corner", 13, -2, 62, 550, 9, 99, 199},
        {"top-right corner", 13, 81, -3, 550, 9, 99, 199},
        {"wholly left", 7, -30, 30, 550, 1, 1, 1},
        {"wholly below", 7, 40, 200, 550, 1, 1, 1},
        {"far off", 7, 1e9f, -1e9f, 550, 1, 1, 1},
        {"NaN position", 7, nan, 30, 550, 1, 1, 1},
    };
    std::uint32_t seed = 1;
    for (const Case& c : cases)
        ExpectSameSpark(MakeSpark(c.size, c.x, c.y, c.bright, c.red, c.green, c.blue, h), w, h, seed++,
                        c.what);
}

TEST(FastRasterizer, RandomSparksOverRandomBackgroundsMatchTheReference) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int n = 0; n < 300 * kFrameScale; ++n) {
        const std::int32_t w = 1 + static_cast<std::int32_t>(gen() % 40);
        const std::int32_t h = 1 + static_cast<std::int32_t>(gen() % 40);
        const float size = 1.0f + 20.0f * unit(gen) * unit(gen);
        const float x = -15.0f + (static_cast<float>(w) + 30.0f) * unit(gen);
        const float y = -15.0f + (static_cast<float>(h) + 30.0f) * unit(gen);
        const float bright = -10.0f + 620.0f * unit(gen);
        const auto colour = [&] { return gen() % 4 == 0 ? std::floor(256.0f * unit(gen)) : 255.0f * unit(gen); };
        const float red = colour(), green = colour(), blue = colour();
        ExpectSameSpark(MakeSpark(size, x, y, bright, red, green, blue, h), w, h,
                        static_cast<std::uint32_t>(n), "random spark");
        if (HasFailure()) return;
    }
}

// The vector paths estimate the intensity in float and fall back to the
// reference's double steps only near a rounding boundary. With a brightness
// in the thousands to millions, many pixels of a large disc land close to a
// boundary k + 0.5, so a margin too narrow for the float error shows here.
TEST(FastRasterizer, BrightSparksNearRoundingBoundariesMatchTheReference) {
    std::mt19937 gen(777);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int n = 0; n < 200 * kFrameScale; ++n) {
        const float size = 8.0f + 56.0f * unit(gen);
        const float bright = std::exp2(8.0f + 13.0f * unit(gen));  // 256 .. 2^21
        const float x = 40.0f + unit(gen), y = 40.0f + unit(gen);
        const auto whole = [&] { return std::floor(256.0f * unit(gen)); };
        ExpectSameSpark(MakeSpark(size, x, y, bright, whole(), whole(), whole(), 80), 80, 80,
                        static_cast<std::uint32_t>(n), "bright spark");
        if (HasFailure()) return;
    }
}

// Runs the saver with the reference and with each fast path side by side and
// compares every frame as presented: the rectangles, the drawn pixels, and
// every few frames the whole surface (a stray write outside the rectangles
// would stay there).
void ExpectSameRun(const Settings& settings, std::int32_t w, std::int32_t h, float timeStep, int frames,
                   const char* what) {
    Random referenceRandom;
    OffscreenRun reference(referenceRandom, settings, w, h, timeStep);
    reference.State().Raster = &ReferenceRaster();
    std::vector<Random> randoms(FastPaths().size());
    std::vector<std::unique_ptr<OffscreenRun>> fast;
    for (std::size_t k = 0; k < FastPaths().size(); ++k) {
        fast.push_back(std::make_unique<OffscreenRun>(randoms[k], settings, w, h, timeStep));
        fast.back()->State().Raster = FastPaths()[k];
    }
    for (int frame = 1; frame <= frames; ++frame) {
        reference.Frame();
        const Surface& rs = reference.State().Screen;
        for (std::size_t k = 0; k < fast.size(); ++k) {
            OffscreenRun& run = *fast[k];
            run.Frame();
            const Surface& fs = run.State().Screen;
            const char* path = FastPaths()[k]->Name;
            ASSERT_TRUE(SameRects(rs, fs)) << what << " via " << path << ", frame " << frame;
            bool same = true;
            if (frame % 50 == 0 || frame == frames) {
                same = std::memcmp(reference.Pixels().data(), run.Pixels().data(), reference.Pixels().size()) == 0;
            } else {
                for (std::int32_t n = 0; n < rs.DirtyCount && same; ++n) {
                    const DirtyRect& rect = rs.DirtyRects[n];
                    if (rect.SpanBytes <= 0) continue;
                    for (std::int64_t row = rect.StartOffset; row <= rect.EndOffset && same; row += rs.RowBytes)
                        same = std::memcmp(reference.Pixels().data() + row, run.Pixels().data() + row,
                                           static_cast<std::size_t>(rect.SpanBytes)) == 0;
                }
            }
            ASSERT_TRUE(same) << what << " via " << path << ", frame " << frame << ": "
                              << Difference(reference.Pixels(), run.Pixels(), w, h, rs.RowBytes);
            run.Erase();
        }
        reference.Erase();
    }
    // Both ran the same simulation, so they ended with the same pool.
    for (const auto& run : fast) EXPECT_EQ(run->State().Pool.LiveLast, reference.State().Pool.LiveLast) << what;
}

TEST(FastRasterizer, DefaultScenarioRunMatchesTheReference) {
    ExpectSameRun(DefaultSettings(), 1920, 1080, 0.0325f, 200 * kFrameScale, "default");
}

TEST(FastRasterizer, HeavyScenarioRunMatchesTheReference) {
    ExpectSameRun(HeavySettings(), 1920, 1080, 0.0325f, 200 * kFrameScale, "heavy");
}

TEST(FastRasterizer, Heavy4kScenarioRunMatchesTheReference) {
    ExpectSameRun(HeavySettings(), 3840, 2160, 0.0325f, 100 * kFrameScale, "heavy-4k");
}

// Random settings, sizes and time steps, with short spans so the random
// switches re-roll sizes, blasts and the pool while sparks are alive.
TEST(FastRasterizer, RandomSettingsRunsMatchTheReference) {
    std::mt19937 gen(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int n = 0; n < 6; ++n) {
        Settings s = DefaultSettings();
        s.Size = std::floor(1.0f + 10.0f * unit(gen));
        if (n % 2 == 1) s.Size = 1.0f + 9.0f * unit(gen);
        s.Explosion = std::floor(100.0f * unit(gen));
        s.Scatter = std::floor(100.0f * unit(gen));
        s.Quantity = 1 + static_cast<std::int32_t>(gen() % 3000);
        s.Span = static_cast<std::int16_t>(gen() % 3);
        s.SizeRandom = static_cast<std::int16_t>(gen() % 2);
        s.ExplosionRandom = static_cast<std::int16_t>(gen() % 2);
        s.ScatterRandom = static_cast<std::int16_t>(gen() % 2);
        s.QuantityRandom = static_cast<std::int16_t>(gen() % 2);
        const std::int32_t w = 64 + static_cast<std::int32_t>(gen() % 600);
        const std::int32_t h = 48 + static_cast<std::int32_t>(gen() % 400);
        const float step = 0.01f + 0.2f * unit(gen);
        ExpectSameRun(s, w, h, step, 60 * kFrameScale, "random settings");
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace flurvane
