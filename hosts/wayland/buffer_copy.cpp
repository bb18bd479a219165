#include "buffer_copy.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

namespace flurvane::wayland {
namespace {

// One line of pixels with the fourth byte set. Wayland's XRGB8888 ignores
// that byte, but weston 10's pixman renderer treats it as alpha and shows
// the surface's pixels, which the saver leaves at 0, as transparent.
//
// Most runs are a few pixels long: four pixels at a time, the last four of
// a run of four or more copied once more where they overlap the ones
// before (the same bytes again), so no run ends in a pixel-by-pixel tail.
inline void CopyFour(std::uint8_t* to, const std::uint8_t* from) {
    constexpr std::uint64_t kOpaque = 0xff000000ff000000u;
    std::uint64_t pair[2];
    std::memcpy(pair, from, sizeof pair);
    pair[0] |= kOpaque;
    pair[1] |= kOpaque;
    std::memcpy(to, pair, sizeof pair);
}

void CopyOpaque(std::uint8_t* to, const std::uint8_t* from, int pixels) {
    if (pixels < 4) {
        for (int i = 0; i < pixels; ++i) {
            std::uint32_t pixel;
            std::memcpy(&pixel, from + static_cast<std::size_t>(i) * 4, 4);
            pixel |= 0xff000000u;
            std::memcpy(to + static_cast<std::size_t>(i) * 4, &pixel, 4);
        }
        return;
    }
    int i = 0;
    for (; i + 4 <= pixels; i += 4)
        CopyFour(to + static_cast<std::size_t>(i) * 4, from + static_cast<std::size_t>(i) * 4);
    if (i < pixels) {
        const auto last = static_cast<std::size_t>(pixels - 4) * 4;
        CopyFour(to + last, from + last);
    }
}

// Sets bits [x0, x1) of a row of words `stride` words apart (x0 < x1).
inline void SetBits(std::uint64_t* row, std::size_t stride, std::int64_t x0, std::int64_t x1) {
    const auto first = static_cast<std::size_t>(x0 >> 6);
    const auto last = static_cast<std::size_t>((x1 - 1) >> 6);
    const std::uint64_t head = ~std::uint64_t{0} << (x0 & 63);
    const std::uint64_t tail = ~std::uint64_t{0} >> (63 - ((x1 - 1) & 63));
    if (first == last) {
        row[first * stride] |= head & tail;
        return;
    }
    row[first * stride] |= head;
    for (std::size_t w = first + 1; w < last; ++w) row[w * stride] = ~std::uint64_t{0};
    row[last * stride] |= tail;
}

// Reads a row's words left to right into its runs of set bits; a word left
// out between two is taken as clear.
class RunScan {
public:
    RunScan(std::vector<RowRun>& runs, std::int32_t y) : runs_(runs), y_(y) {}

    // The word of columns [base, base + 64).
    void Word(std::uint64_t bits, std::int32_t base) {
        if (open_ && base != next_) {
            runs_.push_back(RowRun{y_, start_, next_});
            open_ = false;
        }
        next_ = base + 64;
        if (open_) {
            if (bits == ~std::uint64_t{0}) return;
            // The open run ends at the first clear bit (below 64).
            const int end = std::countr_zero(~bits);
            runs_.push_back(RowRun{y_, start_, base + end});
            open_ = false;
            bits &= ~std::uint64_t{0} << end;
        }
        while (bits != 0) {
            const int start = std::countr_zero(bits);
            // With the bits below `start` set too, the first clear bit ends
            // the run; none clear: it goes on into the next word.
            const std::uint64_t filled = bits | ((std::uint64_t{1} << start) - 1);
            if (filled == ~std::uint64_t{0}) {
                open_ = true;
                start_ = base + start;
                return;
            }
            const int end = std::countr_zero(~filled);
            runs_.push_back(RowRun{y_, base + start, base + end});
            bits &= ~std::uint64_t{0} << end;
        }
    }
    // The row is read.
    void End() {
        if (open_) runs_.push_back(RowRun{y_, start_, next_});
        open_ = false;
    }

private:
    std::vector<RowRun>& runs_;
    std::int32_t y_;
    bool open_ = false;  // a run goes on from the word before
    std::int32_t start_ = 0;
    std::int32_t next_ = 0;  // the column after the last word read
};

}  // namespace

void FillOpaqueBlack(std::uint8_t* pixels, std::size_t bytes) {
    const std::uint32_t black = 0xff000000u;
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(pixels + i, &black, 4);
}

void RowMask::Reset(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    words_ = (static_cast<std::size_t>(width_) + 63) / 64;
    summaryWords_ = (words_ + 63) / 64;
    bits_.assign(words_ * static_cast<std::size_t>(height_), 0);
    summary_.assign(summaryWords_ * static_cast<std::size_t>(height_), 0);
    top_ = height_;
    bottom_ = 0;
}

void RowMask::Clear() {
    for (int y = top_; y < bottom_; ++y) {
        const auto row = static_cast<std::size_t>(y);
        std::uint64_t* bits = bits_.data() + row;
        std::uint64_t* summary = summary_.data() + row * summaryWords_;
        const auto stride = static_cast<std::size_t>(height_);
        for (std::size_t s = 0; s < summaryWords_; ++s) {
            for (std::uint64_t set = summary[s]; set != 0; set &= set - 1)
                bits[(s * 64 + static_cast<std::size_t>(std::countr_zero(set))) * stride] = 0;
            summary[s] = 0;
        }
    }
    top_ = height_;
    bottom_ = 0;
}

void RowMask::Mark(std::span<const PixelRect> rects) {
    for (const PixelRect& r : rects) {
        if (r.Empty()) continue;
        // In 64 bits: a rectangle's far edge may lie beyond the 32-bit range.
        const std::int64_t x0 = std::max(r.X, 0);
        const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.X} + r.Width, width_);
        const int y0 = std::max(r.Y, 0);
        const auto y1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{r.Y} + r.Height, height_));
        if (x1 <= x0 || y1 <= y0) continue;
        top_ = std::min(top_, y0);
        bottom_ = std::max(bottom_, y1);
        // The words the rectangle sets, as bits of the row's summary.
        const std::int64_t first = x0 >> 6;
        const std::int64_t end = ((x1 - 1) >> 6) + 1;
        for (int y = y0; y < y1; ++y) {
            const auto row = static_cast<std::size_t>(y);
            SetBits(bits_.data() + row, static_cast<std::size_t>(height_), x0, x1);
            SetBits(summary_.data() + row * summaryWords_, 1, first, end);
        }
    }
}

void RowMask::TakeUnion(const RowMask& other, RowRuns& out) {
    out.runs_.clear();
    if (other.width_ != width_ || other.height_ != height_) return;
    const int top = std::min(top_, other.top_);
    const int bottom = std::max(bottom_, other.bottom_);
    for (int y = top; y < bottom; ++y) {
        const auto row = static_cast<std::size_t>(y);
        std::uint64_t* mine = bits_.data() + row;
        const std::uint64_t* theirs = other.bits_.data() + row;
        const auto stride = static_cast<std::size_t>(height_);
        std::uint64_t* mySummary = summary_.data() + row * summaryWords_;
        const std::uint64_t* theirSummary = other.summary_.data() + row * summaryWords_;
        RunScan scan(out.runs_, y);
        // Only the words either set marked: a row's sparks lie far apart.
        for (std::size_t s = 0; s < summaryWords_; ++s) {
            for (std::uint64_t set = mySummary[s] | theirSummary[s]; set != 0; set &= set - 1) {
                const std::size_t w = s * 64 + static_cast<std::size_t>(std::countr_zero(set));
                scan.Word(mine[w * stride] | theirs[w * stride], static_cast<std::int32_t>(w * 64));
                mine[w * stride] = theirs[w * stride];
            }
            mySummary[s] = theirSummary[s];
        }
        scan.End();
    }
    top_ = other.top_;
    bottom_ = other.bottom_;
}

void RowRuns::Whole(int width, int height) {
    runs_.clear();
    for (int y = 0; y < height; ++y) runs_.push_back(RowRun{y, 0, width});
}

std::size_t RowRuns::PixelCount() const {
    std::size_t n = 0;
    for (const RowRun& r : runs_) n += static_cast<std::size_t>(r.X1 - r.X0);
    return n;
}

void BufferCopy::Reset(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    for (RowMask& held : held_) held.Reset(width_, height_);
    holds_ = {};
    drawn_.Reset(width_, height_);
    copied_.Clear();
    send_.Reset(width_, height_);
    damage_.clear();
    damage_.reserve(send_.MostRuns() + 2);
    whole_ = true;
    bytesCopied_ = 0;
    presents_ = 0;
}

void BufferCopy::HeldBlack(int buffer) {
    if (buffer < 0 || buffer >= kBuffers) return;
    held_[static_cast<std::size_t>(buffer)].Clear();
    holds_[static_cast<std::size_t>(buffer)] = true;
}

std::span<const PixelRect> BufferCopy::Present(int buffer, const FrameChanges& changes, std::uint8_t* pixels,
                                               std::int32_t stride, const PixelRect& extra, bool again) {
    copied_.Clear();
    if (buffer < 0 || buffer >= kBuffers || pixels == nullptr || changes.Pixels() == nullptr ||
        changes.Width() != width_ || changes.Height() != height_ || width_ == 0 || height_ == 0)
        return {};
    // Nothing to send: the picture shown is the frame already.
    if (!whole_ && changes.Send().empty() && extra.Empty()) return {};

    // What the buffer lacks: what its frame drew (black now) and what this
    // frame drew; all of it when it holds no frame.
    const auto b = static_cast<std::size_t>(buffer);
    if (!again) {
        drawn_.Clear();
        drawn_.Mark(changes.Drawn());
    }
    held_[b].TakeUnion(drawn_, copied_);
    if (!holds_[b]) copied_.Whole(width_, height_);
    holds_[b] = true;

    // The surface's memory rows run bottom-up, the buffer's top-down.
    for (const RowRun& r : copied_.Runs()) {
        const std::uint8_t* from = changes.Row(r.Y) + static_cast<std::size_t>(r.X0) * 4;
        std::uint8_t* to = pixels + static_cast<std::size_t>(r.Y) * stride + static_cast<std::size_t>(r.X0) * 4;
        CopyOpaque(to, from, r.X1 - r.X0);
    }
    bytesCopied_ += copied_.PixelCount() * 4;
    ++presents_;

    damage_.clear();
    if (whole_) {
        damage_.push_back(PixelRect{0, 0, width_, height_});
        whole_ = false;
    } else {
        send_.Clear();
        send_.Mark(changes.Send());
        send_.ForEachRun([this](const PixelRect& r) { damage_.push_back(r); });
        if (!extra.Empty()) damage_.push_back(extra);
    }
    return damage_;
}

}  // namespace flurvane::wayland
