#pragma once
// One slot of the spark pool: the disc geometry that belongs to the slot, and
// the motion, colour and age of the spark that currently occupies it.

#include <cstdint>

namespace flurvane {

struct Spark {
    // Geometry, set by SetSparkShape and kept when the slot is reused.
    float Width = 0;
    float Height = 0;
    float HalfWidth = 0;
    float HalfHeight = 0;
    std::int32_t BoxWidth = 0;
    std::int32_t BoxHeight = 0;
    std::int32_t LastRow = 0;
    std::int32_t LastColumn = 0;
    // Motion.
    float X = 0;
    float Y = 0;
    float VX = 0;
    float VY = 0;
    // More geometry.
    std::int32_t CentreColumn = 0;
    std::int32_t RowBase = 0;
    float StepU = 0;
    float StepV = 0;
    float StartU = 0;
    float StartV = 0;
    // Colour, brightness and age.
    float Bright = 0;
    float Red = 0;
    float Green = 0;
    float Blue = 0;
    float Fade = 0;
    float AgeStep = 0;
    float Age = 0;
    float Life = 0;
};

inline constexpr int kSparkSlots = 50000;

}  // namespace flurvane
