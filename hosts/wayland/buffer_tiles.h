#pragma once
// The bridge from a saver's surface to the buffers a compositor shows.
//
// The saver draws into its own surface (rows bottom-up) and erases it right
// after each present, while the compositor may still be reading the buffer
// it was last given. So each output has shared-memory buffers of its own
// (top-down rows, as Wayland wants them), and a present copies into a buffer
// the compositor has released only what that buffer lacks.
//
// What changed is tracked on a grid of tiles. A buffer that holds frame k
// differs from frame n only inside the rectangles frames k and n drew
// (everything else is black in both), so the copy takes the tiles of those
// two frames, whichever buffer was shown in between. The compositor is told
// of the tiles of this frame and of the frame shown before it.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "saver/saver_run.h"

namespace flurvane::wayland {

// Fills a new buffer with opaque black: B, G, R 0 and the fourth byte 0xff,
// as every present writes it.
void FillOpaqueBlack(std::uint8_t* pixels, std::size_t bytes);

class BufferTiles {
public:
    static constexpr int kBuffers = 2;
    static constexpr int kTileSize = 32;

    // A new size: every buffer black, nothing shown yet, so the first
    // present damages the whole picture. The lists keep their capacity from
    // here on, so a present never allocates.
    void Reset(int width, int height);

    // Brings buffer `buffer` (top-down rows of `stride` bytes, opaque black
    // when new) to the frame as drawn, every fourth byte 0xff, and returns
    // the rectangles to damage for it. Empty when the
    // changes are not of this size (the surface is detached).
    std::span<const PixelRect> Present(int buffer, const FrameChanges& changes, std::uint8_t* pixels,
                                       std::int32_t stride);

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    void MarkFrame(const FrameChanges& changes);
    void CopyTiles(const std::vector<std::uint8_t>& held, const FrameChanges& changes,
                   std::uint8_t* pixels, std::int32_t stride);
    void CollectDamage();

    int width_ = 0;
    int height_ = 0;
    int tilesX_ = 0;
    int tilesY_ = 0;
    std::vector<std::uint8_t> frame_;                     // tiles this frame drew
    std::vector<std::uint8_t> shown_;                     // tiles of the frame shown last
    std::array<std::vector<std::uint8_t>, kBuffers> held_;  // tiles of the frame each buffer holds
    std::vector<PixelRect> damage_;
    bool whole_ = true;
};

}  // namespace flurvane::wayland
