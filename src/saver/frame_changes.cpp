/*
 * Turns the byte ranges a surface records as drawn into clipped window rectangles, and keeps them
 * in one vector that shown_ splits in two: the last presented frame's first, the current frame's
 * after them. Collect replaces the second part, Presented moves it to the front, and Forget
 * empties both. TakePart instead rebuilds the record from a list passed in.
 */
#include "saver/frame_changes.h"

#include <algorithm>

#include "sim/spark.h"

namespace flurvane {

PixelRect BoundsOf(std::span<const PixelRect> rects) {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (const PixelRect& r : rects) {
        if (r.Empty()) continue;
        // The first non-empty rectangle seeds the bounds; merging it with the initial zeros would
        // pull the corner (0, 0) into the result.
        if (!any) {
            x0 = r.X, y0 = r.Y, x1 = r.X + r.Width, y1 = r.Y + r.Height;
            any = true;
            continue;
        }
        x0 = std::min(x0, r.X);
        y0 = std::min(y0, r.Y);
        x1 = std::max(x1, r.X + r.Width);
        y1 = std::max(y1, r.Y + r.Height);
    }
    if (!any) return {};
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

PixelRect WindowRect(const Surface& s, const DirtyRect& d) {
    if (!s.Attached() || s.RowBytes <= 0) return {};
    if (d.SpanBytes <= 0 || d.EndOffset < d.StartOffset || d.StartOffset < 0) return {};
    // Memory rows run bottom-up: the rectangle's lowest memory row is its
    // bottom screen line.
    const std::int64_t rowBytes = s.RowBytes;
    // Both end rows count as drawn. With RowBytes 400, ScreenH 50, StartOffset 4040, EndOffset
    // 4840 and SpanBytes 80, the rows are 10 to 12 and left is 10, which gives X 10, Y 37, Width
    // 20, Height 3.
    const std::int64_t lowRow = d.StartOffset / rowBytes;
    const std::int64_t highRow = d.EndOffset / rowBytes;
    const std::int64_t left = (d.StartOffset - lowRow * rowBytes) / 4;
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + d.SpanBytes / 4, s.ScreenW);
    const std::int64_t y0 = std::max<std::int64_t>(s.ScreenH - 1 - highRow, 0);
    const std::int64_t y1 = std::min<std::int64_t>(s.ScreenH - lowRow, s.ScreenH);
    if (x1 <= x0 || y1 <= y0) return {};
    return PixelRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                     static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
}

FrameDamage::FrameDamage() { rects_.reserve(2 * static_cast<std::size_t>(kSparkSlots)); }

void FrameDamage::Collect(const Surface& surface) {
    // Cuts off a frame that was collected but never presented.
    rects_.resize(shown_);
    collected_ = true;
    const std::size_t count = static_cast<std::size_t>(
        std::clamp<std::int32_t>(surface.DirtyCount, 0, static_cast<std::int32_t>(surface.DirtyRects.size())));
    for (std::size_t k = 0; k < count; ++k) {
        const PixelRect r = WindowRect(surface, surface.DirtyRects[k]);
        if (!r.Empty()) rects_.push_back(r);
    }
}

void FrameDamage::Presented() {
    // Without this check, a second call with no new Collect would find nothing after shown_ and
    // wipe the record of what is on the screen.
    if (!collected_) return;
    collected_ = false;
    // This frame's part moves to the front: it is the last presented now.
    std::copy(rects_.begin() + static_cast<std::ptrdiff_t>(shown_), rects_.end(), rects_.begin());
    rects_.resize(rects_.size() - shown_);
    shown_ = rects_.size();
}

void FrameDamage::TakePart(std::span<const PixelRect> send, std::size_t shown, const PixelRect& part) {
    // The list is cleared before `send` is read, so `send` must not be a view of this same record.
    rects_.clear();
    shown_ = 0;
    collected_ = false;
    for (std::size_t k = 0; k < send.size(); ++k) {
        const PixelRect& r = send[k];
        const std::int64_t x0 = std::max<std::int64_t>(r.X, part.X), y0 = std::max<std::int64_t>(r.Y, part.Y);
        const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(r.X) + r.Width,
                                                       static_cast<std::int64_t>(part.X) + part.Width);
        const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(r.Y) + r.Height,
                                                       static_cast<std::int64_t>(part.Y) + part.Height);
        if (x1 <= x0 || y1 <= y0) continue;
        rects_.push_back({static_cast<std::int32_t>(x0 - part.X), static_cast<std::int32_t>(y0 - part.Y),
                          static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)});
        // Counts only the shown rectangles that survive the cut, so shown_ still marks the
        // boundary in the shorter list.
        if (k < shown) ++shown_;
    }
}

void FrameDamage::Forget() {
    rects_.clear();
    shown_ = 0;
    collected_ = false;
}

}  // namespace flurvane
