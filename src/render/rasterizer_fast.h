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

#include <cstdint>

#include "render/surface.h"
#include "render/spark_disc.h"

namespace flurvane {

enum class RasterPath : std::uint8_t {
    Reference,  // DrawSparkBlend, one pixel at a time as defined
    Portable,   // plain C++ with the loop-invariant work hoisted
    Avx2,       // eight pixels at a time in AVX2 registers (x86 only)
    Avx512,     // sixteen pixels at a time in AVX-512 registers (x86 only)
};

inline constexpr RasterPath kRasterPaths[] = {RasterPath::Reference, RasterPath::Portable, RasterPath::Avx2,
                                              RasterPath::Avx512};

// The fastest path this processor can run (checked once per call, at run time).
RasterPath BestRasterPath();

// Whether this build and processor can run the path.
bool RasterPathAvailable(RasterPath path);

// The path's name as used on command lines: "reference", "portable", "avx2",
// "avx512".
const char* RasterPathName(RasterPath path);

// Draws the spark through the given path; a path the processor cannot run
// falls back to the portable one.
void DrawSpark(RasterPath path, Surface& surface, const SparkDisc& spark);

// Erases the recorded rectangles as EraseDirtyRects does (the same bytes),
// in the vector stores of the path where it has them.
void EraseSparkRects(RasterPath path, Surface& surface);

}  // namespace flurvane
