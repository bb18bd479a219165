#include "saver/saver_state.h"

#include <cmath>

#include "base/numeric.h"
#include "render/rasterizer.h"
#include "sim/emitters.h"
#include "sim/pool.h"

namespace flurvane {

SaverState::SaverState(Random& random)
    : Rng(random),
      Sparks(kSparkSlots),
      SizeJitter(kSparkSlots, 0.0f),
      FreeList(kSparkSlots, 0),
      LiveList(kSparkSlots, 0) {
    // Every drawn spark appends one rectangle, and at most every slot is
    // live, so this capacity is never outgrown.
    Screen.DirtyRects.reserve(kSparkSlots);
}

void SaverState::Load(const Settings& settings, const TimeSteps& steps) {
    Config = settings;
    PoolLast = -1;
    TimeStepScale = 0.0065f;
    TimeStep = steps.TimeStep;
    HeadLag = steps.HeadLag;
    FollowLag = steps.FollowLag;
    EmitterCount = 50;
    // The spark arrays hold 50,000 slots; a hand-edited quantity is kept inside.
    PoolSize = settings.Quantity;
    if (PoolSize > kMaxPoolSize) PoolSize = kMaxPoolSize;
    if (PoolSize < 0) PoolSize = 0;
    ExplosionLevel = settings.Explosion;
    ScatterLevel = settings.Scatter;
    RateBase = 10;
    RateRange = 10;
    LifeBase = 3;
    LifeRange = 0;
    SizeLevel = settings.Size;
    InheritDivisor = 12;
    Running = true;
    BaseRed = 0;
    BaseGreen = 0;
    BaseBlue = 255;
    BaseHue = static_cast<float>(static_cast<double>(Rng.Next()) * 6.0);
    HueSpan = 6;
    SpanLength = static_cast<float>(settings.Span);
}

void SaverState::Resize(std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t rowBytes) {
    Surface& s = Screen;
    if (pixels == nullptr || width <= 0 || height <= 0 || rowBytes < 4 * width) {
        // No surface: nothing is drawn or erased until the next good resize.
        s.ScreenW = 0;
        s.ScreenH = 0;
        s.RowBytes = 0;
        s.LastX = -1;
        s.LastY = -1;
        s.PixelBytes = nullptr;
        s.PixelLongs = nullptr;
    } else {
        s.ScreenW = width;
        s.ScreenH = height;
        s.RowBytes = rowBytes;
        s.LastX = width - 1;
        s.LastY = height - 1;
        s.PixelBytes = pixels;
        s.PixelLongs = reinterpret_cast<std::uint32_t*>(pixels);
    }
    for (Spark& spark : Sparks) PlaceSparkRows(spark, s.ScreenH);
}

void SaverState::Activate() {
    // The set-up runs once per saver run, however often the host activates.
    if (Activated) return;
    Activated = true;
    ResetPool(*this);
    BuildEmitters(*this);
    ScaleEmitterParams(*this);
    RollSizeJitter(*this);
    InitSparkShapes(*this);
}

void SaverState::Frame() {
    HeadStep(*this, Emitters[0]);
    const std::int32_t last = LastEmitter;
    for (std::int32_t i = 1; i <= last; ++i) FollowStep(*this, Emitters[i - 1], Emitters[i]);
    if (Screen.ScreenH > 0) UpdateSparks(*this);
    if (SpanClock > SpanLength) SpanChange();
    SpanClock = static_cast<float>(static_cast<double>(SpanClock) + TimeStep);
}

void SaverState::EraseFrame() { EraseSparkRects(Raster, Screen); }

void SaverState::End() {
    Running = false;
    Screen.PixelBytes = nullptr;
    Screen.PixelLongs = nullptr;
}

static float SpanTarget(float r, std::int32_t extent) {
    return static_cast<float>(((static_cast<double>(r) - 0.5) / 0.8 + 0.5) * extent);
}

void SaverState::SpanChange() {
    TargetX = SpanTarget(Rng.Next(), Screen.ScreenW);
    TargetY = SpanTarget(Rng.Next(), Screen.ScreenH);
    SpanClock = 0;
    if (Config.SizeRandom == 1) {
        SizeLevel = static_cast<float>(std::floor(static_cast<double>(Rng.Next()) * 10.0));
        ResizeLiveSparks(*this, LiveLast);
    }
    if (Config.ExplosionRandom == 1 || Config.ScatterRandom == 1) {
        ExplosionLevel = static_cast<float>(std::floor(static_cast<double>(Rng.Next()) * 100.0));
        ScatterLevel = static_cast<float>(std::floor(static_cast<double>(Rng.Next()) * 100.0));
        RollEmitterBlast(*this);
    }
    if (Config.QuantityRandom == 1) {
        PoolSize = static_cast<std::int32_t>(std::floor(static_cast<double>(Rng.Next()) * 501.0 + 500.0));
        ResetPool(*this);
    }
}

}  // namespace flurvane
