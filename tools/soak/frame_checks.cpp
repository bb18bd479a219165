/*
 * Tests a saver's state between frames and reports a broken rule, as a fixed message or a plain
 * false. The rectangle checks settle that recorded byte offsets fit the surface; the black checks
 * then read pixels through those offsets, so the fit has to be tested first. The pool check shows
 * that two lists share out the slots, and guard bands around the pixel memory reveal writes beside
 * it. The checkers size their buffers when built and reuse them on every call.
 */
#include "frame_checks.h"

#include <algorithm>
#include <cstring>

namespace flurvane::checks {

// Stamp 0 stands for a slot no check has seen; the first check uses stamp 1.
PoolChecker::PoolChecker() : stamps_(kSparkSlots, 0) {}

// The counts are tested first because they bound the loops: with both indexes at least -1 and the
// right sum, neither list is walked past PoolSize entries. With PoolSize 5, FreeTop 1 and LiveLast
// 2, the lists hold 2 + 3 = 5 entries.
const char* PoolChecker::Check(const SaverState& s) {
    if (s.Pool.PoolSize < 0 || s.Pool.PoolSize > kMaxPoolSize) return "PoolSize outside 0..50000";
    if (s.Pool.PoolLast != s.Pool.PoolSize - 1) return "PoolLast is not PoolSize - 1";
    if (s.Pool.FreeTop < -1 || s.Pool.LiveLast < -1) return "FreeTop or LiveLast below -1";
    if (static_cast<std::int64_t>(s.Pool.FreeTop) + 1 + static_cast<std::int64_t>(s.Pool.LiveLast) + 1 != s.Pool.PoolSize)
        return "(FreeTop + 1) + (LiveLast + 1) is not PoolSize";

    // A fresh stamp per check marks the slots seen in this check only.
    if (++stamp_ == 0) {
        // The 32-bit stamp has wrapped to 0, so stamps left by old checks could match new ones;
        // clearing them and restarting at 1 rules that out.
        std::fill(stamps_.begin(), stamps_.end(), 0u);
        stamp_ = 1;
    }
    const auto mark = [&](std::int32_t slot) -> const char* {
        if (slot < 0 || slot > s.Pool.PoolLast) return "a list entry outside 0..PoolLast";
        if (stamps_[slot] == stamp_) return "a slot held twice by the free and live lists";
        stamps_[slot] = stamp_;
        return nullptr;
    };
    for (std::int32_t i = 0; i <= s.Pool.FreeTop; ++i)
        if (const char* why = mark(s.Pool.FreeList[i])) return why;
    for (std::int32_t i = 0; i <= s.Pool.LiveLast; ++i)
        if (const char* why = mark(s.Pool.LiveList[i])) return why;
    // PoolSize distinct entries, each within 0..PoolLast: every slot once.
    return nullptr;
}

// EndOffset is where the last row starts, so an end equal to the start means one row, not an empty
// rectangle.
bool RectEmpty(const DirtyRect& rect) { return rect.SpanBytes <= 0 || rect.EndOffset < rect.StartOffset; }

// Offsets are bytes from the start of the surface. With 640-byte rows, StartOffset 1288 is row 2,
// column 2; SpanBytes 40 covers 10 pixels, and EndOffset 2568 is row 4 at the same column.
bool RectInside(const Surface& surface, const DirtyRect& rect) {
    if (RectEmpty(rect)) return true;
    // A positive width makes RowBytes at least 4, so the remainders below never divide by zero.
    if (surface.ScreenW <= 0 || surface.ScreenH <= 0 || surface.RowBytes < 4 * static_cast<std::int64_t>(surface.ScreenW))
        return false;
    const std::int64_t rowBytes = surface.RowBytes;
    const std::int64_t start = rect.StartOffset;
    const std::int64_t end = rect.EndOffset;
    const std::int64_t span = rect.SpanBytes;
    if (start < 0 || start % 4 != 0 || span % 4 != 0) return false;
    if ((end - start) % rowBytes != 0) return false;
    const std::int64_t column = (start % rowBytes) / 4;
    // Measured against ScreenW, not the row length, so a span that runs into row padding fails
    // too.
    if (column + span / 4 > surface.ScreenW) return false;
    return end / rowBytes < surface.ScreenH;
}

const char* CheckRects(const Surface& surface) {
    if (surface.DirtyCount < 0) return "DirtyCount below 0";
    if (static_cast<std::size_t>(surface.DirtyCount) > surface.DirtyRects.size())
        return "DirtyCount beyond the rectangle list";
    for (std::int32_t k = 0; k < surface.DirtyCount; ++k)
        if (!RectInside(surface, surface.DirtyRects[k])) return "a recorded rectangle reaches outside the surface";
    return nullptr;
}

bool RectsBlack(const Surface& surface, const DirtyRect* rects, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const DirtyRect& rect = rects[k];
        if (RectEmpty(rect)) continue;
        for (std::int64_t row = rect.StartOffset; row <= rect.EndOffset; row += surface.RowBytes) {
            const std::uint8_t* p = surface.PixelBytes + row;
            for (std::int32_t i = 0; i < rect.SpanBytes; ++i)
                if (p[i] != 0) return false;
        }
    }
    return true;
}

GuardedPixels::GuardedPixels(std::int32_t width, std::int32_t height)
    : width_(width),
      height_(height),
      surfaceBytes_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4),
      bytes_(surfaceBytes_ + 2 * kGuardBytes, kGuardByte) {
    std::memset(Pixels(), 0, surfaceBytes_);
}

static bool AllEqual(const std::uint8_t* p, std::size_t n, std::uint8_t value) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != value) return false;
    return true;
}

bool GuardedPixels::GuardsIntact() const {
    return AllEqual(bytes_.data(), kGuardBytes, kGuardByte) &&
           AllEqual(bytes_.data() + kGuardBytes + surfaceBytes_, kGuardBytes, kGuardByte);
}

bool GuardedPixels::AllBlack() const { return AllEqual(bytes_.data() + kGuardBytes, surfaceBytes_, 0); }

OutsideRectsChecker::OutsideRectsChecker(std::int32_t width, std::int32_t height)
    : mask_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {}

bool OutsideRectsChecker::Check(const Surface& surface) {
    const std::size_t pixels = static_cast<std::size_t>(surface.ScreenW) * surface.ScreenH;
    // The mask has one byte per pixel and no padding, so a byte offset divided by 4 is a mask
    // index only when rows are exactly 4 x ScreenW bytes.
    if (pixels != mask_.size() || surface.RowBytes != 4 * static_cast<std::int64_t>(surface.ScreenW)) return false;
    std::fill(mask_.begin(), mask_.end(), std::uint8_t{0});
    for (std::int32_t k = 0; k < surface.DirtyCount; ++k) {
        const DirtyRect& rect = surface.DirtyRects[k];
        if (RectEmpty(rect)) continue;
        if (!RectInside(surface, rect)) return false;
        for (std::int64_t row = rect.StartOffset / 4; row <= rect.EndOffset / 4; row += surface.ScreenW)
            std::fill_n(mask_.begin() + row, rect.SpanBytes / 4, std::uint8_t{1});
    }
    for (std::size_t i = 0; i < pixels; ++i)
        if (mask_[i] == 0 && surface.PixelLongs[i] != 0) return false;
    return true;
}

}  // namespace flurvane::checks
