#pragma once
// The per-spark set-up shared by the fast drawing paths: the clipped box,
// the recorded rectangle and the disc coordinates of the first drawn pixel,
// computed by the same steps as DrawSparkBlend.

#include <cmath>
#include <cstdint>

#include "render/surface.h"
#include "render/spark_disc.h"

namespace flurvane {

// The widest box SetSparkShape makes: 2 x RoundHalfDown(64 / 2) + 3.
inline constexpr int kMaxBoxColumns = 67;
// Room for the column table plus the lanes of one partial vector (sixteen
// lanes at the most).
inline constexpr int kVectorPadding = 16;
inline constexpr int kColumnTableSize = kMaxBoxColumns + kVectorPadding;

struct SparkPlan {
    std::int64_t Start = 0;     // byte offset of the first drawn pixel
    std::int64_t End = 0;       // byte offset of the first pixel of the last drawn row
    std::int64_t RowBytes = 0;
    std::int32_t Columns = 0;   // drawn pixels per row
    float UFirst = 0;
    float VFirst = 0;
    float StepU = 0;
    float StepV = 0;
    double Bright = 0;
    double Red = 0;
    double Green = 0;
    double Blue = 0;
    // The float estimate of the intensity (see the vector paths): usable for
    // a finite brightness up to 2^20, and trusted where it lies farther than
    // QuickMargin from every rounding boundary k + 0.5.
    bool QuickIntensity = false;
    float QuickMargin = 0;
    // Whether all three colour components are whole numbers 0..255, so that
    // BlendWholeChannel gives the blend (in practice always: the colouring
    // stores bytes), and those components as floats.
    bool WholeColour = false;
    float RedF = 0;
    float GreenF = 0;
    float BlueF = 0;
    // The pixel value (blue, green, red, 0) that a blend with intensity 255
    // gives over any old pixel, when that blend is exact for this colour.
    bool HasSolid = false;
    std::uint32_t Solid = 0;
};

enum class PlanResult {
    Done,       // rectangle recorded, no pixel can change
    Draw,       // rectangle recorded, the plan describes the pixels to visit
    Reference,  // a shape the fast paths do not handle; nothing recorded yet
};

// The blend of one channel, old + (colour - old) x i / 255 narrowed to float
// and rounded to a byte, for a colour that is a whole number 0..255 and a
// whole intensity i in 0..255, without the division. The exact value is
// old + t / 255 with t = (colour - old) x i a whole number, which is never
// within 1/510 of a half (255 is odd), while the reference's roundings
// (quotient, sum, narrowing) move it by less than 1e-5; so the reference
// gives the nearest integer of the exact value. Here t is exact in float
// (|t| < 2^24) and t x (1/255 in float) is within 3e-5 of t / 255, so its
// nearest integer is the same. The unit tests check all 2^24 cases.
inline constexpr float kInverse255 = 1.0f / 255.0f;
inline int BlendWholeChannel(int old, float colour, float intensity) {
    const float t = (colour - static_cast<float>(old)) * intensity;
    return old + static_cast<int>(std::lrint(t * kInverse255));
}

// Records the spark's rectangle exactly as DrawSparkBlend does and fills the
// plan. Returns Done also when the brightness is too low for any intensity
// to round above 0.
PlanResult PlanSpark(Surface& surface, const SparkDisc& spark, SparkPlan& plan);

// The squares u x u (exact in double) of the columns' disc coordinates, each
// column's u being the previous one plus StepU, stored as a float, as the
// reference advances it. Fills `columns` entries and pads the table with
// values that give intensity 0. Returns in [first, last) the columns whose
// |u| < 1: no other column can receive a non-zero intensity.
void FillColumnSquares(const SparkPlan& plan, double* squares, std::int32_t& first, std::int32_t& last);

}  // namespace flurvane

namespace flurvane {

// The pixel loops of the fast paths, for a plan that PlanSpark returned Draw for.
void DrawPlannedPortable(std::uint8_t* pixels, const SparkPlan& plan);
#if defined(__x86_64__) || defined(__i386__)
#define FLURVANE_HAVE_X86_PATHS 1
// The whole of DrawSpark for the AVX2 path: box, plan and pixels.
void DrawSparkAvx2(Surface& surface, const SparkDisc& spark);
// The whole of DrawSpark for the AVX-512 path: box, plan and pixels.
void DrawSparkAvx512(Surface& surface, const SparkDisc& spark);
// EraseDirtyRects in AVX2 stores.
void EraseDirtyRectsAvx2(Surface& surface);
// EraseDirtyRects in AVX-512 stores.
void EraseDirtyRectsAvx512(Surface& surface);
#endif
#if defined(__aarch64__)
#define FLURVANE_HAVE_NEON_PATH 1
// The whole of DrawSpark for the NEON path: box, plan and pixels.
void DrawSparkNeon(Surface& surface, const SparkDisc& spark);
// EraseDirtyRects in NEON stores.
void EraseDirtyRectsNeon(Surface& surface);
#endif

}  // namespace flurvane
