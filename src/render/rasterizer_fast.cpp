/*
 * Draws sparks and erases their boxes through a table of interchangeable paths, and chooses which
 * path to use. A draw resolves its row with Runnable and calls that row's function. The portable
 * path first plans the spark, then stops, hands it to the reference blend or runs the pixel loop
 * on the finished plan. A choice from the environment starts at the best runnable row and moves
 * only to a named row that can run here.
 */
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

// Each pixel's intensity falls linearly with its distance d from the spark's centre, and each
// channel moves i/255 of the way to the spark's colour. With Bright 200 and d 0.25, i is 150; a
// channel at 100 under a colour of 200 becomes 100 + 100 * 150 / 255 = 158.8, stored as 159.
void DrawPlannedPortable(std::uint8_t* pixels, const SparkPlan& plan) {
    double squares[kColumnTableSize];
    std::int32_t first = 0, last = 0;
    FillColumnSquares(plan, squares, first, last);
    if (first >= last) return;

    const double bright = plan.Bright;
    const double red = plan.Red;
    const double green = plan.Green;
    const double blue = plan.Blue;
    // Solid packs blue in its lowest byte, then green, then red, the order the channels have in a
    // pixel.
    const auto solidB = static_cast<std::uint8_t>(plan.Solid);
    const auto solidG = static_cast<std::uint8_t>(plan.Solid >> 8);
    const auto solidR = static_cast<std::uint8_t>(plan.Solid >> 16);
    float v = plan.VFirst;
    // Start and End are byte offsets of rows, and the row at End is drawn too.
    for (std::int64_t r = plan.Start; r <= plan.End; r += plan.RowBytes) {
        // As above: the float product and sum are the narrowed double ones.
        const float vv = v * v;
        // v must advance before the test below: a skipped row would otherwise leave v unchanged,
        // and every later row would be skipped with it.
        v = v + plan.StepV;
        // |v| >= 1: every d of the row is at least 1, every intensity 0.
        if (!(vv < 1.0f)) continue;
        std::uint8_t* px = pixels + r + 4 * static_cast<std::int64_t>(first);
        for (std::int32_t k = first; k < last; ++k, px += 4) {
            const double d = std::sqrt(squares[k] + vv);
            const int i = ClampedIntensity((1.0 - d) * bright);
            if (i == 0) continue;
            // At 255 the blend would give the spark's own colour, so the packed bytes are stored
            // directly. As in the other branches, the pixel's fourth byte is left alone.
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
            // Worked out in double, then narrowed to float before rounding; the narrowing can turn
            // a near-tie into an exact tie, which Byte sends to the even value. Byte checks no
            // range, so the colour must lie in 0..255 for the mix to stay there.
            const auto b2 = static_cast<float>(b + (blue - b) * i / 255.0);
            const auto g2 = static_cast<float>(g + (green - g) * i / 255.0);
            const auto r2 = static_cast<float>(r8 + (red - r8) * i / 255.0);
            px[2] = Byte(r2);
            px[1] = Byte(g2);
            px[0] = Byte(b2);
        }
    }
}

namespace {

void DrawSparkPortable(Surface& surface, const SparkDisc& spark) {
    SparkPlan plan;
    switch (PlanSpark(surface, spark, plan)) {
        case PlanResult::Done: return;
        // DrawSparkBlend works from the spark alone and records its box itself; the plan is not
        // used here.
        case PlanResult::Reference: DrawSparkBlend(surface, spark); return;
        case PlanResult::Draw: DrawPlannedPortable(surface.PixelBytes, plan); return;
    }
}

bool Always() { return true; }

#if defined(FLURVANE_HAVE_X86_PATHS)
// The processor's features, read once per process: they cannot change.
struct CpuFeatures {
    bool Avx2 = false;
    bool Avx512 = false;
};

const CpuFeatures& Features() {
    static const CpuFeatures features = [] {
        // Also correct when this first runs before libgcc's own start-up
        // code has read the features (from another static constructor).
        __builtin_cpu_init();
        CpuFeatures f;
        f.Avx2 = __builtin_cpu_supports("avx2") != 0;
        // The path needs all four AVX-512 subsets; a processor lacking one falls to a later row.
        f.Avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
        return f;
    }();
    return features;
}

bool HaveAvx2() { return Features().Avx2; }
bool HaveAvx512() { return Features().Avx512; }
#define FLURVANE_X86(function) function
#else
#define FLURVANE_X86(function) nullptr
#endif

// Every arm64 processor has NEON (Advanced SIMD is part of the base
// architecture).
#if defined(FLURVANE_HAVE_NEON_PATH)
#define FLURVANE_NEON(function) function
#else
#define FLURVANE_NEON(function) nullptr
#endif

// The one list of paths, best first, as a walk for the fastest path wants
// them. A row's functions are null in a build that did not compile them.
constexpr RasterRow kRows[] = {
    {"avx512", FLURVANE_X86(HaveAvx512), FLURVANE_X86(DrawSparkAvx512), FLURVANE_X86(EraseDirtyRectsAvx512)},
    {"avx2", FLURVANE_X86(HaveAvx2), FLURVANE_X86(DrawSparkAvx2), FLURVANE_X86(EraseDirtyRectsAvx2)},
    {"neon", FLURVANE_NEON(Always), FLURVANE_NEON(DrawSparkNeon), FLURVANE_NEON(EraseDirtyRectsNeon)},
    {"portable", Always, DrawSparkPortable, EraseDirtyRects},
    {"reference", Always, DrawSparkBlend, EraseDirtyRects},
};
#undef FLURVANE_X86
#undef FLURVANE_NEON

// Found by position from the end: with five rows these are indices 3 and 4, so a new path belongs
// above them.
constexpr const RasterRow& kPortable = kRows[std::size(kRows) - 2];
constexpr const RasterRow& kReference = kRows[std::size(kRows) - 1];

// (That a row is in the build whole or not at all is the unit tests' to
// check: a function's address is no constant in a position-independent
// build.)
static_assert(std::string_view(kPortable.Name) == "portable" && std::string_view(kReference.Name) == "reference",
              "the portable and reference rows end the table");

}  // namespace

std::span<const RasterRow> RasterRows() { return kRows; }

const RasterRow& ReferenceRaster() { return kReference; }
const RasterRow& PortableRaster() { return kPortable; }

// Takes the first row that can run. Since portable stands before reference, the reference path is
// reached only by asking for it.
const RasterRow& BestRaster() {
    for (const RasterRow& row : kRows)
        if (row.Available()) return row;
    return kPortable;
}

// Draw and erase both pass through here, so a row that cannot run falls back to portable for both.
const RasterRow& Runnable(const RasterRow& row) { return row.Available() ? row : kPortable; }

// The match is exact, including case. A row found may still be unable to run, so the caller has to
// check; the pointer stays valid because the table is static.
const RasterRow* RasterNamed(std::string_view name) {
    for (const RasterRow& row : kRows)
        if (name == row.Name) return &row;
    return nullptr;
}

// Lists every row in table order, runnable or not: "avx512, avx2, neon, portable, reference".
std::string RasterNames() {
    std::string names;
    for (const RasterRow& row : kRows) {
        if (!names.empty()) names += ", ";
        names += row.Name;
    }
    return names;
}

// The path variable wins; the reference variable is looked at only when the first is unset, and
// counts only when it is exactly "1".
RasterChoice RasterFromEnvironment(const Environment& env) {
    const char* name = env.Find(kRasterVariable);
    if (name == nullptr) {
        const char* reference = env.Find(kReferenceRasterVariable);
        if (reference != nullptr && std::strcmp(reference, "1") == 0) name = kReference.Name;
    }
    // Starting from the best row means a refused name still leaves a usable choice, with Complaint
    // saying why.
    RasterChoice choice{&BestRaster(), {}};
    if (name == nullptr) return choice;
    const RasterRow* named = RasterNamed(name);
    if (named != nullptr && named->Available()) {
        choice.Row = named;
        return choice;
    }
    choice.Complaint = std::string(kRasterVariable) + "=" + name +
                       (named != nullptr ? ": this processor cannot run that path" : ": no such drawing path") +
                       " (known: " + RasterNames() + "); drawing with " + choice.Row->Name;
    return choice;
}

void DrawSpark(const RasterRow& row, Surface& surface, const SparkDisc& spark) { Runnable(row).Draw(surface, spark); }

void EraseSparkRects(const RasterRow& row, Surface& surface) { Runnable(row).Erase(surface); }

}  // namespace flurvane
