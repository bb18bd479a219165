#pragma once
// One slot of the spark pool: the disc the rasterizer draws (its geometry
// belongs to the slot; position, brightness and colour to the spark that
// occupies it), and that spark's motion and age.

#include "render/spark_disc.h"

namespace flurvane {

struct Spark : SparkDisc {
    float VX = 0;
    float VY = 0;
    float Fade = 0;
    float AgeStep = 0;
    float Age = 0;
    float Life = 0;
};

inline constexpr int kSparkSlots = 50000;

}  // namespace flurvane
