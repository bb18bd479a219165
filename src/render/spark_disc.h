#pragma once
// What the rasterizer needs of a spark: the disc geometry that belongs to its
// slot, and the position, brightness and colour it is drawn with this frame.
// The simulation's spark record is built on these, so the rasterizer knows
// nothing of motion, age or the pool.

#include <cstdint>

namespace flurvane {

// The pixel box that covers a disc and the values that step across it, as
// SetSparkShape fills them from a diameter.
struct SparkShape {
    float Width = 0;
    float Height = 0;
    float HalfWidth = 0;
    float HalfHeight = 0;
    std::int32_t BoxWidth = 0;
    std::int32_t BoxHeight = 0;
    std::int32_t LastRow = 0;
    std::int32_t LastColumn = 0;
    std::int32_t CentreColumn = 0;
    // Where the box's rows land on the surface (PlaceSparkRows); follows the
    // surface height.
    std::int32_t RowBase = 0;
    float StepU = 0;
    float StepV = 0;
    float StartU = 0;
    float StartV = 0;
};

// A shaped disc at a position, with the brightness and colour it is drawn in.
struct SparkDisc : SparkShape {
    float X = 0;
    float Y = 0;
    float Bright = 0;
    float Red = 0;
    float Green = 0;
    float Blue = 0;
};

// Sets the shape's RowBase for a surface `screenH` rows high: half the box
// above the surface height, so that memory rows count up from the bottom
// while a spark's Y counts down from the top.
void PlaceSparkRows(SparkShape& shape, std::int32_t screenH);

}  // namespace flurvane
