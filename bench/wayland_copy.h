#pragma once
// The Wayland host's copy from the saver's surface into the buffers a
// compositor shows (BufferCopy), without a compositor.

namespace flurvane::bench {

// Registers "WaylandCopy/<scenario>" benchmarks.
void RegisterWaylandCopyBenchmarks(int frames);

// One table of the figures of the copy benchmarks that ran.
void PrintWaylandCopySummary();

}  // namespace flurvane::bench
