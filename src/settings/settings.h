/*
 * Plain values that start at zero; a random switch counts as on only when it is exactly 1.
 */
#pragma once
// The nine persisted settings.

#include <cstdint>

namespace flurvane {

struct Settings {
    float Size = 0;
    float Explosion = 0;
    float Scatter = 0;
    std::int32_t Quantity = 0;
    std::int16_t Span = 0;
    std::int16_t SizeRandom = 0;
    std::int16_t ExplosionRandom = 0;
    std::int16_t ScatterRandom = 0;
    std::int16_t QuantityRandom = 0;
};

}  // namespace flurvane
