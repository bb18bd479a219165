/*
 * Clips each rectangle to the frame, copies what is left row by row while turning the line order
 * over, and grows one bounding box around the copied parts. Nothing is kept between calls. The box
 * may also span pixels that no rectangle covered, when the rectangles lie apart.
 */
#include "frame_copy.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace flurvane::plasma {

// The pixel word below is read and written in memory order.
static_assert(std::endian::native == std::endian::little, "QImage::Format_RGB32 is B, G, R, A in memory only here");

PixelRect CopyFrameRects(const std::uint8_t* surface, std::int32_t width, std::int32_t height,
                         std::int32_t surfaceRowBytes, std::span<const PixelRect> rects, const PictureRows& picture) {
    // The copy below has no bounds checks of its own: it relies on equal sizes and on rows of at
    // least 4 bytes a pixel.
    if (surface == nullptr || picture.Pixels == nullptr || width <= 0 || height <= 0 || picture.Width != width ||
        picture.Height != height || surfaceRowBytes < 4 * width || picture.RowBytes < 4 * std::int64_t{width})
        return {};
    // An inside-out box: the first rectangle copied sets all four edges, and a box still inside
    // out at the end means that none was.
    std::int32_t left = width, top = height, right = 0, bottom = 0;
    for (const PixelRect& rect : rects) {
        const std::int32_t x0 = std::max(rect.X, 0);
        const std::int32_t y0 = std::max(rect.Y, 0);
        // Added in 64 bits, since X + Width can pass the 32-bit range. At width 100, X -10 and
        // Width 30 give x0 0 and x1 20.
        const std::int32_t x1 = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{rect.X} + rect.Width, width));
        const std::int32_t y1 =
            static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{rect.Y} + rect.Height, height));
        if (x0 >= x1 || y0 >= y1) continue;
        left = std::min(left, x0);
        top = std::min(top, y0);
        right = std::max(right, x1);
        bottom = std::max(bottom, y1);
        for (std::int32_t y = y0; y < y1; ++y) {
            // Window line y is the surface's memory row height - 1 - y.
            const std::uint8_t* from =
                surface + static_cast<std::int64_t>(height - 1 - y) * surfaceRowBytes + std::int64_t{4} * x0;
            std::uint8_t* to = picture.Pixels + y * picture.RowBytes + std::int64_t{4} * x0;
            for (std::int32_t x = x0; x < x1; ++x, from += 4, to += 4) {
                std::uint32_t pixel;
                // The byte pointers need not be aligned for a 32-bit read.
                std::memcpy(&pixel, from, 4);
                // Blue, green, red, unused in memory is 0x00RRGGBB on a
                // little-endian machine; the picture wants 0xFFRRGGBB.
                pixel = (pixel & 0x00FFFFFFu) | 0xFF000000u;
                std::memcpy(to, &pixel, 4);
            }
        }
    }
    if (left >= right || top >= bottom) return {};
    return {left, top, right - left, bottom - top};
}

}  // namespace flurvane::plasma
