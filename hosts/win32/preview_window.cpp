/*
 * Shows one still picture of the animation inside a host window and stays until that child window
 * is destroyed. RunPreview checks the host, has MakeStill render the picture once at the host's
 * client size, then creates the child window and runs its message loop. PreviewProc repaints from
 * that same picture, reached through a pointer in the window's user data. WM_DESTROY posts the
 * quit message that ends the loop.
 */
#include "preview_window.h"

#include <algorithm>
#include <vector>

#include "base/window_titles.h"
#include "saver/offscreen_run.h"
#include "win32_text.h"
#include "window_class.h"

namespace flurvane::win32 {
namespace {

constexpr wchar_t kPreviewClass[] = L"Flurvane_R";

struct Still {
    int Width = 0;
    int Height = 0;
    BITMAPINFO Info{};
    std::vector<std::uint8_t> Pixels;  // top line first, B G R X
};

// The core's still frame for a width x height area, as a top-down 32-bit DIB.
Still MakeStill(int width, int height) {
    Still still;
    // An empty client area still gives a 1 x 1 picture, so neither the buffer nor the bitmap
    // header has a zero size.
    still.Width = std::max(1, width);
    still.Height = std::max(1, height);
    const std::vector<std::uint8_t> rgb = RenderPreviewStill(still.Width, still.Height);
    const std::size_t count = static_cast<std::size_t>(still.Width) * static_cast<std::size_t>(still.Height);
    still.Pixels.assign(count * 4, 0);
    // The second condition stops at the last whole RGB triple: with 7 bytes, i = 1 reads bytes 3
    // to 5 and i = 2 would need byte 8. Pixels not reached stay black from the fill above.
    for (std::size_t i = 0; i < count && 3 * i + 2 < rgb.size(); ++i) {
        still.Pixels[4 * i + 0] = rgb[3 * i + 2];
        still.Pixels[4 * i + 1] = rgb[3 * i + 1];
        still.Pixels[4 * i + 2] = rgb[3 * i + 0];
    }
    BITMAPINFOHEADER& h = still.Info.bmiHeader;
    h.biSize = sizeof h;
    h.biWidth = still.Width;
    h.biHeight = -still.Height;  // top-down
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    return still;
}

LRESULT CALLBACK PreviewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        // Null until RunPreview has stored the pointer; the paint is then completed without
        // drawing.
        const auto* still = reinterpret_cast<const Still*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        RECT client;
        GetClientRect(window, &client);
        if (still != nullptr) {
            const int w = client.right - client.left;
            const int h = client.bottom - client.top;
            if (w == still->Width && h == still->Height) {
                // The still was rendered for this area: the pixels exactly.
                SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                                  static_cast<UINT>(h), still->Pixels.data(), &still->Info, DIB_RGB_COLORS);
            } else {
                // The area changed size since: scaled to fill.
                SetStretchBltMode(dc, HALFTONE);
                // HALFTONE mode needs the brush origin set again after it is chosen, or the
                // pattern can be misaligned.
                SetBrushOrgEx(dc, 0, 0, nullptr);
                StretchDIBits(dc, 0, 0, w, h, 0, 0, still->Width, still->Height, still->Pixels.data(),
                              &still->Info, DIB_RGB_COLORS, SRCCOPY);
            }
        }
        // Reached without a picture too: it validates the area, which would otherwise keep raising
        // WM_PAINT.
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;  // the picture covers the whole window
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int RunPreview(HINSTANCE instance, std::uint64_t hostHandle) {
    HWND host = reinterpret_cast<HWND>(static_cast<UINT_PTR>(hostHandle));
    if (host == nullptr || IsWindow(host) == 0) return 0;
    RECT area;
    if (GetClientRect(host, &area) == 0) return 0;

    // This local owns the pixels the window paints from, so it has to outlive the message loop
    // below.
    Still still = MakeStill(area.right - area.left, area.bottom - area.top);

    RegisterWindowClass(instance, {.Name = kPreviewClass,
                                   .Procedure = &PreviewProc,
                                   .Cursor = ArrowCursor(),
                                   .Background = BlackBrush()});

    // A child of the host, filling its client area from the top-left corner;
    // it is destroyed with the host.
    HWND preview = CreateWindowExW(0, kPreviewClass, Widen(kPreviewTitle).c_str(), WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                                   area.right - area.left, area.bottom - area.top, host, nullptr, instance, nullptr);
    if (preview == nullptr) return 0;
    // Stored before the window is shown, because UpdateWindow paints at once.
    SetWindowLongPtrW(preview, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&still));
    // Shown without being activated, so the active window stays as it was.
    ShowWindow(preview, SW_SHOWNA);
    UpdateWindow(preview);

    MSG msg;
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // 0 is WM_QUIT and -1 an error; a plain truth test would take -1 for a message.
        if (got == 0 || got == -1) break;
        DispatchMessageW(&msg);
    }
    return 0;
}

}  // namespace flurvane::win32
