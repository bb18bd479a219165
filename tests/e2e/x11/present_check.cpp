// present_check: draws known rectangles into a FrameImage's bottom-up surface
// on the current display and reads the window back, frame after frame, to
// check that the present turns rows over, sends what was drawn, and sends
// again what was erased since (no stale pixels stay on screen).
// Exit status 0 when every check holds.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame_image.h"
#include "render/surface.h"
#include "saver/saver_run.h"
#include "error_trap.h"

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what);
        ++g_failures;
    }
}

// Fills a rectangle of screen pixels (top-left origin) in the bottom-up
// surface and records it as the rasterizer would.
void Draw(flurvane::x11::FrameImage& image, std::vector<flurvane::DirtyRect>& rects, int x, int y,
          int w, int h, std::uint32_t bgrx) {
    const int rowBytes = image.RowBytes(), height = image.Height();
    auto* pixels = image.SurfacePixels();
    for (int line = y; line < y + h; ++line)
        for (int px = x; px < x + w; ++px)
            std::memcpy(pixels + static_cast<std::size_t>(height - 1 - line) * rowBytes + px * 4, &bgrx, 4);
    const int lowRow = height - 1 - (y + h - 1), highRow = height - 1 - y;
    rects.push_back({lowRow * rowBytes + x * 4, highRow * rowBytes + x * 4, w * 4});
}

// The driver's record of what each present sends.
flurvane::FrameDamage g_damage;

// Presents the first `count` rectangles as a frame's, as the driver does:
// with the rectangles of the frame presented before.
void PresentDrawn(flurvane::x11::FrameImage& image, const std::vector<flurvane::DirtyRect>& rects, int count) {
    flurvane::Surface view;
    view.Attach(image.SurfacePixels(), image.Width(), image.Height(), image.RowBytes());
    view.DirtyRects = rects;
    view.DirtyCount = count;
    g_damage.Collect(view);
    image.MarkChanges(flurvane::FrameChanges(view, g_damage));
    image.Present();
    g_damage.Presented();
}

void Erase(flurvane::x11::FrameImage& image, std::vector<flurvane::DirtyRect>& rects) {
    std::memset(image.SurfacePixels(), 0, static_cast<std::size_t>(image.RowBytes()) * image.Height());
    rects.clear();
}

// One channel of a pixel, scaled to 8 bits.
unsigned long Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while ((mask & 1ul) == 0) {
        mask >>= 1;
        ++shift;
    }
    return (((pixel >> shift) & mask) * 255 + mask / 2) / mask;
}

// The window's pixel as 0xRRGGBB, whatever the visual's layout.
unsigned long PixelAt(Display* d, Window w, int x, int y) {
    XImage* shot = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (shot == nullptr) return 0xdeadbeef;
    const unsigned long p = XGetPixel(shot, 0, 0);
    const unsigned long rgb = Channel(p, shot->red_mask) << 16 | Channel(p, shot->green_mask) << 8 |
                              Channel(p, shot->blue_mask);
    XDestroyImage(shot);
    return rgb;
}

}  // namespace

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return 2;
    flurvane::x11::InstallErrorTrap();
    const int screen = DefaultScreen(d);
    const int width = 300, height = 200;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(d, screen);
    const Window w = XCreateWindow(d, RootWindow(d, screen), 0, 0, width, height, 0, CopyFromParent,
                                   InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapWindow(d, w);
    XSync(d, False);

    flurvane::x11::FrameImage image(d, w, DefaultVisual(d, screen), DefaultDepth(d, screen));
    Check(image.Resize(width, height), "resize");
    std::printf("shared memory: %s, depth %d\n", image.UsesSharedMemory() ? "yes" : "no",
                DefaultDepth(d, screen));
    std::vector<flurvane::DirtyRect> rects;
    rects.reserve(16);

    // Frame 1: the whole window, then two rectangles near the top and the
    // bottom edge, in different colours.
    image.MarkWhole();
    image.Present();
    Draw(image, rects, 10, 5, 20, 10, 0x00ff0000);     // red, near the top
    Draw(image, rects, 250, 180, 40, 20, 0x000000ff);  // blue, at the bottom edge
    PresentDrawn(image, rects, static_cast<std::int32_t>(rects.size()));
    Check(PixelAt(d, w, 15, 8) == 0xff0000, "red rectangle at the top (rows turned over)");
    Check(PixelAt(d, w, 289, 199) == 0x0000ff, "blue rectangle at the bottom edge");
    Check(PixelAt(d, w, 15, 190) == 0, "nothing mirrored at the bottom");

    // Frame 2: the rectangles of frame 1 were erased; a new one far away.
    Erase(image, rects);
    Draw(image, rects, 150, 100, 8, 8, 0x0000ff00);  // green, in the middle
    PresentDrawn(image, rects, static_cast<std::int32_t>(rects.size()));
    Check(PixelAt(d, w, 153, 103) == 0x00ff00, "green rectangle drawn");
    Check(PixelAt(d, w, 15, 8) == 0, "erased red rectangle sent again (black)");
    Check(PixelAt(d, w, 289, 199) == 0, "erased blue rectangle sent again (black)");

    // Frame 3: nothing drawn; the green one goes.
    Erase(image, rects);
    PresentDrawn(image, rects, 0);
    Check(PixelAt(d, w, 153, 103) == 0, "erased green rectangle sent again (black)");

    // Rectangles that lie wholly off the surface change nothing.
    rects.push_back({0, 0, 0});
    rects.push_back({400, 0, -8});
    PresentDrawn(image, rects, static_cast<std::int32_t>(rects.size()));

    // A resize makes a new black surface of the new size.
    Check(image.Resize(120, 90), "resize smaller");
    g_damage.Forget();
    Draw(image, rects = {}, 110, 80, 10, 10, 0x00ffffff);
    PresentDrawn(image, rects, static_cast<std::int32_t>(rects.size()));
    Check(PixelAt(d, w, 115, 85) == 0xffffff, "drawn after resize");

    image.Release();
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    if (g_failures == 0) std::puts("PASS: present");
    return g_failures == 0 ? 0 : 1;
}
