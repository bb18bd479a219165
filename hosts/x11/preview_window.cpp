// The still preview inside a host window (a settings program's preview
// area). The still is rendered by the core when the preview starts and
// scaled to fit the host's area, keeping its proportions, centred on black.

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "frame_image.h"
#include "saver/offscreen_run.h"
#include "termination.h"
#include "x11_programs.h"
#include "x11_util.h"

namespace flurvane::x11 {
namespace {

// Fills the bottom-up B,G,R,X surface with the top-down RGB still, scaled
// bilinearly to fit inside width x height and centred.
void PaintStill(const std::vector<std::uint8_t>& rgb, std::uint8_t* surface, int width, int height) {
    std::fill(surface, surface + static_cast<std::size_t>(width) * height * 4, std::uint8_t{0});
    const double scale = std::min(static_cast<double>(width) / kPreviewWidth,
                                  static_cast<double>(height) / kPreviewHeight);
    const int w = std::max(1, static_cast<int>(std::lround(kPreviewWidth * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(kPreviewHeight * scale)));
    const int left = (width - w) / 2, top = (height - h) / 2;
    for (int y = 0; y < h && top + y < height; ++y) {
        const double sy = std::clamp((y + 0.5) / scale - 0.5, 0.0, kPreviewHeight - 1.0);
        const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, kPreviewHeight - 1);
        const double fy = sy - y0;
        std::uint8_t* row = surface + static_cast<std::size_t>(height - 1 - (top + y)) * width * 4;
        for (int x = 0; x < w && left + x < width; ++x) {
            const double sx = std::clamp((x + 0.5) / scale - 0.5, 0.0, kPreviewWidth - 1.0);
            const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, kPreviewWidth - 1);
            const double fx = sx - x0;
            std::uint8_t* out = row + static_cast<std::size_t>(left + x) * 4;
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int px, int py) {
                    return static_cast<double>(rgb[(static_cast<std::size_t>(py) * kPreviewWidth + px) * 3 + c]);
                };
                const double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                                 (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
                out[2 - c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l));
            }
            out[3] = 0;
        }
    }
}

}  // namespace

int RunPreviewWindow(Display* display, Window host) {
    if (host == None) return 0;
    TrapErrors(display);
    XWindowAttributes hostAttributes{};
    if (XGetWindowAttributes(display, host, &hostAttributes) == 0 || TrapErrors(display)) return 0;
    XSelectInput(display, host, StructureNotifyMask);

    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, XScreenNumberOfScreen(hostAttributes.screen));
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    const int width = std::max(1, hostAttributes.width), height = std::max(1, hostAttributes.height);
    const Window window =
        XCreateWindow(display, host, 0, 0, static_cast<unsigned int>(width),
                      static_cast<unsigned int>(height), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    if (TrapErrors(display)) return 0;  // the host vanished meanwhile
    SetWindowTitle(display, window, kPreviewTitle);

    const std::vector<std::uint8_t> still = RenderPreviewStill();
    FrameImage image(display, window, hostAttributes.visual, hostAttributes.depth);
    auto paint = [&](int w, int h) {
        if (image.Resize(w, h)) PaintStill(still, image.SurfacePixels(), w, h);
    };
    paint(width, height);
    XMapWindow(display, window);
    XFlush(display);

    bool gone = false;
    while (!gone && !TerminationRequested()) {
        while (!gone && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == DestroyNotify &&
                (event.xdestroywindow.window == host || event.xdestroywindow.window == window)) {
                gone = true;
            } else if (event.type == ConfigureNotify && event.xconfigure.window == host) {
                const int w = std::max(1, event.xconfigure.width), h = std::max(1, event.xconfigure.height);
                if (w != image.Width() || h != image.Height()) {
                    XResizeWindow(display, window, static_cast<unsigned int>(w), static_cast<unsigned int>(h));
                    paint(w, h);
                }
            } else if (event.type == Expose && event.xexpose.window == window && event.xexpose.count == 0) {
                image.MarkWhole();
                image.Present();
            }
        }
        if (gone) break;
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {TerminationFd(), POLLIN, 0}};
        poll(fds, TerminationFd() >= 0 ? 2 : 1, -1);
    }
    image.Release();
    if (!gone) XDestroyWindow(display, window);
    XSync(display, False);
    return 0;
}

}  // namespace flurvane::x11
