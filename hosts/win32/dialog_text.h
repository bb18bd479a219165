#pragma once
// The settings dialog's text on Win32: the font, chosen from the faces the
// system has, and every label measured in the font it is drawn in and placed
// in a box its text fits.

#include <windows.h>

#include <map>
#include <string>
#include <utility>

#include "dialog/dialog_layout.h"

namespace flurvane::win32 {

// True when the system has a font family of this name (EnumFontFamiliesExW;
// substitutes the font mapper would pick instead do not count).
bool FontFaceInstalled(HDC dc, const std::wstring& face);

// The dialog's two fonts at a resolution, 9.75 point: plain, and underlined
// for the link. The face is the first that draws every caption
// (dialog_face.h: the design face, its fallbacks, then any Shift-JIS face),
// else the system's message font.
class DialogFonts {
public:
    explicit DialogFonts(int dpi);
    ~DialogFonts();
    DialogFonts(const DialogFonts&) = delete;
    DialogFonts& operator=(const DialogFonts&) = delete;

    HFONT Text() const { return text_; }
    HFONT For(const LabelLayout& label) const { return label.Underlined ? link_ : text_; }
    // The face asked for.
    const std::wstring& Face() const { return face_; }
    // The character height of the fonts, in pixels.
    int Height() const { return height_; }
    // The same face at a smaller character height, for a text that the panel
    // has no room for at the full size (made once per height, kept).
    HFONT Smaller(bool underlined, int height);

private:
    std::wstring face_;
    unsigned char charSet_ = 0;
    int height_ = 0;
    HFONT text_ = nullptr;
    HFONT link_ = nullptr;
    std::map<std::pair<bool, int>, HFONT> smaller_;
};

// Where a label is drawn, and in which font.
struct LabelPlacement {
    RECT Rect{};
    HFONT Font = nullptr;
};

// Where a label is drawn, in client pixels at `dpi`: its box, scaled, grown
// to its text as measured in its font (GetTextExtentPoint32W) away from its
// anchor edge as far as the panel allows, and down to the text's height. A
// text the panel has no room for is drawn in a smaller size of the face, the
// largest that fits.
LabelPlacement PlaceLabel(HDC dc, const LabelLayout& label, const std::wstring& text, DialogFonts& fonts, int dpi);

// Draws a label's text where it was placed, with a transparent background,
// aligned to its anchor edge and clipped to the rectangle; `extraFormat` is
// added to DrawTextW's format (the tests add DT_NOCLIP to see what clipping
// hides).
void DrawLabelText(HDC dc, const LabelLayout& label, const std::wstring& text, const LabelPlacement& place,
                   COLORREF colour, UINT extraFormat = 0);

// The monitor's resolution for the primary screen (GetDpiForMonitor where
// the system has it, else the screen's logical pixels per inch); 96 when
// neither answers.
int PrimaryMonitorDpi();

// The outer size a window of this style needs for `client` at `dpi`:
// AdjustWindowRectExForDpi where the system has it, else AdjustWindowRectEx;
// the fixed allowances' frame, scaled, when neither answers.
PixelSize WindowSizeForClient(PixelSize client, DWORD style, DWORD exStyle, int dpi);

}  // namespace flurvane::win32
