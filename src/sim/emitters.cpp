/*
 * Sets up the emitter chain, rolls its random strengths and eases its nodes toward their targets.
 * BuildEmitters fixes the count and then fills the colours, glows, blasts and rates; the roll
 * functions can later refresh blasts and rates alone. HeadStep and FollowStep store each velocity
 * as well as the new position, because launched sparks inherit part of it.
 */
#include "sim/emitters.h"

#include "base/numeric.h"

namespace flurvane {

void BuildEmitters(EmitterChain& chain, Random& random, float timeStep) {
    if (chain.EmitterCount > kMaxEmitters) chain.EmitterCount = kMaxEmitters;
    // Fewer than one emitter would leave nothing to move; the saver always
    // asks for 50, so this only guards the arrays.
    if (chain.EmitterCount < 1) chain.EmitterCount = 1;
    // Index of the last emitter, the inclusive bound of the loops here and in ColourEmitters, so
    // it must be set before they run.
    chain.LastEmitter = chain.EmitterCount - 1;
    // Starts as the identity order; UpdateSparks shuffles these indices and leaves the emitters
    // themselves in place.
    for (std::int32_t i = 0; i <= chain.LastEmitter; ++i) chain.EmitterOrder[i] = i;
    // Must come before the glow loop: it sets the GlowBase that SetEmitterGlow reads.
    ColourEmitters(chain);
    for (std::int32_t i = 0; i <= chain.LastEmitter; ++i) {
        // A draw of 0.5 gives 0.25 + 1.8 = 2.05, which turns a GlowBase of 255 into a glow of
        // about 522.75.
        const auto factor = static_cast<float>(static_cast<double>(random.Next()) * 0.5 + 1.8);
        SetEmitterGlow(chain.Emitters[i], factor);
    }
    RollEmitterBlast(chain, random, timeStep);
    RollEmitterRate(chain, random, timeStep);
}

void SetEmitterGlow(Emitter& emitter, float factor) {
    const std::uint8_t g = Byte(emitter.GlowBase);
    emitter.Glow = static_cast<float>(static_cast<double>(g) * factor);
}

// ExplosionLevel is the fixed part and ScatterLevel the width of the random part: with both at 10,
// a draw of 0.5 and a time step of 2, the blast is (5 + 10) * 2 = 30.
static float RolledBlast(const EmitterChain& chain, Random& random, float timeStep) {
    return static_cast<float>(
        (static_cast<double>(random.Next()) * chain.ScatterLevel + chain.ExplosionLevel) * timeStep);
}

static float RolledRate(const EmitterChain& chain, Random& random, float timeStep) {
    return static_cast<float>((static_cast<double>(random.Next()) * chain.RateRange + chain.RateBase) * timeStep);
}

void RollEmitterBlast(EmitterChain& chain, Random& random, float timeStep) {
    for (std::int32_t i = 0; i <= chain.LastEmitter; ++i)
        chain.Emitters[i].Blast = RolledBlast(chain, random, timeStep);
}

void RollEmitterRate(EmitterChain& chain, Random& random, float timeStep) {
    for (std::int32_t i = 0; i <= chain.LastEmitter; ++i)
        chain.Emitters[i].Rate = RolledRate(chain, random, timeStep);
}

// Draws rate then blast for each emitter, whereas BuildEmitters draws all blasts before all rates,
// so the same random sequence gives different values.
void ScaleEmitterParams(EmitterChain& chain, Random& random, float timeStep, float& lifeBase, float& lifeRange) {
    for (std::int32_t i = 0; i <= chain.LastEmitter; ++i) {
        chain.Emitters[i].Rate = RolledRate(chain, random, timeStep);
        chain.Emitters[i].Blast = RolledBlast(chain, random, timeStep);
    }
    // Life values in age units: two divisions, each narrowed.
    const double step = timeStep;
    // Overwrites the caller's value, so a second call would divide again. With a time step of 2,
    // 64 becomes 32 and then 2.
    lifeBase = static_cast<float>(static_cast<float>(lifeBase / step) / 16.0);
    lifeRange = static_cast<float>(static_cast<float>(lifeRange / step) / 16.0);
}

// Covers 1/HeadLag of the remaining distance per call, so the head slows as it nears the target:
// with a lag of 4, a gap of 100 shrinks to 75, then 56.25. HeadLag must be set first, as its
// initial value is 0.
void HeadStep(const EmitterChain& chain, Emitter& head) {
    head.VX = static_cast<float>((static_cast<double>(chain.TargetX) - head.X) / chain.HeadLag);
    head.VY = static_cast<float>((static_cast<double>(chain.TargetY) - head.Y) / chain.HeadLag);
    head.X = static_cast<float>(static_cast<double>(head.X) + head.VX);
    head.Y = static_cast<float>(static_cast<double>(head.Y) + head.VY);
}

// Chases the leader's position as it stands at the call, so stepping the leader beforehand makes
// the follower aim at the new position.
void FollowStep(const EmitterChain& chain, const Emitter& leader, Emitter& follower) {
    follower.VX = static_cast<float>((static_cast<double>(leader.X) - follower.X) / chain.FollowLag);
    follower.VY = static_cast<float>((static_cast<double>(leader.Y) - follower.Y) / chain.FollowLag);
    follower.X = static_cast<float>(static_cast<double>(follower.X) + follower.VX);
    follower.Y = static_cast<float>(static_cast<double>(follower.Y) + follower.VY);
}

}  // namespace flurvane
