#pragma once
// The preview "/p <hwnd>": a child window of the host that shows the still
// frame of the animation until the host destroys it.

#include <windows.h>

#include <cstdint>

namespace flurvane::win32 {

// Returns the process's exit status once the preview has gone. Without a
// usable host window (0, or no such window) it returns at once. The handle
// is the 64-bit value read from the command line; the 32-bit build keeps its
// low 32 bits, which is all a window handle has there.
int RunPreview(HINSTANCE instance, std::uint64_t hostHandle);

}  // namespace flurvane::win32
