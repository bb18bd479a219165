#include "render/surface.h"

#include <cstring>

namespace flurvane {

// Zeroes the n bytes at p, n a positive multiple of 4. Spark rows are short
// (a few dozen bytes), where a call to memset costs more than the stores:
// those are two fixed-size stores that may overlap but stay within the n
// bytes.
static inline void ZeroRow(std::uint8_t* p, std::size_t n) {
    if (n > 64) {
        std::memset(p, 0, n);
    } else if (n >= 32) {
        std::memset(p, 0, 32);
        std::memset(p + n - 32, 0, 32);
    } else if (n >= 16) {
        std::memset(p, 0, 16);
        std::memset(p + n - 16, 0, 16);
    } else if (n >= 8) {
        std::memset(p, 0, 8);
        std::memset(p + n - 8, 0, 8);
    } else {
        std::memset(p, 0, 4);
    }
}

void EraseDirtyRects(Surface& surface) {
    const std::int32_t count = surface.DirtyCount;
    if (surface.PixelBytes != nullptr) {
        const std::int64_t rowBytes = surface.RowBytes;
        for (std::int32_t k = 0; k < count; ++k) {
            const DirtyRect& rect = surface.DirtyRects[k];
            const std::int64_t span = rect.SpanBytes;
            if (span <= 0) continue;
            // The erase source is all black, so each row is a plain fill.
            // Rows step by the surface's row length in bytes, which may be
            // longer than the pixels of a row.
            for (std::int64_t row = rect.StartOffset; row <= rect.EndOffset; row += rowBytes)
                ZeroRow(surface.PixelBytes + row, static_cast<std::size_t>(span));
        }
    }
    surface.DirtyCount = 0;
    surface.DirtyRects.clear();  // keeps the capacity
}

}  // namespace flurvane
