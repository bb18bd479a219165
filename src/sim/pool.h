#pragma once
// The spark pool: a free stack and a compact live list over fixed slots, and
// the per-frame emission and stepping of the sparks.

#include <cstdint>
#include <vector>

#include "base/random.h"
#include "render/rasterizer_fast.h"
#include "render/surface.h"
#include "sim/emitters.h"
#include "sim/spark.h"

namespace flurvane {

// The largest pool a settings file can ask for; more slots do not exist.
inline constexpr std::int32_t kMaxPoolSize = kSparkSlots;

struct SparkPool {
    // Every slot exists from construction on; nothing here allocates later.
    SparkPool();

    std::vector<Spark> Sparks;
    std::vector<float> SizeJitter;
    std::vector<std::int32_t> FreeList;
    std::vector<std::int32_t> LiveList;
    std::int32_t PoolSize = 0;
    std::int32_t PoolLast = -1;
    std::int32_t FreeTop = -1;
    std::int32_t LiveLast = -1;

    // Spark sizes: the working level and the diameter per unit of jitter.
    float SizeLevel = 0;
    float SizeUnit = 0;
    // Spark lives, in age units once ScaleEmitterParams has converted them.
    float LifeBase = 0;
    float LifeRange = 0;
    // Divisor of the emitter motion that a new spark inherits.
    std::int32_t InheritDivisor = 0;
};

void ResetPool(SparkPool& pool);
void SpawnSpark(SparkPool& pool, Random& random, const Emitter& emitter, float timeStep);
void KillSpark(SparkPool& pool, std::int32_t& liveIndex);
void LaunchSpark(const SparkPool& pool, Random& random, Spark& spark, const Emitter& emitter, float timeStep);
void RollSizeJitter(SparkPool& pool, Random& random);
// Shapes every slot for the size level on a surface `screenH` pixels high.
void InitSparkShapes(SparkPool& pool, std::int32_t screenH);
// Gives the live sparks (and as many slots again past them) the size level's
// shape.
void ResizeLiveSparks(SparkPool& pool, std::int32_t lastLive, std::int32_t screenH);

// Per-frame emission from every emitter, the shuffle of the emission order,
// and one step of every live spark, drawn into `surface` through `raster`
// (a row this processor runs: see Runnable).
// With `draw` false the sparks take the same step without being drawn (a
// step of a frame that is not shown): drawing changes nothing but the
// surface and its rectangles, so the steps after it are the same.
void UpdateSparks(SparkPool& pool, EmitterChain& chain, Random& random, float timeStep, Surface& surface,
                  const RasterRow& raster, bool draw = true);
// One step of one live spark: killed at the end of its life, otherwise drawn
// (when `draw`), moved, dimmed and aged.
void StepSparkBlend(SparkPool& pool, Spark& spark, std::int32_t& liveIndex, Surface& surface,
                    const RasterRow& raster, bool draw = true);

}  // namespace flurvane
