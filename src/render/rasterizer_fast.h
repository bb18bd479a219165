#pragma once
// Fast drawing of one spark, giving exactly the bytes of DrawSparkBlend.
//
// The per-pixel reference in rasterizer.cpp stays the readable definition.
// The fast paths only move work that does not change per pixel out of the
// pixel loop, skip pixels whose intensity is provably 0, store the spark's
// colour outright where the intensity is capped at 255 (the blend then gives
// that colour exactly), and evaluate the same double-precision steps in
// vector registers. Every stored intermediate stays a 32-bit float and every
// rounding stays where it is, so the surface and the recorded rectangle are
// the same as the reference's, byte for byte.
//
// The paths are one table, best first (kRows in rasterizer_fast.cpp): each
// row names a path, says whether this build and processor run it, and draws
// and erases through it. Everything that lists, names or chooses paths walks
// that table (RasterRows()).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/environment.h"
#include "render/surface.h"
#include "render/spark_disc.h"

namespace flurvane {

// One drawing path: "reference" (DrawSparkBlend, one pixel at a time as
// defined), "portable" (plain C++ with the loop-invariant work hoisted),
// "avx2" and "avx512" (eight and sixteen pixels at a time, x86 only), "neon"
// (eight pixels at a time in pairs of NEON registers, arm64 only). Every
// build has every row; a row this build did not compile has null functions.
struct RasterRow {
    const char* Name;  // as on command lines and in FLURVANE_RASTER
    bool (*Runs)();    // whether this processor runs it; null: not in this build
    void (*Draw)(Surface& surface, const SparkDisc& spark);
    // Erases the recorded rectangles as EraseDirtyRects does (the same
    // bytes), in the vector stores of the path where it has them.
    void (*Erase)(Surface& surface);

    bool Available() const { return Runs != nullptr && Runs(); }
};

// Every path, the fastest first, the portable row next to last and the
// reference last.
std::span<const RasterRow> RasterRows();

const RasterRow& ReferenceRaster();
const RasterRow& PortableRaster();
// The fastest path this processor can run: the first available row.
const RasterRow& BestRaster();

// The row of that name, available or not; null for a name no row has.
const RasterRow* RasterNamed(std::string_view name);

// Every row's name, in the table's order, separated by ", ".
std::string RasterNames();

// The row that draws for `row`: itself where this build and processor run
// it, the portable row elsewhere. Drawing goes through resolved rows only.
const RasterRow& Runnable(const RasterRow& row);

// The environment variables that choose the path of every saver program.
// FLURVANE_RASTER names a row; FLURVANE_REFERENCE_RASTER=1 (exactly "1") is
// another spelling of FLURVANE_RASTER=reference, for when that is unset.
inline constexpr const char kRasterVariable[] = "FLURVANE_RASTER";
inline constexpr const char kReferenceRasterVariable[] = "FLURVANE_REFERENCE_RASTER";

struct RasterChoice {
    const RasterRow* Row = nullptr;  // never null once chosen: an available row
    // Why FLURVANE_RASTER was passed over (an unknown name, or a path this
    // processor cannot run), as one line without its newline and without a
    // program's name, for the host to say; empty when it was not.
    std::string Complaint;
};

// The path the environment chooses: the row FLURVANE_RASTER (or its other
// spelling) names when it is known and available, else the fastest path.
RasterChoice RasterFromEnvironment(const Environment& env);

// Draws the spark, or erases the recorded rectangles, through `row`
// resolved (Runnable): for tests and tools; the saver keeps its resolved
// row and calls its functions directly.
void DrawSpark(const RasterRow& row, Surface& surface, const SparkDisc& spark);
void EraseSparkRects(const RasterRow& row, Surface& surface);

}  // namespace flurvane
