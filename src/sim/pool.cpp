#include "sim/pool.h"

#include <cmath>
#include <utility>

#include "base/numeric.h"
#include "render/rasterizer.h"

namespace flurvane {

SparkPool::SparkPool()
    : Sparks(kSparkSlots), SizeJitter(kSparkSlots, 0.0f), FreeList(kSparkSlots, 0), LiveList(kSparkSlots, 0) {}

void ResetPool(SparkPool& pool) {
    pool.LiveLast = -1;
    pool.PoolLast = pool.PoolSize - 1;
    pool.FreeTop = pool.PoolSize - 1;
    for (std::int32_t i = 0; i <= pool.PoolLast; ++i) pool.FreeList[i] = i;
}

void SpawnSpark(SparkPool& pool, Random& random, const Emitter& emitter, float timeStep) {
    if (pool.FreeTop <= -1) return;
    pool.LiveLast += 1;
    pool.LiveList[pool.LiveLast] = pool.FreeList[pool.FreeTop];
    pool.FreeTop -= 1;
    LaunchSpark(pool, random, pool.Sparks[pool.LiveList[pool.LiveLast]], emitter, timeStep);
}

void KillSpark(SparkPool& pool, std::int32_t& liveIndex) {
    pool.FreeTop += 1;
    pool.FreeList[pool.FreeTop] = pool.LiveList[liveIndex];
    pool.LiveList[liveIndex] = pool.LiveList[pool.LiveLast];
    pool.LiveLast -= 1;
    liveIndex -= 1;
}

void LaunchSpark(const SparkPool& pool, Random& random, Spark& spark, const Emitter& emitter, float timeStep) {
    spark.AgeStep = static_cast<float>(static_cast<double>(timeStep) / 4.0);
    spark.Life = static_cast<float>(static_cast<double>(random.Next()) * pool.LifeRange + pool.LifeBase);
    // The number of steps the spark is drawn in. Fewer than one (a very
    // large time step) would divide the glow by zero; one step fades it at once.
    std::int32_t fadeSteps = 0;
    if (!ToInt32Even(static_cast<double>(spark.Life) / spark.AgeStep, fadeSteps) || fadeSteps < 1) {
        const double ratio = static_cast<double>(spark.Life) / spark.AgeStep;
        fadeSteps = ratio > 1.0 ? 2147483647 : 1;
    }
    spark.Blue = emitter.Blue;
    spark.Green = emitter.Green;
    spark.Red = emitter.Red;
    spark.Bright = emitter.Glow;
    spark.Fade = static_cast<float>(static_cast<double>(emitter.Glow) / fadeSteps);
    const float angle = random.Next() * 6.2831855f;
    const auto speed =
        static_cast<float>((static_cast<double>(random.Next()) + 0.1) * emitter.Blast / spark.Life);
    const auto cx = static_cast<float>(std::cos(static_cast<double>(angle)) * speed);
    const auto cy = static_cast<float>(std::sin(static_cast<double>(angle)) * speed);
    spark.VX = static_cast<float>(static_cast<double>(emitter.VX) / pool.InheritDivisor + cx);
    spark.VY = static_cast<float>(static_cast<double>(emitter.VY) / pool.InheritDivisor + cy);
    const float k = static_cast<float>(static_cast<double>(random.Next()) / 2.0);
    spark.X = static_cast<float>(static_cast<double>(spark.VX) * k + emitter.X);
    spark.Age = 0;
    spark.Y = static_cast<float>(static_cast<double>(k) * spark.VY + emitter.Y);
}

void RollSizeJitter(SparkPool& pool, Random& random) {
    for (std::int32_t i = 0; i < kSparkSlots; ++i)
        pool.SizeJitter[i] = static_cast<float>(static_cast<double>(random.Next()) * 15.0);
}

// The diameter per unit of jitter, from the size level in force.
static void UpdateSizeUnit(SparkPool& pool) {
    pool.SizeUnit = static_cast<float>(static_cast<double>(pool.SizeLevel) / 15.0);
}

static float SlotSize(const SparkPool& pool, std::int32_t slot) {
    return static_cast<float>(static_cast<double>(pool.SizeJitter[slot]) * pool.SizeUnit + 1.0);
}

void InitSparkShapes(SparkPool& pool, std::int32_t screenH) {
    UpdateSizeUnit(pool);
    for (std::int32_t i = 0; i < kSparkSlots; ++i) {
        SetSparkShape(pool.Sparks[i], SlotSize(pool, i), screenH);
        pool.LiveList[i] = kSparkSlots - 1 - i;
    }
}

void ResizeLiveSparks(SparkPool& pool, std::int32_t lastLive, std::int32_t screenH) {
    UpdateSizeUnit(pool);
    std::int32_t bound = Int32Even(static_cast<double>(lastLive) * 1.5);
    if (bound > pool.PoolLast) bound = pool.PoolLast;
    for (std::int32_t i = 0; i <= bound; ++i) {
        const std::int32_t slot = pool.LiveList[i];
        SetSparkShape(pool.Sparks[slot], SlotSize(pool, slot), screenH);
    }
}

void UpdateSparks(SparkPool& pool, EmitterChain& chain, Random& random, float timeStep, Surface& surface,
                  const RasterRow& raster, bool draw) {
    // Emission: a chance of one spawn for the fractional part of the rate,
    // and an even chance for each whole unit.
    for (std::int32_t p = 0; p <= chain.LastEmitter; ++p) {
        const Emitter& e = chain.Emitters[chain.EmitterOrder[p]];
        const double wholeRate = std::floor(static_cast<double>(e.Rate));
        const auto fraction = static_cast<float>(static_cast<double>(e.Rate) - wholeRate);
        if (random.Next() < fraction) SpawnSpark(pool, random, e, timeStep);
        const auto whole = static_cast<std::int64_t>(wholeRate);
        for (std::int64_t n = 0; n < whole; ++n)
            if (random.Next() < 0.5f) SpawnSpark(pool, random, e, timeStep);
    }
    // Shuffle: every exchange goes through position 0.
    const std::int32_t last = chain.LastEmitter;
    for (std::int32_t i = 1; i <= last; ++i)
        if (random.Next() < 0.5f) std::swap(chain.EmitterOrder[0], chain.EmitterOrder[i]);
    // Stepping: a kill moves the last live entry into the gap and steps the
    // position back, so the moved spark is stepped next in the same pass.
    std::int32_t q = -1;
    if (!draw) {
        while (q < pool.LiveLast) {
            q += 1;
            StepSparkBlend(pool, pool.Sparks[pool.LiveList[q]], q, surface, raster, false);
        }
        return;
    }
    while (q < pool.LiveLast) {
        q += 1;
#if defined(__GNUC__)
        // Live sparks sit in slots all over the pool: ask for the one after
        // next while this one is drawn.
        if (q + 2 <= pool.LiveLast) {
            // A spark spans two or three cache lines: ask for both ends.
            const char* next = reinterpret_cast<const char*>(&pool.Sparks[pool.LiveList[q + 2]]);
            __builtin_prefetch(next);
            __builtin_prefetch(next + sizeof(Spark) - 1);
        }
        if (q + 1 <= pool.LiveLast) PrefetchSparkRows(surface, pool.Sparks[pool.LiveList[q + 1]]);
#endif
        StepSparkBlend(pool, pool.Sparks[pool.LiveList[q]], q, surface, raster);
    }
}

void StepSparkBlend(SparkPool& pool, Spark& spark, std::int32_t& liveIndex, Surface& surface,
                    const RasterRow& raster, bool draw) {
    if (!(spark.Age < spark.Life)) {
        KillSpark(pool, liveIndex);
        return;
    }
    // One load and one indirect call: the row is resolved already.
    if (draw) raster.Draw(surface, spark);
    spark.X = static_cast<float>(static_cast<double>(spark.X) + spark.VX);
    spark.Y = static_cast<float>(static_cast<double>(spark.Y) + spark.VY);
    spark.Bright = static_cast<float>(static_cast<double>(spark.Bright) - spark.Fade);
    spark.Age = static_cast<float>(static_cast<double>(spark.Age) + spark.AgeStep);
}

}  // namespace flurvane
