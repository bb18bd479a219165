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
void CopyOpaque(std::uint8_t* to, const std::uint8_t* from, int pixels) {
    for (int i = 0; i < pixels; ++i) {
        std::uint32_t pixel;
        std::memcpy(&pixel, from + static_cast<std::size_t>(i) * 4, 4);
        pixel |= 0xff000000u;
        std::memcpy(to + static_cast<std::size_t>(i) * 4, &pixel, 4);
    }
}

// Sets bits [x0, x1) of a row of the mask (x0 < x1).
inline void SetBits(std::uint64_t* row, std::int64_t x0, std::int64_t x1) {
    const std::int64_t first = x0 >> 6;
    const std::int64_t last = (x1 - 1) >> 6;
    const std::uint64_t head = ~std::uint64_t{0} << (x0 & 63);
    const std::uint64_t tail = ~std::uint64_t{0} >> (63 - ((x1 - 1) & 63));
    if (first == last) {
        row[first] |= head & tail;
        return;
    }
    row[first] |= head;
    for (std::int64_t w = first + 1; w < last; ++w) row[w] = ~std::uint64_t{0};
    row[last] |= tail;
}

// Reads a row's words left to right into its runs of set bits.
class RunScan {
public:
    RunScan(std::vector<RowRun>& runs, std::int32_t y) : runs_(runs), y_(y) {}

    // The word of columns [base, base + 64).
    void Word(std::uint64_t bits, std::int32_t base) {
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
    // The row's words end at column `end`.
    void End(std::int32_t end) {
        if (open_) runs_.push_back(RowRun{y_, start_, end});
        open_ = false;
    }

private:
    std::vector<RowRun>& runs_;
    std::int32_t y_;
    bool open_ = false;  // a run goes on from the word before
    std::int32_t start_ = 0;
};

// How many runs ahead of the copy its buffer lines are asked for.
constexpr std::size_t kCopyAhead = 8;

}  // namespace

void FillOpaqueBlack(std::uint8_t* pixels, std::size_t bytes) {
    const std::uint32_t black = 0xff000000u;
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(pixels + i, &black, 4);
}

void RowMask::Reset(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    words_ = (static_cast<std::size_t>(width_) + 63) / 64;
    bits_.assign(words_ * static_cast<std::size_t>(height_), 0);
    first_.assign(static_cast<std::size_t>(height_), INT32_MAX);
    end_.assign(static_cast<std::size_t>(height_), 0);
    top_ = height_;
    bottom_ = 0;
}

void RowMask::Clear() {
    for (int y = top_; y < bottom_; ++y) {
        const auto row = static_cast<std::size_t>(y);
        std::uint64_t* bits = bits_.data() + row * words_;
        for (std::int32_t w = first_[row]; w < end_[row]; ++w) bits[w] = 0;
        first_[row] = INT32_MAX;
        end_[row] = 0;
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
        const auto first = static_cast<std::int32_t>(x0 >> 6);
        const auto end = static_cast<std::int32_t>(((x1 - 1) >> 6) + 1);
        for (int y = y0; y < y1; ++y) {
            const auto row = static_cast<std::size_t>(y);
            SetBits(bits_.data() + row * words_, x0, x1);
            first_[row] = std::min(first_[row], first);
            end_[row] = std::max(end_[row], end);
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
        const std::int32_t first = std::min(first_[row], other.first_[row]);
        const std::int32_t end = std::max(end_[row], other.end_[row]);
        first_[row] = other.first_[row];
        end_[row] = other.end_[row];
        if (first >= end) continue;
        std::uint64_t* mine = bits_.data() + row * words_;
        const std::uint64_t* theirs = other.bits_.data() + row * words_;
        RunScan scan(out.runs_, y);
        for (std::int32_t w = first; w < end; ++w) {
            scan.Word(mine[w] | theirs[w], w * 64);
            mine[w] = theirs[w];
        }
        scan.End(end * 64);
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
    const std::span<const RowRun> runs = copied_.Runs();
    for (std::size_t k = 0; k < runs.size(); ++k) {
#if defined(__GNUC__)
        // The buffer was last written two frames ago and read by the
        // compositor since: a run's first line is asked for a few runs
        // ahead (each run lies on a page of its own), for writing.
        if (k + kCopyAhead < runs.size()) {
            const RowRun& ahead = runs[k + kCopyAhead];
            __builtin_prefetch(pixels + static_cast<std::size_t>(ahead.Y) * stride +
                                   static_cast<std::size_t>(ahead.X0) * 4,
                               1);
        }
#endif
        const RowRun& r = runs[k];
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
