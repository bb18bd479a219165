#pragma once
// What a present must send.
//
// A host shows frames on something that keeps its picture from one present
// to the next: a window, an X image, a compositor's surface, a canvas. The
// surface is black at the start of every frame except where that frame
// draws, so the new frame differs from the picture shown only inside the
// rectangles this frame drew and the rectangles the last presented frame
// drew (black on the surface again, still lit on the screen). Frames drawn
// and never shown, between the two, do not count: what they drew was erased
// before anyone saw it.
//
// The driver keeps the second list (`FrameDamage`) and hands a host both as
// one (`FrameChanges::Send`), so no host keeps a record of its own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "render/surface.h"

namespace flurvane {

// A rectangle of surface pixels in window coordinates (top line 0, x to the
// right), as hosts present them.
struct PixelRect {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool Empty() const { return Width <= 0 || Height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

// The smallest rectangle holding every non-empty one of `rects`; empty when
// there is none.
PixelRect BoundsOf(std::span<const PixelRect> rects);

// A drawn rectangle of the surface in window pixels, clipped to the surface;
// empty when nothing of it lies on the surface (or no surface is attached).
PixelRect WindowRect(const Surface& surface, const DirtyRect& drawn);

// The driver's record for the rule above. Per frame: Collect() after the
// frame is drawn, the present, then Presented() when the present showed it.
// Room for two frames of one rectangle per spark slot is kept from the
// start, so no frame allocates.
class FrameDamage {
public:
    FrameDamage();

    // Takes the rectangles the surface's current frame drew (window pixels,
    // clipped, the empty ones left out), after those of the last presented
    // frame. A frame collected and not shown is dropped by the next collect.
    void Collect(const Surface& surface);
    // The frame collected last reached the screen: its rectangles are what
    // the next present must repair.
    void Presented();
    // New memory on both sides (a resize): nothing is on the screen that the
    // surface does not hold, so only the next frame's own rectangles count.
    void Forget();
    // The record of one part of a larger surface, for a host that shows a
    // surface in parts (one saver spanning several outputs, each showing
    // its part): `whole`'s rectangles that meet `part`, cut to it and moved
    // to the part's own pixels, the last presented frame's first as in
    // `whole`. It is rebuilt for every frame; Collect and Presented are not
    // used with it.
    void TakePart(std::span<const PixelRect> send, std::size_t shown, const PixelRect& part);

    // The last presented frame's rectangles followed by this frame's.
    std::span<const PixelRect> Send() const { return rects_; }
    // This frame's rectangles only.
    std::span<const PixelRect> Drawn() const { return std::span<const PixelRect>(rects_).subspan(shown_); }

private:
    std::vector<PixelRect> rects_;  // the last presented frame's, then this frame's
    std::size_t shown_ = 0;         // how many of them are the last presented frame's
    bool collected_ = false;        // a frame was collected and not yet shown
};

// What one frame changed, handed to the host's present. The surface holds
// the frame as drawn.
class FrameChanges {
public:
    FrameChanges(const Surface& surface, const FrameDamage& damage) : surface_(surface), damage_(damage) {}

    // Every rectangle the present must bring to the screen (see above), in
    // window pixels, each on the surface. They may overlap.
    std::span<const PixelRect> Send() const { return damage_.Send(); }
    // The smallest rectangle holding all of Send(); empty when nothing is
    // to be sent.
    PixelRect SendBounds() const { return BoundsOf(Send()); }
    // The part of Send() this frame drew. A host whose buffers take turns
    // (each still holding the frame it last showed) repairs a buffer with
    // these and the rectangles of the frame that buffer holds.
    std::span<const PixelRect> Drawn() const { return damage_.Drawn(); }

    // The surface: bottom-up rows of B, G, R, X bytes.
    const std::uint8_t* Pixels() const { return surface_.PixelBytes; }
    std::int32_t Width() const { return surface_.ScreenW; }
    std::int32_t Height() const { return surface_.ScreenH; }
    std::int32_t RowBytes() const { return surface_.RowBytes; }
    // The first byte of window line `line` (top line 0, within the surface).
    const std::uint8_t* Row(std::int32_t line) const { return surface_.Row(line); }

private:
    const Surface& surface_;
    const FrameDamage& damage_;
};

}  // namespace flurvane
