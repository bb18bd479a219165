#pragma once
// A grid of tiles over a picture, for sending a frame's changes in a bounded
// number of pieces.
//
// A frame's rectangles are many small, overlapping boxes (one per spark). A
// host marks the tiles they touch and then sends the runs of marked tiles,
// row of tiles by row of tiles: each pixel once, at most one piece per two
// tiles of a row.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "saver/frame_changes.h"

namespace flurvane {

class TileGrid {
public:
    // Tiles of `tileWidth` x `tileHeight` pixels, powers of two, so that
    // marking shifts rather than divides (a size that is not one gives the
    // largest power of two that divides it).
    TileGrid(int tileWidth, int tileHeight)
        : shiftX_(std::countr_zero(static_cast<unsigned>(std::max(tileWidth, 1)))),
          shiftY_(std::countr_zero(static_cast<unsigned>(std::max(tileHeight, 1)))) {}

    // A picture of `width` x `height` pixels, nothing marked. The only call
    // that allocates.
    void Reset(int width, int height);
    // Nothing marked.
    void Clear();
    // Marks every tile that a rectangle touches (clipped to the picture).
    void Mark(const PixelRect& rect);
    void Mark(std::span<const PixelRect> rects) {
        for (const PixelRect& r : rects) Mark(r);
    }
    // Marks what `other`, a grid of the same picture and tiles, has marked.
    void Merge(const TileGrid& other);

    // Calls `f(PixelRect)` for each run of marked tiles in a row of tiles,
    // top to bottom and left to right, clipped to the picture.
    template <typename F>
    void ForEachRun(F&& f) const {
        for (int ty = 0; ty < tilesY_; ++ty) {
            const std::uint8_t* row = marks_.data() + static_cast<std::size_t>(ty) * static_cast<std::size_t>(tilesX_);
            int tx = 0;
            while (tx < tilesX_) {
                if (row[tx] == 0) {
                    ++tx;
                    continue;
                }
                const int first = tx;
                while (tx < tilesX_ && row[tx] != 0) ++tx;
                f(Run(first, tx, ty));
            }
        }
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The most runs ForEachRun can give: one per two tiles of a row, rounded up.
    std::size_t MostRuns() const {
        return static_cast<std::size_t>(tilesY_) * static_cast<std::size_t>((tilesX_ + 1) / 2);
    }

private:
    PixelRect Run(int firstTile, int endTile, int tileRow) const;

    int shiftX_;  // a tile is 1 << shiftX_ pixels wide
    int shiftY_;  // and 1 << shiftY_ lines high
    int width_ = 0;
    int height_ = 0;
    int tilesX_ = 0;
    int tilesY_ = 0;
    std::vector<std::uint8_t> marks_;  // one per tile, rows of tiles from the top
};

// For pictures that take turns, each still holding the frame it last took
// (a compositor's buffers): which tiles of each hold that frame's sparks.
// A picture that holds frame k differs from frame n only inside what k and
// n drew, whatever frames other pictures showed in between.
class TurnTiles {
public:
    TurnTiles(int pictures, int tileWidth, int tileHeight);

    // A picture of `width` x `height` pixels: every picture black.
    void Reset(int width, int height);
    // The tiles picture `picture` must take from the surface to hold the
    // frame that drew `drawn`: those its own frame drew and those `drawn`
    // touches. From then on it holds that frame.
    const TileGrid& Take(int picture, std::span<const PixelRect> drawn);

private:
    std::vector<TileGrid> held_;  // per picture: the tiles its frame drew
    TileGrid take_;
};

}  // namespace flurvane
