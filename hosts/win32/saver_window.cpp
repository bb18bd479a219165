#include "saver_window.h"

#include <windowsx.h>

#include <memory>

#include "base/random.h"
#include "base/window_titles.h"
#include "saver/exit_rules.h"
#include "saver/saver_run.h"
#include "win32_text.h"
#include "system_services.h"
#include "win32_clocks.h"
#include "window_class.h"

namespace flurvane::win32 {
namespace {

constexpr wchar_t kSaverClass[] = L"Flurvane_S";
constexpr wchar_t kImeClass[] = L"Flurvane_IME";
// The off-screen focus box: 495 by 435 twips as designed, 33 by 29 pixels.
constexpr int kImeWidth = 33;
constexpr int kImeHeight = 29;

RECT VirtualScreen() {
    RECT r;
    r.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    r.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    r.right = r.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    r.bottom = r.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (r.right <= r.left || r.bottom <= r.top) {
        // No virtual-screen metrics (very old systems): the primary screen.
        r.left = 0;
        r.top = 0;
        r.right = GetSystemMetrics(SM_CXSCREEN);
        r.bottom = GetSystemMetrics(SM_CYSCREEN);
    }
    return r;
}

LRESULT CALLBACK ImeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Keys never end the saver: not even Alt+F4 turns into a close request.
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

class SaverWindow final : private FramePresenter {
public:
    SaverWindow(HINSTANCE instance, const Settings& settings, bool runMode)
        : instance_(instance), settings_(settings), services_(nullptr), rules_(services_, runMode), run_(random_, &rules_) {}

    ~SaverWindow() {
        if (window_ != nullptr) DestroyWindow(window_);
        ReleaseSurface();
        if (memoryDc_ != nullptr) DeleteDC(memoryDc_);
    }

    SaverWindow(const SaverWindow&) = delete;
    SaverWindow& operator=(const SaverWindow&) = delete;

    bool Load();
    void Activate();

private:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void ResizeSurface();
    void ReleaseSurface();
    bool Present(const FrameChanges& changes) override;
    void EndOnRequest();
    void Finish();
    bool RunPendingEvents();

    HINSTANCE instance_;
    Settings settings_;
    Random random_;
    Win32SaverServices services_;
    ExitRules rules_;
    PerformanceClock clock_;
    SaverRun run_;

    HWND window_ = nullptr;
    HWND ime_ = nullptr;
    HDC windowDc_ = nullptr;  // the class's own DC, valid for the window's life
    HDC memoryDc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ originalBitmap_ = nullptr;
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    bool ended_ = false;
};

bool SaverWindow::Load() {
    RegisterWindowClass(instance_, {.Name = kSaverClass,
                                    .Procedure = &ObjectWindowProc<SaverWindow, &SaverWindow::window_, &SaverWindow::Handle>,
                                    .Style = CS_OWNDC,
                                    .Cursor = ArrowCursor(),
                                    .Background = BlackBrush()});
    RegisterWindowClass(instance_, {.Name = kImeClass, .Procedure = &ImeProc, .Background = BlackBrush()});

    // The size of the whole virtual screen (every monitor), placed wholly
    // off the screen to the left while the focus box is set up. Creating
    // the window at that size raises WM_SIZE, which makes the surface.
    const RECT screen = VirtualScreen();
    const int width = screen.right - screen.left;
    const int height = screen.bottom - screen.top;
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kSaverClass, Widen(kSaverTitle).c_str(), WS_POPUP, screen.left - width,
                              screen.top, width, height, nullptr, nullptr, instance_, this);
    if (window_ == nullptr) return false;
    services_.SetWindow(window_);
    windowDc_ = GetDC(window_);
    if (bitmap_ == nullptr) ResizeSurface();

    // The keyboard focus goes to a small box just outside the window's left
    // edge, so keys reach no control; the window is shown for that, hidden,
    // moved onto the screen and shown again, topmost.
    ShowWindow(window_, SW_SHOW);
    ime_ = CreateWindowExW(0, kImeClass, L"Pic_IME", WS_CHILD | WS_VISIBLE, -kImeWidth, 0, kImeWidth,
                           kImeHeight, window_, nullptr, instance_, nullptr);
    if (ime_ != nullptr) SetFocus(ime_);
    ShowWindow(window_, SW_HIDE);
    SetWindowPos(window_, nullptr, screen.left, screen.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window_, SW_SHOWNORMAL);
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetForegroundWindow(window_);
    if (ime_ != nullptr) SetFocus(ime_);
    // Black at once, not only after the calibration.
    UpdateWindow(window_);

    // The speed measurement, then the working values, the chain and the
    // pool; frames are paced at the pacer's rate.
    MultimediaTicks ticks;
    SaverRunOptions options;
    options.Pacer = &clock_;
    options.FramesPerSecond = kFramesPerSecond;
    run_.Start(settings_, ticks, options);
    return true;
}

void SaverWindow::Activate() {
    while (run_.Running()) {
        if (!RunPendingEvents()) break;
        run_.Frame(*this);
    }
    run_.End();
}

// Runs every pending window event; false once the saver has ended.
bool SaverWindow::RunPendingEvents() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ended_ = true;
            return false;
        }
        DispatchMessageW(&msg);
        if (ended_) return false;
    }
    return !ended_;
}

bool SaverWindow::Present(const FrameChanges& changes) {
    // One copy: the box around what this frame drew and what the last
    // presented frame drew.
    const PixelRect area = changes.SendBounds();
    if (area.Empty() || memoryDc_ == nullptr) return true;
    BitBlt(windowDc_, area.X, area.Y, area.Width, area.Height, memoryDc_, area.X, area.Y, SRCCOPY);
    // The erase writes to the bitmap's memory next: GDI must be done with it.
    GdiFlush();
    return true;
}

void SaverWindow::ReleaseSurface() {
    if (bitmap_ == nullptr) return;
    if (memoryDc_ != nullptr) SelectObject(memoryDc_, originalBitmap_);
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
}

void SaverWindow::ResizeSurface() {
    RECT client;
    if (GetClientRect(window_, &client) == 0) return;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (bitmap_ != nullptr && width == surfaceWidth_ && height == surfaceHeight_) return;

    // The old surface goes first; the rasterizer must never see it again.
    run_.Resize(nullptr, 0, 0, 0);
    ReleaseSurface();
    surfaceWidth_ = 0;
    surfaceHeight_ = 0;
    if (width <= 0 || height <= 0) return;

    if (memoryDc_ == nullptr) memoryDc_ = CreateCompatibleDC(windowDc_);
    if (memoryDc_ == nullptr) return;
    // A 32-bit bottom-up DIB section: its rows are exactly 4 * width bytes,
    // the surface's own layout, and its memory starts all black.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        return;
    }
    BITMAP described{};
    if (GetObjectW(bitmap, sizeof described, &described) == 0 || described.bmWidthBytes != 4 * width) {
        DeleteObject(bitmap);
        return;
    }
    bitmap_ = bitmap;
    originalBitmap_ = SelectObject(memoryDc_, bitmap_);
    surfaceWidth_ = width;
    surfaceHeight_ = height;
    run_.Resize(static_cast<std::uint8_t*>(bits), width, height, described.bmWidthBytes);
    InvalidateRect(window_, nullptr, FALSE);
}

// A close request from the system (WM_CLOSE, the session ending): the saver
// ends without a password check, with the cursor visible again and the
// system told that no saver runs.
void SaverWindow::EndOnRequest() {
    if (ended_) return;
    run_.CloseRequest();
    Finish();
}

void SaverWindow::Finish() {
    ended_ = true;
    if (window_ != nullptr) {
        HWND w = window_;
        window_ = nullptr;
        DestroyWindow(w);
    }
}

LRESULT SaverWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        ResizeSurface();
        return 0;
    case WM_DISPLAYCHANGE: {
        // Monitors came or went: cover the new virtual screen.
        const RECT screen = VirtualScreen();
        SetWindowPos(window_, HWND_TOPMOST, screen.left, screen.top, screen.right - screen.left,
                     screen.bottom - screen.top, SWP_NOACTIVATE);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        if (memoryDc_ != nullptr && bitmap_ != nullptr) {
            BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                   ps.rcPaint.bottom - ps.rcPaint.top, memoryDc_, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
            GdiFlush();
        }
        EndPaint(window_, &ps);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (run_.MouseMove(static_cast<float>(GET_X_LPARAM(lParam)), static_cast<float>(GET_Y_LPARAM(lParam))))
            Finish();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
        if (run_.MouseDown()) Finish();
        return message == WM_XBUTTONDOWN ? TRUE : 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        return 0;
    case WM_SYSCOMMAND:
        // No second saver on top of this one.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE) return 0;
        break;
    case WM_CLOSE:
        EndOnRequest();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wParam != 0) EndOnRequest();
        return 0;
    case WM_DESTROY:
        ended_ = true;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace

int RunSaver(HINSTANCE instance, const Settings& settings, bool runMode) {
    const FineTimerResolution fineTimer;
    auto saver = std::make_unique<SaverWindow>(instance, settings, runMode);
    if (!saver->Load()) return 0;
    saver->Activate();
    return 0;
}

}  // namespace flurvane::win32
