#pragma once
// The copy from a saver's surface into the buffers a compositor shows,
// without any Wayland code, so the unit tests check it on plain memory.
//
// The saver draws into its own surface (rows bottom-up) and erases it right
// after each present, while the compositor may still be reading the buffer
// it was last given. So each output has buffers of its own (top-down rows,
// as Wayland wants them) that take turns, and a present copies into a
// buffer the compositor has released only what that buffer lacks: the
// pixels its own frame drew and those the new frame drew, row run by row
// run (the union of the rectangles, each pixel once, from a bit per pixel:
// RowMask). A buffer never brought to a frame is copied whole, so it needs
// no filling first.
// The compositor is told of what the driver says to send: this frame's
// rectangles and the last presented frame's, on 32x32 tiles, which keeps
// its list short.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "saver/saver_run.h"
#include "tile_grid.h"

namespace flurvane::wayland {

// Fills a new buffer with opaque black: B, G, R 0 and the fourth byte 0xff,
// as every present writes it.
void FillOpaqueBlack(std::uint8_t* pixels, std::size_t bytes);

// Pixels [X0, X1) of picture row Y.
struct RowRun {
    std::int32_t Y = 0;
    std::int32_t X0 = 0;
    std::int32_t X1 = 0;
};

// A set of pixels as runs on rows: sorted by row, then column, none
// touching another. Keeps its memory from one frame to the next.
class RowRuns {
public:
    // Every row of a `width` x `height` picture, whole.
    void Whole(int width, int height);
    void Clear() { runs_.clear(); }

    std::span<const RowRun> Runs() const { return runs_; }
    std::size_t PixelCount() const;

private:
    friend class RowMask;
    std::vector<RowRun> runs_;
};

// A set of pixels of a picture as a bit each, rows of 64-bit words, with a
// bit per word in each row's summary saying which words have any set, so
// that clearing and reading it cost what was marked, not the picture's
// size. Marking many small overlapping rectangles gives their union without
// sorting anything. The words are kept column by column (word w of rows y
// and y + 1 side by side): a spark's box is a few words of one column on
// consecutive rows, so it lies on one or two cache lines, not one a row.
class RowMask {
public:
    // A `width` x `height` picture, nothing marked. The only call that
    // allocates.
    void Reset(int width, int height);
    // Nothing marked.
    void Clear();
    // Marks the pixels of `rects`, each cut to the picture.
    void Mark(std::span<const PixelRect> rects);
    // Gives `out` the runs of this set and `other` (a mask of the same
    // picture) together, and makes this set `other`'s: a buffer's pixels to
    // copy and what it holds from then on, in one pass.
    void TakeUnion(const RowMask& other, RowRuns& out);

private:
    int width_ = 0;
    int height_ = 0;
    std::size_t words_ = 0;         // per row
    std::size_t summaryWords_ = 0;  // per row: a bit per word of the row
    int top_ = 0;                   // rows [top_, bottom_) may have bits set
    int bottom_ = 0;
    std::vector<std::uint64_t> bits_;
    std::vector<std::uint64_t> summary_;
};

class BufferCopy {
public:
    static constexpr int kBuffers = 2;
    static constexpr int kTileSize = 32;

    // A new size: no buffer holds a frame yet (their memory may be anything),
    // nothing shown yet, so the first present damages the whole picture.
    // The lists keep their capacity from here on, so a present allocates
    // only while a frame draws more than any before it.
    void Reset(int width, int height);
    // Buffer `buffer` was filled opaque black outside Present (the black
    // picture some roles must commit first).
    void HeldBlack(int buffer);

    // Brings buffer `buffer` (top-down rows of `stride` bytes) to the frame
    // as drawn, every fourth byte 0xff, and returns the rectangles to damage
    // for it, `extra` among them when it is not empty (a picture drawn over
    // the frame that changed). Empty when there is nothing to show: nothing
    // changed and no `extra` (the buffer is then left as it was), or the
    // changes are not of this size (the surface is detached).
    // `again`: the same frame as the last present's (the hold frame shown
    // once more under a new `extra`), whose drawn runs are taken as they were.
    std::span<const PixelRect> Present(int buffer, const FrameChanges& changes, std::uint8_t* pixels,
                                       std::int32_t stride, const PixelRect& extra = {}, bool again = false);

    // What the last Present copied into its buffer.
    const RowRuns& Copied() const { return copied_; }
    // Bytes copied into buffers since Reset, and the presents that did.
    std::uint64_t BytesCopied() const { return bytesCopied_; }
    std::uint64_t Presents() const { return presents_; }

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::array<RowMask, kBuffers> held_;  // per buffer: what its frame drew
    std::array<bool, kBuffers> holds_{};  // whether it holds a frame at all
    RowMask drawn_;                       // what the last frame presented drew
    RowRuns copied_;
    TileGrid send_{kTileSize, kTileSize};
    std::vector<PixelRect> damage_;
    bool whole_ = true;
    std::uint64_t bytesCopied_ = 0;
    std::uint64_t presents_ = 0;
};

}  // namespace flurvane::wayland
