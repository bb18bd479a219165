// The Plasma wallpaper's copy of a frame's changed rectangles into the
// picture it shows: rows turned over, the fourth byte made opaque, only the
// rectangles' pixels written, their bounds returned.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "frame_copy.h"

namespace flurvane::plasma {
namespace {

constexpr std::int32_t kW = 4, kH = 3;
constexpr std::uint32_t kUntouched = 0x12345678u;

// Surface memory row r, column x holds 0x00RRGGBB-style words (r, x) with a
// zero fourth byte, as the saver leaves them; rows padded to 5 pixels.
std::vector<std::uint8_t> Surface() {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kH) * 20, 0xEE);
    for (std::uint32_t r = 0; r < kH; ++r)
        for (std::uint32_t x = 0; x < kW; ++x) {
            const std::uint32_t word = 0x00100000u * (r + 1) + 0x100u * (x + 1) + 0x7u;
            std::memcpy(&bytes[r * 20 + x * 4], &word, 4);
        }
    return bytes;
}

std::uint32_t Expected(std::int32_t x, std::int32_t y) {  // window line y is memory row kH - 1 - y
    return 0xFF000000u | (0x00100000u * static_cast<std::uint32_t>(kH - y) + 0x100u * static_cast<std::uint32_t>(x + 1) + 0x7u);
}

TEST(PlasmaFrameCopy, CopiesTheRectanglesTurnedOverAndOpaque) {
    struct Case {
        const char* name;
        std::vector<PixelRect> rects;
        PixelRect bounds;
    };
    const std::vector<Case> cases{
        {"one pixel", {{1, 0, 1, 1}}, {1, 0, 1, 1}},
        {"two apart", {{0, 0, 1, 1}, {3, 2, 1, 1}}, {0, 0, 4, 3}},
        {"clipped at every edge", {{-2, -1, 4, 2}, {3, 2, 9, 9}}, {0, 0, 4, 3}},
        {"wholly off and empty ones", {{5, 0, 2, 2}, {0, -3, 2, 2}, {1, 1, 0, 1}}, {}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> surface = Surface();
        std::vector<std::uint32_t> picture(static_cast<std::size_t>(kW) * kH, kUntouched);
        const PictureRows rows{reinterpret_cast<std::uint8_t*>(picture.data()), kW, kH, 4 * kW};
        const PixelRect bounds = CopyFrameRects(surface.data(), kW, kH, 20, c.rects, rows);
        EXPECT_EQ(bounds, c.bounds);
        for (std::int32_t y = 0; y < kH; ++y)
            for (std::int32_t x = 0; x < kW; ++x) {
                bool inside = false;
                for (const PixelRect& r : c.rects)
                    inside |= x >= r.X && x < r.X + r.Width && y >= r.Y && y < r.Y + r.Height;
                EXPECT_EQ(picture[static_cast<std::size_t>(y * kW + x)], inside ? Expected(x, y) : kUntouched)
                    << "at " << x << "," << y;
            }
    }
}

TEST(PlasmaFrameCopy, RefusesPicturesOfAnotherSizeOrNone) {
    const std::vector<std::uint8_t> surface = Surface();
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(kW) * kH, kUntouched);
    const std::vector<PixelRect> all{{0, 0, kW, kH}};
    const PictureRows narrower{reinterpret_cast<std::uint8_t*>(picture.data()), kW - 1, kH, 4 * kW};
    const PictureRows none{nullptr, kW, kH, 4 * kW};
    EXPECT_TRUE(CopyFrameRects(surface.data(), kW, kH, 20, all, narrower).Empty());
    EXPECT_TRUE(CopyFrameRects(surface.data(), kW, kH, 20, all, none).Empty());
    EXPECT_TRUE(CopyFrameRects(nullptr, kW, kH, 20, all, narrower).Empty());
    for (std::uint32_t p : picture) EXPECT_EQ(p, kUntouched);
}

}  // namespace
}  // namespace flurvane::plasma
