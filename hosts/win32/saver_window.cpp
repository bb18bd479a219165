#include "saver_window.h"

#include <windowsx.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/window_titles.h"
#include "saver/exit_rules.h"
#include "saver/saver_run.h"
#include "saver/screen_plan.h"
#include "win32_text.h"
#include "system_services.h"
#include "error_line.h"
#include "power_rate.h"
#include "test_aids.h"
#include "tile_grid.h"
#include "win32_clocks.h"
#include "window_class.h"

namespace flurvane::win32 {
namespace {

constexpr wchar_t kSaverClass[] = L"Flurvane_S";
constexpr wchar_t kImeClass[] = L"Flurvane_IME";
// The off-screen focus box: 495 by 435 twips as designed, 33 by 29 pixels.
constexpr int kImeWidth = 33;
constexpr int kImeHeight = 29;

PixelRect RectOf(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

PixelRect PrimaryScreen() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

PixelRect VirtualScreen() {
    const PixelRect r{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    // No virtual-screen metrics (very old systems): the primary screen.
    return r.Empty() ? PrimaryScreen() : r;
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info) != 0)
        reinterpret_cast<std::vector<MonitorArea>*>(list)->push_back(
            {RectOf(info.rcMonitor), (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    return TRUE;
}

// The screens to cover. Span is the whole virtual screen, as it always was;
// each and primary take every monitor in physical pixels (the program is
// per-monitor DPI aware), or the primary screen where the list is empty.
std::vector<PlannedScreen> PlanForSystem(MonitorMode mode) {
    if (mode == MonitorMode::Span) return {{VirtualScreen(), true, 0}};
    std::vector<MonitorArea> monitors;
    EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    std::vector<PlannedScreen> screens = PlanScreens(monitors, mode);
    if (screens.empty()) screens.push_back({PrimaryScreen(), true, 0});
    return screens;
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

class SaverScreens;

// A measurement aid, as on Wayland (tools/cpu-compare): the environment's
// FLURVANE_TEST_COPY_COUNT_FILE names an existing file that gets, after
// every present of every screen, the presents and the bytes copied to the
// windows since the saver started, two 8-byte little-endian numbers at its
// start, read from outside. Repaints the system asks for are not counted.
class CopyCount {
public:
    CopyCount() {
        const wchar_t* name = L"FLURVANE_TEST_COPY_COUNT_FILE";
        const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
        if (size <= 1) return;
        std::wstring path(size, L'\0');
        const DWORD length = GetEnvironmentVariableW(name, path.data(), size);
        if (length == 0 || length >= size) return;
        path.resize(length);
        file_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~CopyCount() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    CopyCount(const CopyCount&) = delete;
    CopyCount& operator=(const CopyCount&) = delete;

    void Presented(std::uint64_t bytes) {
        ++presents_;
        bytes_ += bytes;
        if (file_ == INVALID_HANDLE_VALUE) return;
        const std::uint64_t counts[2] = {presents_, bytes_};
        OVERLAPPED at{};  // offset 0: the file always holds the latest pair
        DWORD written = 0;
        WriteFile(file_, counts, sizeof counts, &written, &at);
    }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::uint64_t presents_ = 0;
    std::uint64_t bytes_ = 0;
};

// One topmost window over one screen: with its own saver, random stream and
// surface, or black.
class ScreenWindow final : private FramePresenter {
public:
    ScreenWindow(SaverScreens& owner, const PlannedScreen& plan, ExitRules& rules)
        : owner_(owner), plan_(plan), random_(Random::Stream(plan.Stream)) {
        if (plan.Animated) run_ = std::make_unique<SaverRun>(random_, &rules);
    }
    ~ScreenWindow() { Destroy(); }
    ScreenWindow(const ScreenWindow&) = delete;
    ScreenWindow& operator=(const ScreenWindow&) = delete;

    // The window at the screen's size, wholly off every screen to the left
    // of `left` (the virtual screen's left edge) until Show().
    bool Create(HINSTANCE instance, int left);
    void Show(bool takesFocus);
    void Destroy();
    // Another screen of the same kind: the window moves and takes the new
    // size, the saver (if any) goes on.
    void MoveTo(const PixelRect& area);

    HWND Window() const { return window_; }
    const PlannedScreen& Plan() const { return plan_; }
    Random& Rng() { return random_; }
    SaverRun* Run() { return run_.get(); }
    void Frame() {
        if (run_) run_->Frame(*this);
    }

private:
    friend class SaverScreens;
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void ResizeSurface();
    void ReleaseSurface();
    bool Present(const FrameChanges& changes) override;

    SaverScreens& owner_;
    PlannedScreen plan_;
    Random random_;
    std::unique_ptr<SaverRun> run_;

    HWND window_ = nullptr;
    HWND ime_ = nullptr;
    HDC windowDc_ = nullptr;  // the class's own DC, valid for the window's life
    HPOWERNOTIFY batterySaverNotify_ = nullptr;
    HDC memoryDc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ originalBitmap_ = nullptr;
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    // The present's tiles.
    TileGrid send_{32, 32};
    int sendWidth_ = 0;
    int sendHeight_ = 0;
};

// Every screen's window, one set of exit rules for them all (the pointer in
// virtual-screen pixels, one last position, one password check), one
// measurement of the machine's speed, and one pacer: the first screen's
// frames wait for it, the others are drawn and shown in the same slot.
class SaverScreens {
public:
    SaverScreens(HINSTANCE instance, const Settings& settings, bool runMode, MonitorMode mode)
        : instance_(instance), settings_(settings), mode_(mode), services_(nullptr), rules_(services_, runMode) {}
    ~SaverScreens() { screens_.clear(); }

    bool Load();
    void Activate();

    // Window events, from any screen's window.
    void MouseMove(const ScreenWindow& on, int x, int y);
    void MouseDown();
    void EndOnRequest();
    void DisplayChanged() { rebuild_ = true; }
    void PowerChanged() { power_ = true; }
    void Presented(std::uint64_t bytes) { copyCount_.Presented(bytes); }
    void WindowDestroyed() {
        if (!rebuilding_) ended_ = true;
    }

private:
    bool Build();
    void Rebuild();
    void StartSavers();
    bool RunPendingEvents();
    void Finish();

    HINSTANCE instance_;
    Settings settings_;
    MonitorMode mode_;
    // The test aids (FLURVANE_TEST_TIME_STEP, FLURVANE_TEST_HOLD_FRAME) and
    // the drawing path, read once.
    SaverRunOptions aids_ = TestAidOptions();
    Win32SaverServices services_;
    ExitRules rules_;
    PerformanceClock clock_;
    TimeSteps steps_;
    std::vector<std::unique_ptr<ScreenWindow>> screens_;
    bool ended_ = false;
    bool rebuild_ = false;
    bool rebuilding_ = false;
    bool power_ = false;  // the power status changed: the rate is read again
    CopyCount copyCount_;
};

// The rate the power state allows now; the full rate where the system
// cannot say.
int PowerRate() {
    SYSTEM_POWER_STATUS status{};
    if (GetSystemPowerStatus(&status) == 0) return kFramesPerSecond;
    return RateForPower(status);
}

bool ScreenWindow::Create(HINSTANCE instance, int left) {
    const PixelRect& a = plan_.Area;
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kSaverClass, Widen(kSaverTitle).c_str(), WS_POPUP, left - a.Width,
                              a.Y, a.Width, a.Height, nullptr, nullptr, instance, this);
    if (window_ == nullptr) return false;
    windowDc_ = GetDC(window_);
    // The line status comes as PBT_APMPOWERSTATUSCHANGE to every top-level
    // window; the battery saver's only to one that asks (Windows 10 and
    // later; elsewhere the call fails and the rate follows the line alone).
    batterySaverNotify_ = RegisterPowerSettingNotification(window_, &kPowerSavingStatus, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (bitmap_ == nullptr) ResizeSurface();
    return true;
}

// The first screen's window takes the keyboard focus, in a small box just
// outside its left edge so keys reach no control: it is shown for that,
// hidden, moved onto the screen and shown again, topmost. The others are
// moved and shown topmost.
void ScreenWindow::Show(bool takesFocus) {
    const PixelRect& a = plan_.Area;
    const bool first = takesFocus && ime_ == nullptr;
    if (first) {
        ShowWindow(window_, SW_SHOW);
        ime_ = CreateWindowExW(0, kImeClass, L"Pic_IME", WS_CHILD | WS_VISIBLE, -kImeWidth, 0, kImeWidth, kImeHeight,
                               window_, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (ime_ != nullptr) SetFocus(ime_);
        ShowWindow(window_, SW_HIDE);
    }
    SetWindowPos(window_, nullptr, a.X, a.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window_, first ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (first) {
        SetForegroundWindow(window_);
        if (ime_ != nullptr) SetFocus(ime_);
    }
    // Black at once, not only after the calibration.
    UpdateWindow(window_);
}

void ScreenWindow::MoveTo(const PixelRect& area) {
    plan_.Area = area;
    SetWindowPos(window_, HWND_TOPMOST, area.X, area.Y, area.Width, area.Height, SWP_NOACTIVATE);
}

void ScreenWindow::Destroy() {
    if (run_) run_->End();
    if (batterySaverNotify_ != nullptr) UnregisterPowerSettingNotification(batterySaverNotify_);
    batterySaverNotify_ = nullptr;
    if (window_ != nullptr) {
        HWND w = window_;
        DestroyWindow(w);
        window_ = nullptr;
    }
    ReleaseSurface();
    if (memoryDc_ != nullptr) DeleteDC(memoryDc_);
    memoryDc_ = nullptr;
}

bool ScreenWindow::Present(const FrameChanges& changes) {
    // What this frame drew and what the last presented frame drew, on 32x32
    // tiles, one copy per run of tiles: the one box around it all (as this
    // present once copied) moves some six times the bytes at 1920x1080, the
    // sparks lying all along the emitter chain.
    if (changes.Send().empty() || memoryDc_ == nullptr) {
        owner_.Presented(0);
        return true;
    }
    if (sendWidth_ != changes.Width() || sendHeight_ != changes.Height()) {
        sendWidth_ = changes.Width();
        sendHeight_ = changes.Height();
        send_.Reset(sendWidth_, sendHeight_);
    }
    send_.Clear();
    send_.Mark(changes.Send());
    std::uint64_t bytes = 0;
    send_.ForEachRun([this, &bytes](const PixelRect& r) {
        BitBlt(windowDc_, r.X, r.Y, r.Width, r.Height, memoryDc_, r.X, r.Y, SRCCOPY);
        bytes += static_cast<std::uint64_t>(r.Width) * static_cast<std::uint64_t>(r.Height) * 4;
    });
    owner_.Presented(bytes);
    // The erase writes to the bitmap's memory next: GDI must be done with it.
    GdiFlush();
    return true;
}

void ScreenWindow::ReleaseSurface() {
    if (bitmap_ == nullptr) return;
    if (memoryDc_ != nullptr) SelectObject(memoryDc_, originalBitmap_);
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
}

void ScreenWindow::ResizeSurface() {
    // A black screen needs no surface: its class's brush paints it.
    if (!run_) return;
    RECT client;
    if (GetClientRect(window_, &client) == 0) return;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (bitmap_ != nullptr && width == surfaceWidth_ && height == surfaceHeight_) return;

    // The old surface goes first; the rasterizer must never see it again.
    run_->Resize(nullptr, 0, 0, 0);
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
    run_->Resize(static_cast<std::uint8_t*>(bits), width, height, described.bmWidthBytes);
    InvalidateRect(window_, nullptr, FALSE);
}

LRESULT ScreenWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        ResizeSurface();
        return 0;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMPOWERSTATUSCHANGE || wParam == PBT_POWERSETTINGCHANGE) owner_.PowerChanged();
        return TRUE;
    case WM_DISPLAYCHANGE:
        // Monitors came or went: the set is made again between two frames.
        owner_.DisplayChanged();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        if (memoryDc_ != nullptr && bitmap_ != nullptr) {
            BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                   ps.rcPaint.bottom - ps.rcPaint.top, memoryDc_, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
            GdiFlush();
        } else {
            FillRect(dc, &ps.rcPaint, BlackBrush());
        }
        EndPaint(window_, &ps);
        return 0;
    }
    case WM_MOUSEMOVE:
        owner_.MouseMove(*this, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
        owner_.MouseDown();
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
        owner_.EndOnRequest();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wParam != 0) owner_.EndOnRequest();
        return 0;
    case WM_DESTROY:
        owner_.WindowDestroyed();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

bool SaverScreens::Load() {
    RegisterWindowClass(instance_, {.Name = kSaverClass,
                                    .Procedure = &ObjectWindowProc<ScreenWindow, &ScreenWindow::window_, &ScreenWindow::Handle>,
                                    .Style = CS_OWNDC,
                                    .Cursor = ArrowCursor(),
                                    .Background = BlackBrush()});
    RegisterWindowClass(instance_, {.Name = kImeClass, .Procedure = &ImeProc, .Background = BlackBrush()});
    if (!Build()) return false;

    // The speed measurement on the first screen's random source (the
    // default stream, as with one monitor), then every saver's working
    // values, chain and pool with the same steps.
    MultimediaTicks ticks;
    steps_ = StartTimeSteps(aids_, screens_.front()->Rng(), &ticks);
    StartSavers();
    return true;
}

// The windows of the plan, created off the screen, then shown.
bool SaverScreens::Build() {
    const std::vector<PlannedScreen> plan = PlanForSystem(mode_);
    const int left = VirtualScreen().X;
    for (const PlannedScreen& screen : plan) {
        auto window = std::make_unique<ScreenWindow>(*this, screen, rules_);
        if (!window->Create(instance_, left)) {
            if (screens_.empty()) return false;
            continue;  // a later screen that cannot be made stays uncovered
        }
        screens_.push_back(std::move(window));
    }
    if (screens_.empty()) return false;
    services_.SetWindow(screens_.front()->Window());
    for (const auto& screen : screens_) screen->Show(screen == screens_.front());
    return true;
}

void SaverScreens::StartSavers() {
    // The drawing path is in the aids, read once for every screen's saver
    // (a passed-over FLURVANE_RASTER said once, on stderr, where Wine and a
    // console show it).
    for (std::size_t i = 0; i < screens_.size(); ++i) {
        SaverRun* run = screens_[i]->Run();
        if (run == nullptr) continue;
        SaverRunOptions options = aids_;
        options.Pacer = i == 0 ? &clock_ : nullptr;
        options.FramesPerSecond = PowerRate();
        run->Start(settings_, steps_, options);
    }
}

// After a display change: the same kinds of screens (the span always, each
// and primary with as many monitors as before) keep their savers and take
// their new places and sizes; otherwise the set is made anew, every saver
// starting afresh with the same steps.
void SaverScreens::Rebuild() {
    rebuild_ = false;
    const std::vector<PlannedScreen> plan = PlanForSystem(mode_);
    bool same = plan.size() == screens_.size();
    for (std::size_t i = 0; same && i < plan.size(); ++i)
        same = plan[i].Animated == screens_[i]->Plan().Animated && plan[i].Stream == screens_[i]->Plan().Stream;
    if (same) {
        for (std::size_t i = 0; i < plan.size(); ++i) screens_[i]->MoveTo(plan[i].Area);
        return;
    }
    rebuilding_ = true;
    services_.SetWindow(nullptr);
    screens_.clear();
    const bool built = Build();
    rebuilding_ = false;
    if (!built) {
        ended_ = true;
        rules_.CloseRequest();
        return;
    }
    StartSavers();
}

void SaverScreens::Activate() {
    while (!ended_) {
        if (!RunPendingEvents()) break;
        if (rebuild_) Rebuild();
        if (power_) {
            power_ = false;
            const int rate = PowerRate();
            for (const auto& screen : screens_)
                if (screen->Run() != nullptr) screen->Run()->SetFramesPerSecond(rate);
        }
        if (ended_ || screens_.empty()) break;
        for (const auto& screen : screens_) screen->Frame();
        if (rules_.Ended()) break;
        SaverRun* first = screens_.front()->Run();
        if (first != nullptr && !first->Running()) break;
    }
    for (const auto& screen : screens_)
        if (screen->Run() != nullptr) screen->Run()->End();
}

// Runs every pending window event; false once the saver has ended.
bool SaverScreens::RunPendingEvents() {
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

// Positions in virtual-screen pixels: one window's client origin is its
// screen's corner, so a move from one monitor onto the next that keeps y
// keeps y here too.
void SaverScreens::MouseMove(const ScreenWindow& on, int x, int y) {
    if (ended_) return;
    const float vx = static_cast<float>(on.Plan().Area.X + x);
    const float vy = static_cast<float>(on.Plan().Area.Y + y);
    if (rules_.Ended() || rules_.MouseMove(vx, vy)) Finish();
}

void SaverScreens::MouseDown() {
    if (ended_) return;
    if (rules_.Ended() || rules_.MouseDown()) Finish();
}

// A close request from the system (WM_CLOSE, the session ending): the saver
// ends without a password check, with the cursor visible again and the
// system told that no saver runs.
void SaverScreens::EndOnRequest() {
    if (ended_) return;
    rules_.CloseRequest();
    Finish();
}

void SaverScreens::Finish() { ended_ = true; }

}  // namespace

int RunSaver(HINSTANCE instance, const Settings& settings, bool runMode, MonitorMode monitors) {
    const FineTimerResolution fineTimer;
    // The lines the aids may say (on stderr) name this program.
    SetProgramName("Flurvane");
    auto saver = std::make_unique<SaverScreens>(instance, settings, runMode, monitors);
    if (!saver->Load()) return 0;
    saver->Activate();
    return 0;
}

}  // namespace flurvane::win32
