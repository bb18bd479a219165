#pragma once
// The 32-bit frame surface the rasterizer draws into.
//
// Pixels are four bytes, blue, green, red and an unused fourth byte. Rows
// are stored bottom-up: memory row 0 is the bottom screen line. The memory
// belongs to the host (a DIB section, a shared-memory image's back buffer, a
// plain vector); the surface only views it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flurvane {

// One rectangle drawn in the current frame, in byte offsets of the pixel
// memory: the first pixel of its lowest memory row, the first pixel of its
// highest memory row, and the bytes per row (0 or less when nothing of it lies
// on the surface). 64-bit: a surface of more than 2 GiB has offsets beyond
// the 32-bit range.
struct DirtyRect {
    std::int64_t StartOffset = 0;
    std::int64_t EndOffset = 0;
    std::int64_t SpanBytes = 0;
};

// The largest surface sides a host may hand in: a row's length in bytes
// stays within 32 bits and every box and row arithmetic of a spark within
// the range of its 32-bit fields. Far beyond any screen or window (X11
// windows end at 32767 pixels); a larger surface is refused as one that
// could not be made.
inline constexpr std::int32_t kMaxSurfaceWidth = (1 << 29) - 1;
inline constexpr std::int32_t kMaxSurfaceHeight = 1 << 30;

// Where window line `line` (top line 0) starts in bottom-up memory of
// `height` rows of `rowBytes` bytes: the one place that turns rows over.
constexpr std::size_t BottomUpRowOffset(std::int32_t height, std::int32_t rowBytes, std::int32_t line) {
    return static_cast<std::size_t>(height - 1 - line) * static_cast<std::size_t>(rowBytes);
}

struct Surface {
    std::int32_t ScreenW = 0;
    std::int32_t ScreenH = 0;
    std::int32_t RowBytes = 0;
    std::int32_t LastX = -1;
    std::int32_t LastY = -1;
    // The byte view and the pixel view of the same memory; null when detached.
    std::uint8_t* PixelBytes = nullptr;
    std::uint32_t* PixelLongs = nullptr;
    // Rectangles drawn since the last erase. The list keeps its capacity, so
    // a frame never allocates once it has been reserved.
    std::vector<DirtyRect> DirtyRects;
    std::int32_t DirtyCount = 0;

    bool Attached() const { return PixelBytes != nullptr && ScreenW > 0 && ScreenH > 0; }

    // The first byte of window line `line` (top line 0, within the surface).
    std::uint8_t* Row(std::int32_t line) const { return PixelBytes + BottomUpRowOffset(ScreenH, RowBytes, line); }

    // Views `pixels`: `height` rows of `rowBytes` bytes, each starting with
    // `width` pixels. The caller has checked the sizes.
    void Attach(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes) {
        ScreenW = width;
        ScreenH = height;
        RowBytes = rowBytes;
        LastX = width - 1;
        LastY = height - 1;
        PixelBytes = pixels;
        PixelLongs = reinterpret_cast<std::uint32_t*>(pixels);
    }
    // No memory: nothing is drawn or erased until the next Attach.
    void Detach() { Attach(nullptr, 0, 0, 0); }
};

// Blacks out every recorded rectangle and empties the list.
void EraseDirtyRects(Surface& surface);

}  // namespace flurvane
