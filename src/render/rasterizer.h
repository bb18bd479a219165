#pragma once
// Drawing one spark as a soft disc blended into the surface.

#include <cstdint>

#include "render/surface.h"
#include "sim/spark.h"

namespace flurvane {

// Nearest integer with ties toward minus infinity.
std::int32_t RoundHalfDown(float value);

// Fills the slot's disc geometry from a diameter. A diameter below 1 or not
// finite is taken as 1, one above kMaxSparkSize as kMaxSparkSize, so a box is
// never empty and never larger than 67 by 67 pixels.
void SetSparkShape(Spark& spark, float size, std::int32_t screenH);
inline constexpr float kMaxSparkSize = 64.0f;

// Draws the spark at its position and brightness and records its box.
void DrawSparkBlend(Surface& surface, const Spark& spark);

}  // namespace flurvane
