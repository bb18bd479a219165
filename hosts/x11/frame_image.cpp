#include "frame_image.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "error_line.h"
#include "error_trap.h"

namespace flurvane::x11 {
namespace {

int MaskShift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1ul) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

FrameImage::FrameImage(Display* display, Window window, Visual* visual, int depth)
    : display_(display), window_(window), visual_(visual), depth_(depth) {
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    // Asked without Xlib's own query first, which prints a warning when the
    // extension is missing.
    int opcode = 0, event = 0, error = 0;
    shmAvailable_ = XQueryExtension(display_, "MIT-SHM", &opcode, &event, &error) == True;
}

FrameImage::~FrameImage() {
    Release();
    XFreeGC(display_, gc_);
}

void FrameImage::Release() {
    if (image_ != nullptr) {
        if (shmAttached_) {
            XShmDetach(display_, &shm_);
            XSync(display_, False);
        }
        image_->data = nullptr;  // the memory is ours, not Xlib's
        XDestroyImage(image_);
        image_ = nullptr;
    }
    if (shm_.shmaddr != nullptr && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
    shm_ = XShmSegmentInfo{};
    shmAttached_ = false;
    plainData_ = PixelBuffer();
    surface_ = PixelBuffer();
    width_ = height_ = 0;
}

bool FrameImage::Resize(int width, int height) {
    // A size whose memory the system cannot give leaves no image: the saver
    // draws nothing and the window shows its black background until a size
    // that fits, and the program runs on.
    try {
        if (Allocate(width, height)) return true;
    } catch (const std::bad_alloc&) {
    }
    Release();
    XClearArea(display_, window_, originX_, originY_, static_cast<unsigned int>(std::max(width, 0)),
               static_cast<unsigned int>(std::max(height, 0)), False);
    // An empty window is no failure; any other size is said (the saver asks
    // again only for another size).
    if (width > 0 && height > 0)
        SayError("no frame image of " + std::to_string(width) + "x" + std::to_string(height) +
                 " pixels: the system gives no memory for it; the window stays black until its size changes");
    width_ = width;
    height_ = height;
    return false;
}

bool FrameImage::Allocate(int width, int height) {
    Release();
    if (width <= 0 || height <= 0) return false;

    if (shmAvailable_) {
        image_ = XShmCreateImage(display_, visual_, static_cast<unsigned int>(depth_), ZPixmap,
                                 nullptr, &shm_, static_cast<unsigned int>(width),
                                 static_cast<unsigned int>(height));
        if (image_ != nullptr) {
            const auto bytes = static_cast<std::size_t>(image_->bytes_per_line) * height;
            shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            if (shm_.shmid >= 0) {
                shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
                if (shm_.shmaddr != reinterpret_cast<char*>(-1)) {
                    image_->data = shm_.shmaddr;
                    shm_.readOnly = False;
                    TrapErrors(display_);
                    XShmAttach(display_, &shm_);
                    // A remote server cannot attach our memory: it answers
                    // with an error and the plain image takes over.
                    shmAttached_ = !TrapErrors(display_);
                }
                // Marked for removal at once: the segment lives only while
                // this process or the server holds it, so no crash or kill
                // can leave it behind.
                shmctl(shm_.shmid, IPC_RMID, nullptr);
            }
            if (!shmAttached_) {
                if (shm_.shmaddr != nullptr && shm_.shmaddr != reinterpret_cast<char*>(-1))
                    shmdt(shm_.shmaddr);
                shm_ = XShmSegmentInfo{};
                image_->data = nullptr;
                XDestroyImage(image_);
                image_ = nullptr;
            }
        }
    }
    if (image_ == nullptr) {
        image_ = XCreateImage(display_, visual_, static_cast<unsigned int>(depth_), ZPixmap, 0,
                              nullptr, static_cast<unsigned int>(width),
                              static_cast<unsigned int>(height), 32, 0);
        if (image_ == nullptr) return false;
        // Mapped from the system like the surface, so a size it cannot give
        // is an empty buffer here rather than an exception.
        plainData_ = PixelBuffer(static_cast<std::size_t>(image_->bytes_per_line) * height);
        if (plainData_.Empty()) {
            Release();
            return false;
        }
        image_->data = reinterpret_cast<char*>(plainData_.Data());
    } else {
        std::memset(image_->data, 0, static_cast<std::size_t>(image_->bytes_per_line) * height);
    }

    directPixels_ = image_->bits_per_pixel == 32 && image_->byte_order == LSBFirst &&
                    image_->red_mask == 0xff0000ul && image_->green_mask == 0x00ff00ul &&
                    image_->blue_mask == 0x0000fful;
    surface_ = PixelBuffer(static_cast<std::size_t>(width) * height * 4);
    if (surface_.Empty()) {
        Release();
        return false;
    }
    width_ = width;
    height_ = height;
    tiles_.Reset(width, height);
    whole_ = true;
    return true;
}

void FrameImage::MarkChanges(const FrameChanges& changes) {
    if (image_ == nullptr || changes.Width() != width_ || changes.Height() != height_) return;
    tiles_.Mark(changes.Send());
}

// Pixels [x0, x1) of image row `line` from the surface.
void FrameImage::CopyRow(int line, int x0, int x1) {
    const std::uint8_t* from = surface_.Data() + BottomUpRowOffset(height_, RowBytes(), line);
    if (directPixels_) {
        char* to = image_->data + static_cast<std::size_t>(line) * image_->bytes_per_line + x0 * 4;
        std::memcpy(to, from + x0 * 4, static_cast<std::size_t>(x1 - x0) * 4);
        return;
    }
    // Any other visual: build each pixel from the masks.
    const int rs = MaskShift(image_->red_mask), gs = MaskShift(image_->green_mask),
              bs = MaskShift(image_->blue_mask);
    const unsigned long rm = image_->red_mask >> rs, gm = image_->green_mask >> gs, bm = image_->blue_mask >> bs;
    for (int px = x0; px < x1; ++px) {
        const std::uint8_t* p = from + px * 4;
        const unsigned long pixel = (((p[2] * rm + 127) / 255) << rs) | (((p[1] * gm + 127) / 255) << gs) |
                                    (((p[0] * bm + 127) / 255) << bs);
        XPutPixel(image_, px, line, pixel);
    }
}

void FrameImage::PutRegion(int x, int y, int w, int h) {
    traffic_.Sent += static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 4;
    if (shmAttached_)
        XShmPutImage(display_, window_, gc_, image_, x, y, originX_ + x, originY_ + y, static_cast<unsigned int>(w),
                     static_cast<unsigned int>(h), False);
    else
        XPutImage(display_, window_, gc_, image_, x, y, originX_ + x, originY_ + y, static_cast<unsigned int>(w),
                  static_cast<unsigned int>(h));
}

void FrameImage::Present() {
    if (image_ == nullptr) return;
    if (whole_) {
        for (int line = 0; line < height_; ++line) CopyRow(line, 0, width_);
        traffic_.Copied += static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_) * 4;
        PutRegion(0, 0, width_, height_);
        whole_ = false;
    } else {
        tiles_.ForEachRun([this](const PixelRect& r) {
            for (int line = r.Y; line < r.Y + r.Height; ++line) CopyRow(line, r.X, r.X + r.Width);
            traffic_.Copied += static_cast<std::uint64_t>(r.Width) * static_cast<std::uint64_t>(r.Height) * 4;
            PutRegion(r.X, r.Y, r.Width, r.Height);
        });
    }
    tiles_.Clear();
    // The server has read the image once the round trip returns.
    XSync(display_, False);
}

}  // namespace flurvane::x11
