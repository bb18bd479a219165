#include "render/rasterizer_fast.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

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

namespace {

void DrawSparkPortable(Surface& surface, const SparkDisc& spark) {
    SparkPlan plan;
    switch (PlanSpark(surface, spark, plan)) {
        case PlanResult::Done: return;
        case PlanResult::Reference: DrawSparkBlend(surface, spark); return;
        case PlanResult::Draw: DrawPlannedPortable(surface.PixelBytes, plan); return;
    }
}

bool Always() { return true; }
[[maybe_unused]] bool Never() { return false; }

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
        f.Avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
        return f;
    }();
    return features;
}

bool HaveAvx2() { return Features().Avx2; }
bool HaveAvx512() { return Features().Avx512; }
constexpr RasterRow kAvx512{RasterPath::Avx512, "avx512", HaveAvx512, DrawSparkAvx512, EraseDirtyRectsAvx512};
constexpr RasterRow kAvx2{RasterPath::Avx2, "avx2", HaveAvx2, DrawSparkAvx2, EraseDirtyRectsAvx2};
#else
constexpr RasterRow kAvx512{RasterPath::Avx512, "avx512", Never, DrawSparkPortable, EraseDirtyRects};
constexpr RasterRow kAvx2{RasterPath::Avx2, "avx2", Never, DrawSparkPortable, EraseDirtyRects};
#endif

#if defined(FLURVANE_HAVE_NEON_PATH)
// Every arm64 processor has NEON (Advanced SIMD is part of the base
// architecture).
constexpr RasterRow kNeon{RasterPath::Neon, "neon", Always, DrawSparkNeon, EraseDirtyRectsNeon};
#else
constexpr RasterRow kNeon{RasterPath::Neon, "neon", Never, DrawSparkPortable, EraseDirtyRects};
#endif

// Best first, as a walk for the fastest path wants them.
constexpr RasterRow kRows[] = {
    kAvx512,
    kAvx2,
    kNeon,
    {RasterPath::Portable, "portable", Always, DrawSparkPortable, EraseDirtyRects},
    {RasterPath::Reference, "reference", Always, DrawSparkBlend, EraseDirtyRects},
};

constexpr bool ListedInTableOrder() {
    if (std::size(kRows) != std::size(kRasterPaths)) return false;
    for (std::size_t k = 0; k < std::size(kRows); ++k)
        if (kRows[k].Path != kRasterPaths[k]) return false;
    for (const RasterRow& row : kRows)
        if (static_cast<std::size_t>(row.Path) >= std::size(kRows)) return false;
    return true;
}
static_assert(ListedInTableOrder(), "kRasterPaths lists the table's rows in its order, one per path value");

constexpr std::size_t kPathCount = std::size(kRows);

const RasterRow& RowOf(RasterPath path) {
    for (const RasterRow& row : kRows)
        if (row.Path == path) return row;
    return kRows[kPathCount - 2];  // the portable row; no enum value lacks a row
}

// What drawing and erasing through each path calls, by the path's value:
// its own functions where it is available, the portable row's elsewhere.
struct Dispatch {
    void (*Draw[kPathCount])(Surface&, const SparkDisc&);
    void (*Erase[kPathCount])(Surface&);
};

const Dispatch& Resolved() {
    static const Dispatch dispatch = [] {
        Dispatch d{};
        const RasterRow& portable = RowOf(RasterPath::Portable);
        for (const RasterRow& row : kRows) {
            const auto at = static_cast<std::size_t>(row.Path);
            const RasterRow& use = row.Available() ? row : portable;
            d.Draw[at] = use.Draw;
            d.Erase[at] = use.Erase;
        }
        return d;
    }();
    return dispatch;
}

// The dispatch a spark goes through: one load and one indirect call, with no
// check of its own. Its entries start as calls through Resolved(), which
// serve a draw made before the program's start-up code has run; that code
// then copies the resolved table here, once, while only one thread runs.
template <std::size_t K>
void DrawResolving(Surface& surface, const SparkDisc& spark) {
    Resolved().Draw[K](surface, spark);
}
template <std::size_t K>
void EraseResolving(Surface& surface) {
    Resolved().Erase[K](surface);
}
template <std::size_t... K>
constexpr Dispatch Resolvers(std::index_sequence<K...>) {
    return Dispatch{{DrawResolving<K>...}, {EraseResolving<K>...}};
}
constinit Dispatch gDispatch = Resolvers(std::make_index_sequence<kPathCount>());
[[maybe_unused]] const bool gDispatchFilled = (gDispatch = Resolved(), true);

}  // namespace

std::span<const RasterRow> RasterRows() { return kRows; }

bool RasterPathAvailable(RasterPath path) { return RowOf(path).Available(); }

RasterPath BestRasterPath() {
    for (const RasterRow& row : kRows)
        if (row.Available()) return row.Path;
    return RasterPath::Portable;
}

const char* RasterPathName(RasterPath path) { return RowOf(path).Name; }

std::optional<RasterPath> RasterPathNamed(std::string_view name) {
    for (const RasterRow& row : kRows)
        if (name == row.Name) return row.Path;
    return std::nullopt;
}

std::string RasterPathNames() {
    std::string names;
    for (const RasterRow& row : kRows) {
        if (!names.empty()) names += ", ";
        names += row.Name;
    }
    return names;
}

RasterChoice RasterPathFromEnvironment(const Environment& env) {
    RasterChoice choice;
    if (const char* name = env.Find(kRasterVariable); name != nullptr) {
        const std::optional<RasterPath> named = RasterPathNamed(name);
        if (named.has_value() && RasterPathAvailable(*named)) {
            choice.Path = *named;
            return choice;
        }
        choice.Complaint = std::string(kRasterVariable) + "=" + name +
                           (named.has_value() ? ": this processor cannot run that path"
                                              : ": no such drawing path") +
                           " (known: " + RasterPathNames() + ")";
    }
    // Passed over, FLURVANE_RASTER leaves the choice to the next rules.
    const char* reference = env.Find(kReferenceRasterVariable);
    choice.Path = reference != nullptr && std::strcmp(reference, "1") == 0 ? RasterPath::Reference : BestRasterPath();
    if (!choice.Complaint.empty()) choice.Complaint += std::string("; drawing with ") + RasterPathName(choice.Path);
    return choice;
}

void DrawSpark(RasterPath path, Surface& surface, const SparkDisc& spark) {
    gDispatch.Draw[static_cast<std::size_t>(path)](surface, spark);
}

void EraseSparkRects(RasterPath path, Surface& surface) {
    gDispatch.Erase[static_cast<std::size_t>(path)](surface);
}

}  // namespace flurvane
