#pragma once
// The benchmark scenarios and one core frame split into its timed phases.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/random.h"
#include "pixel_buffer.h"
#include "render/rasterizer_fast.h"
#include "saver/offscreen_run.h"
#include "settings/settings.h"

namespace flurvane::bench {

struct Scenario {
    const char* Name;
    std::int32_t Width;
    std::int32_t Height;
    Settings Config;
    float TimeStep;
};

// "default", "heavy" and "heavy-4k".
const std::vector<Scenario>& Scenarios();

// A saver of the scenario drawing through `path`, warmed up until its pool
// is full and the chain has left its starting corner, so every measured
// frame is a steady one.
struct ScenarioRun {
    ScenarioRun(const Scenario& scenario, const RasterRow* path);
    Random Rng;
    PixelBuffer Memory;  // the surface memory, as the Linux saver allocates it
    OffscreenRun Run;
    std::int64_t WarmUpFrames = 0;
};

// What one frame cost, in nanoseconds per phase, and what it drew.
struct FrameCost {
    double Chain = 0;   // HeadStep, the FollowSteps, the span change and its clock
    double Sparks = 0;  // UpdateSparks with its drawing
    double Erase = 0;   // EraseDirtyRects
    double Floor = 0;   // a plain write and erase of every drawn rectangle's pixels
    std::int64_t BoxPixels = 0;  // pixels of the drawn rectangles on the surface
    double Frame() const { return Chain + Sparks + Erase; }
};

// One frame of SaverState::Frame() and EraseFrame(), step by step with a
// clock read between the phases. With `floor`, the plain write and erase of
// the recorded rectangles runs between drawing and erasing, timed apart.
FrameCost TimedFrame(SaverState& s, bool floor);

// Whether TimedFrame gives the same frames as SaverState::Frame(): checked
// once at start-up, so the timed phases cannot drift from the saver's frame.
bool TimedFrameMatchesSaver();

}  // namespace flurvane::bench
