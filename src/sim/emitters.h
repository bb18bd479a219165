#pragma once
// The emitter chain: building it, rolling its rates, blasts and glows, and
// moving it once per frame.

#include <array>
#include <cstdint>

#include "base/random.h"
#include "sim/emitter.h"

namespace flurvane {

// The colour cursor of the emitter colouring.
struct HueCursor {
    float HueRed = 0;
    float HueGreen = 0;
    float HueBlue = 0;
    float HueShift = 0;
    float HueRest1 = 0;
    float HueRest2 = 0;
    float HueRest3 = 0;
    float HueRest4 = 0;
    float HueRest5 = 0;
};

// The chain and the working values that steer it.
struct EmitterChain {
    std::array<Emitter, kMaxEmitters> Emitters{};
    std::array<std::int32_t, kMaxEmitters> EmitterOrder{};
    std::int32_t EmitterCount = 0;
    std::int32_t LastEmitter = -1;
    HueCursor Hue;

    // The head's target point in surface pixels, and the easing divisors.
    float TargetX = 0;
    float TargetY = 0;
    float HeadLag = 0;
    float FollowLag = 0;
    // Emission rates and blasts are rolled from these.
    float RateBase = 0;
    float RateRange = 0;
    float ExplosionLevel = 0;
    float ScatterLevel = 0;
    // The head's colour and the hue range spread over the chain.
    float BaseRed = 0;
    float BaseGreen = 0;
    float BaseBlue = 0;
    float BaseHue = 0;
    float HueSpan = 0;
};

void BuildEmitters(EmitterChain& chain, Random& random, float timeStep);
void SetEmitterGlow(Emitter& emitter, float factor);
void RollEmitterBlast(EmitterChain& chain, Random& random, float timeStep);
void RollEmitterRate(EmitterChain& chain, Random& random, float timeStep);
// New rates and blasts for every emitter, and the spark life values turned
// into age units, once.
void ScaleEmitterParams(EmitterChain& chain, Random& random, float timeStep, float& lifeBase, float& lifeRange);
void HeadStep(const EmitterChain& chain, Emitter& head);
void FollowStep(const EmitterChain& chain, const Emitter& leader, Emitter& follower);

// Emitter colours spread around the hue circle.
void ColourEmitters(EmitterChain& chain);
void PrepareHueStep(HueCursor& hue, float amount, float range);
void ShiftHue(HueCursor& hue);

}  // namespace flurvane
