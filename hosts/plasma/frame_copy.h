#pragma once
// The wallpaper's copy of a frame: the rectangles a present must send, from
// the saver's surface (bottom-up rows of blue, green, red and an unused
// byte) into the picture the scene graph shows (top-down rows of 32-bit
// pixels 0xAARRGGBB, as QImage::Format_RGB32 keeps them), the fourth byte
// made opaque on the way, since a texture reads it as alpha.
//
// Plain memory, without Qt, so a unit test holds it.

#include <cstdint>
#include <span>

#include "saver/frame_changes.h"

namespace flurvane::plasma {

// A top-down picture of `Width` x `Height` pixels whose rows start
// `RowBytes` apart.
struct PictureRows {
    std::uint8_t* Pixels = nullptr;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int64_t RowBytes = 0;
};

// Copies every rectangle of `rects` (window pixels: top line 0) from the
// surface to the picture of the same size, and returns their bounds, the part
// of the picture that changed (empty when nothing did). A rectangle is
// clipped to both; sizes that differ copy nothing.
PixelRect CopyFrameRects(const std::uint8_t* surface, std::int32_t width, std::int32_t height,
                         std::int32_t surfaceRowBytes, std::span<const PixelRect> rects, const PictureRows& picture);

}  // namespace flurvane::plasma
