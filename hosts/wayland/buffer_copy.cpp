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

// One row's spans by their first column: a row holds a few dozen at most
// at the usual settings, where an insertion sort is quickest.
void SortRow(RowRun* first, RowRun* last) {
    if (last - first > 32) {
        std::sort(first, last, [](const RowRun& a, const RowRun& b) { return a.X0 < b.X0; });
        return;
    }
    for (RowRun* i = first + 1; i < last; ++i) {
        const RowRun v = *i;
        RowRun* j = i;
        for (; j > first && (j - 1)->X0 > v.X0; --j) *j = *(j - 1);
        *j = v;
    }
}

}  // namespace

void FillOpaqueBlack(std::uint8_t* pixels, std::size_t bytes) {
    const std::uint32_t black = 0xff000000u;
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(pixels + i, &black, 4);
}

void RowRuns::Build(std::span<const PixelRect> rects, int height) {
    runs_.clear();
    if (height <= 0) return;
    // A counting sort of the rectangles' rows by row: the starts first...
    rowStart_.assign(static_cast<std::size_t>(height) + 1, 0);
    std::size_t total = 0;
    for (const PixelRect& r : rects) {
        if (r.Empty()) continue;
        const int top = std::max(r.Y, 0);
        const int bottom = std::min(r.Y + r.Height, height);
        for (int y = top; y < bottom; ++y) ++rowStart_[static_cast<std::size_t>(y) + 1];
        total += static_cast<std::size_t>(std::max(bottom - top, 0));
    }
    if (total == 0) return;
    for (int y = 0; y < height; ++y) rowStart_[y + 1] += rowStart_[y];
    // ...then each row's spans in its place (rowStart_[y] moves to the end
    // of row y, which is the start of row y + 1 before it moved).
    spans_.resize(total);
    for (const PixelRect& r : rects) {
        if (r.Empty()) continue;
        const int bottom = std::min(r.Y + r.Height, height);
        for (int y = std::max(r.Y, 0); y < bottom; ++y)
            spans_[static_cast<std::size_t>(rowStart_[y]++)] = RowRun{y, r.X, r.X + r.Width};
    }
    // Row y's spans now end at rowStart_[y]; they start where row y - 1's end.
    std::size_t begin = 0;
    for (int y = 0; y < height; ++y) {
        const auto end = static_cast<std::size_t>(rowStart_[y]);
        if (end == begin) continue;
        RowRun* first = spans_.data() + begin;
        RowRun* last = spans_.data() + end;
        SortRow(first, last);
        for (const RowRun* it = first; it != last; ++it) Append(runs_, *it);
        begin = end;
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
    if (!again) drawn_.Build(changes.Drawn(), height_);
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
