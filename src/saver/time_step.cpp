/*
 * Longer steps give smaller lags: a step of 0.5 gives 1.4 and 0.8, the latter raised to 1.
 */
#include "saver/time_step.h"

namespace flurvane {

TimeSteps DeriveLags(float timeStep) {
    TimeSteps steps;
    steps.TimeStep = timeStep;
    steps.HeadLag = static_cast<float>(0.7 / static_cast<double>(timeStep));
    steps.FollowLag = static_cast<float>(0.4 / static_cast<double>(timeStep));
    if (steps.FollowLag < 1.0f) steps.FollowLag = 1.0f;
    return steps;
}

}  // namespace flurvane
