#pragma once
// Two aids for tests that compare a saver's screen with the offscreen
// renderer, honoured by every Linux saver program:
//
//   FLURVANE_TEST_TIME_STEP=T   a fixed time step T (0.0001 to 10) in place
//                               of the speed measurement, which then draws
//                               nothing from the random source
//   FLURVANE_TEST_HOLD_FRAME=N  the animation stops after frame N (1 or
//                               more) and keeps that frame on the screen
//
// With both, the screen shows what `flurvane-render --time-step T --frames N`
// writes for the same size and settings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "saver/saver_run.h"

namespace flurvane {

inline constexpr const char kTestTimeStepVariable[] = "FLURVANE_TEST_TIME_STEP";
inline constexpr const char kTestHoldFrameVariable[] = "FLURVANE_TEST_HOLD_FRAME";

struct TestAids {
    std::optional<float> TimeStep;
    std::optional<std::int64_t> HoldFrame;
    // One line per value that was set but could not be used (it is then
    // ignored), for stderr.
    std::vector<std::string> Complaints;
};

// The aids from the two values as the environment gives them (null: unset).
// The time step is read as plain decimal digits with an optional point and
// converted like the renderer's --time-step; the frame as a whole number.
TestAids ReadTestAids(const char* timeStep, const char* holdFrame);

// The one place a Linux saver program reads the aids and the drawing path
// (FLURVANE_RASTER): the driver options they give (the fixed step, the held
// frame and the path, nothing else set), from the process environment,
// complaints on stderr. Each program calls it once, where it starts its
// savers, and hands the options on.
SaverRunOptions TestAidOptions();

}  // namespace flurvane
