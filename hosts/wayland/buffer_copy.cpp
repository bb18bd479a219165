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

inline bool Before(const RowRun& a, const RowRun& b) { return a.Y != b.Y ? a.Y < b.Y : a.X0 < b.X0; }

// Appends `run` to sorted disjoint `runs`, joining it to the last one where
// they touch on the same row (`run` never starts before the last one).
[[gnu::always_inline]] inline void Append(std::vector<RowRun>& runs, const RowRun& run) {
    if (!runs.empty() && runs.back().Y == run.Y && run.X0 <= runs.back().X1) {
        runs.back().X1 = std::max(runs.back().X1, run.X1);
        return;
    }
    runs.push_back(run);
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

}  // namespace

void FillOpaqueBlack(std::uint8_t* pixels, std::size_t bytes) {
    const std::uint32_t black = 0xff000000u;
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(pixels + i, &black, 4);
}

void RowRuns::Build(std::span<const PixelRect> rects, int width, int height) {
    runs_.clear();
    if (width <= 0 || height <= 0) return;
    // Rows of whole words; the mask is all zero between calls, so a row
    // length of another picture's reads it as well.
    const std::int64_t words = (std::int64_t{width} + 63) >> 6;
    const auto cells = static_cast<std::size_t>(words) * static_cast<std::size_t>(height);
    if (mask_.size() < cells) mask_.resize(cells, 0);
    if (rowFirst_.size() < static_cast<std::size_t>(height)) {
        rowFirst_.resize(static_cast<std::size_t>(height), INT32_MAX);
        rowEnd_.resize(static_cast<std::size_t>(height), 0);
    }
    // Every rectangle's rows set in the mask: the union without any sort.
    int top = height;
    int bottom = 0;
    for (const PixelRect& r : rects) {
        if (r.Empty()) continue;
        const std::int64_t x0 = std::max(r.X, 0);
        const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.X} + r.Width, width);
        const int y0 = std::max(r.Y, 0);
        const auto y1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{r.Y} + r.Height, height));
        if (x1 <= x0 || y1 <= y0) continue;
        top = std::min(top, y0);
        bottom = std::max(bottom, y1);
        const auto first = static_cast<std::int32_t>(x0 >> 6);
        const auto end = static_cast<std::int32_t>(((x1 - 1) >> 6) + 1);
        for (int y = y0; y < y1; ++y) {
            SetBits(mask_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(words), x0, x1);
            auto& f = rowFirst_[static_cast<std::size_t>(y)];
            auto& e = rowEnd_[static_cast<std::size_t>(y)];
            f = std::min(f, first);
            e = std::max(e, end);
        }
    }
    // Each row's runs of set bits, left to right, the bits cleared as read.
    for (int y = top; y < bottom; ++y) {
        auto& firstWord = rowFirst_[static_cast<std::size_t>(y)];
        auto& endWord = rowEnd_[static_cast<std::size_t>(y)];
        if (firstWord >= endWord) continue;
        std::uint64_t* row = mask_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(words);
        bool open = false;  // a run goes on from the word before
        std::int32_t runStart = 0;
        for (std::int32_t w = firstWord; w < endWord; ++w) {
            std::uint64_t bits = row[w];
            row[w] = 0;
            const std::int32_t base = w * 64;
            if (open) {
                if (bits == ~std::uint64_t{0}) continue;
                // The run ends at the first clear bit.
                const int end = std::countr_zero(~bits);
                runs_.push_back(RowRun{y, runStart, base + end});
                open = false;
                bits &= ~std::uint64_t{0} << end;  // end < 64: the bits below it are the run's
            }
            while (bits != 0) {
                const int start = std::countr_zero(bits);
                // The bits from `start` on, with those below it set too:
                // the first clear bit of that ends the run.
                const std::uint64_t filled = bits | ((std::uint64_t{1} << start) - 1);
                if (filled == ~std::uint64_t{0}) {
                    open = true;
                    runStart = base + start;
                    break;
                }
                const int end = std::countr_zero(~filled);
                runs_.push_back(RowRun{y, base + start, base + end});
                bits &= ~std::uint64_t{0} << end;
            }
        }
        if (open) runs_.push_back(RowRun{y, runStart, endWord * 64});
        firstWord = INT32_MAX;
        endWord = 0;
    }
}

void RowRuns::Unite(const RowRuns& a, const RowRuns& b) {
    runs_.clear();
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.runs_.size() || j < b.runs_.size()) {
        const bool fromA = j == b.runs_.size() || (i < a.runs_.size() && !Before(b.runs_[j], a.runs_[i]));
        Append(runs_, fromA ? a.runs_[i++] : b.runs_[j++]);
    }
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
    for (RowRuns& held : held_) held.Clear();
    holds_ = {};
    drawn_.Clear();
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
    if (!again) drawn_.Build(changes.Drawn(), width_, height_);
    if (holds_[b])
        copied_.Unite(held_[b], drawn_);
    else
        copied_.Whole(width_, height_);
    held_[b].Assign(drawn_);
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
