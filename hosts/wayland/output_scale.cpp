/*
 * Turns an output's announced scales into buffer sizes, a picture scale and damage rectangles.
 * TakePending and SetPreferred store the integer and fractional scales. Apply sizes the buffer
 * from them and records the buffer scale in applied_, which the other methods rely on, so its
 * SetBufferScale must reach the surface.
 */
#include "output_scale.h"

#include <algorithm>

namespace flurvane::wayland {

bool OutputScale::TakePending() {
    integer_ = std::max(pending_, 1);
    // A fractional scale outranks the integer one.
    return scale120_ == 0 && integer_ != applied_;
}

bool OutputScale::SetPreferred(std::uint32_t scale120) {
    if (scale120 == 0 || scale120 == scale120_) return false;
    scale120_ = scale120;
    return true;
}

OutputScale::Buffer OutputScale::Apply(int width, int height, bool viewport, bool bufferScaleRequest) {
    Buffer buffer;
    if (Fractional(viewport)) {
        // Rounded to the nearest pixel, halves up, as the protocol asks.
        buffer.Width = static_cast<int>((static_cast<std::int64_t>(width) * scale120_ + 60) / 120);
        buffer.Height = static_cast<int>((static_cast<std::int64_t>(height) * scale120_ + 60) / 120);
        // Also true before the first buffer, when applied_ is 0.
        if (applied_ != 1 && bufferScaleRequest) buffer.SetBufferScale = 1;
        applied_ = 1;
        buffer.Fractional = true;
        return buffer;
    }
    const int scale = bufferScaleRequest ? integer_ : 1;
    buffer.Width = width * scale;
    buffer.Height = height * scale;
    // A surface starts at scale 1: set only what differs from that.
    if (scale != applied_ && (scale > 1 || applied_ > 1)) buffer.SetBufferScale = scale;
    applied_ = scale;
    return buffer;
}

bool OutputScale::ResetToOne() {
    const bool set = applied_ > 1;
    applied_ = 1;
    return set;
}

double OutputScale::PictureScale(bool viewport) const {
    if (Fractional(viewport)) return scale120_ / 120.0;
    return std::max(applied_, 1);
}

PixelRect OutputScale::ToSurfaceUnits(const PixelRect& r) const {
    // applied_ is 0 until the first Apply, and would divide by zero.
    const int s = std::max(applied_, 1);
    // At scale 2, X 3 and Width 2 give left 3 / 2 = 1 and right (3 + 2 + 1) / 2 = 3, so a width of
    // 2.
    return {r.X / s, r.Y / s, (r.X + r.Width + s - 1) / s - r.X / s, (r.Y + r.Height + s - 1) / s - r.Y / s};
}

}  // namespace flurvane::wayland
