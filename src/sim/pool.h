#pragma once
// The spark pool: a free stack and a compact live list over fixed slots.

#include "saver/saver_state.h"

namespace flurvane {

void ResetPool(SaverState& s);
void SpawnSpark(SaverState& s, const Emitter& emitter);
void KillSpark(SaverState& s, std::int32_t& liveIndex);
void LaunchSpark(SaverState& s, Spark& spark, const Emitter& emitter);
void RollSizeJitter(SaverState& s);
void InitSparkShapes(SaverState& s);
void ResizeLiveSparks(SaverState& s, std::int32_t lastLive);

// Per-frame emission, shuffle and stepping of every live spark.
void UpdateSparks(SaverState& s);
void StepSparkBlend(SaverState& s, Spark& spark, std::int32_t& liveIndex);

}  // namespace flurvane
