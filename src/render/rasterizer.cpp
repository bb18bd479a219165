/*
 * Works out a spark's box and disc coordinates from its size and blends it into a surface as a
 * disc that fades from its centre outwards. SetSparkShape has to fill the shape before a spark is
 * prefetched or drawn. DrawSparkBlend then takes the byte range from RecordSparkBox and the first
 * u and v from FirstDiscCoordinates, and steps through rows and pixels. Sums are made in double
 * but stored as float at fixed points, and that rounding is part of the result, so dropping a cast
 * can change pixels.
 */
#include "render/rasterizer.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "render/spark_steps.h"

namespace flurvane {

std::int32_t RoundHalfDown(float value) { return steps::RoundHalfDown(value); }

// 2 x RoundHalfDown(half) + 3, through the stored steps that give it.
static std::int32_t BoxSide(float half) {
    // A half of 2.0 gives k = 2, then 2.5, 5.0 and 7.0, so the side is 7. Sides are odd, which
    // makes the last row and column even and their halves whole.
    const std::int32_t k = RoundHalfDown(half);
    auto a = static_cast<float>(static_cast<double>(k) + 0.5);
    a = static_cast<float>(static_cast<double>(a) + a);
    a = static_cast<float>(static_cast<double>(a) + 2.0);
    return RoundHalfDown(a);
}

void PlaceSparkRows(SparkShape& shape, std::int32_t screenH) {
    // A spark's y is subtracted from this base, so a larger y means a lower row number; at y =
    // screenH the box is centred on row 0. It must be set again whenever LastRow or the screen
    // height changes.
    shape.RowBase = Int32Even(static_cast<double>(shape.LastRow) / 2.0 + screenH);
}

void SetSparkShape(SparkShape& spark, float size, std::int32_t screenH) {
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
    PlaceSparkRows(spark, screenH);
    // Scales the box so that the disc's radius is 1 in u and v. Size 4 has a box of 7, so p is
    // 1.75, StepU is 3.5 / 7 = 0.5 and StartU is -1.75 - 0.25 = -2.
    const auto p = static_cast<float>(static_cast<double>(spark.BoxWidth) / spark.Width);
    const float q = -p;
    const auto t = static_cast<float>(static_cast<double>(spark.BoxHeight) / spark.Height);
    const float w = -t;
    spark.StepU = static_cast<float>((static_cast<double>(p) - q) / spark.BoxWidth);
    spark.StepV = static_cast<float>((static_cast<double>(t) - w) / spark.BoxHeight);
    spark.StartV = static_cast<float>(static_cast<double>(w) - spark.StepV / 2.0);
    spark.StartU = static_cast<float>(static_cast<double>(q) - spark.StepU / 2.0);
}

bool RecordSparkBox(Surface& surface, const SparkDisc& spark, SparkBox& box) {
    return steps::RecordSparkBox(surface, spark, box);
}

void FirstDiscCoordinates(const SparkDisc& spark, const SparkBox& box, float& uFirst, float& vFirst) {
    steps::FirstDiscCoordinates(spark, box, uFirst, vFirst);
}

// Only a hint to the processor: it changes no pixel, and without __GNUC__ it does nothing.
void PrefetchSparkRows(const Surface& surface, const SparkDisc& spark) {
#if defined(__GNUC__)
    if (!surface.Attached()) return;
    // The box as RecordSparkBox finds it, near enough for a hint.
    if (!(spark.X > -80.0f && spark.Y > -80.0f && spark.X < static_cast<float>(surface.ScreenW) + 80.0f &&
          spark.Y < static_cast<float>(surface.ScreenH) + 80.0f))
        return;
    // The test above has turned away NaN and far-off positions, so these conversions stay in
    // range.
    const auto cx = static_cast<std::int32_t>(spark.X);
    const auto cy = static_cast<std::int32_t>(spark.Y);
    const std::int32_t left = std::clamp(cx - spark.CentreColumn, 0, surface.LastX);
    const std::int32_t right = std::clamp(cx - spark.CentreColumn + spark.LastColumn, 0, surface.LastX);
    // The rows that can be read: the box's two lowest rows are never lit.
    const std::int32_t top = std::min(spark.RowBase - cy, surface.LastY);
    const std::int32_t bottom = std::max(spark.RowBase - cy - spark.LastRow + 2, 0);
    const std::uint8_t* p = surface.PixelBytes + static_cast<std::int64_t>(left) * 4;
    // Offset of the last byte of the row's last pixel: seven pixels give 6 * 4 + 3 = 27.
    const std::int64_t lastByte = static_cast<std::int64_t>(right - left) * 4 + 3;
    // When the box lies wholly above or below the surface, the clamped bottom exceeds the top and
    // the loop does not run.
    for (std::int32_t row = bottom; row <= top; ++row) {
        __builtin_prefetch(p + static_cast<std::int64_t>(row) * surface.RowBytes, 1);
        __builtin_prefetch(p + static_cast<std::int64_t>(row) * surface.RowBytes + lastByte, 1);
    }
#else
    (void)surface;
    (void)spark;
#endif
}

void DrawSparkBlend(Surface& surface, const SparkDisc& spark) {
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
    // Start and End are byte offsets of row starts, with End included. A span of 28 bytes gives
    // pixel offsets 0 to 24 within the row.
    for (std::int64_t r = start; r <= end; r += rowBytes) {
        const auto vv = static_cast<float>(static_cast<double>(v) * v);
        float u = uFirst;
        for (std::int64_t p = r; p <= r + span - 4; p += 4) {
            const double d = std::sqrt(static_cast<double>(u) * u + vv);
            // Brightness falls linearly with the distance from the centre: halfway out, a Bright
            // of 200 gives 100. Pixels that come out at 0 keep their bytes.
            const int i = ClampedIntensity((1.0 - d) * bright);
            if (i != 0) {
                const double b = pixels[p];
                const double g = pixels[p + 1];
                const double r8 = pixels[p + 2];
                // Moves each channel i / 255 of the way to the spark's colour: from 50 towards 250
                // at i = 100 gives about 128.4. The pixel's fourth byte is not written.
                const auto b2 = static_cast<float>(b + (blue - b) * i / 255.0);
                const auto g2 = static_cast<float>(g + (green - g) * i / 255.0);
                const auto r2 = static_cast<float>(r8 + (red - r8) * i / 255.0);
                pixels[p + 2] = Byte(r2);
                pixels[p + 1] = Byte(g2);
                pixels[p] = Byte(b2);
            }
            // The rounded float is carried from pixel to pixel; computing u afresh as uFirst plus
            // a multiple of StepU could round differently.
            u = static_cast<float>(static_cast<double>(u) + spark.StepU);
        }
        // Has to advance once for every row, lit or not, to stay in step with r.
        v = static_cast<float>(static_cast<double>(v) + spark.StepV);
    }
}

}  // namespace flurvane
