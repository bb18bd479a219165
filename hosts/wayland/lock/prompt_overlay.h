#pragma once
// The prompt laid over the saver's frame in the buffer the compositor shows.
//
// The saver's own surface is never drawn on, so its bytes stay those of the
// saver; the prompt is an image of its own (premultiplied ARGB, as Cairo
// draws it) blended over the frame while the frame is copied into a buffer.
// A present composes the prompt only over the pixels it copied from the
// frame that the prompt covers, and over the whole prompt only in a buffer
// that holds another prompt (or none): the rest of the buffer already holds
// the frame with this prompt over it.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "buffer_copy.h"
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

// One row of the blend: `count` pixels of the frame (B, G, R, X bytes) with
// `over` laid on them, into `to`, every fourth byte 0xff. Each channel is
// (frame x (255 - alpha) + 127) / 255 + image, at most 255; where alpha is 0
// the frame's pixel is kept as it is. Vectorised where the machine allows,
// with the same bytes.
void BlendRow(const std::uint8_t* frame, const std::uint32_t* over, std::uint8_t* to, int count);

// Writes the frame's pixels inside `place`, with the image blended over
// them, into `buffer` (top-down rows of `stride` bytes, the frame's size,
// every fourth byte 0xff). Nothing outside `place` is touched.
void ComposeOverlay(const FrameChanges& frame, const OverlayImage& image, const PixelRect& place,
                    std::uint8_t* buffer, std::int32_t stride);
// The same, only over the pixels of `runs` inside `place`.
void ComposeOverlayOn(const FrameChanges& frame, const OverlayImage& image, const PixelRect& place,
                      std::span<const wayland::RowRun> runs, std::uint8_t* buffer, std::int32_t stride);

// Which prompt each of an output's buffers holds, and which one the screen
// shows, so a present composes and damages the prompt only where it must.
class OverlayTurns {
public:
    static constexpr int kBuffers = wayland::BufferCopy::kBuffers;

    // New buffers: none holds a prompt, none is shown.
    void Reset();
    // What the present must damage beyond the frame's changes: the prompt's
    // place (and where an older one stood) when the prompt of `generation`
    // at `place` is not the one on the screen; empty otherwise. A present
    // is due whenever this is not empty, even if no spark changed.
    PixelRect Extra(std::uint64_t generation, const PixelRect& place) const;
    // Composes the prompt into buffer `index`, which the present has just
    // brought to the frame by copying `copied`, and records it as shown.
    void Compose(int index, const FrameChanges& frame, const OverlayImage& image, std::uint64_t generation,
                 const PixelRect& place, const wayland::RowRuns& copied, std::uint8_t* buffer, std::int32_t stride);

private:
    struct Held {
        bool Any = false;
        std::uint64_t Generation = 0;
        PixelRect Place;
    };
    std::array<Held, kBuffers> held_{};
    Held shown_;
};

}  // namespace flurvane::lock
