#pragma once
// Checks that a running saver keeps its own rules, frame after frame: the
// spark pool's lists, the recorded rectangles, a black surface after every
// erase and nothing written beside the surface. Used by the soak program and
// the fuzz targets, which run millions of frames, so no check allocates once
// its object is built.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/surface.h"
#include "saver/saver_state.h"

namespace flurvane::checks {

// The pool's invariant: (FreeTop + 1) + (LiveLast + 1) = PoolSize, PoolLast
// = PoolSize - 1, and the free stack and the live list together hold every
// slot 0 to PoolLast exactly once. O(PoolSize) through a stamp per slot.
class PoolChecker {
public:
    PoolChecker();
    // nullptr when the pool is sound, otherwise what is wrong.
    const char* Check(const SaverState& state);

private:
    std::vector<std::uint32_t> stamps_;
    std::uint32_t stamp_ = 0;
};

// A rectangle covers nothing when its row span is not positive or its last
// row lies below its first.
bool RectEmpty(const DirtyRect& rect);

// Whether a rectangle is empty or lies wholly inside the surface, on whole
// pixels and whole rows.
bool RectInside(const Surface& surface, const DirtyRect& rect);

// nullptr when every recorded rectangle (the first DirtyCount) is empty or
// inside the surface, otherwise what is wrong.
const char* CheckRects(const Surface& surface);

// Whether every pixel of the given rectangles is 0. The rectangles must have
// passed RectInside.
bool RectsBlack(const Surface& surface, const DirtyRect* rects, std::size_t count);

// Pixel memory for a surface with guard bands before and after it, filled
// with a pattern no drawing produces by chance in whole, so a write beside the
// surface shows even without a sanitizer.
class GuardedPixels {
public:
    GuardedPixels(std::int32_t width, std::int32_t height);
    std::uint8_t* Pixels() { return bytes_.data() + kGuardBytes; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t RowBytes() const { return width_ * 4; }
    std::size_t SurfaceBytes() const { return surfaceBytes_; }

    bool GuardsIntact() const;
    bool AllBlack() const;

    static constexpr std::size_t kGuardBytes = 4096;
    static constexpr std::uint8_t kGuardByte = 0xA5;

private:
    std::int32_t width_;
    std::int32_t height_;
    std::size_t surfaceBytes_;
    std::vector<std::uint8_t> bytes_;
};

// Whether every pixel outside the recorded rectangles is 0, as it must be
// before the erase. Keeps a mask of the surface's pixels.
class OutsideRectsChecker {
public:
    OutsideRectsChecker(std::int32_t width, std::int32_t height);
    bool Check(const Surface& surface);

private:
    std::vector<std::uint8_t> mask_;
};

}  // namespace flurvane::checks
