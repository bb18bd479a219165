#pragma once
// One node of the emitter chain.

#include <array>
#include <cstdint>

namespace flurvane {

struct Emitter {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    float Rate = 0;
    float X = 0;
    float Y = 0;
    float VX = 0;
    float VY = 0;
    float GlowBase = 0;
    float Blast = 0;
    float Glow = 0;
};

inline constexpr int kMaxEmitters = 100;

}  // namespace flurvane
