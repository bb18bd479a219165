/*
 * Records which tiles of a picture are touched, one byte per tile, and turns stretches of tiles
 * back into pixel rectangles. Pixels become tile numbers by a right shift and return by a left
 * shift, clipped to the picture both ways. For pictures that take turns, one grid each remembers
 * what that picture last took, and a shared grid gathers the result. Before Reset gives a size
 * there are no tiles, so marks fall away.
 */
#include "tile_grid.h"

#include <algorithm>

namespace flurvane {

void TileGrid::Reset(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // Rounded up so that a partial tile at the edge counts: 100 pixels in tiles of 32 give (100 +
    // 31) >> 5 = 4. The sum is made in 64 bits because it could pass the int range.
    tilesX_ = static_cast<int>((std::int64_t{width_} + (1 << shiftX_) - 1) >> shiftX_);
    tilesY_ = static_cast<int>((std::int64_t{height_} + (1 << shiftY_) - 1) >> shiftY_);
    marks_.assign(static_cast<std::size_t>(tilesX_) * static_cast<std::size_t>(tilesY_), 0);
}

void TileGrid::Clear() { std::fill(marks_.begin(), marks_.end(), std::uint8_t{0}); }

void TileGrid::Mark(const PixelRect& r) {
    if (r.Empty()) return;
    // Both corners are inclusive, so a rectangle wholly outside the picture ends up with its first
    // corner past its last and marks nothing.
    const int x0 = std::max(r.X, 0), y0 = std::max(r.Y, 0);
    // In 64 bits: a rectangle's far edge may lie beyond the 32-bit range.
    const auto x1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{r.X} + r.Width, width_) - 1);
    const auto y1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{r.Y} + r.Height, height_) - 1);
    if (x0 > x1 || y0 > y1) return;
    const int first = x0 >> shiftX_, last = x1 >> shiftX_;
    for (int ty = y0 >> shiftY_; ty <= y1 >> shiftY_; ++ty) {
        std::uint8_t* row = marks_.data() + static_cast<std::size_t>(ty) * static_cast<std::size_t>(tilesX_);
        // A spark's box touches one or two tiles of a row: marked outright,
        // without a call.
        if (last - first <= 1) {
            row[first] = 1;
            row[last] = 1;
        } else {
            std::fill(row + first, row + last + 1, std::uint8_t{1});
        }
    }
}

void TileGrid::Merge(const TileGrid& other) {
    // Also keeps the loop below inside both arrays.
    if (other.marks_.size() != marks_.size()) return;
    for (std::size_t i = 0; i < marks_.size(); ++i) marks_[i] |= other.marks_[i];
}

// The end tile is exclusive. In a picture 100 pixels wide with tiles of 32, tiles 2 to 4 start at
// 64 and are cut from 128 to 100, so the run is 36 wide.
PixelRect TileGrid::Run(int firstTile, int endTile, int tileRow) const {
    const int x = firstTile << shiftX_, y = tileRow << shiftY_;
    return PixelRect{x, y, std::min(endTile << shiftX_, width_) - x, std::min(y + (1 << shiftY_), height_) - y};
}

TurnTiles::TurnTiles(int pictures, int tileWidth, int tileHeight)
    : held_(static_cast<std::size_t>(std::max(pictures, 0)), TileGrid(tileWidth, tileHeight)),
      take_(tileWidth, tileHeight) {}

void TurnTiles::Reset(int width, int height) {
    for (TileGrid& held : held_) held.Reset(width, height);
    take_.Reset(width, height);
}

// The old marks must be merged before they are cleared, or what the picture still shows from its
// last frame would not be replaced. The result refers to the shared grid, so it holds only until
// the next Take or Reset. An unknown picture number gives an empty grid.
const TileGrid& TurnTiles::Take(int picture, std::span<const PixelRect> drawn) {
    take_.Clear();
    if (picture < 0 || static_cast<std::size_t>(picture) >= held_.size()) return take_;
    TileGrid& held = held_[static_cast<std::size_t>(picture)];
    take_.Merge(held);
    take_.Mark(drawn);
    held.Clear();
    held.Mark(drawn);
    return take_;
}

}  // namespace flurvane
