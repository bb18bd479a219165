#pragma once
// The copy from a saver's surface into the buffers a compositor shows,
// without any Wayland code, so the unit tests check it on plain memory.
//
// The saver draws into its own surface (rows bottom-up) and erases it right
// after each present, while the compositor may still be reading the buffer
// it was last given. So each output has buffers of its own (top-down rows,
// as Wayland wants them) that take turns, and a present copies into a
// buffer the compositor has released only what that buffer lacks: the
// tiles its own frame drew and the tiles the new frame drew (TurnTiles).
// The compositor is told of what the driver says to send: this frame's
// rectangles and the last presented frame's, on the same tiles.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "saver/saver_run.h"
#include "tile_grid.h"

namespace flurvane::wayland {

// Fills a new buffer with opaque black: B, G, R 0 and the fourth byte 0xff,
// as every present writes it.
void FillOpaqueBlack(std::uint8_t* pixels, std::size_t bytes);

class BufferCopy {
public:
    static constexpr int kBuffers = 2;
    static constexpr int kTileSize = 32;

    // A new size: every buffer black, nothing shown yet, so the first
    // present damages the whole picture. The lists keep their capacity from
    // here on, so a present never allocates.
    void Reset(int width, int height);

    // Brings buffer `buffer` (top-down rows of `stride` bytes) to the frame
    // as drawn, every fourth byte 0xff, and returns the rectangles to damage
    // for it. Empty when there is nothing to show: nothing changed (the
    // buffer is then left as it was), or the changes are not of this size
    // (the surface is detached).
    std::span<const PixelRect> Present(int buffer, const FrameChanges& changes, std::uint8_t* pixels,
                                       std::int32_t stride);

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_ = 0;
    int height_ = 0;
    TurnTiles held_{kBuffers, kTileSize, kTileSize};
    TileGrid send_{kTileSize, kTileSize};
    std::vector<PixelRect> damage_;
    bool whole_ = true;
};

}  // namespace flurvane::wayland
