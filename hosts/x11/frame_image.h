#pragma once
// The bridge from the core's bottom-up surface to an X window.
//
// The host owns two buffers: the surface memory the core draws into (32-bit
// B,G,R,X, rows bottom-up) and an XImage (top-down), in shared memory when
// the server offers MIT-SHM and as a plain client-side image otherwise. A
// present copies the parts of the surface that changed into the image,
// turning the rows over, and sends only those parts.
//
// What a present sends is what the driver says to send (this frame's
// rectangles and the last presented frame's), gathered on a grid of 32x16
// tiles, so the screen always shows the whole surface as it stands, with a
// bounded number of requests per frame. The present benchmark's figures
// chose the tiles: 32x16 moves a third fewer bytes than 64x32 in the same
// time; copying exactly the rectangles' union moves a tenth of the bytes
// but takes longer to work out than the copy of whole tiles does.

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>

#include "pixel_buffer.h"
#include "saver/saver_run.h"
#include "tile_grid.h"

namespace flurvane::x11 {

class FrameImage {
public:
    FrameImage(Display* display, Window window, Visual* visual, int depth);
    ~FrameImage();
    FrameImage(const FrameImage&) = delete;
    FrameImage& operator=(const FrameImage&) = delete;

    // Rebuilds the surface and the image for a new size: both start black.
    // False when no image could be made, also for want of memory (the
    // surface is then empty and the window cleared to its background); the
    // size asked is still the one Width() and Height() give, so a caller
    // does not ask for it again.
    bool Resize(int width, int height);

    // Where the image sits inside the window (0, 0 unless the window holds
    // several pictures side by side).
    void MoveTo(int x, int y) {
        originX_ = x;
        originY_ = y;
        whole_ = true;
    }

    std::uint8_t* SurfacePixels() { return surface_.Data(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int RowBytes() const { return width_ * 4; }
    bool UsesSharedMemory() const { return shmAttached_; }

    // Records what the driver says this present must send (before the
    // frame is erased).
    void MarkChanges(const FrameChanges& changes);
    // Asks for the whole window at the next present (expose, map).
    void MarkWhole() { whole_ = true; }

    // Sends what changed since the last present and waits until the server
    // has read the image, so the next frame can write into it.
    void Present();

    // Frees the image and the shared memory.
    void Release();

    // Since this object was made: bytes copied from the surface into the
    // image, and bytes of the image sent to the server.
    std::uint64_t BytesCopied() const { return traffic_.Copied; }
    std::uint64_t BytesSent() const { return traffic_.Sent; }

private:
    bool Allocate(int width, int height);
    void CopyRow(int line, int x0, int x1);
    void PutRegion(int x, int y, int w, int h);

    Display* display_;
    Window window_;
    Visual* visual_;
    int depth_;
    GC gc_;
    int width_ = 0;
    int height_ = 0;
    int originX_ = 0;
    int originY_ = 0;
    PixelBuffer surface_;  // the bottom-up surface the core draws into
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool shmAttached_ = false;
    bool shmAvailable_;
    bool directPixels_ = false;  // the image's pixels are B,G,R,X bytes too
    PixelBuffer plainData_;
    TileGrid tiles_{32, 16};  // what the next present sends and copies
    bool whole_ = true;
    struct Traffic {
        std::uint64_t Copied = 0;
        std::uint64_t Sent = 0;
    } traffic_;
};

}  // namespace flurvane::x11
