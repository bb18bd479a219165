/*
 * Centres the prompt's image on an output and blends it over the saver's frame into the buffer.
 * OverlayPlace gives the rectangle, cut to the output's size, and ComposeOverlay walks it row by
 * row, reading the frame bottom-up and the image top-down. A rectangle that does not fit the frame
 * or the image is left undrawn.
 */
#include "prompt_overlay.h"

#include <algorithm>

namespace flurvane::lock {

PixelRect OverlayPlace(int width, int height, const OverlayImage& image) {
    PixelRect place;
    place.Width = std::min(image.Width, width);
    place.Height = std::min(image.Height, height);
    // A 360 x 260 image on a 1920 x 1080 output goes to X 780, Y 410.
    place.X = (width - place.Width) / 2;
    place.Y = (height - place.Height) / 2;
    if (place.Width < 0 || place.Height < 0) return {};
    return place;
}

void ComposeOverlay(const FrameChanges& frame, const OverlayImage& image, const PixelRect& place,
                    std::uint8_t* buffer, std::int32_t stride) {
    if (place.Empty() || frame.Pixels() == nullptr) return;
    if (place.X < 0 || place.Y < 0 || place.X + place.Width > frame.Width() ||
        place.Y + place.Height > frame.Height() || place.Width > image.Width || place.Height > image.Height)
        return;
    // The image's part that shows when the output is smaller than it.
    const int offsetX = (image.Width - place.Width) / 2;
    // The clipping is even on both sides: an image 260 high on an output 200 high skips its first
    // 30 rows.
    const int offsetY = (image.Height - place.Height) / 2;
    for (int y = 0; y < place.Height; ++y) {
        const int row = place.Y + y;
        // The saver's rows run bottom-up.
        const std::uint8_t* from =
            frame.Pixels() + static_cast<std::size_t>(frame.Height() - 1 - row) * frame.RowBytes() + place.X * 4;
        std::uint8_t* to = buffer + static_cast<std::size_t>(row) * stride + place.X * 4;
        const std::uint32_t* over =
            image.Pixels.data() + static_cast<std::size_t>(offsetY + y) * image.Width + offsetX;
        for (int x = 0; x < place.Width; ++x) {
            const std::uint32_t o = over[x];
            const unsigned alpha = o >> 24;
            // Most of the image is clear, some of it opaque: those pixels
            // need no blending.
            if (alpha == 0 || alpha == 255) {
                const std::uint8_t* pick = alpha == 0 ? from + x * 4 : nullptr;
                for (int c = 0; c < 3; ++c)
                    to[x * 4 + c] = pick != nullptr ? pick[c] : static_cast<std::uint8_t>((o >> (8 * c)) & 0xff);
                to[x * 4 + 3] = 0xff;
                continue;
            }
            const unsigned keep = 255 - alpha;
            for (int c = 0; c < 3; ++c) {
                const unsigned top = (o >> (8 * c)) & 0xff;
                // The image's colour is already multiplied by alpha, so only the frame's is
                // scaled, and the 127 rounds to nearest: frame 200 under colour 128 at alpha 128
                // gives 100 + 128 = 228. The cap below matters only where a colour exceeds its
                // alpha.
                const unsigned value = (from[x * 4 + c] * keep + 127) / 255 + top;
                to[x * 4 + c] = static_cast<std::uint8_t>(value > 255 ? 255 : value);
            }
            to[x * 4 + 3] = 0xff;
        }
    }
}

}  // namespace flurvane::lock
