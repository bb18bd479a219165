#include "buffer_copy.h"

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

void BufferCopy::Reset(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    held_.Reset(width_, height_);
    send_.Reset(width_, height_);
    damage_.clear();
    damage_.reserve(send_.MostRuns() + 1);
    whole_ = true;
}

std::span<const PixelRect> BufferCopy::Present(int buffer, const FrameChanges& changes, std::uint8_t* pixels,
                                               std::int32_t stride) {
    if (buffer < 0 || buffer >= kBuffers || pixels == nullptr || changes.Pixels() == nullptr ||
        changes.Width() != width_ || changes.Height() != height_ || width_ == 0 || height_ == 0)
        return {};
    // Nothing to send: the picture shown is the frame already.
    if (!whole_ && changes.Send().empty()) return {};

    // The surface's memory rows run bottom-up, the buffer's top-down.
    const std::uint8_t* surface = changes.Pixels();
    const std::int32_t rowBytes = changes.RowBytes();
    held_.Take(buffer, changes.Drawn()).ForEachRun([&](const PixelRect& r) {
        for (int line = r.Y; line < r.Y + r.Height; ++line) {
            const std::uint8_t* from = surface + static_cast<std::size_t>(height_ - 1 - line) * rowBytes +
                                       static_cast<std::size_t>(r.X) * 4;
            std::uint8_t* to = pixels + static_cast<std::size_t>(line) * stride + static_cast<std::size_t>(r.X) * 4;
            CopyOpaque(to, from, r.Width);
        }
    });

    damage_.clear();
    if (whole_) {
        damage_.push_back(PixelRect{0, 0, width_, height_});
        whole_ = false;
    } else {
        send_.Clear();
        send_.Mark(changes.Send());
        send_.ForEachRun([this](const PixelRect& r) { damage_.push_back(r); });
    }
    return damage_;
}

}  // namespace flurvane::wayland
