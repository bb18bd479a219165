#include "sim/emitters.h"

#include "base/numeric.h"

namespace flurvane {

void BuildEmitters(SaverState& s) {
    if (s.EmitterCount > kMaxEmitters) s.EmitterCount = kMaxEmitters;
    // Fewer than one emitter would leave nothing to move; the saver always
    // asks for 50, so this only guards the arrays.
    if (s.EmitterCount < 1) s.EmitterCount = 1;
    s.LastEmitter = s.EmitterCount - 1;
    for (std::int32_t i = 0; i <= s.LastEmitter; ++i) s.EmitterOrder[i] = i;
    ColourEmitters(s);
    for (std::int32_t i = 0; i <= s.LastEmitter; ++i) {
        const auto factor = static_cast<float>(static_cast<double>(s.Rng.Next()) * 0.5 + 1.8);
        SetEmitterGlow(s.Emitters[i], factor);
    }
    RollEmitterBlast(s);
    RollEmitterRate(s);
}

void SetEmitterGlow(Emitter& emitter, float factor) {
    const std::uint8_t g = Byte(emitter.GlowBase);
    emitter.Glow = static_cast<float>(static_cast<double>(g) * factor);
}

static float RolledBlast(SaverState& s) {
    return static_cast<float>((static_cast<double>(s.Rng.Next()) * s.ScatterLevel + s.ExplosionLevel) *
                              s.TimeStep);
}

static float RolledRate(SaverState& s) {
    return static_cast<float>((static_cast<double>(s.Rng.Next()) * s.RateRange + s.RateBase) * s.TimeStep);
}

void RollEmitterBlast(SaverState& s) {
    for (std::int32_t i = 0; i <= s.LastEmitter; ++i) s.Emitters[i].Blast = RolledBlast(s);
}

void RollEmitterRate(SaverState& s) {
    for (std::int32_t i = 0; i <= s.LastEmitter; ++i) s.Emitters[i].Rate = RolledRate(s);
}

void ScaleEmitterParams(SaverState& s) {
    for (std::int32_t i = 0; i <= s.LastEmitter; ++i) {
        s.Emitters[i].Rate = RolledRate(s);
        s.Emitters[i].Blast = RolledBlast(s);
    }
    // Life values in age units: two divisions, each narrowed.
    const double step = s.TimeStep;
    s.LifeBase = static_cast<float>(static_cast<float>(s.LifeBase / step) / 16.0);
    s.LifeRange = static_cast<float>(static_cast<float>(s.LifeRange / step) / 16.0);
}

void HeadStep(const SaverState& s, Emitter& head) {
    head.VX = static_cast<float>((static_cast<double>(s.TargetX) - head.X) / s.HeadLag);
    head.VY = static_cast<float>((static_cast<double>(s.TargetY) - head.Y) / s.HeadLag);
    head.X = static_cast<float>(static_cast<double>(head.X) + head.VX);
    head.Y = static_cast<float>(static_cast<double>(head.Y) + head.VY);
}

void FollowStep(const SaverState& s, const Emitter& leader, Emitter& follower) {
    follower.VX = static_cast<float>((static_cast<double>(leader.X) - follower.X) / s.FollowLag);
    follower.VY = static_cast<float>((static_cast<double>(leader.Y) - follower.Y) / s.FollowLag);
    follower.X = static_cast<float>(static_cast<double>(follower.X) + follower.VX);
    follower.Y = static_cast<float>(static_cast<double>(follower.Y) + follower.VY);
}

}  // namespace flurvane
