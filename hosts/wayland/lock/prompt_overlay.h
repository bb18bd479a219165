#pragma once
// The prompt laid over the saver's frame in the buffer the compositor shows.
//
// The saver's own surface is never drawn on, so its bytes stay those of the
// saver; the prompt is an image of its own (premultiplied ARGB, as Cairo
// draws it) blended over the frame while the frame is copied into a buffer.
// The prompt's place stays the same for an output's size and scale, so
// every present rewrites the same rectangle and nothing of an older prompt
// can stay behind.

#include <cstdint>
#include <vector>

#include "saver/saver_run.h"

namespace flurvane::lock {

struct OverlayImage {
    int Width = 0;
    int Height = 0;
    // Top-down rows of Width pixels, each 0xAARRGGBB premultiplied by alpha
    // (Cairo's CAIRO_FORMAT_ARGB32 on this machine).
    std::vector<std::uint32_t> Pixels;
};

// Where the image goes on an output of `width` x `height` pixels: centred,
// clipped to the output.
PixelRect OverlayPlace(int width, int height, const OverlayImage& image);

// Writes the frame's pixels inside `place`, with the image blended over
// them, into `buffer` (top-down rows of `stride` bytes, the frame's size,
// every fourth byte 0xff). Nothing outside `place` is touched.
void ComposeOverlay(const FrameChanges& frame, const OverlayImage& image, const PixelRect& place,
                    std::uint8_t* buffer, std::int32_t stride);

}  // namespace flurvane::lock
