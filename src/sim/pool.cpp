#include "sim/pool.h"

#include <cmath>

#include "base/numeric.h"
#include "render/rasterizer.h"
#include "render/rasterizer_fast.h"

namespace flurvane {

void ResetPool(SaverState& s) {
    s.LiveLast = -1;
    s.PoolLast = s.PoolSize - 1;
    s.FreeTop = s.PoolSize - 1;
    for (std::int32_t i = 0; i <= s.PoolLast; ++i) s.FreeList[i] = i;
}

void SpawnSpark(SaverState& s, const Emitter& emitter) {
    if (s.FreeTop <= -1) return;
    s.LiveLast += 1;
    s.LiveList[s.LiveLast] = s.FreeList[s.FreeTop];
    s.FreeTop -= 1;
    LaunchSpark(s, s.Sparks[s.LiveList[s.LiveLast]], emitter);
}

void KillSpark(SaverState& s, std::int32_t& liveIndex) {
    s.FreeTop += 1;
    s.FreeList[s.FreeTop] = s.LiveList[liveIndex];
    s.LiveList[liveIndex] = s.LiveList[s.LiveLast];
    s.LiveLast -= 1;
    liveIndex -= 1;
}

void LaunchSpark(SaverState& s, Spark& spark, const Emitter& emitter) {
    spark.AgeStep = static_cast<float>(static_cast<double>(s.TimeStep) / 4.0);
    spark.Life = static_cast<float>(static_cast<double>(s.Rng.Next()) * s.LifeRange + s.LifeBase);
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
    const float angle = s.Rng.Next() * 6.2831855f;
    const auto speed =
        static_cast<float>((static_cast<double>(s.Rng.Next()) + 0.1) * emitter.Blast / spark.Life);
    const auto cx = static_cast<float>(std::cos(static_cast<double>(angle)) * speed);
    const auto cy = static_cast<float>(std::sin(static_cast<double>(angle)) * speed);
    spark.VX = static_cast<float>(static_cast<double>(emitter.VX) / s.InheritDivisor + cx);
    spark.VY = static_cast<float>(static_cast<double>(emitter.VY) / s.InheritDivisor + cy);
    const float k = static_cast<float>(static_cast<double>(s.Rng.Next()) / 2.0);
    spark.X = static_cast<float>(static_cast<double>(spark.VX) * k + emitter.X);
    spark.Age = 0;
    spark.Y = static_cast<float>(static_cast<double>(k) * spark.VY + emitter.Y);
}

void RollSizeJitter(SaverState& s) {
    for (std::int32_t i = 0; i < kSparkSlots; ++i)
        s.SizeJitter[i] = static_cast<float>(static_cast<double>(s.Rng.Next()) * 15.0);
}

static float SlotSize(const SaverState& s, std::int32_t slot) {
    return static_cast<float>(static_cast<double>(s.SizeJitter[slot]) * s.SizeUnit + 1.0);
}

void InitSparkShapes(SaverState& s) {
    s.SizeUnit = static_cast<float>(static_cast<double>(s.SizeLevel) / 15.0);
    for (std::int32_t i = 0; i < kSparkSlots; ++i) {
        SetSparkShape(s.Sparks[i], SlotSize(s, i), s.Screen.ScreenH);
        s.LiveList[i] = kSparkSlots - 1 - i;
    }
}

void ResizeLiveSparks(SaverState& s, std::int32_t lastLive) {
    s.SizeUnit = static_cast<float>(static_cast<double>(s.SizeLevel) / 15.0);
    std::int32_t bound = Int32Even(static_cast<double>(lastLive) * 1.5);
    if (bound > s.PoolLast) bound = s.PoolLast;
    for (std::int32_t i = 0; i <= bound; ++i) {
        const std::int32_t slot = s.LiveList[i];
        SetSparkShape(s.Sparks[slot], SlotSize(s, slot), s.Screen.ScreenH);
    }
}

void UpdateSparks(SaverState& s) {
    // Emission: a chance of one spawn for the fractional part of the rate,
    // and an even chance for each whole unit.
    for (std::int32_t p = 0; p <= s.LastEmitter; ++p) {
        const Emitter& e = s.Emitters[s.EmitterOrder[p]];
        const double wholeRate = std::floor(static_cast<double>(e.Rate));
        const auto fraction = static_cast<float>(static_cast<double>(e.Rate) - wholeRate);
        if (s.Rng.Next() < fraction) SpawnSpark(s, e);
        const auto whole = static_cast<std::int64_t>(wholeRate);
        for (std::int64_t n = 0; n < whole; ++n)
            if (s.Rng.Next() < 0.5f) SpawnSpark(s, e);
    }
    // Shuffle: every exchange goes through position 0.
    const std::int32_t last = s.LastEmitter;
    for (std::int32_t i = 1; i <= last; ++i)
        if (s.Rng.Next() < 0.5f) std::swap(s.EmitterOrder[0], s.EmitterOrder[i]);
    // Stepping: a kill moves the last live entry into the gap and steps the
    // position back, so the moved spark is stepped next in the same pass.
    std::int32_t q = -1;
    while (q < s.LiveLast) {
        q += 1;
#if defined(__GNUC__)
        // Live sparks sit in slots all over the pool: ask for the one after
        // next while this one is drawn.
        if (q + 2 <= s.LiveLast) __builtin_prefetch(&s.Sparks[s.LiveList[q + 2]]);
        if (q + 1 <= s.LiveLast) PrefetchSparkRows(s.Screen, s.Sparks[s.LiveList[q + 1]]);
#endif
        StepSparkBlend(s, s.Sparks[s.LiveList[q]], q);
    }
}

void StepSparkBlend(SaverState& s, Spark& spark, std::int32_t& liveIndex) {
    if (!(spark.Age < spark.Life)) {
        KillSpark(s, liveIndex);
        return;
    }
    DrawSpark(s.Raster, s.Screen, spark);
    spark.X = static_cast<float>(static_cast<double>(spark.X) + spark.VX);
    spark.Y = static_cast<float>(static_cast<double>(spark.Y) + spark.VY);
    spark.Bright = static_cast<float>(static_cast<double>(spark.Bright) - spark.Fade);
    spark.Age = static_cast<float>(static_cast<double>(spark.Age) + spark.AgeStep);
}

}  // namespace flurvane
