#include "saver/saver_state.h"

#include <cmath>

#include "base/numeric.h"

namespace flurvane {
namespace {

// The working values every run starts with, whatever the settings say.
constexpr std::int32_t kChainLength = 50;        // emitters in the chain
constexpr float kRateBase = 10;                  // emission rate: base and spread, per time step
constexpr float kRateRange = 10;
constexpr float kLifeBase = 3;                   // spark life: base and spread, before the one conversion
constexpr float kLifeRange = 0;
constexpr std::int32_t kInheritDivisor = 12;     // a new spark takes the emitter's motion divided by this
constexpr float kHeadRed = 0, kHeadGreen = 0, kHeadBlue = 255;  // the head's colour: pure blue
constexpr double kHueTurns = 6;                  // the head's random hue turn spans [0, 6)
constexpr float kHueSpan = 6;                    // the hue range over the whole chain: one full turn

}  // namespace

SaverState::SaverState(Random& random) : Rng(random) {
    // Every drawn spark appends one rectangle, and at most every slot is
    // live, so this capacity is never outgrown.
    Screen.DirtyRects.reserve(kSparkSlots);
}

void SaverState::Load(const Settings& settings, const TimeSteps& steps) {
    Config = settings;
    Pool.PoolLast = -1;
    TimeStep = steps.TimeStep;
    Chain.HeadLag = steps.HeadLag;
    Chain.FollowLag = steps.FollowLag;
    Chain.EmitterCount = kChainLength;
    // The spark arrays hold 50,000 slots; a hand-edited quantity is kept inside.
    Pool.PoolSize = settings.Quantity;
    if (Pool.PoolSize > kMaxPoolSize) Pool.PoolSize = kMaxPoolSize;
    if (Pool.PoolSize < 0) Pool.PoolSize = 0;
    Chain.ExplosionLevel = settings.Explosion;
    Chain.ScatterLevel = settings.Scatter;
    Chain.RateBase = kRateBase;
    Chain.RateRange = kRateRange;
    Pool.LifeBase = kLifeBase;
    Pool.LifeRange = kLifeRange;
    Pool.SizeLevel = settings.Size;
    Pool.InheritDivisor = kInheritDivisor;
    Chain.BaseRed = kHeadRed;
    Chain.BaseGreen = kHeadGreen;
    Chain.BaseBlue = kHeadBlue;
    Chain.BaseHue = static_cast<float>(static_cast<double>(Rng.Next()) * kHueTurns);
    Chain.HueSpan = kHueSpan;
    SpanLength = static_cast<float>(settings.Span);
}

void SaverState::Resize(std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t rowBytes) {
    Surface& s = Screen;
    // The rectangles of a frame not yet erased lie on the old memory: they
    // are forgotten, never erased on the new one.
    s.DirtyCount = 0;
    s.DirtyRects.clear();  // keeps the capacity
    // In 64 bits: 4 x width leaves the 32-bit range above 2^29 pixels.
    if (pixels == nullptr || width <= 0 || height <= 0 || width > kMaxSurfaceWidth || height > kMaxSurfaceHeight ||
        rowBytes < 4 * static_cast<std::int64_t>(width)) {
        // No surface: nothing is drawn or erased until the next good resize.
        s.Detach();
    } else {
        s.Attach(pixels, width, height, rowBytes);
    }
    for (Spark& spark : Pool.Sparks) PlaceSparkRows(spark, s.ScreenH);
}

void SaverState::Activate() {
    // The set-up runs once per saver run, however often the host activates.
    if (Activated) return;
    Activated = true;
    ResetPool(Pool);
    BuildEmitters(Chain, Rng, TimeStep);
    ScaleEmitterParams(Chain, Rng, TimeStep, Pool.LifeBase, Pool.LifeRange);
    RollSizeJitter(Pool, Rng);
    InitSparkShapes(Pool, Screen.ScreenH);
}

void SaverState::Frame(bool draw) {
    HeadStep(Chain, Chain.Emitters[0]);
    const std::int32_t last = Chain.LastEmitter;
    for (std::int32_t i = 1; i <= last; ++i) FollowStep(Chain, Chain.Emitters[i - 1], Chain.Emitters[i]);
    if (Screen.ScreenH > 0) UpdateSparks(Pool, Chain, Rng, TimeStep, Screen, *Raster, draw);
    if (SpanClock > SpanLength) SpanChange();
    SpanClock = static_cast<float>(static_cast<double>(SpanClock) + TimeStep);
}

void SaverState::EraseFrame() { Raster->Erase(Screen); }

void SaverState::End() {
    Screen.PixelBytes = nullptr;
    Screen.PixelLongs = nullptr;
}

// Stretches the draw about its middle, so a target may lie off the surface: with extent 800, r = 0
// gives -100 and r = 1 gives 900.
static float SpanTarget(float r, std::int32_t extent) {
    return static_cast<float>(((static_cast<double>(r) - 0.5) / 0.8 + 0.5) * extent);
}

void SaverState::SpanChange() {
    Chain.TargetX = SpanTarget(Rng.Next(), Screen.ScreenW);
    Chain.TargetY = SpanTarget(Rng.Next(), Screen.ScreenH);
    SpanClock = 0;
    if (Config.SizeRandom == 1) {
        Pool.SizeLevel = static_cast<float>(std::floor(static_cast<double>(Rng.Next()) * 10.0));
        ResizeLiveSparks(Pool, Pool.LiveLast, Screen.ScreenH);
    }
    if (Config.ExplosionRandom == 1 || Config.ScatterRandom == 1) {
        Chain.ExplosionLevel = static_cast<float>(std::floor(static_cast<double>(Rng.Next()) * 100.0));
        Chain.ScatterLevel = static_cast<float>(std::floor(static_cast<double>(Rng.Next()) * 100.0));
        RollEmitterBlast(Chain, Rng, TimeStep);
    }
    if (Config.QuantityRandom == 1) {
        // A draw of 0.5 gives 750.5, floored to 750. The size is set first so that the reset sees
        // it.
        Pool.PoolSize = static_cast<std::int32_t>(std::floor(static_cast<double>(Rng.Next()) * 501.0 + 500.0));
        ResetPool(Pool);
    }
}

}  // namespace flurvane
