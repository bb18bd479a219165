#pragma once
// The machine-speed calibration: how long a fixed arithmetic work load takes
// on this machine, turned into the time scale `TimeStep` and the chain's
// easing divisors `HeadLag` and `FollowLag`.

#include <cstdint>

#include "base/random.h"
#include "base/tick_clock.h"
#include "saver/time_step.h"

namespace flurvane {

// Milliseconds of one work-load run times this gives `TimeStep`.
inline constexpr float kTimeStepScale = 0.0065f;

// The figures of the measurement that counts, beside its result.
struct CalibrationRecord {
    std::int32_t CalibStart = 0;    // tick at which the measurement began
    std::int32_t CalibElapsed = 0;  // milliseconds measured
    std::int32_t Runs = 0;          // work-load runs made
    TimeSteps Steps;
    std::int32_t Measurements = 0;  // measurements made (1 when the first saw no gap)
    bool Disturbed = false;         // every measurement saw a gap (see below)
};

// A run whose tick difference exceeds both this and kGapMedianFactor times
// the median of the measurement's earlier runs is a gap: the process was
// stopped or the machine suspended, and the time says nothing about speed.
inline constexpr std::uint32_t kGapMinimumMilliseconds = 50;
inline constexpr std::uint32_t kGapMedianFactor = 10;
// A measurement that saw a gap is made again, up to this many in all.
inline constexpr std::int32_t kMaximumMeasurements = 3;

// A stuck tick counter must not hang the saver: the measurement also ends
// after this many runs, and LimitTimeStep replaces what it gives.
inline constexpr std::int32_t kMaximumCalibrationRuns = 50000;

// One measurement runs `BenchmarkWork` until at least 200 ms have passed on
// the tick counter (at least once, at most maximumRuns times); then TimeStep
// = elapsed / runs * kTimeStepScale in double precision stored as a float,
// HeadLag = 0.7 / TimeStep, FollowLag = 0.4 / TimeStep but never below 1.
// The elapsed time is the unsigned 32-bit difference of two readings, so a
// counter that wraps during the measurement does no harm.
//
// A measurement that saw a gap (see kGapMinimumMilliseconds; the first run
// has no earlier runs and is never one) is made again, up to
// kMaximumMeasurements in all; the first one without a gap counts, exactly as
// above. When every one saw a gap, the gap runs are left out of each (their
// milliseconds and their count) and the measurement whose remaining runs are
// fastest counts; `Disturbed` is then set and CalibElapsed and Runs are the
// figures without the gaps. A machine that is slow throughout has no gaps.
CalibrationRecord CalibrateSpeedRecord(Random& random, TickCounter& ticks,
                                       std::int32_t maximumRuns = kMaximumCalibrationRuns);

// CalibrateSpeedRecord's time steps.
TimeSteps CalibrateSpeed(Random& random, TickCounter& ticks);

// The fixed work load: 2 x 4000 iterations, each drawing three random numbers
// (an index 0 to 100, a value 0 to 1200 stored there, an index 0 or 1) and
// squaring the square root of the element at the last index. The result is
// kept where the optimiser must assume it is read, so no work is dropped.
void BenchmarkWork(Random& random);

// The time step range the saver runs with.
inline constexpr float kMinimumTimeStep = 0.0325f;  // a 5 ms work-load run
inline constexpr float kMaximumTimeStep = 1.0f;

// Takes a measured time step into [kMinimumTimeStep, kMaximumTimeStep]
// (zero, negative and non-finite values become kMinimumTimeStep) and derives
// HeadLag and FollowLag again from the value in force.
TimeSteps LimitTimeStep(const TimeSteps& measured);

}  // namespace flurvane
