#include "settings/ini_codec.h"

#include <cstddef>

namespace flurvane {
namespace {

constexpr std::string_view kCrLf = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

unsigned char FoldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

// A lead byte of a double-byte character in code page 932, the code page of
// the stored keys. Its trail byte may look like an ASCII letter ("飛散度" holds
// 0x55 and 0x78) and is compared exactly, not folded.
bool IsCp932LeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Names compare case-insensitively for ASCII letters only.
bool NamesMatch(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (FoldAscii(ca) != FoldAscii(cb)) return false;
        if (IsCp932LeadByte(ca) && i + 1 < a.size()) {
            ++i;
            if (a[i] != b[i]) return false;
        }
    }
    return true;
}

struct Line {
    std::size_t Begin = 0;
    std::size_t End = 0;   // end of the content, before CR LF or LF
    std::size_t Next = 0;  // start of the next line (text size at the end)
    bool HasEnd = false;   // the line has a line end
};

// Walks the text line by line.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // UTF-8 byte-order mark
    }

    bool NextLine(Line& line) {
        if (pos_ >= text_.size()) return false;
        line.Begin = pos_;
        const std::size_t lf = text_.find('\n', pos_);
        if (lf == std::string_view::npos) {
            line.End = text_.size();
            line.Next = text_.size();
            line.HasEnd = false;
        } else {
            line.End = lf;
            line.Next = lf + 1;
            line.HasEnd = true;
        }
        if (line.End > line.Begin && text_[line.End - 1] == '\r') --line.End;
        pos_ = line.Next;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

enum class LineKind { Blank, Comment, Section, Entry, Other };

struct ParsedLine {
    LineKind Kind = LineKind::Blank;
    std::string_view Name;      // section name or key, trimmed
    std::size_t ValueBegin = 0; // for entries: offset in the text just past "="
};

ParsedLine Parse(std::string_view text, const Line& line) {
    ParsedLine parsed;
    const std::string_view content = text.substr(line.Begin, line.End - line.Begin);
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty()) return parsed;
    if (trimmed.front() == ';') {
        parsed.Kind = LineKind::Comment;
        return parsed;
    }
    if (trimmed.front() == '[') {
        // The name runs to "]" (or to the line's end when there is none).
        std::string_view name = trimmed.substr(1);
        const std::size_t close = name.find(']');
        if (close != std::string_view::npos) name = name.substr(0, close);
        parsed.Kind = LineKind::Section;
        parsed.Name = Trim(name);
        return parsed;
    }
    const std::size_t eq = content.find('=');
    if (eq == std::string_view::npos) {
        parsed.Kind = LineKind::Other;
        return parsed;
    }
    parsed.Kind = LineKind::Entry;
    parsed.Name = Trim(content.substr(0, eq));
    parsed.ValueBegin = line.Begin + eq + 1;
    return parsed;
}

// Where a section and a key were found.
struct Location {
    bool SectionFound = false;
    bool KeyFound = false;
    Line KeyLine;                 // the key's line, when found
    std::size_t ValueBegin = 0;   // just past its "="
    Line LastContentLine;         // the section header or its last non-blank, non-comment line
};

Location Find(std::string_view text, std::string_view section, std::string_view key) {
    Location where;
    LineCursor cursor(text);
    Line line;
    bool inSection = false;
    while (cursor.NextLine(line)) {
        const ParsedLine parsed = Parse(text, line);
        if (parsed.Kind == LineKind::Section) {
            if (inSection) break;  // only the first matching section counts
            if (NamesMatch(parsed.Name, section)) {
                inSection = true;
                where.SectionFound = true;
                where.LastContentLine = line;
            }
            continue;
        }
        if (!inSection) continue;
        if (parsed.Kind == LineKind::Entry || parsed.Kind == LineKind::Other) where.LastContentLine = line;
        if (parsed.Kind == LineKind::Entry && NamesMatch(parsed.Name, key)) {
            where.KeyFound = true;
            where.KeyLine = line;
            where.ValueBegin = parsed.ValueBegin;
            break;
        }
    }
    return where;
}

// The value text as written: it ends at the first line break or NUL, which
// would otherwise split or hide the entry.
std::string_view WritableValue(std::string_view value) {
    const std::size_t stop = value.find_first_of(std::string_view("\r\n\0", 3));
    return stop == std::string_view::npos ? value : value.substr(0, stop);
}

// What completes the line end of a text whose last line has none: a lone CR
// there is already the first half of a CR LF (the reader drops it), so only
// the LF is added; a second CR would stay in the line and in its value.
std::string_view LineEndAfter(std::string_view text) {
    return !text.empty() && text.back() == '\r' ? std::string_view("\n") : kCrLf;
}

}  // namespace

std::string IniReadValue(std::string_view text, std::string_view section, std::string_view key) {
    const Location where = Find(text, section, key);
    if (!where.KeyFound) return {};
    std::string_view value = text.substr(where.ValueBegin, where.KeyLine.End - where.ValueBegin);
    const std::size_t nul = value.find('\0');
    if (nul != std::string_view::npos) value = value.substr(0, nul);
    value = Trim(value);
    if (value.size() > kIniValueLimit) value = value.substr(0, kIniValueLimit);
    return std::string(value);
}

void IniWriteValue(std::string& text, std::string_view section, std::string_view key, std::string_view value) {
    value = WritableValue(value);
    const Location where = Find(text, section, key);
    if (where.KeyFound) {
        text.replace(where.ValueBegin, where.KeyLine.End - where.ValueBegin, value);
        return;
    }
    std::string entry;
    entry.reserve(key.size() + value.size() + 3);
    entry.append(key).append("=").append(value).append(kCrLf);
    if (where.SectionFound) {
        const Line& after = where.LastContentLine;
        if (!after.HasEnd) entry.insert(0, LineEndAfter(std::string_view(text).substr(0, after.Next)));
        text.insert(after.Next, entry);
        return;
    }
    if (!text.empty() && text.back() != '\n' && text != "\xEF\xBB\xBF") text.append(LineEndAfter(text));
    text.append("[").append(section).append("]").append(kCrLf).append(entry);
}

}  // namespace flurvane
