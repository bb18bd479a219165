#pragma once
// The pictures of one output: the saver's own surface memory and the
// shared-memory buffers the compositor reads, made and freed together.
//
// The saver draws into its surface (rows bottom-up) and erases it right
// after each present, while the compositor may still read the buffer it was
// last given, so a present goes to a buffer the compositor has released
// (its release event clears the busy mark), brought to the frame by the
// copy of buffer_copy.h.
//
// Buffers that cannot be made (too large, no memory) leave a black pixel in
// their place, for the output to stretch over its surface, and the size they
// failed at, which is not tried again.

#include <wayland-client.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "buffer_copy.h"
#include "pixel_buffer.h"
#include "saver/saver_run.h"

namespace flurvane::wayland {

class ShmBuffers {
public:
    static constexpr int kCount = BufferCopy::kBuffers;

    ShmBuffers() = default;
    ~ShmBuffers();
    ShmBuffers(const ShmBuffers&) = delete;
    ShmBuffers& operator=(const ShmBuffers&) = delete;

    // Frees what there was, then makes the buffers for a picture of
    // `width` x `height` pixels, each free and not yet filled (a buffer's
    // first present copies the whole frame into it; TakeBlack fills the one
    // it gives), and a zeroed surface of that size. Null when made (the
    // black pixel goes); otherwise why not, in words for a line on stderr,
    // nothing is left made and the size is remembered.
    const char* Make(wl_shm* shm, int width, int height);
    // Make() failed at this size last: it is not tried again.
    bool FailedAt(int width, int height) const {
        return failedWidth_ != 0 && width == failedWidth_ && height == failedHeight_;
    }
    // One opaque black pixel in place of the buffers, made once after a
    // failed Make(); null when not even that can be made. Keeps no memory of
    // its own: the compositor maps the file.
    wl_buffer* BlackPixel(wl_shm* shm);
    bool HasBlackPixel() const { return blackPixel_ != nullptr; }
    // Frees the buffers and all the memory (not the black pixel). The
    // compositor keeps showing what it was given until the surface gets
    // another buffer.
    void Destroy();

    bool Made() const { return buffers_[0] != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The saver's surface: bottom-up rows of Width() * 4 bytes.
    std::uint8_t* SurfacePixels() const { return surface_.Data(); }

    bool HasFree() const { return Free() >= 0; }
    // The first buffer, filled opaque black now and marked busy: shown whole
    // before any frame. Only this one is filled before the first commit.
    wl_buffer* TakeBlack();
    // A free buffer brought to the frame the saver drew, marked busy, with
    // the rectangles to damage; nothing when no buffer is free. Buffer is
    // null when nothing changed or the changes are not of this size (the
    // surface is detached).
    struct Frame {
        wl_buffer* Buffer = nullptr;
        std::span<const PixelRect> Damage;
        // The buffer's pixels (top-down rows of Stride bytes), for what is
        // drawn over the frame on its way to the compositor (the lock's prompt).
        std::uint8_t* Pixels = nullptr;
        std::int32_t Stride = 0;
        // What was copied from the frame into the buffer now (every row
        // when the buffer held no frame before), and which buffer it is.
        const RowRuns* Copied = nullptr;
        int Index = -1;
    };
    // `extra`, when not empty, is damaged too, and a buffer is brought to the
    // frame even when nothing of the frame changed (a picture drawn over it
    // changed).
    // `again`: the last frame once more (BufferCopy::Present).
    std::optional<Frame> Present(const FrameChanges& changes, const PixelRect& extra = {}, bool again = false);

    // Bytes copied from the surface into buffers since Make, and the presents.
    std::uint64_t BytesCopied() const { return copy_.BytesCopied(); }
    std::uint64_t Presents() const { return copy_.Presents(); }

    // The release listener's entry point.
    void OnRelease(wl_buffer* buffer);

private:
    const char* MakeBuffers(wl_shm* shm, int width, int height);
    int Free() const;
    std::uint8_t* BufferPixels(int b) const;

    int width_ = 0;
    int height_ = 0;
    void* mapped_ = nullptr;  // every buffer's pixels, one after the other
    std::size_t mappedBytes_ = 0;
    std::array<wl_buffer*, kCount> buffers_{};
    std::array<bool, kCount> busy_{};
    BufferCopy copy_;
    PixelBuffer surface_;
    wl_buffer* blackPixel_ = nullptr;
    int failedWidth_ = 0, failedHeight_ = 0;
};

}  // namespace flurvane::wayland
