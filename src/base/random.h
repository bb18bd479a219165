#pragma once
// The process's one uniform random source.
//
// PCG-XSH-RR with a 64-bit state and 32-bit output, started from fixed state
// and increment values and never seeded, so every run draws the same
// sequence. A draw is the top 24 bits of the output scaled by 2^-24: a
// 32-bit float in [0, 1), exact.
//
// A program that runs several savers at once (one per monitor) gives each
// its own stream of the same generator: stream 0 is the default sequence,
// every other stream has its own increment and starting state.

#include <cstdint>

namespace flurvane {

class Random {
public:
    static constexpr std::uint64_t kStartState = 0x853c49e6748fea9bULL;
    static constexpr std::uint64_t kIncrement = 0xda3e39cb94b95bdbULL;

    Random() = default;

    // Stream `n`; Stream(0) draws exactly what Random() draws.
    static Random Stream(std::uint32_t n) {
        Random r;
        if (n == 0) return r;
        // An odd increment per stream (PCG's stream selector) and a start
        // state of its own, stepped once so the first output differs too.
        r.increment_ = kIncrement + 2 * static_cast<std::uint64_t>(n) * 0x9e3779b97f4a7c15ULL;
        r.state_ = kStartState + static_cast<std::uint64_t>(n) * 0xd1b54a32d192ed03ULL;
        r.NextBits();
        return r;
    }

    // One step of the generator: the raw 32-bit output.
    std::uint32_t NextBits() {
        const std::uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + increment_;
        const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
        const auto rot = static_cast<std::uint32_t>(old >> 59);
        return (xorshifted >> rot) | (xorshifted << ((0u - rot) & 31u));
    }

    // One draw: a 32-bit float in [0, 1).
    float Next() { return static_cast<float>(NextBits() >> 8) * 0x1p-24f; }

    std::uint64_t State() const { return state_; }

private:
    std::uint64_t state_ = kStartState;
    std::uint64_t increment_ = kIncrement;
};

}  // namespace flurvane
