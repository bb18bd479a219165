#pragma once
// The emitter chain: building it, rolling its rates, blasts and glows, and
// moving it once per frame.

#include "saver/saver_state.h"

namespace flurvane {

void BuildEmitters(SaverState& s);
void SetEmitterGlow(Emitter& emitter, float factor);
void RollEmitterBlast(SaverState& s);
void RollEmitterRate(SaverState& s);
void ScaleEmitterParams(SaverState& s);
void HeadStep(const SaverState& s, Emitter& head);
void FollowStep(const SaverState& s, const Emitter& leader, Emitter& follower);

// Emitter colours spread around the hue circle.
void ColourEmitters(SaverState& s);
void PrepareHueStep(HueCursor& hue, float amount, float range);
void ShiftHue(HueCursor& hue);

}  // namespace flurvane
