#pragma once
// Which savers a host runs on several monitors, and where, for the monitor
// mode of the settings file (settings/monitor_mode.h).
//
// `PlanScreens` takes the monitors as the system lists them (rectangles in
// one shared pixel space, a virtual screen, one of them the primary) and
// gives the screens to cover, the saver's first:
//   - each: one animated screen per monitor, in its own pixels; the
//     primary on the default random stream (stream 0), so one monitor
//     shows what it always showed, and every other on a stream of its own
//     (1, 2, ... in the order listed);
//   - span: one animated screen over the box around every monitor;
//   - primary: the primary animated, every other monitor black.
// Monitors of no area are left out. With none left, nothing is planned and
// the host covers what it covered before (its primary screen).
//
// `PlanSpan` lays one saver across outputs placed in logical units at
// unequal or fractional scales (Wayland): the span is drawn in the largest
// scale's pixels, and each output shows its part of it, which its own
// compositor scales once to the output (or not at all at that scale).

#include <cstdint>
#include <span>
#include <vector>

#include "saver/frame_changes.h"
#include "settings/monitor_mode.h"

namespace flurvane {

// One monitor: its rectangle in the shared pixel space.
struct MonitorArea {
    PixelRect Area;
    bool Primary = false;
};

struct PlannedScreen {
    PixelRect Area;             // in the shared pixel space
    bool Animated = true;       // false: a black screen
    std::uint32_t Stream = 0;   // the random stream of an animated one (0 for a black one)
    bool operator==(const PlannedScreen&) const = default;
};

std::vector<PlannedScreen> PlanScreens(std::span<const MonitorArea> monitors, MonitorMode mode);

// The box around every non-empty rectangle (empty when there is none).
PixelRect BoundingBox(std::span<const MonitorArea> monitors);

// One output of a span: where the compositor places it, in logical units,
// and its scale (1, 1.25, 1.5, 2 ...).
struct OutputPlace {
    PixelRect Logical;
    double Scale = 1;
};

struct SpanLayout {
    double Scale = 1;              // the largest scale: span pixels per logical unit
    std::int32_t Width = 0;        // the span's surface, in span pixels
    std::int32_t Height = 0;
    std::vector<PixelRect> Parts;  // per output, in order: its part of the span, in span pixels
};

// Each edge is the logical edge times the scale, rounded to the nearest
// pixel, so outputs that touch share their seam pixel for pixel: no column
// is shown twice or lost. Outputs of no area get an empty part.
SpanLayout PlanSpan(std::span<const OutputPlace> outputs);

}  // namespace flurvane
