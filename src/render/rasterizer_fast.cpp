#include "render/rasterizer_fast.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/numeric.h"
#include "render/rasterizer.h"
#include "render/rasterizer_plan.h"

namespace flurvane {

// As in DrawSparkBlend: a spark this far off the surface cannot touch it.
static constexpr double kFarOff = 16777216.0;

// Whether b + (c - b) x 255 / 255 is exactly c for every old byte b in 0..255,
// so that a capped intensity stores the colour outright. For 0 <= c <= 255
// with c = 0 or c >= 2^-14 every step is exact in double: c - b has at most
// 8 + 37 significant bits, times 255 at most 53, the division by 255 gives
// c - b back, and adding b gives c.
static bool SolidIsExact(float c) { return c == 0.0f || (c >= 0x1p-14f && c <= 255.0f); }

PlanResult PlanSpark(Surface& surface, const Spark& spark, SparkPlan& plan) {
    if (spark.LastColumn < 0 || spark.LastColumn >= kMaxBoxColumns) return PlanResult::Reference;
    // A negative brightness gives the pixels outside the disc (d > 1) a
    // positive intensity, so no pixel can be skipped; the reference draws it.
    if (!(spark.Bright >= 0.0f) && !std::isnan(spark.Bright)) return PlanResult::Reference;

    const bool drawable = std::isfinite(spark.X) && std::isfinite(spark.Y) && spark.X >= -kFarOff &&
                          spark.Y >= -kFarOff && spark.X <= surface.ScreenW + kFarOff &&
                          spark.Y <= surface.ScreenH + kFarOff;
    if (!drawable) {
        surface.DirtyRects.push_back(DirtyRect{});
        surface.DirtyCount += 1;
        return PlanResult::Done;
    }

    const std::int64_t cx = RoundHalfDown(spark.X);
    const std::int64_t cy = RoundHalfDown(spark.Y);
    const std::int64_t left = cx - spark.CentreColumn;
    const std::int64_t right = left + spark.LastColumn;
    const std::int64_t top = spark.RowBase - cy;
    const std::int64_t bottom = top - spark.LastRow;

    const std::int64_t skipRows = bottom < 0 ? -bottom : 0;
    const std::int64_t firstRow = bottom < 0 ? 0 : bottom;
    const std::int64_t lastRow = std::min<std::int64_t>(top, surface.LastY);
    const std::int64_t skipColumns = left < 0 ? -left : 0;
    const std::int64_t firstColumn = left < 0 ? 0 : left;
    const std::int64_t lastColumn = std::min<std::int64_t>(right, surface.LastX);
    const std::int64_t rowBytes = surface.RowBytes;
    const std::int64_t start = firstRow * rowBytes + 4 * firstColumn;
    const std::int64_t end = start + (lastRow - firstRow) * rowBytes;
    const std::int64_t span = 4 * (lastColumn - firstColumn + 1);

    const bool visible = span > 0 && end >= start;
    DirtyRect rect;
    if (visible || (start >= INT32_MIN && end <= INT32_MAX && end >= INT32_MIN && start <= INT32_MAX &&
                    span >= INT32_MIN && span <= INT32_MAX)) {
        rect = DirtyRect{static_cast<std::int32_t>(start), static_cast<std::int32_t>(end),
                         static_cast<std::int32_t>(span)};
    }
    surface.DirtyRects.push_back(rect);
    surface.DirtyCount += 1;
    if (!visible) return PlanResult::Done;

    // With Bright >= 0, (1 - d) <= 1 gives no intensity above Bright, and one
    // of 0.5 or less rounds to 0 (ties to even); a NaN brightness gives 0
    // everywhere too.
    if (!(static_cast<double>(spark.Bright) > 0.5)) return PlanResult::Done;

    const auto du = static_cast<float>((static_cast<double>(spark.X) - static_cast<double>(cx) -
                                        static_cast<double>(skipColumns)) /
                                       spark.HalfWidth);
    const auto dv = static_cast<float>((static_cast<double>(spark.Y) - static_cast<double>(cy) +
                                        static_cast<double>(skipRows)) /
                                       spark.HalfHeight);
    plan.Start = start;
    plan.End = end;
    plan.RowBytes = rowBytes;
    plan.Columns = static_cast<std::int32_t>(span / 4);
    plan.VFirst = static_cast<float>(static_cast<double>(dv) + spark.StartV);
    plan.UFirst = static_cast<float>(static_cast<double>(spark.StartU) - du);
    plan.StepU = spark.StepU;
    plan.StepV = spark.StepV;
    plan.Bright = spark.Bright;
    plan.Red = spark.Red;
    plan.Green = spark.Green;
    plan.Blue = spark.Blue;
    plan.HasSolid = SolidIsExact(spark.Red) && SolidIsExact(spark.Green) && SolidIsExact(spark.Blue);
    plan.Solid = 0;
    if (plan.HasSolid) {
        plan.Solid = static_cast<std::uint32_t>(Byte(static_cast<float>(plan.Blue))) |
                     static_cast<std::uint32_t>(Byte(static_cast<float>(plan.Green))) << 8 |
                     static_cast<std::uint32_t>(Byte(static_cast<float>(plan.Red))) << 16;
    }
    return PlanResult::Draw;
}

void FillColumnSquares(const SparkPlan& plan, double* squares, std::int32_t& first, std::int32_t& last) {
    first = plan.Columns;
    last = 0;
    float u = plan.UFirst;
    for (std::int32_t k = 0; k < plan.Columns; ++k) {
        // A float times a float is exact in double.
        const double uu = static_cast<double>(u) * u;
        squares[k] = uu;
        if (uu < 1.0) {
            if (first > k) first = k;
            last = k + 1;
        }
        u = static_cast<float>(static_cast<double>(u) + plan.StepU);
    }
    // Padding lanes: a square of 4 gives d >= 2 and intensity 0.
    for (std::int32_t k = plan.Columns; k < kColumnTableSize; ++k) squares[k] = 4.0;
    if (first >= last) first = last = 0;
}

void DrawPlannedPortable(std::uint8_t* pixels, const SparkPlan& plan) {
    double squares[kColumnTableSize];
    std::int32_t first = 0, last = 0;
    FillColumnSquares(plan, squares, first, last);
    if (first >= last) return;

    const double bright = plan.Bright;
    const double red = plan.Red;
    const double green = plan.Green;
    const double blue = plan.Blue;
    const auto solidB = static_cast<std::uint8_t>(plan.Solid);
    const auto solidG = static_cast<std::uint8_t>(plan.Solid >> 8);
    const auto solidR = static_cast<std::uint8_t>(plan.Solid >> 16);
    float v = plan.VFirst;
    for (std::int64_t r = plan.Start; r <= plan.End; r += plan.RowBytes) {
        const auto vv = static_cast<float>(static_cast<double>(v) * v);
        v = static_cast<float>(static_cast<double>(v) + plan.StepV);
        // |v| >= 1: every d of the row is at least 1, every intensity 0.
        if (!(vv < 1.0f)) continue;
        std::uint8_t* px = pixels + r + 4 * static_cast<std::int64_t>(first);
        for (std::int32_t k = first; k < last; ++k, px += 4) {
            const double d = std::sqrt(squares[k] + vv);
            const int i = ClampedIntensity((1.0 - d) * bright);
            if (i == 0) continue;
            if (i == 255 && plan.HasSolid) {
                px[2] = solidR;
                px[1] = solidG;
                px[0] = solidB;
                continue;
            }
            const double b = px[0];
            const double g = px[1];
            const double r8 = px[2];
            const auto b2 = static_cast<float>(b + (blue - b) * i / 255.0);
            const auto g2 = static_cast<float>(g + (green - g) * i / 255.0);
            const auto r2 = static_cast<float>(r8 + (red - r8) * i / 255.0);
            px[2] = Byte(r2);
            px[1] = Byte(g2);
            px[0] = Byte(b2);
        }
    }
}

void DrawSparkBlendFast(Surface& surface, const Spark& spark) {
    SparkPlan plan;
    switch (PlanSpark(surface, spark, plan)) {
        case PlanResult::Done: return;
        case PlanResult::Reference: DrawSparkBlend(surface, spark); return;
        case PlanResult::Draw: DrawPlannedPortable(surface.PixelBytes, plan); return;
    }
}

bool RasterPathAvailable(RasterPath path) {
    switch (path) {
        case RasterPath::Reference:
        case RasterPath::Portable: return true;
        case RasterPath::Avx2:
#if defined(FLURVANE_HAVE_X86_PATHS)
            return __builtin_cpu_supports("avx2") != 0;
#else
            return false;
#endif
    }
    return false;
}

RasterPath BestRasterPath() {
    if (RasterPathAvailable(RasterPath::Avx2)) return RasterPath::Avx2;
    return RasterPath::Portable;
}

const char* RasterPathName(RasterPath path) {
    switch (path) {
        case RasterPath::Reference: return "reference";
        case RasterPath::Portable: return "portable";
        case RasterPath::Avx2: return "avx2";
    }
    return "?";
}

void DrawSpark(RasterPath path, Surface& surface, const Spark& spark) {
    if (path == RasterPath::Reference) {
        DrawSparkBlend(surface, spark);
        return;
    }
    SparkPlan plan;
    switch (PlanSpark(surface, spark, plan)) {
        case PlanResult::Done: return;
        case PlanResult::Reference: DrawSparkBlend(surface, spark); return;
        case PlanResult::Draw: break;
    }
#if defined(FLURVANE_HAVE_X86_PATHS)
    if (path == RasterPath::Avx2 && __builtin_cpu_supports("avx2")) {
        DrawPlannedAvx2(surface.PixelBytes, plan);
        return;
    }
#endif
    DrawPlannedPortable(surface.PixelBytes, plan);
}

}  // namespace flurvane
