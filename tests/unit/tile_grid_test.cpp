// The tile grid the X11 and Wayland presents send their changes through.

#include "tile_grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace flurvane {
namespace {

std::vector<PixelRect> Runs(const TileGrid& grid) {
    std::vector<PixelRect> runs;
    grid.ForEachRun([&runs](const PixelRect& r) { runs.push_back(r); });
    return runs;
}

TEST(TileGrid, RunsJoinTouchedTilesRowByRowAndEndAtThePictureEdge) {
    // 100 x 70 pixels in tiles of 32 x 16: 4 tiles across (the last 4
    // pixels wide), 5 down (the last 6 lines high).
    TileGrid grid(32, 16);
    grid.Reset(100, 70);
    struct Case {
        const char* name;
        std::vector<PixelRect> marked;
        std::vector<PixelRect> runs;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one pixel", {{33, 17, 1, 1}}, {{32, 16, 32, 16}}},
        {"a box over a tile corner", {{30, 14, 4, 4}}, {{0, 0, 64, 16}, {0, 16, 64, 16}}},
        {"the bottom-right corner, clipped", {{99, 69, 50, 50}}, {{96, 64, 4, 6}}},
        {"two tiles apart, one row", {{0, 0, 1, 1}, {70, 0, 1, 1}}, {{0, 0, 32, 16}, {64, 0, 32, 16}}},
        {"neighbours join", {{0, 0, 1, 1}, {40, 5, 1, 1}, {64, 0, 36, 1}}, {{0, 0, 100, 16}}},
        {"off the picture or empty", {{-10, -10, 5, 5}, {100, 0, 3, 3}, {5, 5, 0, 4}}, {}},
        {"reaching in from outside", {{-10, 60, 20, 100}}, {{0, 48, 32, 16}, {0, 64, 32, 6}}},
        {"a far edge past 32 bits", {{90, 0, 2147483647, 1}}, {{64, 0, 36, 16}}},
    };
    for (const Case& c : cases) {
        grid.Clear();
        grid.Mark(c.marked);
        EXPECT_EQ(Runs(grid), c.runs) << c.name;
    }

    // Merging another grid's marks; a grid of another size merges nothing.
    grid.Clear();
    grid.Mark(PixelRect{0, 0, 1, 1});
    TileGrid other(32, 16);
    other.Reset(100, 70);
    other.Mark(PixelRect{99, 69, 1, 1});
    grid.Merge(other);
    EXPECT_EQ(Runs(grid), (std::vector<PixelRect>{{0, 0, 32, 16}, {96, 64, 4, 6}}));
    TileGrid smaller(32, 16);
    smaller.Reset(50, 50);
    smaller.Mark(PixelRect{0, 40, 1, 1});
    grid.Merge(smaller);
    EXPECT_EQ(Runs(grid).size(), 2u);

    // A tile size that is not a power of two: the largest power of two
    // that divides it.
    TileGrid odd(48, 24);
    odd.Reset(40, 20);
    odd.Mark(PixelRect{17, 9, 1, 1});
    EXPECT_EQ(Runs(odd), (std::vector<PixelRect>{{16, 8, 16, 8}}));

    // Every other tile marked: the most runs there can be.
    grid.Clear();
    for (int y = 0; y < 70; y += 16)
        for (int x = 0; x < 100; x += 64) grid.Mark(PixelRect{x, y, 1, 1});
    EXPECT_EQ(Runs(grid).size(), grid.MostRuns());
}

TEST(TurnTiles, APictureTakesWhatItsOwnFrameAndTheNewFrameDrew) {
    TurnTiles turns(2, 32, 32);
    turns.Reset(128, 64);
    const PixelRect a[] = {{0, 0, 1, 1}}, b[] = {{40, 0, 1, 1}}, c[] = {{100, 40, 1, 1}};
    using List = std::vector<PixelRect>;
    EXPECT_EQ(Runs(turns.Take(0, a)), (List{{0, 0, 32, 32}}));
    EXPECT_EQ(Runs(turns.Take(1, b)), (List{{32, 0, 32, 32}}));
    EXPECT_EQ(Runs(turns.Take(0, c)), (List{{0, 0, 32, 32}, {96, 32, 32, 32}})) << "frame a is still in it";
    EXPECT_EQ(Runs(turns.Take(0, {})), (List{{96, 32, 32, 32}})) << "one picture again and again";
    EXPECT_EQ(Runs(turns.Take(1, {})), (List{{32, 0, 32, 32}}));
    EXPECT_TRUE(Runs(turns.Take(2, a)).empty()) << "no such picture";
    turns.Reset(128, 64);
    EXPECT_TRUE(Runs(turns.Take(1, {})).empty()) << "new pictures are black";
}

}  // namespace
}  // namespace flurvane
