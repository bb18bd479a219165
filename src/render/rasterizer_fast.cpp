#include "render/rasterizer_fast.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/numeric.h"
#include "render/rasterizer.h"
#include "render/rasterizer_plan.h"

namespace flurvane {

// Whether b + (c - b) x 255 / 255 is exactly c for every old byte b in 0..255,
// so that a capped intensity stores the colour outright. For 0 <= c <= 255
// with c = 0 or c >= 2^-14 every step is exact in double: c - b has at most
// 8 + 37 significant bits, times 255 at most 53, the division by 255 gives
// c - b back, and adding b gives c.
static bool SolidIsExact(float c) { return c == 0.0f || (c >= 0x1p-14f && c <= 255.0f); }

// Whether the colour component is a whole number 0..255.
static bool IsWholeByte(float c) {
    return c >= 0.0f && c <= 255.0f && static_cast<float>(static_cast<int>(c)) == c;
}

PlanResult PlanSpark(Surface& surface, const Spark& spark, SparkPlan& plan) {
    if (spark.LastColumn < 0 || spark.LastColumn >= kMaxBoxColumns) return PlanResult::Reference;
    // A negative brightness gives the pixels outside the disc (d > 1) a
    // positive intensity, so no pixel can be skipped; the reference draws it.
    if (!(spark.Bright >= 0.0f) && !std::isnan(spark.Bright)) return PlanResult::Reference;

    SparkBox box;
    if (!RecordSparkBox(surface, spark, box)) return PlanResult::Done;

    // With Bright >= 0, (1 - d) <= 1 gives no intensity above Bright, and one
    // of 0.5 or less rounds to 0 (ties to even); a NaN brightness gives 0
    // everywhere too.
    if (!(static_cast<double>(spark.Bright) > 0.5)) return PlanResult::Done;

    plan.Start = box.Start;
    plan.End = box.End;
    plan.RowBytes = surface.RowBytes;
    plan.Columns = static_cast<std::int32_t>(box.Span / 4);
    FirstDiscCoordinates(spark, box, plan.UFirst, plan.VFirst);
    plan.StepU = spark.StepU;
    plan.StepV = spark.StepV;
    plan.Bright = spark.Bright;
    plan.Red = spark.Red;
    plan.Green = spark.Green;
    plan.Blue = spark.Blue;
    // The vector paths estimate x = (1 - d) x Bright in float, against the
    // reference's x in double (itself within some 2^-52 of the exact value):
    // s = u x u + v x v in float is within 2^-23 of the double s (relative;
    // 2^-24 where only the double sum is narrowed), so the float sqrt, which
    // halves that and rounds once more, gives a d < 1 within 2^-23 of the
    // double d; 1 - d is exact from 0.5 up and rounds by at most 2^-24
    // below; the product rounds by at most Bright x 2^-24. The float x is
    // thus within Bright x 2^-22 (plus terms of order 2^-46) of the
    // reference's. Where it lies farther than four times that from every
    // boundary k + 0.5, both round, after the same clamps, to the same
    // integer; lanes nearer take the reference's double steps. The margin
    // reaches 1/2 at a brightness of 2^19, where every lane is near; above
    // 2^20 the estimate is not even tried.
    plan.QuickIntensity = spark.Bright <= 0x1p20f;
    plan.QuickMargin = spark.Bright * 0x1p-20f;
    plan.RedF = spark.Red;
    plan.GreenF = spark.Green;
    plan.BlueF = spark.Blue;
    plan.WholeColour = IsWholeByte(spark.Red) && IsWholeByte(spark.Green) && IsWholeByte(spark.Blue);
    if (plan.WholeColour) {
        // Whole numbers 0..255 are their own bytes.
        plan.HasSolid = true;
        plan.Solid = static_cast<std::uint32_t>(spark.Blue) | static_cast<std::uint32_t>(spark.Green) << 8 |
                     static_cast<std::uint32_t>(spark.Red) << 16;
    } else {
        plan.HasSolid = SolidIsExact(spark.Red) && SolidIsExact(spark.Green) && SolidIsExact(spark.Blue);
        plan.Solid = 0;
        if (plan.HasSolid) {
            plan.Solid = static_cast<std::uint32_t>(Byte(static_cast<float>(plan.Blue))) |
                         static_cast<std::uint32_t>(Byte(static_cast<float>(plan.Green))) << 8 |
                         static_cast<std::uint32_t>(Byte(static_cast<float>(plan.Red))) << 16;
        }
    }
    return PlanResult::Draw;
}

void FillColumnSquares(const SparkPlan& plan, double* squares, std::int32_t& first, std::int32_t& last) {
    // The reference adds in double and narrows to float; for two floats that
    // is exactly the float sum (double has more than twice float's precision
    // plus two bits, so the double rounding is innocuous), and the float
    // addition has the shorter dependency chain.
    const std::int32_t columns = plan.Columns;
    float us[kColumnTableSize];
    float u = plan.UFirst;
    const float step = plan.StepU;
    for (std::int32_t k = 0; k < columns; ++k) {
        us[k] = u;
        u = u + step;
    }
    // A float times a float is exact in double.
    for (std::int32_t k = 0; k < columns; ++k) squares[k] = static_cast<double>(us[k]) * us[k];
    // Padding lanes for one partial vector: a square of 4 gives d >= 2 and
    // intensity 0.
    for (std::int32_t k = columns; k < columns + kVectorPadding; ++k) squares[k] = 4.0;
    // Only columns with |u| < 1 (exactly those with u x u < 1) can be lit.
    std::int32_t k0 = 0, k1 = columns;
    if (step > 0.0f) {
        // u never falls (a float plus a positive step is at least the
        // float), so the columns with u <= -1 come first and those with
        // u >= 1 last: count them, without a data-dependent branch.
        std::int32_t low = 0, high = 0;
        for (std::int32_t k = 0; k < columns; ++k) {
            low += us[k] <= -1.0f ? 1 : 0;
            high += us[k] >= 1.0f ? 1 : 0;
        }
        k0 = low;
        k1 = columns - high;
    } else {
        while (k0 < k1 && !(squares[k0] < 1.0)) ++k0;
        while (k1 > k0 && !(squares[k1 - 1] < 1.0)) --k1;
    }
    first = k0 < k1 ? k0 : 0;
    last = k0 < k1 ? k1 : 0;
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
        // As above: the float product and sum are the narrowed double ones.
        const float vv = v * v;
        v = v + plan.StepV;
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
            if (plan.WholeColour) {
                const auto fi = static_cast<float>(i);
                px[2] = static_cast<std::uint8_t>(BlendWholeChannel(px[2], plan.RedF, fi));
                px[1] = static_cast<std::uint8_t>(BlendWholeChannel(px[1], plan.GreenF, fi));
                px[0] = static_cast<std::uint8_t>(BlendWholeChannel(px[0], plan.BlueF, fi));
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

#if defined(FLURVANE_HAVE_X86_PATHS)
// The processor's features, read once per process: they cannot change.
struct CpuFeatures {
    bool Avx2 = false;
    bool Avx512 = false;
};

static const CpuFeatures& Features() {
    static const CpuFeatures features = [] {
        // Also correct when this first runs before libgcc's own start-up
        // code has read the features (from another static constructor).
        __builtin_cpu_init();
        CpuFeatures f;
        f.Avx2 = __builtin_cpu_supports("avx2") != 0;
        f.Avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
        return f;
    }();
    return features;
}
#endif

bool RasterPathAvailable(RasterPath path) {
    switch (path) {
        case RasterPath::Reference:
        case RasterPath::Portable: return true;
#if defined(FLURVANE_HAVE_X86_PATHS)
        case RasterPath::Avx2: return Features().Avx2;
        case RasterPath::Avx512: return Features().Avx512;
#else
        case RasterPath::Avx2:
        case RasterPath::Avx512: return false;
#endif
    }
    return false;
}

RasterPath BestRasterPath() {
    if (RasterPathAvailable(RasterPath::Avx512)) return RasterPath::Avx512;
    if (RasterPathAvailable(RasterPath::Avx2)) return RasterPath::Avx2;
    return RasterPath::Portable;
}

const char* RasterPathName(RasterPath path) {
    switch (path) {
        case RasterPath::Reference: return "reference";
        case RasterPath::Portable: return "portable";
        case RasterPath::Avx2: return "avx2";
        case RasterPath::Avx512: return "avx512";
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
    if (path == RasterPath::Avx512 && RasterPathAvailable(RasterPath::Avx512)) {
        DrawPlannedAvx512(surface.PixelBytes, plan);
        return;
    }
    if (path == RasterPath::Avx2 && RasterPathAvailable(RasterPath::Avx2)) {
        DrawPlannedAvx2(surface.PixelBytes, plan);
        return;
    }
#endif
    DrawPlannedPortable(surface.PixelBytes, plan);
}

}  // namespace flurvane
