#include "dialog_face.h"

#include <algorithm>
#include <vector>

#include "dialog/dialog_layout.h"
#include "dialog/dialog_rules.h"
#include "dialog_text.h"
#include "win32_text.h"

namespace flurvane::win32 {
namespace {

struct FoundFace {
    std::wstring Name;
    bool Proportional = false;
};

int CALLBACK CollectFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM out) {
    auto& faces = *reinterpret_cast<std::vector<FoundFace>*>(out);
    const std::wstring name = font->lfFaceName;
    // "@" faces are the vertical-writing twins; raster faces do not scale.
    if (name.empty() || name[0] == L'@' || (type & RASTER_FONTTYPE) != 0) return 1;
    const bool proportional = (font->lfPitchAndFamily & 0x3) == VARIABLE_PITCH;
    if (std::none_of(faces.begin(), faces.end(), [&](const FoundFace& f) { return f.Name == name; }))
        faces.push_back({name, proportional});
    return 1;
}

// Every face the system has for Shift-JIS, proportional ones first (the
// design face is proportional), otherwise in the system's order.
std::vector<FoundFace> ShiftJisFaces(HDC dc) {
    LOGFONTW wanted{};
    wanted.lfCharSet = SHIFTJIS_CHARSET;
    std::vector<FoundFace> faces;
    EnumFontFamiliesExW(dc, &wanted, CollectFace, reinterpret_cast<LPARAM>(&faces), 0);
    std::stable_partition(faces.begin(), faces.end(), [](const FoundFace& f) { return f.Proportional; });
    return faces;
}

}  // namespace

std::wstring DialogCaptionCharacters() {
    std::wstring text;
    for (const LabelLayout& label : kDialogLabels) text += Widen(label.Text);
    for (const ButtonLayout& button : kDialogButtons) text += Widen(button.Text);
    text += L"0123456789";
    std::sort(text.begin(), text.end());
    text.erase(std::unique(text.begin(), text.end()), text.end());
    // Blanks have no glyph to check in every face.
    text.erase(std::remove(text.begin(), text.end(), L' '), text.end());
    return text;
}

bool FaceDrawsAll(HDC dc, const std::wstring& face, BYTE charSet, const std::wstring& text) {
    if (face.empty() || face.size() >= LF_FACESIZE) return false;
    LOGFONTW wanted{};
    wanted.lfHeight = -13;
    wanted.lfWeight = FW_NORMAL;
    wanted.lfCharSet = charSet;
    face.copy(wanted.lfFaceName, face.size());
    HFONT font = CreateFontIndirectW(&wanted);
    if (font == nullptr) return false;
    HGDIOBJ old = SelectObject(dc, font);
    bool all = false;
    if (old != nullptr) {
        // The glyphs of the font selected, without the font linking that
        // drawing might add (and that is what draws boxes where it fails).
        std::vector<WORD> glyphs(text.size(), 0xFFFF);
        const DWORD got = GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                                           GGI_MARK_NONEXISTING_GLYPHS);
        all = got == text.size() && std::none_of(glyphs.begin(), glyphs.end(), [](WORD g) { return g == 0xFFFF; });
    }
    if (old != nullptr) SelectObject(dc, old);
    DeleteObject(font);
    return all;
}

std::optional<DialogFace> ChooseDialogFace(HDC dc) {
    const std::wstring captions = DialogCaptionCharacters();
    const BYTE shiftJis = static_cast<BYTE>(kFontCharSet);
    // The preferred faces, in the layout's order: the design face first.
    std::optional<DialogFace> chosen;
    ChooseFontFace([&](std::string_view name) {
        const std::wstring face = Widen(name);
        if (!FontFaceInstalled(dc, face) || !FaceDrawsAll(dc, face, shiftJis, captions)) return false;
        chosen = DialogFace{face, shiftJis};
        return true;
    });
    if (chosen) return chosen;
    for (const FoundFace& found : ShiftJisFaces(dc))
        if (FaceDrawsAll(dc, found.Name, shiftJis, captions)) return DialogFace{found.Name, shiftJis};
    return std::nullopt;
}

}  // namespace flurvane::win32
