#pragma once
// Drawing one spark as a soft disc blended into the surface.

#include <cstdint>

#include "render/spark_disc.h"
#include "render/surface.h"

namespace flurvane {

// Nearest integer with ties toward minus infinity.
std::int32_t RoundHalfDown(float value);

// Fills the slot's disc geometry from a diameter. A diameter below 1 or not
// finite is taken as 1, one above kMaxSparkSize as kMaxSparkSize, so a box is
// never empty and never larger than 67 by 67 pixels.
void SetSparkShape(SparkShape& spark, float size, std::int32_t screenH);
inline constexpr float kMaxSparkSize = 64.0f;

// Where a spark's box lands on the surface: its centre's column and row, the
// rows and columns cut off at the bottom and left edges, and the clipped box
// in byte offsets as it is recorded for the erase.
struct SparkBox {
    std::int64_t Cx = 0;
    std::int64_t Cy = 0;
    std::int64_t SkipRows = 0;
    std::int64_t SkipColumns = 0;
    std::int64_t Start = 0;
    std::int64_t End = 0;
    std::int64_t Span = 0;
};

// Works out the spark's box, appends it to the surface's rectangle list and
// tells whether any of it lies on the surface. A spark whose position is not
// finite or lies more than 2^24 pixels off the surface cannot be drawn: it
// records an empty rectangle.
bool RecordSparkBox(Surface& surface, const SparkDisc& spark, SparkBox& box);

// The disc coordinates of the box's first drawn pixel (lowest row, first
// column), as they would be unclipped.
void FirstDiscCoordinates(const SparkDisc& spark, const SparkBox& box, float& uFirst, float& vFirst);

// Asks the processor to fetch the surface rows the spark's box will cover
// (a hint only: nothing is read or written, and a box that is off the
// surface or not finite asks for nothing).
void PrefetchSparkRows(const Surface& surface, const SparkDisc& spark);

// Draws the spark at its position and brightness and records its box.
void DrawSparkBlend(Surface& surface, const SparkDisc& spark);

}  // namespace flurvane
