#pragma once
// The scale rules of one output's surface, without any Wayland code: how
// many buffer pixels a surface of a given size in surface units gets, which
// buffer scale the surface is given for it, how many pixels the pictures
// drawn over a frame have per unit, and how damage in buffer pixels becomes
// damage in surface units for compositors that take only those.
//
// The output's integer scale (wl_output.scale, in force from its done event)
// goes through the buffer scale where the compositor has it (wl_surface
// version 3); a fractional scale (wp_fractional_scale_v1's preferred scale,
// in 120ths) goes through a viewport and outranks it.

#include <cstdint>

#include "saver/frame_changes.h"

namespace flurvane::wayland {

class OutputScale {
public:
    // wl_output.scale: in force from the output's next done event.
    void SetPending(int factor) { pending_ = factor; }
    // The done event: the pending integer scale (at least 1) takes effect.
    // True when a surface of the integer scale must be made anew for it.
    bool TakePending();
    // The preferred fractional scale in 120ths: true when it changed (0,
    // which the protocol never sends, changes nothing).
    bool SetPreferred(std::uint32_t scale120);
    int Integer() const { return integer_; }
    // The preferred fractional scale (0 when none was offered).
    double PreferredScale() const { return scale120_ / 120.0; }
    // A fractional scale is in force: one was offered, and the surface has
    // a viewport to apply it.
    bool Fractional(bool viewport) const { return scale120_ != 0 && viewport; }

    // The buffer for a surface of `width` x `height` units: its size in
    // pixels, the buffer scale to set on the surface first (0: leave it),
    // and whether the viewport's destination is the surface's size (the
    // fractional scale). `viewport`: the surface has one;
    // `bufferScaleRequest`: the compositor's wl_surface has set_buffer_scale.
    struct Buffer {
        int Width = 0;
        int Height = 0;
        int SetBufferScale = 0;
        bool Fractional = false;
    };
    Buffer Apply(int width, int height, bool viewport, bool bufferScaleRequest);
    // One pixel stretched by the viewport covers the surface: back to a
    // buffer scale of 1. True when the surface must be told so.
    bool ResetToOne();

    // Output pixels per surface unit, as the buffers are made.
    double PictureScale(bool viewport) const;
    // A rectangle of buffer pixels in surface units, rounded outwards (for
    // compositors without damage_buffer).
    PixelRect ToSurfaceUnits(const PixelRect& pixels) const;

private:
    int pending_ = 1;
    int integer_ = 1;
    std::uint32_t scale120_ = 0;  // 0: no fractional scale offered
    int applied_ = 0;             // the buffer scale set on the surface; 0 before the first buffer
};

}  // namespace flurvane::wayland
