#pragma once
// The saver's whole state and its entry points.
//
// One object holds every working value of the saver: the emitter chain and
// the spark pool (each with its own state, from sim/), the surface, the time
// step and the span clock. The driver (saver_run.h) calls, in this order:
//
//   Load(settings, steps)   working values from the settings and time step
//   Resize(pixels, ...)     a new surface (the window's size changed); the
//                           rectangles of the old one are forgotten
//   Activate()              builds the chain and the pool, once
//   Frame()                 chain, sparks, span change: the frame to present
//   Frame(false)            the same step, the sparks not drawn (a frame
//                           that is not shown)
//   EraseFrame()            blacks out what Frame() drew, after the present
//   End()                   detaches the surface views
//
// Nothing here allocates after construction.

#include <cstdint>

#include "base/random.h"
#include "render/rasterizer_fast.h"
#include "render/surface.h"
#include "saver/time_step.h"
#include "settings/settings.h"
#include "sim/emitters.h"
#include "sim/pool.h"

namespace flurvane {

struct SaverState {
    explicit SaverState(Random& random);

    // Entry points.
    void Load(const Settings& settings, const TimeSteps& steps);
    void Resize(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes);
    void Activate();
    void Frame(bool draw = true);
    void EraseFrame();
    void End();

    // One span change: a new target and the re-rolls whose switches are on.
    void SpanChange();

    Random& Rng;
    Settings Config;  // the settings as loaded; the switches are read at every span change

    EmitterChain Chain;
    SparkPool Pool;

    // Surface, and the drawing path the driver chose, resolved once to a
    // row this processor runs (the best fast path unless another is asked
    // for).
    Surface Screen;
    const RasterRow* Raster = &BestRaster();

    // The machine-speed time scale and the span clock.
    float TimeStep = 0;
    float SpanClock = 0;
    float SpanLength = 0;
    // Activate() ran: its set-up runs once per saver run. Whether the saver
    // runs is the driver's phase (SaverRun::Phase), not the state's.
    bool Activated = false;
};

}  // namespace flurvane
