#include "render/surface.h"

#include <cstring>

namespace flurvane {

void EraseDirtyRects(Surface& surface) {
    const std::int32_t count = surface.DirtyCount;
    if (surface.PixelLongs != nullptr) {
        for (std::int32_t k = 0; k < count; ++k) {
            const DirtyRect& rect = surface.DirtyRects[k];
            const std::int32_t width = rect.SpanBytes / 4;
            if (width <= 0) continue;
            const std::int32_t first = rect.StartOffset / 4;
            const std::int32_t last = rect.EndOffset / 4;
            // The erase source is all black, so each row is a plain fill.
            for (std::int64_t row = first; row <= last; row += surface.ScreenW)
                std::memset(surface.PixelLongs + row, 0, static_cast<std::size_t>(width) * 4);
        }
    }
    surface.DirtyCount = 0;
    surface.DirtyRects.clear();  // keeps the capacity
}

}  // namespace flurvane
