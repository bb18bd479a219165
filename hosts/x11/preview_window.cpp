// The still preview inside a host window (a settings program's preview
// area). The still is rendered by the core for the host area's size when the
// preview starts, and again when the area changes size.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "error_line.h"
#include "error_trap.h"
#include "frame_image.h"
#include "posix_clocks.h"
#include "saver/offscreen_run.h"
#include "window_loop.h"
#include "x11_programs.h"
#include "x11_titles.h"

namespace flurvane::x11 {
namespace {

// Fills the bottom-up B,G,R,X surface of width x height with the still: the
// miniature, its pixels repeated where the area is larger than it (exactly
// RenderPreviewStill's picture, without one of the area's size). Black when
// there is no miniature.
void PaintStill(const PreviewMiniature& still, std::uint8_t* surface, int width, int height) {
    std::fill(surface, surface + static_cast<std::size_t>(width) * height * 4, std::uint8_t{0});
    if (still.Rgb.size() != static_cast<std::size_t>(still.Width) * static_cast<std::size_t>(still.Height) * 3)
        return;
    for (int y = 0; y < height; ++y) {
        const int sourceY = height > still.Height ? NearestSource(y, still.Height, height) : y;
        const std::uint8_t* in = still.Rgb.data() + static_cast<std::size_t>(sourceY) * still.Width * 3;
        std::uint8_t* out = surface + BottomUpRowOffset(height, width * 4, y);
        for (int x = 0; x < width; ++x) {
            const std::size_t s = 3 * static_cast<std::size_t>(width > still.Width ? NearestSource(x, still.Width, width) : x);
            out[4 * x + 0] = in[s + 2];
            out[4 * x + 1] = in[s + 1];
            out[4 * x + 2] = in[s + 0];
            out[4 * x + 3] = 0;
        }
    }
}

// The still as a window's picture: rendered again for every new size.
class Still final : public WindowPicture {
public:
    Still(Display* display, Window window, Visual* visual, int depth) : image_(display, window, visual, depth) {}
    ~Still() override { image_.Release(); }

    void Resize(int width, int height) override {
        if (width == image_.Width() && height == image_.Height()) return;
        if (image_.Resize(width, height))
            PaintStill(RenderPreviewMiniature(width, height), image_.SurfacePixels(), width, height);
    }
    void MoveTo(int, int) override {}
    void ShowWhole() override {
        image_.MarkWhole();
        image_.Present();
    }

private:
    FrameImage image_;
};

// The one child window of the host, at the host's size.
class PreviewChild final : public WindowSet {
public:
    PreviewChild(Display* display, Window host, const XWindowAttributes& hostAttributes)
        : display_(display),
          host_(host),
          attributes_(hostAttributes),
          width_(std::max(1, hostAttributes.width)),
          height_(std::max(1, hostAttributes.height)) {}

    std::vector<SaverPlace> Places() override { return {{{0, 0, width_, height_, true}, false, 0}}; }

    LoopWindow Make(const SaverPlace& place) override {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = BlackPixel(display_, XScreenNumberOfScreen(attributes_.screen));
        attributes.event_mask = ExposureMask | StructureNotifyMask;
        LoopWindow window;
        window.Id = XCreateWindow(display_, host_, 0, 0, static_cast<unsigned int>(place.Rect.Width),
                                  static_cast<unsigned int>(place.Rect.Height), 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        if (TrapErrors(display_)) return {};  // the host vanished meanwhile
        SetWindowTitle(display_, window.Id, kPreviewTitle);
        window.Screen = XScreenNumberOfScreen(attributes_.screen);
        window.Place = place;
        // The still is rendered for the area's size (and again when it
        // changes), at no more than a screen's pixels: beyond that only the
        // image has the area's size, and where even that cannot be had the
        // window stays black.
        window.Picture = std::make_unique<Still>(display_, window.Id, attributes_.visual, attributes_.depth);
        window.Picture->Resize(place.Rect.Width, place.Rect.Height);
        XMapWindow(display_, window.Id);
        return window;
    }

    void Move(LoopWindow& window, const SaverPlace& place) override {
        XResizeWindow(display_, window.Id, static_cast<unsigned int>(place.Rect.Width),
                      static_cast<unsigned int>(place.Rect.Height));
    }

    void Unmake(LoopWindow& window) override {
        if (!window.Gone) XDestroyWindow(display_, window.Id);
    }

    // The host's size (only the server's own events give it). The host's
    // end destroys the child too, which ends the loop.
    bool LayoutEvent(XEvent& event) override {
        if (event.xany.window != host_ || event.type != ConfigureNotify || event.xconfigure.send_event) return false;
        width_ = std::max(1, event.xconfigure.width);
        height_ = std::max(1, event.xconfigure.height);
        return true;
    }

private:
    Display* display_;
    Window host_;
    XWindowAttributes attributes_;
    int width_, height_;
};

}  // namespace

int RunPreviewWindow(Display* display, Window host) {
    if (host == None) return 0;
    TrapErrors(display);
    XWindowAttributes hostAttributes{};
    if (XGetWindowAttributes(display, host, &hostAttributes) == 0 || TrapErrors(display)) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", host);
        SayError(std::string("no preview: window ") + id + " does not exist");
        return 0;
    }
    XSelectInput(display, host, StructureNotifyMask);
    PreviewChild child(display, host, hostAttributes);
    PosixPacerClock clock;
    WindowLoop loop(display, LoopRole{}, child, clock, nullptr);
    loop.Open();
    if (!loop.Windows().empty()) loop.Run();
    loop.End();
    return 0;
}

}  // namespace flurvane::x11
