/*
 * Makes the dialog's fonts, fits labels to the panel, and finds the screen's resolution and the
 * window's outer size. DialogFonts settles on one face and character set when constructed, and its
 * later sizes reuse that pair. PlaceLabel measures in those fonts and returns a rectangle with a
 * borrowed font handle, which DrawLabelText uses as it stands, so the DialogFonts object must
 * outlive its placements. The resolution and frame helpers look up newer system functions at run
 * time and fall back to older ones.
 */
#include "dialog_text.h"

#include <algorithm>

#include "dialog_face.h"
#include "win32_text.h"

namespace flurvane::win32 {
namespace {

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

HFONT MakeFont(const std::wstring& face, BYTE charSet, int height, bool underlined) {
    LOGFONTW font{};
    // A negative height asks for the height of the characters; a positive one would include the
    // internal leading and give smaller text.
    font.lfHeight = -height;
    font.lfWeight = FW_NORMAL;
    font.lfUnderline = underlined ? TRUE : FALSE;
    font.lfCharSet = charSet;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    // Leaves the last element zero as the terminator when a name is too long.
    face.copy(font.lfFaceName, std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
    return CreateFontIndirectW(&font);
}

using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using MonitorDpiFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

// Gives null when the module or the function is absent, which callers must test. A library loaded
// here stays loaded, so the pointer remains valid.
template <typename Function>
Function Lookup(const wchar_t* module, const char* name) {
    // Only from the system folder: a DLL of that name beside the program
    // (a download folder, say) is never loaded.
    HMODULE library = GetModuleHandleW(module);
    if (library == nullptr) library = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

bool FontFaceInstalled(HDC dc, const std::wstring& face) {
    if (face.empty() || face.size() >= LF_FACESIZE) return false;
    LOGFONTW wanted{};
    // With DEFAULT_CHARSET the name is matched whatever character sets the face supports.
    wanted.lfCharSet = DEFAULT_CHARSET;
    face.copy(wanted.lfFaceName, face.size());
    bool found = false;
    EnumFontFamiliesExW(dc, &wanted, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

DialogFonts::DialogFonts(int dpi) {
    HDC screen = GetDC(nullptr);
    const std::optional<DialogFace> chosen = ChooseDialogFace(screen);
    ReleaseDC(nullptr, screen);
    BYTE charSet = static_cast<BYTE>(kFontCharSet);
    if (chosen) {
        face_ = chosen->Face;
        charSet = chosen->CharSet;
    } else {
        // The message font's face at the layout's size; its own character
        // set, so that the mapper keeps the face and links in the Japanese
        // glyphs it lacks.
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        // If this fails, face_ stays empty and the font mapper picks a face by the other
        // attributes.
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != 0)
            face_ = metrics.lfMessageFont.lfFaceName;
        charSet = DEFAULT_CHARSET;
    }
    charSet_ = charSet;
    // Points to pixels in hundredths, rounded to nearest: 9.75 points is 975 * 96 / 7200 = 13 at
    // 96 dpi, and 19.5, so 20, at 144.
    height_ = MulDiv(static_cast<int>(kFontPoints * 100), dpi, 7200);
    text_ = MakeFont(face_, charSet_, height_, false);
    link_ = MakeFont(face_, charSet_, height_, true);
}

// A font still selected into a device context cannot be deleted properly, which is why measuring
// and drawing put the old font back.
DialogFonts::~DialogFonts() {
    if (text_ != nullptr) DeleteObject(text_);
    if (link_ != nullptr) DeleteObject(link_);
    for (const auto& [key, font] : smaller_)
        if (font != nullptr) DeleteObject(font);
}

// Labels shrunk to the same height and underlining share one handle, owned by this object. A null
// from a failed creation is kept too and not tried again.
HFONT DialogFonts::Smaller(bool underlined, int height) {
    const auto key = std::make_pair(underlined, height);
    const auto found = smaller_.find(key);
    if (found != smaller_.end()) return found->second;
    HFONT font = MakeFont(face_, charSet_, height, underlined);
    smaller_.emplace(key, font);
    return font;
}

LabelPlacement PlaceLabel(HDC dc, const LabelLayout& label, const std::wstring& text, DialogFonts& fonts, int dpi) {
    const LayoutBox scaled = ScaleToDpi(label.Box, dpi);
    const int panelWidth = ScaleToDpi(kPanelWidth, dpi);
    const auto measure = [&](HFONT font) {
        SIZE extent{0, 0};
        HGDIOBJ old = SelectObject(dc, font);
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        SelectObject(dc, old);
        return extent;
    };
    LabelPlacement place;
    place.Font = fonts.For(label);
    SIZE extent = measure(place.Font);
    LayoutBox fitted = FittedLabelBox(scaled, label.Align, extent.cx, panelWidth);
    // Down to half the size at most; below that the text is cut rather than
    // unreadable.
    for (int height = fonts.Height() - 1; extent.cx > fitted.Width && height >= fonts.Height() / 2; --height) {
        // From a full height of 13 this tries 12 down to 6. Widths do not shrink exactly in
        // proportion, so the text is measured again at each size, and the first that fits ends the
        // loop.
        place.Font = fonts.Smaller(label.Underlined, height);
        extent = measure(place.Font);
        fitted = FittedLabelBox(scaled, label.Align, extent.cx, panelWidth);
    }
    // The taller of box and text, so that DrawTextW does not clip the bottom of the letters.
    place.Rect = RECT{fitted.X, fitted.Y, fitted.Right(), fitted.Y + std::max(fitted.Height, static_cast<int>(extent.cy))};
    return place;
}

void DrawLabelText(HDC dc, const LabelLayout& label, const std::wstring& text, const LabelPlacement& place,
                   COLORREF colour, UINT extraFormat) {
    HGDIOBJ old = SelectObject(dc, place.Font);
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    RECT r = place.Rect;
    const UINT align = label.Align == LabelAlign::Right ? DT_RIGHT : DT_LEFT;
    // DT_NOPREFIX draws "&" as itself, as GetTextExtentPoint32W measured it; otherwise the drawn
    // width would differ from the placed one.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              align | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | extraFormat);
    SelectObject(dc, old);
}

int PrimaryMonitorDpi() {
    // MDT_EFFECTIVE_DPI (0) of the monitor that holds the screen's origin.
    if (auto monitorDpi = Lookup<MonitorDpiFunction>(L"shcore.dll", "GetDpiForMonitor")) {
        UINT x = 0;
        UINT y = 0;
        HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        // A failure or a zero falls through to the device context's value.
        if (monitorDpi(primary, 0, &x, &y) == S_OK && y > 0) return static_cast<int>(y);
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

PixelSize WindowSizeForClient(PixelSize client, DWORD style, DWORD exStyle, int dpi) {
    RECT frame{0, 0, 0, 0};
    BOOL ok = FALSE;
    if (auto adjust = Lookup<AdjustForDpiFunction>(L"user32.dll", "AdjustWindowRectExForDpi"))
        ok = adjust(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi));
    // Also reached when the newer function is there but fails. This one takes no dpi and answers
    // for the system's own resolution.
    if (ok == 0) ok = AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    // An empty rectangle grows outward by the frame alone, so left and top come back negative: -8,
    // -31, 8, 8 gives margins of 8, 31, 8 and 8.
    FrameMargins margins{-frame.left, -frame.top, frame.right, frame.bottom};
    if (ok == 0)
        margins = {ScaleToDpi(kDesignFrame.Left, dpi), ScaleToDpi(kDesignFrame.Top, dpi),
                   ScaleToDpi(kDesignFrame.Right, dpi), ScaleToDpi(kDesignFrame.Bottom, dpi)};
    return OuterSizeForClient(client, margins);
}

}  // namespace flurvane::win32
