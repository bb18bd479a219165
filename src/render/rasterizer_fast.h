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
// The paths are one table, best first (rasterizer_fast.cpp): each row names
// a path, says whether this build and processor run it, and draws and
// erases through it. Choosing a path walks the table; nothing else lists
// the paths.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/environment.h"
#include "render/surface.h"
#include "render/spark_disc.h"

namespace flurvane {

enum class RasterPath : std::uint8_t {
    Reference,  // DrawSparkBlend, one pixel at a time as defined
    Portable,   // plain C++ with the loop-invariant work hoisted
    Avx2,       // eight pixels at a time in AVX2 registers (x86 only)
    Avx512,     // sixteen pixels at a time in AVX-512 registers (x86 only)
    Neon,       // eight pixels at a time in pairs of NEON registers (arm64 only)
};

// One drawing path. Every build has every row; a row whose instruction set
// this build or processor lacks is not available, and drawing through it
// draws through the portable path.
struct RasterRow {
    RasterPath Path;
    const char* Name;  // as on command lines and in FLURVANE_RASTER
    bool (*Available)();
    void (*Draw)(Surface& surface, const SparkDisc& spark);
    void (*Erase)(Surface& surface);
};

// Every path, the fastest first and the reference last.
std::span<const RasterRow> RasterRows();

// Every path, in the table's order, for loops over the paths.
inline constexpr RasterPath kRasterPaths[] = {RasterPath::Avx512, RasterPath::Avx2, RasterPath::Neon,
                                              RasterPath::Portable, RasterPath::Reference};

// The fastest path this processor can run: the first available row.
RasterPath BestRasterPath();

// Whether this build and processor can run the path.
bool RasterPathAvailable(RasterPath path);

// The path's name as used on command lines: "reference", "portable", "avx2",
// "avx512", "neon".
const char* RasterPathName(RasterPath path);

// The path of that name, available or not; none for a name no row has.
std::optional<RasterPath> RasterPathNamed(std::string_view name);

// Every row's name, in the table's order, separated by ", ".
std::string RasterPathNames();

// The environment variables that choose the path of every saver program.
// FLURVANE_RASTER names a row; FLURVANE_REFERENCE_RASTER=1 (exactly "1")
// chooses the reference.
inline constexpr const char kRasterVariable[] = "FLURVANE_RASTER";
inline constexpr const char kReferenceRasterVariable[] = "FLURVANE_REFERENCE_RASTER";

struct RasterChoice {
    RasterPath Path = RasterPath::Portable;
    // Why FLURVANE_RASTER was passed over (an unknown name, or a path this
    // processor cannot run), as one line without its newline; empty when
    // it was not.
    std::string Complaint;
};

// The path the environment chooses: FLURVANE_RASTER's row when it is known
// and available; else the reference when FLURVANE_REFERENCE_RASTER is "1";
// else the fastest path.
RasterChoice RasterPathFromEnvironment(const Environment& env);

// Draws the spark through the given path; a path the processor cannot run
// falls back to the portable one.
void DrawSpark(RasterPath path, Surface& surface, const SparkDisc& spark);

// Erases the recorded rectangles as EraseDirtyRects does (the same bytes),
// in the vector stores of the path where it has them.
void EraseSparkRects(RasterPath path, Surface& surface);

}  // namespace flurvane
