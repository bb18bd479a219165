#include "render/rasterizer_fast.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/numeric.h"
#include "render/rasterizer.h"
#include "render/rasterizer_plan.h"
#include "render/spark_steps.h"

namespace flurvane {

PlanResult PlanSpark(Surface& surface, const SparkDisc& spark, SparkPlan& plan) {
    return steps::PlanSpark(surface, spark, plan);
}

void FillColumnSquares(const SparkPlan& plan, double* squares, std::int32_t& first, std::int32_t& last) {
    steps::FillColumnSquares(plan, squares, first, last);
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

void EraseSparkRects(RasterPath path, Surface& surface) {
#if defined(FLURVANE_HAVE_X86_PATHS)
    if (path == RasterPath::Avx512 && RasterPathAvailable(RasterPath::Avx512)) {
        EraseDirtyRectsAvx512(surface);
        return;
    }
    if (path == RasterPath::Avx2 && RasterPathAvailable(RasterPath::Avx2)) {
        EraseDirtyRectsAvx2(surface);
        return;
    }
#endif
    (void)path;
    EraseDirtyRects(surface);
}

void DrawSpark(RasterPath path, Surface& surface, const SparkDisc& spark) {
    if (path == RasterPath::Reference) {
        DrawSparkBlend(surface, spark);
        return;
    }
#if defined(FLURVANE_HAVE_X86_PATHS)
    if (path == RasterPath::Avx512 && RasterPathAvailable(RasterPath::Avx512)) {
        DrawSparkAvx512(surface, spark);
        return;
    }
    if (path == RasterPath::Avx2 && RasterPathAvailable(RasterPath::Avx2)) {
        DrawSparkAvx2(surface, spark);
        return;
    }
#endif
    SparkPlan plan;
    switch (PlanSpark(surface, spark, plan)) {
        case PlanResult::Done: return;
        case PlanResult::Reference: DrawSparkBlend(surface, spark); return;
        case PlanResult::Draw: break;
    }
    DrawPlannedPortable(surface.PixelBytes, plan);
}

}  // namespace flurvane
