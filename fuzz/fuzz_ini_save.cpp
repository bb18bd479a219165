// Fuzz target: any existing INI file, then the dialog's save of nine values.
// The input's first 18 bytes are the nine 16-bit values (the dialog's
// control positions, any value), the rest is the old file; an input shorter
// than that saves over no file at all.
//
// The saved file must load back to exactly those nine values, and every line
// of the old file other than the nine keys' lines in its first "Section" must
// still be there, byte for byte and in order; the monitor mode stored
// beside them reads the same before and after.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "memory_file_system.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"

namespace {

using namespace flurvane;

const std::string kIniPath = "/fuzz/Flurvane.ini";
constexpr std::size_t kValueBytes = 2 * kSettingCount;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameAsciiFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fa = static_cast<unsigned char>(a[i]), fb = static_cast<unsigned char>(b[i]);
        if (fa >= 'a' && fa <= 'z') fa = static_cast<unsigned char>(fa - 32);
        if (fb >= 'a' && fb <= 'z') fb = static_cast<unsigned char>(fb - 32);
        if (fa != fb) return false;
    }
    return true;
}

// The old file's lines after any byte-order mark, each without its LF, and
// whether each is one of the
// nine key lines of the first "Section" (the first line of each key there).
// Written plainly from the file format rather than from the codec: a header
// is a line whose first non-blank byte is "[", its name runs to "]"; the
// first section ends at the next header; ";" starts a comment; an entry's key
// is the trimmed text before its first "=". The nine keys hold no ASCII
// letter outside a double-byte character, so they compare byte for byte.
struct OldLine {
    std::string_view Bytes;
    bool KeyLine = false;
    bool Last = false;  // the last line, without an LF of its own
};

std::vector<OldLine> SplitOld(std::string_view text) {
    std::vector<OldLine> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lf = text.find('\n', pos);
        OldLine line;
        if (lf == std::string_view::npos) {
            line.Bytes = text.substr(pos);
            line.Last = true;
            pos = text.size();
        } else {
            line.Bytes = text.substr(pos, lf - pos);
            pos = lf + 1;
        }
        lines.push_back(line);
    }
    bool seenSection = false, inSection = false;
    std::array<bool, kSettingCount> keySeen{};
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string_view content = lines[n].Bytes;
        if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
        const std::string_view trimmed = Trim(content);
        if (trimmed.empty() || trimmed.front() == ';') continue;
        if (trimmed.front() == '[') {
            std::string_view name = trimmed.substr(1);
            name = name.substr(0, name.find(']'));
            inSection = !seenSection && SameAsciiFolded(Trim(name), kIniSection);
            seenSection = seenSection || inSection;
            continue;
        }
        const std::size_t eq = content.find('=');
        if (!inSection || eq == std::string_view::npos) continue;
        const std::string_view key = Trim(content.substr(0, eq));
        for (std::size_t k = 0; k < kSettingCount; ++k)
            if (!keySeen[k] && key == kSettingTable[k].Key) {
                keySeen[k] = true;
                lines[n].KeyLine = true;
            }
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryFileSystem files;
    std::array<std::int16_t, kSettingCount> values{};
    std::array<std::string, kSettingCount> texts;
    std::string_view old;
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        if (2 * i + 1 < size)
            values[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
        texts[i] = WrittenValueText(values[i]);
    }
    if (size >= kValueBytes) {
        old = std::string_view(reinterpret_cast<const char*>(data) + kValueBytes, size - kValueBytes);
        files.Files[kIniPath] = std::string(old);
    }

    if (!SaveSettingsCommit(files, kIniPath, texts)) Broken("the save failed");
    if (files.Replaces != 1) Broken("the save did not replace the file exactly once");
    const std::string& saved = files.Files[kIniPath];

    Settings loaded;
    LoadSettings(loaded, files, kIniPath);
    for (std::size_t i = 0; i < kSettingCount; ++i)
        if (SettingValue(loaded, kSettingTable[i]) != values[i]) Broken("a saved value does not load back");
    if (LoadMonitorModeFromText(saved) != LoadMonitorModeFromText(old)) Broken("the save changed the monitor mode");

    // A byte-order mark stays in front; a file of nothing else has no line.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    std::string_view body = saved;
    if (old.substr(0, 3) == kBom) {
        if (body.substr(0, 3) != kBom) Broken("the byte-order mark is lost");
        old.remove_prefix(3);
        body.remove_prefix(3);
    }
    // Every other old line, in order: the saved file may only have the key
    // lines changed and lines added, and the old last line may have gained
    // the CR of a CR LF put after it.
    std::size_t pos = 0;
    for (const OldLine& line : SplitOld(old)) {
        if (line.KeyLine) continue;
        bool found = false;
        while (!found && pos < body.size()) {
            std::size_t lf = body.find('\n', pos);
            if (lf == std::string_view::npos) lf = body.size();
            const std::string_view got = body.substr(pos, lf - pos);
            pos = lf + 1;
            found = got == line.Bytes ||
                    (line.Last && got.size() == line.Bytes.size() + 1 && got.substr(0, line.Bytes.size()) == line.Bytes &&
                     got.back() == '\r');
        }
        if (!found) Broken("a line of the old file is missing or changed in the saved file");
    }
    return 0;
}
