#pragma once
// The program's artwork from the XPM pictures in assets/: the window icon
// and the pointing hand over the dialog's buttons and link.

#include <windows.h>

#include <cstdint>
#include <vector>

namespace flurvane::win32 {

// A picture read from XPM text: ARGB pixels, top line first. Transparent
// pixels ("None") have alpha 0. Empty when the text is not an XPM this
// reader knows (one to four characters per pixel, "c #RRGGBB" or "c None").
struct XpmImage {
    int Width = 0;
    int Height = 0;
    int HotX = 0;
    int HotY = 0;
    std::vector<std::uint32_t> Pixels;
};
XpmImage ParseXpm(const char* const* lines, std::size_t lineCount);

// The 32 by 32 window icon; null when it cannot be made.
HICON CreateProgramIcon();

// The two-colour hand, hot spot at the fingertip (12, 10); null when it
// cannot be made (the caller then keeps the arrow).
HCURSOR CreateHandCursor(HINSTANCE instance);

}  // namespace flurvane::win32
