#pragma once
// The two things every window of the program needs: its class registered,
// and, for a window that belongs to an object, a window procedure that
// hands each message to that object.

#include <windows.h>

namespace flurvane::win32 {

// What a window class differs in; everything else is left at zero.
struct WindowClass {
    const wchar_t* Name = nullptr;
    WNDPROC Procedure = nullptr;
    UINT Style = 0;
    HCURSOR Cursor = nullptr;      // none: the window sets its own
    HBRUSH Background = nullptr;   // none: the window paints all of itself
};

inline HCURSOR ArrowCursor() { return LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); }  // IDC_ARROW
inline HBRUSH BlackBrush() { return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)); }

inline void RegisterWindowClass(HINSTANCE instance, const WindowClass& windowClass) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = windowClass.Style;
    wc.lpfnWndProc = windowClass.Procedure;
    wc.hInstance = instance;
    wc.hCursor = windowClass.Cursor;
    wc.hbrBackground = windowClass.Background;
    wc.lpszClassName = windowClass.Name;
    RegisterClassExW(&wc);
}

// The window procedure of a window made for an object of type T, which is
// passed as CreateWindowExW's last argument. WM_NCCREATE stores the object
// with the window and gives it its handle in `Window`; from then on every
// message goes to `Handle`, as long as the object still names this window
// (it forgets it when the window is destroyed). Messages before that, and
// after, get the system's handling.
template <typename T, HWND T::*Window, LRESULT (T::*Handle)(UINT, WPARAM, LPARAM)>
LRESULT CALLBACK ObjectWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<T*>(create->lpCreateParams)->*Window = window;
    }
    auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->*Window != window) return DefWindowProcW(window, message, wParam, lParam);
    return (self->*Handle)(message, wParam, lParam);
}

}  // namespace flurvane::win32
