/*
 * Copies a bottom-up surface into one of two top-down buffers tile by tile and tells which
 * rectangles changed. For each frame Present has MarkFrame turn the drawn rectangles into a tile
 * map, CopyTiles refresh what that buffer lacks, and CollectDamage compare the map with the frame
 * shown last. The maps of earlier frames are overwritten only at the end, because both steps still
 * read them. Reset sizes the maps and has to come first: until then the size is 0 and Present
 * returns nothing.
 */
#include "buffer_tiles.h"

#include <algorithm>
#include <cstring>

namespace flurvane::wayland {
namespace {

// One line of pixels with the fourth byte set. Wayland's XRGB8888 ignores
// that byte, but weston 10's pixman renderer treats it as alpha and shows
// the surface's pixels, which the saver leaves at 0, as transparent.
void CopyOpaque(std::uint8_t* to, const std::uint8_t* from, int pixels) {
    for (int i = 0; i < pixels; ++i) {
        std::uint32_t pixel;
        std::memcpy(&pixel, from + static_cast<std::size_t>(i) * 4, 4);
        pixel |= 0xff000000u;
        std::memcpy(to + static_cast<std::size_t>(i) * 4, &pixel, 4);
    }
}

}  // namespace

void FillOpaqueBlack(std::uint8_t* pixels, std::size_t bytes) {
    const std::uint32_t black = 0xff000000u;
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(pixels + i, &black, 4);
}

void BufferTiles::Reset(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // Rounded up, so a partial tile at the edge counts: a width of 100 gives 131 / 32 = 4 tiles,
    // the last one 4 pixels wide.
    tilesX_ = (width_ + kTileSize - 1) / kTileSize;
    tilesY_ = (height_ + kTileSize - 1) / kTileSize;
    const auto tiles = static_cast<std::size_t>(tilesX_) * static_cast<std::size_t>(tilesY_);
    frame_.assign(tiles, 0);
    shown_.assign(tiles, 0);
    // A zero map says the buffer is all black, so the buffers handed to Present after this must
    // really start out black; other content would stay in tiles no frame draws.
    for (auto& held : held_) held.assign(tiles, 0);
    damage_.clear();
    // At most one run per two tiles of a row, plus the whole picture.
    damage_.reserve(tiles / 2 + static_cast<std::size_t>(tilesY_) + 1);
    whole_ = true;
}

void BufferTiles::MarkFrame(const FrameChanges& changes) {
    std::fill(frame_.begin(), frame_.end(), std::uint8_t{0});
    for (const PixelRect& r : changes.Drawn()) {
        const int x0 = std::max(r.X, 0), y0 = std::max(r.Y, 0);
        // The far edges are inclusive: X 30 with Width 4 ends at pixel 33 and so marks tiles 0 and
        // 1. A rectangle wholly outside the picture ends up with its start past its end and is
        // skipped.
        const int x1 = std::min(r.X + r.Width, width_) - 1, y1 = std::min(r.Y + r.Height, height_) - 1;
        if (x0 > x1 || y0 > y1) continue;
        for (int ty = y0 / kTileSize; ty <= y1 / kTileSize; ++ty) {
            std::uint8_t* row = frame_.data() + static_cast<std::size_t>(ty) * tilesX_;
            for (int tx = x0 / kTileSize; tx <= x1 / kTileSize; ++tx) row[tx] = 1;
        }
    }
}

void BufferTiles::CopyTiles(const std::vector<std::uint8_t>& held, const FrameChanges& changes,
                            std::uint8_t* pixels, std::int32_t stride) {
    const std::uint8_t* surface = changes.Pixels();
    const std::int32_t rowBytes = changes.RowBytes();
    for (int ty = 0; ty < tilesY_; ++ty) {
        const std::size_t row = static_cast<std::size_t>(ty) * tilesX_;
        const int top = ty * kTileSize, bottom = std::min(top + kTileSize, height_);
        int tx = 0;
        while (tx < tilesX_) {
            // A tile marked only in `held` was drawn by the buffer's old frame and not by this
            // one; copying it removes the old picture there.
            if ((frame_[row + tx] | held[row + tx]) == 0) {
                ++tx;
                continue;
            }
            const int first = tx;
            while (tx < tilesX_ && (frame_[row + tx] | held[row + tx]) != 0) ++tx;
            const int x = first * kTileSize;
            // Cut at the picture's edge: with width 100, a run over tiles 2 and 3 starts at x 64
            // and has 36 pixels, not 64.
            const int count = std::min(tx * kTileSize, width_) - x;
            // The surface's memory rows run bottom-up, the buffer's top-down.
            for (int line = top; line < bottom; ++line) {
                const std::uint8_t* from =
                    surface + static_cast<std::size_t>(height_ - 1 - line) * rowBytes + static_cast<std::size_t>(x) * 4;
                std::uint8_t* to = pixels + static_cast<std::size_t>(line) * stride + static_cast<std::size_t>(x) * 4;
                CopyOpaque(to, from, count);
            }
        }
    }
}

void BufferTiles::CollectDamage() {
    damage_.clear();
    if (whole_) {
        damage_.push_back(PixelRect{0, 0, width_, height_});
        whole_ = false;
        return;
    }
    for (int ty = 0; ty < tilesY_; ++ty) {
        const std::size_t row = static_cast<std::size_t>(ty) * tilesX_;
        int tx = 0;
        while (tx < tilesX_) {
            // Compared with the frame shown last, not with the one this buffer holds: the
            // compositor has to redraw what differs from the screen, and that frame may be in the
            // other buffer.
            if ((frame_[row + tx] | shown_[row + tx]) == 0) {
                ++tx;
                continue;
            }
            const int first = tx;
            while (tx < tilesX_ && (frame_[row + tx] | shown_[row + tx]) != 0) ++tx;
            const int x = first * kTileSize, y = ty * kTileSize;
            damage_.push_back(
                PixelRect{x, y, std::min(tx * kTileSize, width_) - x, std::min(y + kTileSize, height_) - y});
        }
    }
}

std::span<const PixelRect> BufferTiles::Present(int buffer, const FrameChanges& changes, std::uint8_t* pixels,
                                                std::int32_t stride) {
    // Refused before any map or `whole_` is touched, so the damage of the whole picture stays due
    // for the next present that fits.
    if (buffer < 0 || buffer >= kBuffers || pixels == nullptr || changes.Pixels() == nullptr ||
        changes.Width() != width_ || changes.Height() != height_ || width_ == 0 || height_ == 0)
        return {};
    MarkFrame(changes);
    std::vector<std::uint8_t>& held = held_[static_cast<std::size_t>(buffer)];
    CopyTiles(held, changes, pixels, stride);
    CollectDamage();
    held = frame_;  // same size: a copy, no allocation
    shown_ = frame_;
    return damage_;
}

}  // namespace flurvane::wayland
