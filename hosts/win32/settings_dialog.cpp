#include "settings_dialog.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cmath>

#include "artwork.h"
#include "dialog_text.h"
#include "base/window_titles.h"
#include "dialog/dialog_layout.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "win32_text.h"
#include "window_class.h"

namespace flurvane::win32 {
namespace {

constexpr int kSliderId = 200;  // + index
constexpr int kBoxId = 300;     // + index
constexpr int kButtonId = 400;  // + index in the button table

COLORREF Colour(const LayoutColour& c) { return RGB(c.Red, c.Green, c.Blue); }

const SettingInfo& SliderRow(int i) { return kSettingTable[static_cast<std::size_t>(i)]; }

WPARAM CheckState(std::int16_t state) {
    switch (state) {
    case kSwitchTicked: return BST_CHECKED;
    case kSwitchDimmed: return BST_INDETERMINATE;
    default: return BST_UNCHECKED;
    }
}

// The dialog's child windows: the sliders, the switches' check boxes and
// the push buttons, each in the order of its table.
struct ChildWindows {
    std::array<HWND, kSliderCount> Sliders{};
    std::array<HWND, kSwitchCount> Boxes{};
    std::array<HWND, kDialogButtons.size()> Buttons{};
};

// Each label's text, and where it was last drawn, for the clicks on it.
struct LabelCells {
    std::array<std::wstring, kDialogLabels.size()> Texts;
    std::array<RECT, kDialogLabels.size()> Rects{};
};

// The panel's painted background at the size it was built for.
struct BackgroundBitmap {
    HBITMAP Bitmap = nullptr;
    int Width = 0;
    int Height = 0;
};

// Where the dialog is in its life: a random label held down (-1: none), the
// busy pointer while the link opens, closing begun, the message loop done.
struct DialogProgress {
    int PressedRandom = -1;
    bool Busy = false;
    bool Closing = false;
    bool Done = false;
};

class SettingsDialog {
public:
    SettingsDialog(HINSTANCE instance, const Settings& settings, SettingsFileSystem& files, const std::string& iniPath)
        : instance_(instance), settings_(settings), files_(files), iniPath_(iniPath) {}
    ~SettingsDialog();
    SettingsDialog(const SettingsDialog&) = delete;
    SettingsDialog& operator=(const SettingsDialog&) = delete;

    void Run();

private:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    int S(int v) const { return ScaleToDpi(v, dpi_); }
    RECT Place(const LayoutBox& box) const {
        const LayoutBox b = ScaleToDpi(box, dpi_);
        return RECT{b.X, b.Y, b.Right(), b.Bottom()};
    }
    bool Load();
    bool CreateDialogWindow();
    void SetArtwork();
    void PrepareLabels();
    void CreateControls();
    void ShowLoadedSettings();
    void Command(WPARAM wParam);
    HBRUSH SwitchBackground(HWND control, HDC dc) const;
    bool SetPointer(HWND over, int hitTest);
    void MouseDown(UINT message, POINT p);
    void MouseUp(POINT p);
    void BuildBackground(int width, int height);
    void Paint();
    void DrawLabel(HDC dc, std::size_t index);
    std::wstring LabelText(std::size_t label) const;
    void SetSlider(int index, std::int16_t position);
    void Scroll(HWND bar, int code);
    void ToggleBox(int index);
    void OpenLink();
    void Zoom(bool opening);
    void Close();
    void Save();
    void DrawButton(const DRAWITEMSTRUCT& item);
    int RandomLabelAt(POINT p) const;
    bool OnLink(POINT p) const;
    COLORREF PanelColourAt(int y) const;

    HINSTANCE instance_;
    Settings settings_;
    SettingsFileSystem& files_;
    std::string iniPath_;

    int dpi_ = 96;
    DialogControls controls_ = DesignControls();
    ZoomOrigin zoom_;
    HWND owner_ = nullptr;
    HWND window_ = nullptr;
    ChildWindows children_;
    std::unique_ptr<DialogFonts> fonts_;
    LabelCells labels_;
    HICON icon_ = nullptr;
    HCURSOR hand_ = nullptr;
    BackgroundBitmap background_;
    std::array<HBRUSH, kSwitchCount> boxBrushes_{};
    DialogProgress progress_;
};

SettingsDialog::~SettingsDialog() {
    if (window_ != nullptr) DestroyWindow(window_);
    if (owner_ != nullptr) DestroyWindow(owner_);
    if (background_.Bitmap != nullptr) DeleteObject(background_.Bitmap);
    for (HBRUSH b : boxBrushes_)
        if (b != nullptr) DeleteObject(b);
    if (icon_ != nullptr) DestroyIcon(icon_);
    if (hand_ != nullptr) DestroyCursor(hand_);
}

bool SettingsDialog::Load() {
    dpi_ = PrimaryMonitorDpi();
    if (!CreateDialogWindow()) return false;
    SetArtwork();
    PrepareLabels();
    CreateControls();
    ShowLoadedSettings();
    // The mouse position, and the zoom out of it before the window becomes
    // visible.
    POINT mouse{0, 0};
    const bool mouseOk = GetCursorPos(&mouse) != 0;
    zoom_ = ZoomOriginFromMouse(mouseOk, mouse.x, mouse.y);
    Zoom(true);
    return true;
}

// The window class, the hidden owner and the dialog's window, sized and
// centred for the monitor's resolution.
bool SettingsDialog::CreateDialogWindow() {
    // No background brush: WM_PAINT paints the whole client area.
    const std::wstring className = Widen(kDialogClassName);
    RegisterWindowClass(instance_,
                        {.Name = className.c_str(),
                         .Procedure = &ObjectWindowProc<SettingsDialog, &SettingsDialog::window_, &SettingsDialog::Handle>,
                         .Cursor = ArrowCursor()});

    // A hidden owner keeps the dialog off the taskbar while it keeps a
    // normal caption with the program's icon.
    owner_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance_, nullptr);

    // The client area is the panel at the monitor's resolution; the
    // system's frame, whatever its size, is added outside it (with the
    // fixed allowances' frame the window is 318 by 292 at 96 dpi).
    constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
    const PixelSize outer = WindowSizeForClient(DialogClientSize(dpi_), kStyle, kExStyle, dpi_);
    const int outerW = outer.Width;
    const int outerH = outer.Height;
    // Centred on the screen, in twips as the layout is defined.
    const double twips = 1440.0 / dpi_;
    const PixelPoint at = CentredWindowPosition(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), outerW,
                                                outerH, twips, twips);

    window_ = CreateWindowExW(kExStyle, className.c_str(), Widen(kDialogTitle).c_str(), kStyle, at.X, at.Y, outerW,
                              outerH, owner_,
                              nullptr, instance_, this);
    if (window_ == nullptr) return false;
    // The system menu offers only what the window can do: move and close.
    if (HMENU menu = GetSystemMenu(window_, FALSE); menu != nullptr) {
        DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
        DeleteMenu(menu, SC_MINIMIZE, MF_BYCOMMAND);
        DeleteMenu(menu, SC_RESTORE, MF_BYCOMMAND);
        DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    }
    return true;
}

// The caption's icon and the hand pointer of the buttons and the link.
void SettingsDialog::SetArtwork() {
    icon_ = CreateProgramIcon();
    if (icon_ != nullptr) {
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
        SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    }
    hand_ = CreateHandCursor(instance_);
}

void SettingsDialog::PrepareLabels() {
    // 9.75 point at the monitor's resolution, in the design face or the
    // first installed fallback.
    fonts_ = std::make_unique<DialogFonts>(dpi_);
    for (std::size_t i = 0; i < kDialogLabels.size(); ++i) {
        labels_.Texts[i] = Widen(kDialogLabels[i].Text);
        labels_.Rects[i] = Place(kDialogLabels[i].Box);
    }
}

// The sliders, the check boxes and the two buttons, at the design values.
void SettingsDialog::CreateControls() {
    for (int i = 0; i < kSliderCount; ++i) {
        const RECT r = Place(kSliderBoxes[static_cast<std::size_t>(i)]);
        children_.Sliders[static_cast<std::size_t>(i)] = CreateWindowExW(
            0, L"SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_HORZ, r.left, r.top, r.right - r.left,
            r.bottom - r.top, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSliderId + i)), instance_, nullptr);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
        info.nMin = SliderRow(i).Minimum;
        info.nMax = SliderRow(i).Maximum;
        info.nPage = 0;
        info.nPos = controls_.Sliders[static_cast<std::size_t>(i)];
        SetScrollInfo(children_.Sliders[static_cast<std::size_t>(i)], SB_CTL, &info, FALSE);
    }
    for (int i = 0; i < kSwitchCount; ++i) {
        const RECT r = Place(kSwitchBoxes[static_cast<std::size_t>(i)]);
        children_.Boxes[static_cast<std::size_t>(i)] = CreateWindowExW(
            0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_3STATE, r.left, r.top, r.right - r.left,
            r.bottom - r.top, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBoxId + i)), instance_, nullptr);
        boxBrushes_[static_cast<std::size_t>(i)] = CreateSolidBrush(PanelColourAt((r.top + r.bottom) / 2));
    }
    for (std::size_t i = 0; i < kDialogButtons.size(); ++i) {
        const RECT r = Place(kDialogButtons[i].Box);
        children_.Buttons[i] = CreateWindowExW(0, L"BUTTON", Widen(kDialogButtons[i].Text).c_str(),
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, r.left, r.top,
                                      r.right - r.left, r.bottom - r.top, window_,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId + static_cast<int>(i))),
                                      instance_, nullptr);
        SendMessageW(children_.Buttons[i], WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->Text()), FALSE);
    }
}

void SettingsDialog::ShowLoadedSettings() {
    // The controls from the loaded settings, each value label following its
    // slider.
    const DialogControls loaded = ControlsFromSettings(settings_);
    for (int i = 0; i < kSliderCount; ++i) SetSlider(i, loaded.Sliders[static_cast<std::size_t>(i)]);
    for (int i = 0; i < kSwitchCount; ++i) {
        controls_.Switches[static_cast<std::size_t>(i)] = loaded.Switches[static_cast<std::size_t>(i)];
        SendMessageW(children_.Boxes[static_cast<std::size_t>(i)], BM_SETCHECK,
                     CheckState(loaded.Switches[static_cast<std::size_t>(i)]), 0);
    }
}

COLORREF SettingsDialog::PanelColourAt(int y) const {
    for (const GradientLine& line : PanelGradient(S(kPanelHeight)))
        if (line.Y == y) return RGB(line.Red, line.Green, line.Blue);
    return Colour(kFormColour);
}

// The form's grey with the panel's gradient of horizontal lines on it. The
// panel keeps its drawing, so this is made once per size.
void SettingsDialog::BuildBackground(int width, int height) {
    if (background_.Bitmap != nullptr && width == background_.Width && height == background_.Height) return;
    if (background_.Bitmap != nullptr) DeleteObject(background_.Bitmap);
    HDC screen = GetDC(window_);
    background_.Bitmap = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(window_, screen);
    background_.Width = width;
    background_.Height = height;
    if (background_.Bitmap == nullptr || dc == nullptr) {
        if (dc != nullptr) DeleteDC(dc);
        return;
    }
    HGDIOBJ old = SelectObject(dc, background_.Bitmap);
    RECT all{0, 0, width, height};
    HBRUSH grey = CreateSolidBrush(Colour(kFormColour));
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    const int panelW = S(kPanelWidth);
    const int panelH = S(kPanelHeight);
    for (const GradientLine& line : PanelGradient(panelH)) {
        if (line.Y >= panelH) continue;  // the last line lies below the panel
        RECT row{0, line.Y, panelW, line.Y + 1};
        SetBkColor(dc, RGB(line.Red, line.Green, line.Blue));
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &row, nullptr, 0, nullptr);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
}

std::wstring SettingsDialog::LabelText(std::size_t label) const {
    const LabelLayout& layout = kDialogLabels[label];
    if (layout.Role == LabelRole::Value)
        return Widen(ValueLabelText(controls_.Sliders[static_cast<std::size_t>(layout.Index)]));
    return labels_.Texts[label];
}

void SettingsDialog::DrawLabel(HDC dc, std::size_t index) {
    const LabelLayout& label = kDialogLabels[index];
    COLORREF colour = GetSysColor(COLOR_BTNTEXT);
    switch (label.Ink) {
    case LabelInk::WindowText: colour = GetSysColor(COLOR_WINDOWTEXT); break;
    case LabelInk::Fixed: colour = Colour(label.Colour); break;
    case LabelInk::ButtonText: break;
    }
    // Measured in the font it is drawn in, so that no text is cut.
    const std::wstring text = LabelText(index);
    const LabelPlacement place = PlaceLabel(dc, label, text, *fonts_, dpi_);
    labels_.Rects[index] = place.Rect;
    DrawLabelText(dc, label, text, place, colour);
}

void SettingsDialog::Paint() {
    PAINTSTRUCT ps;
    HDC target = BeginPaint(window_, &ps);
    RECT client;
    GetClientRect(window_, &client);
    const int w = client.right;
    const int h = client.bottom;
    if (w > 0 && h > 0) {
        BuildBackground(w, h);
        HDC dc = CreateCompatibleDC(target);
        HBITMAP frame = CreateCompatibleBitmap(target, w, h);
        if (dc != nullptr && frame != nullptr && background_.Bitmap != nullptr) {
            HGDIOBJ oldFrame = SelectObject(dc, frame);
            HDC bg = CreateCompatibleDC(target);
            HGDIOBJ oldBg = SelectObject(bg, background_.Bitmap);
            BitBlt(dc, 0, 0, w, h, bg, 0, 0, SRCCOPY);
            SelectObject(bg, oldBg);
            DeleteDC(bg);
            for (std::size_t i = 0; i < kDialogLabels.size(); ++i) DrawLabel(dc, i);
            BitBlt(target, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                   ps.rcPaint.bottom - ps.rcPaint.top, dc, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
            SelectObject(dc, oldFrame);
        }
        if (frame != nullptr) DeleteObject(frame);
        if (dc != nullptr) DeleteDC(dc);
    }
    EndPaint(window_, &ps);
}

void SettingsDialog::SetSlider(int index, std::int16_t position) {
    const auto i = static_cast<std::size_t>(index);
    controls_.Sliders[i] = position;
    SetScrollPos(children_.Sliders[i], SB_CTL, position, TRUE);
    // The value label keeps its right edge; a longer text grows it to the
    // left, at most to the panel's edge.
    RECT label = Place(DialogLabel(LabelRole::Value, index).Box);
    label.left = 0;
    label.bottom += S(8);
    InvalidateRect(window_, &label, FALSE);
}

void SettingsDialog::Scroll(HWND bar, int code) {
    int index = -1;
    for (int i = 0; i < kSliderCount; ++i)
        if (children_.Sliders[static_cast<std::size_t>(i)] == bar) index = i;
    if (index < 0) return;
    const std::int16_t now = controls_.Sliders[static_cast<std::size_t>(index)];
    std::int16_t next = now;
    switch (code) {
    case SB_LINELEFT: next = SliderAfterArrow(index, now, -1); break;
    case SB_LINERIGHT: next = SliderAfterArrow(index, now, +1); break;
    case SB_PAGELEFT: next = SliderAfterPage(index, now, -1); break;
    case SB_PAGERIGHT: next = SliderAfterPage(index, now, +1); break;
    case SB_LEFT: next = SliderRow(index).Minimum; break;
    case SB_RIGHT: next = SliderRow(index).Maximum; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // While the thumb is dragged the label follows it.
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(bar, SB_CTL, &info) == 0) return;
        int p = info.nTrackPos;
        if (p < SliderRow(index).Minimum) p = SliderRow(index).Minimum;
        if (p > SliderRow(index).Maximum) p = SliderRow(index).Maximum;
        next = static_cast<std::int16_t>(p);
        break;
    }
    default: return;
    }
    SetSlider(index, next);
}

void SettingsDialog::ToggleBox(int index) {
    const auto i = static_cast<std::size_t>(index);
    controls_.Switches[i] = ToggleSwitch(controls_.Switches[i]);
    SendMessageW(children_.Boxes[i], BM_SETCHECK, CheckState(controls_.Switches[i]), 0);
}

int SettingsDialog::RandomLabelAt(POINT p) const {
    for (int i = 0; i < kSwitchCount; ++i) {
        const std::size_t label = static_cast<std::size_t>(&DialogLabel(LabelRole::Random, i) - kDialogLabels.data());
        if (PtInRect(&labels_.Rects[label], p) != 0) return i;
    }
    return -1;
}

bool SettingsDialog::OnLink(POINT p) const {
    const RECT& r = labels_.Rects[static_cast<std::size_t>(&DialogLabel(LabelRole::Link) - kDialogLabels.data())];
    return PtInRect(&r, p) != 0;
}

void SettingsDialog::OpenLink() {
    // The busy cursor while the shell starts the browser; a link that cannot
    // be opened changes nothing.
    progress_.Busy = true;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
    const std::wstring link = Widen(DialogLabel(LabelRole::Link).Text);
    ShellExecuteW(window_, L"open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    progress_.Busy = false;
    SetCursor(previous);
}

void SettingsDialog::Zoom(bool opening) {
    RECT point{zoom_.ZoomFromX, zoom_.ZoomFromY, zoom_.ZoomFromX, zoom_.ZoomFromY};
    RECT window{};
    GetWindowRect(window_, &window);
    if (opening) DrawAnimatedRects(window_, IDANI_CAPTION, &point, &window);
    else DrawAnimatedRects(window_, IDANI_CAPTION, &window, &point);
}

// Every way of closing (either button, the close box, the system) comes
// here: the zoom back into the remembered mouse position, then the window
// goes. The close is never refused.
void SettingsDialog::Close() {
    if (progress_.Closing) return;
    progress_.Closing = true;
    Zoom(false);
    HWND w = window_;
    DestroyWindow(w);
}

// "設定": the nine values in one replacement of the file, then close. A save
// that failed is told in a message box of its own title, and the dialog
// stays open so that the user can try again or cancel.
void SettingsDialog::Save() {
    std::string reason;
    if (SaveSettingsCommit(files_, iniPath_, SaveTexts(controls_), &reason)) {
        Close();
        return;
    }
    MessageBoxW(window_, Widen(SaveFailedMessage(iniPath_, reason)).c_str(), Widen(kSaveFailedTitle).c_str(),
                MB_OK | MB_ICONWARNING);
}

void SettingsDialog::DrawButton(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    HBRUSH face = CreateSolidBrush(Colour(kButtonFaceColour));
    FillRect(dc, &r, face);
    DeleteObject(face);
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    wchar_t text[32];
    const int n = GetWindowTextW(item.hwndItem, text, 32);
    RECT textRect = r;
    if (pressed) OffsetRect(&textRect, 1, 1);
    SelectObject(dc, fonts_->Text());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, text, n, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if ((item.itemState & ODS_FOCUS) != 0) {
        RECT focus = r;
        InflateRect(&focus, -S(4), -S(4));
        DrawFocusRect(dc, &focus);
    }
}

LRESULT SettingsDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_HSCROLL:
        Scroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam));
        return 0;
    case WM_COMMAND:
        Command(wParam);
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        if (HBRUSH brush = SwitchBackground(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_DRAWITEM:
        DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_SETCURSOR:
        if (SetPointer(reinterpret_cast<HWND>(wParam), LOWORD(lParam))) return TRUE;
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        MouseDown(message, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONUP:
        MouseUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_CLOSE:
        Close();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wParam != 0) Close();
        return 0;
    case WM_DESTROY:
        progress_.Done = true;
        window_ = nullptr;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void SettingsDialog::Command(WPARAM wParam) {
    const int id = LOWORD(wParam);
    // Neither button is the default or the cancel button: Enter and Esc
    // (IDOK, IDCANCEL from the dialog manager) do nothing.
    const int button = id - kButtonId;
    if (button >= 0 && button < static_cast<int>(kDialogButtons.size()) && HIWORD(wParam) == BN_CLICKED) {
        if (kDialogButtons[static_cast<std::size_t>(button)].Action == ButtonAction::Save) Save();
        else Close();
    }
    else if (id >= kBoxId && id < kBoxId + kSwitchCount && HIWORD(wParam) == BN_CLICKED) ToggleBox(id - kBoxId);
}

// A check box's background: the panel's colour behind it. Null for any
// other control, which keeps the system's.
HBRUSH SettingsDialog::SwitchBackground(HWND control, HDC dc) const {
    for (std::size_t i = 0; i < children_.Boxes.size(); ++i)
        if (control == children_.Boxes[i] && boxBrushes_[i] != nullptr) {
            SetBkMode(dc, TRANSPARENT);
            return boxBrushes_[i];
        }
    return nullptr;
}

// The pointer: the hourglass while busy, the hand over the buttons and the
// link. False where the system's pointer stays.
bool SettingsDialog::SetPointer(HWND over, int hitTest) {
    if (progress_.Busy) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
        return true;
    }
    bool hand = std::find(children_.Buttons.begin(), children_.Buttons.end(), over) != children_.Buttons.end();
    if (over == window_ && hitTest == HTCLIENT) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(window_, &p);
        hand = OnLink(p);
    }
    if (hand && hand_ != nullptr) {
        SetCursor(hand_);
        return true;
    }
    return false;
}

// Any button on the link opens it; the left one on a "ﾗﾝﾀﾞﾑ" label starts a
// click on it.
void SettingsDialog::MouseDown(UINT message, POINT p) {
    if (OnLink(p)) {
        OpenLink();
        return;
    }
    if (message == WM_LBUTTONDOWN) {
        progress_.PressedRandom = RandomLabelAt(p);
        if (progress_.PressedRandom >= 0) SetCapture(window_);
    }
}

void SettingsDialog::MouseUp(POINT p) {
    const int pressed = progress_.PressedRandom;
    progress_.PressedRandom = -1;
    if (GetCapture() == window_) ReleaseCapture();
    // A click: pressed and released on the same "ﾗﾝﾀﾞﾑ" label.
    if (pressed >= 0 && RandomLabelAt(p) == pressed) ToggleBox(pressed);
}

void SettingsDialog::Run() {
    if (!Load()) return;
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    SetFocus(children_.Sliders[0]);
    MSG msg;
    while (!progress_.Done) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        if (window_ != nullptr && IsDialogMessageW(window_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

int RunSettingsDialog(HINSTANCE instance, const Settings& settings, SettingsFileSystem& files,
                      const std::string& iniPath) {
    SettingsDialog dialog(instance, settings, files, iniPath);
    dialog.Run();
    return 0;
}

}  // namespace flurvane::win32
