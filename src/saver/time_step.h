#pragma once
// The machine-speed time scale and the chain's easing divisors.

namespace flurvane {

struct TimeSteps {
    float TimeStep = 0;
    float HeadLag = 0;
    float FollowLag = 0;
};

// HeadLag and FollowLag derived from a time step: 0.7 / step and 0.4 / step,
// each stored as a 32-bit float, FollowLag never below 1.
TimeSteps DeriveLags(float timeStep);

}  // namespace flurvane
