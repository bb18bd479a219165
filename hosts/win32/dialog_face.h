#pragma once
// The settings dialog's face on Win32, chosen by what it can draw: the
// layout's preferred faces in their order, then any face the system has for
// the Shift-JIS character set, each taken only when it has a glyph of its own
// for every character of every caption. A system whose font mapper would
// draw the Japanese captions as boxes (Wine without a font replacement, a
// Windows without Japanese support) still gets readable labels wherever a
// Japanese face is installed.

#include <windows.h>

#include <optional>
#include <string>

namespace flurvane::win32 {

struct DialogFace {
    std::wstring Face;
    BYTE CharSet = SHIFTJIS_CHARSET;
};

// Every character the dialog draws in its font: the labels (the value labels'
// digits included) and the two buttons.
std::wstring DialogCaptionCharacters();

// True when `face` in `charSet`, selected into `dc`, has a glyph of its own
// for every character of `text` (GetGlyphIndicesW with
// GGI_MARK_NONEXISTING_GLYPHS); false when the font cannot be made.
bool FaceDrawsAll(HDC dc, const std::wstring& face, BYTE charSet, const std::wstring& text);

// The face for the dialog; nothing when no face passes (the caller then takes
// the system's message font).
std::optional<DialogFace> ChooseDialogFace(HDC dc);

}  // namespace flurvane::win32
