// Pieces of the Win32 host, run under Wine: the settings file operations
// (whole-file reads, the durable replacement through a temporary file,
// folder creation, what a failure leaves behind), the artwork made from
// the XPM pictures and the frame rate the power state allows.
//
// usage: win32_host_test FOLDER   (an empty scratch folder, UTF-8)
//        win32_host_test --labels  (the dialog's labels in the fonts the
//                                   system has: none may be cut, none may
//                                   lack a glyph)

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "artwork.h"
#include "dialog/dialog_layout.h"
#include "dialog_text.h"
#include "power_rate.h"
#include "settings/settings_store.h"
#include "win32_files.h"
#include "win32_text.h"

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
    std::printf("  %s  %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

// Every entry of a folder except . and ..
std::vector<std::wstring> Entries(const std::string& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((flurvane::win32::Widen(folder) + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(h, &data) != 0);
    FindClose(h);
    return names;
}

// The pixels of a canvas as drawn so far.
std::vector<std::uint32_t> Pixels(const void* bits, int width, int height) {
    const auto* first = static_cast<const std::uint32_t*>(bits);
    return std::vector<std::uint32_t>(first, first + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

// Every label of the dialog at 96 and 144 dpi, in the font the dialog
// chooses: its rectangle lies inside the panel, and drawing it clipped to
// that rectangle gives the same pixels as drawing it unclipped, so no part of
// its text is cut. Value labels show their slider's widest value.
int CheckLabels() {
    using namespace flurvane;
    for (const int dpi : {96, 144}) {
        win32::DialogFonts fonts(dpi);
        const int panelW = ScaleToDpi(kPanelWidth, dpi);
        const int panelH = ScaleToDpi(kPanelHeight, dpi);
        // Room around the panel for whatever an unclipped text spills.
        const int margin = 200;
        const int width = panelW + 2 * margin;
        const int height = panelH + 2 * margin;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP canvas = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (dc == nullptr || canvas == nullptr || bits == nullptr) {
            Expect(false, "a canvas for the labels");
            return 1;
        }
        HGDIOBJ old = SelectObject(dc, canvas);
        wchar_t drawn[LF_FACESIZE] = L"";
        HGDIOBJ oldFont = SelectObject(dc, fonts.Text());
        GetTextFaceW(dc, LF_FACESIZE, drawn);
        SelectObject(dc, oldFont);
        std::printf("  labels at %d dpi: face asked \"%s\", drawn in \"%s\"\n", dpi,
                    win32::Narrow(fonts.Face()).c_str(), win32::Narrow(drawn).c_str());
        // Every caption, the buttons' too, has a glyph of its own in the
        // dialog's font: none would be drawn as a box.
        oldFont = SelectObject(dc, fonts.Text());
        auto captions = std::vector<std::pair<std::string, std::string_view>>{};
        for (const LabelLayout& label : kDialogLabels) captions.emplace_back(std::string(label.Name), label.Text);
        for (const ButtonLayout& button : kDialogButtons) captions.emplace_back(std::string(button.Name), button.Text);
        captions.emplace_back("digits", "0123456789");
        for (const auto& [name, utf8] : captions) {
            std::wstring text = win32::Widen(utf8);
            text.erase(std::remove(text.begin(), text.end(), L' '), text.end());
            std::vector<WORD> glyphs(text.size(), 0);
            const DWORD got = GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                                               GGI_MARK_NONEXISTING_GLYPHS);
            const bool all = got == text.size() &&
                             std::none_of(glyphs.begin(), glyphs.end(), [](WORD g) { return g == 0xFFFF; });
            Expect(all, ("caption " + name + ": every glyph is in the font").c_str());
        }
        SelectObject(dc, oldFont);
        SetViewportOrgEx(dc, margin, margin, nullptr);
        const RECT all{-margin, -margin, width - margin, height - margin};
        for (const LabelLayout& label : kDialogLabels) {
            const std::wstring text =
                label.Role == LabelRole::Value
                    ? win32::Widen(ValueLabelText(kSettingTable[static_cast<std::size_t>(label.Index)].Maximum))
                    : win32::Widen(label.Text);
            const win32::LabelPlacement place = win32::PlaceLabel(dc, label, text, fonts, dpi);
            const RECT& r = place.Rect;
            const std::string name(label.Name);
            LOGFONTW used{};
            GetObjectW(place.Font, sizeof used, &used);
            std::printf("    %-10s %3ld,%3ld %3ldx%ld  font %ld px\n", name.c_str(), r.left, r.top, r.right - r.left,
                        r.bottom - r.top, -used.lfHeight);
            Expect(r.left >= 0 && r.top >= 0 && r.right <= panelW && r.bottom <= panelH,
                   ("label " + name + " lies inside the panel").c_str());
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            win32::DrawLabelText(dc, label, text, place, RGB(0, 0, 0));
            GdiFlush();
            const std::vector<std::uint32_t> clipped = Pixels(bits, width, height);
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            win32::DrawLabelText(dc, label, text, place, RGB(0, 0, 0), DT_NOCLIP);
            GdiFlush();
            const std::vector<std::uint32_t> whole = Pixels(bits, width, height);
            const auto inked = std::count_if(whole.begin(), whole.end(), [](std::uint32_t p) { return (p & 0xFFFFFFu) != 0xFFFFFFu; });
            Expect(inked > 0 && clipped == whole, ("label " + name + ": no part of its text is cut").c_str());
        }
        SelectObject(dc, old);
        DeleteObject(canvas);
        DeleteDC(dc);
    }
    std::printf("%s\n", failures == 0 ? "all checks passed" : "checks FAILED");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    using flurvane::FileReadResult;
    if (argc == 2 && std::strcmp(argv[1], "--labels") == 0) return CheckLabels();
    if (argc != 2) {
        std::fprintf(stderr, "usage: win32_host_test FOLDER\n");
        return 2;
    }
    const std::string root = argv[1];
    flurvane::win32::Win32SettingsFileSystem files;
    std::string bytes = "stale";

    const std::string missing = root + "\\none\\Flurvane.ini";
    Expect(files.ReadWhole(missing, bytes) == FileReadResult::Missing && bytes.empty(),
           "a file in a missing folder reads as missing");

    // A path with Japanese characters, two folders deep, none of them there.
    const std::string nested = root + "\\\xE8\xA8\xAD\xE5\xAE\x9A\\deeper\\Flurvane.ini";  // 設定
    const std::string content("[Section]\r\nkey= 1\r\n\0tail", 25);
    Expect(files.ReplaceWhole(nested, content), "a replacement creates the missing folders");
    Expect(files.ReadWhole(nested, bytes) == FileReadResult::Read && bytes == content,
           "the file holds exactly the bytes written, NUL included");
    Expect(files.ReplaceWhole(nested, "short"), "an existing file is replaced");
    Expect(files.ReadWhole(nested, bytes) == FileReadResult::Read && bytes == "short",
           "the replacement is whole, nothing of the longer old file remains");
    const std::string nestedFolder = root + "\\\xE8\xA8\xAD\xE5\xAE\x9A\\deeper";
    Expect(Entries(nestedFolder).size() == 1, "no temporary file is left beside the target");

    // A target that cannot be replaced (a folder of that name, not empty):
    // the call fails and nothing is left behind.
    const std::string blocked = root + "\\blocked";
    CreateDirectoryW(flurvane::win32::Widen(blocked + "\\Flurvane.ini").c_str(), nullptr);
    files.ReplaceWhole(blocked + "\\Flurvane.ini\\inside", "x");
    Expect(!files.ReplaceWhole(blocked + "\\Flurvane.ini", "x"), "replacing a folder fails");
    Expect(Entries(blocked).size() == 1, "a failed replacement removes its temporary file");

    Expect(files.CanCreateFileIn(root), "a file can be created in the scratch folder");
    Expect(Entries(root).size() == 2, "the can-create probe leaves nothing behind");
    Expect(!files.CanCreateFileIn(root + "\\none"), "a missing folder cannot take a file");

    // Only a file on a disk of at most 16 MiB is read; a device, a pipe or a
    // larger file is refused without a byte read, and a save leaves it be.
    const std::string pipeName = "\\\\.\\pipe\\flurvane-test-" + std::to_string(GetCurrentProcessId());
    HANDLE pipe = CreateNamedPipeW(flurvane::win32::Widen(pipeName).c_str(), PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 4, 4096, 4096, 0, nullptr);
    const std::string sparse = root + "\\sparse.ini";
    {
        HANDLE h = CreateFileW(flurvane::win32::Widen(sparse).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER at{};
        at.QuadPart = 16 * 1024 * 1024 + 1;
        Expect(h != INVALID_HANDLE_VALUE && SetFilePointerEx(h, at, nullptr, FILE_BEGIN) != 0 &&
                   SetEndOfFile(h) != 0 && CloseHandle(h) != 0,
               "a file one byte over 16 MiB is made");
    }
    for (const std::string& refused : {std::string("\\\\.\\NUL"), pipeName, sparse}) {
        bytes = "stale";
        const bool failed = files.ReadWhole(refused, bytes) == FileReadResult::Failed && bytes.empty() &&
                            !files.FailureReason().empty();
        Expect(failed, ("refused: " + refused).c_str());
        std::array<std::string, flurvane::kSettingCount> nine;
        for (auto& t : nine) t = " 1";
        Expect(!flurvane::SaveSettingsCommit(files, refused, nine), ("no save over: " + refused).c_str());
    }
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
    Expect(DeleteFileW(flurvane::win32::Widen(sparse).c_str()) != 0, "the large file is still a file");
    const std::string limit = root + "\\limit.ini";
    Expect(files.ReplaceWhole(limit, std::string(16 * 1024 * 1024, ';')) &&
               files.ReadWhole(limit, bytes) == FileReadResult::Read && bytes.size() == 16u * 1024 * 1024,
           "a file of exactly 16 MiB is read");
    DeleteFileW(flurvane::win32::Widen(limit).c_str());

    // The store on top: the one-commit save and a load of what it wrote.
    const std::string ini = root + "\\store\\Flurvane.ini";
    std::array<std::string, flurvane::kSettingCount> texts;
    for (auto& t : texts) t = " 2";
    Expect(flurvane::SaveSettingsCommit(files, ini, texts), "the dialog's save writes through this file system");
    flurvane::Settings loaded;
    flurvane::LoadSettings(loaded, files, ini);
    Expect(loaded.Size == 2 && loaded.Span == 2 && loaded.QuantityRandom == 2, "the saved values load back");

    // The artwork: the hand's hot spot at the fingertip, a 32 by 32 icon.
    HCURSOR hand = flurvane::win32::CreateHandCursor(GetModuleHandleW(nullptr));
    ICONINFO info{};
    const bool handInfo = hand != nullptr && GetIconInfo(hand, &info) != 0;
    Expect(handInfo && info.fIcon == FALSE && info.xHotspot == 12 && info.yHotspot == 10,
           "the hand cursor has its hot spot at the fingertip (12, 10)");
    if (handInfo) {
        if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
        if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    }
    HICON icon = flurvane::win32::CreateProgramIcon();
    ICONINFO iconInfo{};
    BITMAP colour{};
    const bool iconOk = icon != nullptr && GetIconInfo(icon, &iconInfo) != 0 && iconInfo.hbmColor != nullptr &&
                        GetObjectW(iconInfo.hbmColor, sizeof colour, &colour) != 0;
    Expect(iconOk && colour.bmWidth == 32 && colour.bmHeight == 32, "the program icon is 32 by 32");

    // The XPM reader refuses what it does not know instead of guessing.
    const char* const unknownColour[] = {"2 1 1 1", ". c red", ".."};
    const char* const shortRow[] = {"2 2 1 1", ". c #FF0000", "..", "."};
    const char* const good[] = {"2 1 2 1 1 0", ". c None", "# c #102030", ".#"};
    const flurvane::win32::XpmImage parsed = flurvane::win32::ParseXpm(good, 4);
    Expect(flurvane::win32::ParseXpm(unknownColour, 3).Pixels.empty() &&
               flurvane::win32::ParseXpm(shortRow, 4).Pixels.empty(),
           "XPM text with a colour name or a short row is refused");
    Expect(parsed.Width == 2 && parsed.HotX == 1 && parsed.Pixels.size() == 2 && parsed.Pixels[0] == 0 &&
               parsed.Pixels[1] == 0xFF102030u,
           "XPM pixels: None is transparent, #RRGGBB opaque, the hot spot is read");

    // The power rule over the states GetSystemPowerStatus can report (Wine's
    // is always on the line, so the battery is faked here): the line status
    // (0 battery, 1 line, 255 unknown) and the battery saver's flag.
    struct PowerCase {
        BYTE Line;
        BYTE Saver;
        int Rate;
        const char* What;
    };
    const PowerCase powerCases[] = {
        {1, 0, 60, "on the line: the full rate"},
        {0, 0, 30, "on battery: 30 frames a second"},
        {1, 1, 30, "on the line with the battery saver on: 30"},
        {0, 1, 30, "on battery with the battery saver on: 30"},
        {255, 0, 60, "line status unknown: the full rate"},
        {255, 1, 30, "line status unknown with the battery saver on: 30"},
    };
    for (const PowerCase& c : powerCases) {
        SYSTEM_POWER_STATUS status{};
        status.ACLineStatus = c.Line;
        status.BatteryFlag = c.Line == 0 ? 1 : 128;  // high, or no battery: not part of the rule
        status.Reserved1 = c.Saver;
        Expect(flurvane::win32::RateForPower(status) == c.Rate, c.What);
    }
    SYSTEM_POWER_STATUS actual{};
    Expect(GetSystemPowerStatus(&actual) != 0 && flurvane::win32::RateForPower(actual) >= 30,
           "this system's power status is read and gives a rate");

    std::printf("%s\n", failures == 0 ? "all checks passed" : "checks FAILED");
    return failures == 0 ? 0 : 1;
}
