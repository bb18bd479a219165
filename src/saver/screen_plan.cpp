/*
 * Turns lists of display rectangles into drawing rectangles and keeps no state between calls.
 * Monitor planning drops the empty areas, moves the primary to the front, then emits screens for
 * the mode. Span layout reads its outputs twice: the first pass settles the common box and scale,
 * and the second places the parts, because no part can be placed until the final origin and scale
 * are known.
 */
#include "saver/screen_plan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace flurvane {

PixelRect BoundingBox(std::span<const MonitorArea> monitors) {
    std::vector<PixelRect> rects;
    rects.reserve(monitors.size());
    for (const MonitorArea& m : monitors) rects.push_back(m.Area);
    return BoundsOf(rects);
}

std::vector<PlannedScreen> PlanScreens(std::span<const MonitorArea> monitors, MonitorMode mode) {
    std::vector<const MonitorArea*> usable;
    for (const MonitorArea& m : monitors)
        if (!m.Area.Empty()) usable.push_back(&m);
    if (usable.empty()) return {};
    // The primary goes first; a list without one takes its first monitor.
    const auto primary = std::find_if(usable.begin(), usable.end(), [](const MonitorArea* m) { return m->Primary; });
    // Rotating, unlike swapping, keeps the others in listed order: A, B, C with C primary becomes
    // C, A, B, so `Each` gives them streams 0, 1 and 2.
    if (primary != usable.end()) std::rotate(usable.begin(), primary, primary + 1);

    std::vector<PlannedScreen> screens;
    switch (mode) {
    case MonitorMode::Span: {
        std::vector<MonitorArea> areas;
        for (const MonitorArea* m : usable) areas.push_back(*m);
        screens.push_back({BoundingBox(areas), true, 0});
        break;
    }
    case MonitorMode::Each:
        for (std::size_t i = 0; i < usable.size(); ++i)
            screens.push_back({usable[i]->Area, true, static_cast<std::uint32_t>(i)});
        break;
    case MonitorMode::Primary:
        for (std::size_t i = 0; i < usable.size(); ++i) screens.push_back({usable[i]->Area, i == 0, 0});
        break;
    }
    return screens;
}

namespace {

std::int32_t ScaledEdge(std::int64_t logical, double scale) {
    return static_cast<std::int32_t>(std::llround(static_cast<double>(logical) * scale));
}

}  // namespace

SpanLayout PlanSpan(std::span<const OutputPlace> outputs) {
    SpanLayout layout;
    bool any = false;
    double scale = 0;
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    for (const OutputPlace& o : outputs) {
        if (o.Logical.Empty()) continue;
        scale = std::max(scale, o.Scale);
        const std::int64_t l = o.Logical.X, t = o.Logical.Y;
        const std::int64_t r = l + o.Logical.Width, b = t + o.Logical.Height;
        // The first non-empty output seeds the box; starting from the zeros would stretch it to
        // the origin when every output lies at, say, x = 100 or beyond.
        left = any ? std::min(left, l) : l;
        top = any ? std::min(top, t) : t;
        right = any ? std::max(right, r) : r;
        bottom = any ? std::max(bottom, b) : b;
        any = true;
    }
    // A compositor that tells no scale (or a nonsense one) means 1.
    layout.Scale = scale > 0 && std::isfinite(scale) ? scale : 1;
    if (!any) {
        layout.Parts.assign(outputs.size(), PixelRect{});
        return layout;
    }
    layout.Width = ScaledEdge(right - left, layout.Scale);
    layout.Height = ScaledEdge(bottom - top, layout.Scale);
    for (const OutputPlace& o : outputs) {
        if (o.Logical.Empty()) {
            // An empty entry keeps `Parts` index for index with `outputs`.
            layout.Parts.push_back({});
            continue;
        }
        const std::int32_t x0 = ScaledEdge(o.Logical.X - left, layout.Scale);
        const std::int32_t y0 = ScaledEdge(o.Logical.Y - top, layout.Scale);
        const std::int32_t x1 = ScaledEdge(o.Logical.X + static_cast<std::int64_t>(o.Logical.Width) - left, layout.Scale);
        const std::int32_t y1 = ScaledEdge(o.Logical.Y + static_cast<std::int64_t>(o.Logical.Height) - top, layout.Scale);
        // Sizes are differences of rounded edges. Two outputs 101 wide at scale 1.25 have edges 0,
        // 126 and 253, so widths 126 and 127; rounding each width alone would give 126 twice and
        // lose a column.
        layout.Parts.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    return layout;
}

}  // namespace flurvane
