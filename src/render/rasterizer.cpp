#include "render/rasterizer.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace flurvane {

std::int32_t RoundHalfDown(float value) {
    const double i = std::floor(static_cast<double>(value));
    const auto f = static_cast<float>(static_cast<double>(value) - i);
    return static_cast<std::int32_t>(f > 0.5f ? i + 1.0 : i);
}

// 2 x RoundHalfDown(half) + 3, through the stored steps that give it.
static std::int32_t BoxSide(float half) {
    const std::int32_t k = RoundHalfDown(half);
    auto a = static_cast<float>(static_cast<double>(k) + 0.5);
    a = static_cast<float>(static_cast<double>(a) + a);
    a = static_cast<float>(static_cast<double>(a) + 2.0);
    return RoundHalfDown(a);
}

void SetSparkShape(Spark& spark, float size, std::int32_t screenH) {
    if (!(size >= 1.0f)) size = 1.0f;  // also catches NaN
    if (size > kMaxSparkSize) size = kMaxSparkSize;
    spark.Width = size;
    spark.Height = size;
    const auto hw = static_cast<float>(static_cast<double>(spark.Width) / 2.0);
    spark.BoxWidth = BoxSide(hw);
    spark.HalfWidth = hw;
    spark.HalfHeight = static_cast<float>(static_cast<double>(spark.Height) / 2.0);
    spark.BoxHeight = BoxSide(spark.HalfHeight);
    spark.LastRow = spark.BoxHeight - 1;
    spark.LastColumn = spark.BoxWidth - 1;
    spark.CentreColumn = Int32Even(static_cast<double>(spark.LastColumn) / 2.0);
    spark.RowBase = Int32Even(static_cast<double>(spark.LastRow) / 2.0 + screenH);
    const auto p = static_cast<float>(static_cast<double>(spark.BoxWidth) / spark.Width);
    const float q = -p;
    const auto t = static_cast<float>(static_cast<double>(spark.BoxHeight) / spark.Height);
    const float w = -t;
    spark.StepU = static_cast<float>((static_cast<double>(p) - q) / spark.BoxWidth);
    spark.StepV = static_cast<float>((static_cast<double>(t) - w) / spark.BoxHeight);
    spark.StartV = static_cast<float>(static_cast<double>(w) - spark.StepV / 2.0);
    spark.StartU = static_cast<float>(static_cast<double>(q) - spark.StepU / 2.0);
}

// A spark this far off the surface cannot touch it, and its box arithmetic
// would leave the 32-bit range.
static constexpr double kFarOff = 16777216.0;

bool RecordSparkBox(Surface& surface, const Spark& spark, SparkBox& box) {
    const bool drawable = std::isfinite(spark.X) && std::isfinite(spark.Y) && spark.X >= -kFarOff &&
                          spark.Y >= -kFarOff && spark.X <= surface.ScreenW + kFarOff &&
                          spark.Y <= surface.ScreenH + kFarOff;
    if (!drawable) {
        surface.DirtyRects.push_back(DirtyRect{});
        surface.DirtyCount += 1;
        return false;
    }

    // The box, in columns and memory rows (row 0 at the bottom).
    box.Cx = RoundHalfDown(spark.X);
    box.Cy = RoundHalfDown(spark.Y);
    const std::int64_t left = box.Cx - spark.CentreColumn;
    const std::int64_t right = left + spark.LastColumn;
    const std::int64_t top = spark.RowBase - box.Cy;
    const std::int64_t bottom = top - spark.LastRow;

    box.SkipRows = bottom < 0 ? -bottom : 0;
    const std::int64_t firstRow = bottom < 0 ? 0 : bottom;
    const std::int64_t lastRow = std::min<std::int64_t>(top, surface.LastY);
    box.SkipColumns = left < 0 ? -left : 0;
    const std::int64_t firstColumn = left < 0 ? 0 : left;
    const std::int64_t lastColumn = std::min<std::int64_t>(right, surface.LastX);
    const std::int64_t rowBytes = surface.RowBytes;
    box.Start = firstRow * rowBytes + 4 * firstColumn;
    box.End = box.Start + (lastRow - firstRow) * rowBytes;
    box.Span = 4 * (lastColumn - firstColumn + 1);

    // A box that lies wholly off the surface is still recorded, with the
    // offsets it gives where they fit, so the erase skips it.
    const bool visible = box.Span > 0 && box.End >= box.Start;
    const auto fits = [](std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    DirtyRect rect;
    if (visible || (fits(box.Start) && fits(box.End) && fits(box.Span))) {
        rect = DirtyRect{static_cast<std::int32_t>(box.Start), static_cast<std::int32_t>(box.End),
                         static_cast<std::int32_t>(box.Span)};
    }
    surface.DirtyRects.push_back(rect);
    surface.DirtyCount += 1;
    return visible;
}

void FirstDiscCoordinates(const Spark& spark, const SparkBox& box, float& uFirst, float& vFirst) {
    const auto du = static_cast<float>((static_cast<double>(spark.X) - static_cast<double>(box.Cx) -
                                        static_cast<double>(box.SkipColumns)) /
                                       spark.HalfWidth);
    const auto dv = static_cast<float>((static_cast<double>(spark.Y) - static_cast<double>(box.Cy) +
                                        static_cast<double>(box.SkipRows)) /
                                       spark.HalfHeight);
    vFirst = static_cast<float>(static_cast<double>(dv) + spark.StartV);
    uFirst = static_cast<float>(static_cast<double>(spark.StartU) - du);
}

void DrawSparkBlend(Surface& surface, const Spark& spark) {
    SparkBox box;
    if (!RecordSparkBox(surface, spark, box)) return;
    float uFirst = 0, v = 0;
    FirstDiscCoordinates(spark, box, uFirst, v);

    const std::int64_t start = box.Start, end = box.End, span = box.Span;
    const std::int64_t rowBytes = surface.RowBytes;
    std::uint8_t* const pixels = surface.PixelBytes;
    const double bright = spark.Bright;
    const double red = spark.Red;
    const double green = spark.Green;
    const double blue = spark.Blue;
    for (std::int64_t r = start; r <= end; r += rowBytes) {
        const auto vv = static_cast<float>(static_cast<double>(v) * v);
        float u = uFirst;
        for (std::int64_t p = r; p <= r + span - 4; p += 4) {
            const double d = std::sqrt(static_cast<double>(u) * u + vv);
            const int i = ClampedIntensity((1.0 - d) * bright);
            if (i != 0) {
                const double b = pixels[p];
                const double g = pixels[p + 1];
                const double r8 = pixels[p + 2];
                const auto b2 = static_cast<float>(b + (blue - b) * i / 255.0);
                const auto g2 = static_cast<float>(g + (green - g) * i / 255.0);
                const auto r2 = static_cast<float>(r8 + (red - r8) * i / 255.0);
                pixels[p + 2] = Byte(r2);
                pixels[p + 1] = Byte(g2);
                pixels[p] = Byte(b2);
            }
            u = static_cast<float>(static_cast<double>(u) + spark.StepU);
        }
        v = static_cast<float>(static_cast<double>(v) + spark.StepV);
    }
}

}  // namespace flurvane
