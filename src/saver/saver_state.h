#pragma once
// The saver's whole state and its entry points.
//
// One object holds every working value of the simulation: the emitter chain,
// the spark pool, the surface values and the levels the span changes re-roll.
// Hosts drive it through a handful of calls:
//
//   Load(settings, steps)   working values from the settings and time step
//   Resize(pixels, ...)     a new surface (the window's size changed)
//   Activate()              builds the chain and the pool, once
//   Frame()                 chain, sparks, span change: the frame to present
//   EraseFrame()            blacks out what Frame() drew, after the present
//   End()                   detaches the surface views
//
// Nothing here allocates after construction.

#include <array>
#include <cstdint>
#include <vector>

#include "base/random.h"
#include "render/rasterizer_fast.h"
#include "render/surface.h"
#include "saver/time_step.h"
#include "settings/settings.h"
#include "sim/emitter.h"
#include "sim/spark.h"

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

struct SaverState {
    explicit SaverState(Random& random);

    // Entry points.
    void Load(const Settings& settings, const TimeSteps& steps);
    void Resize(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes);
    void Activate();
    void Frame();
    void EraseFrame();
    void End();

    // One span change: a new target and the re-rolls whose switches are on.
    void SpanChange();

    Random& Rng;
    Settings Config;  // the settings as loaded; the switches are read at every span change

    // Emitter chain.
    std::array<Emitter, kMaxEmitters> Emitters{};
    std::array<std::int32_t, kMaxEmitters> EmitterOrder{};
    std::int32_t EmitterCount = 0;
    std::int32_t LastEmitter = -1;
    HueCursor Hue;

    // Spark pool.
    std::vector<Spark> Sparks;
    std::vector<float> SizeJitter;
    std::vector<std::int32_t> FreeList;
    std::vector<std::int32_t> LiveList;
    std::int32_t PoolSize = 0;
    std::int32_t PoolLast = -1;
    std::int32_t FreeTop = -1;
    std::int32_t LiveLast = -1;

    // Surface, and the drawing path the host chose (the processor's best
    // fast path unless the host asks for the per-pixel reference).
    Surface Screen;
    RasterPath Raster = BestRasterPath();

    // Working values.
    float TargetX = 0;
    float TargetY = 0;
    float SpanClock = 0;
    float SpanLength = 0;
    float TimeStepScale = 0;
    float TimeStep = 0;
    float HeadLag = 0;
    float FollowLag = 0;
    float ExplosionLevel = 0;
    float ScatterLevel = 0;
    float SizeLevel = 0;
    float SizeUnit = 0;
    float RateBase = 0;
    float RateRange = 0;
    float LifeBase = 0;
    float LifeRange = 0;
    std::int32_t InheritDivisor = 0;
    float BaseRed = 0;
    float BaseGreen = 0;
    float BaseBlue = 0;
    float BaseHue = 0;
    float HueSpan = 0;
    bool Running = false;
    bool Activated = false;
};

// The largest pool a settings file can ask for; more slots do not exist.
inline constexpr std::int32_t kMaxPoolSize = kSparkSlots;

}  // namespace flurvane
