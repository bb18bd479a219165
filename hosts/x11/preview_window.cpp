// The still preview inside a host window (a settings program's preview
// area). The still is rendered by the core for the host area's size when the
// preview starts, and again when the area changes size.

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "frame_image.h"
#include "saver/offscreen_run.h"
#include "termination.h"
#include "x11_programs.h"
#include "error_trap.h"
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

}  // namespace

int RunPreviewWindow(Display* display, Window host) {
    if (host == None) return 0;
    TrapErrors(display);
    XWindowAttributes hostAttributes{};
    if (XGetWindowAttributes(display, host, &hostAttributes) == 0 || TrapErrors(display)) {
        std::fprintf(stderr, "flurvane: no preview: window 0x%lx does not exist\n", host);
        return 0;
    }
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

    // The still is rendered for the area's size (and again when it changes),
    // at no more than a screen's pixels: beyond that only the image has the
    // area's size, and where even that cannot be had the window stays black.
    FrameImage image(display, window, hostAttributes.visual, hostAttributes.depth);
    auto paint = [&](int w, int h) {
        if (image.Resize(w, h)) PaintStill(RenderPreviewMiniature(w, h), image.SurfacePixels(), w, h);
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
            } else if (event.type == ConfigureNotify && event.xconfigure.window == host &&
                       !event.xconfigure.send_event) {
                // Only the server's own events give the host's size.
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
