#pragma once
// The Linux host's present path under an Xvfb of the benchmark's own.

namespace flurvane::bench {

// Registers "Present/<size>/<whole|changed>" benchmarks; each starts (and
// ends) its own Xvfb. Does nothing when Xvfb cannot be started.
void RegisterPresentBenchmarks(int frames);

// One table of the figures of the present benchmarks that ran.
void PrintPresentSummary();

}  // namespace flurvane::bench
