#pragma once
// The INI codec: reading and writing one value in the bytes of an INI file
// held in memory. It behaves the same on every platform, so a file moves
// between systems unchanged. Names and values are bytes; no code page is
// assumed.
//
// Reading:
//   - the first section whose name matches, and in it the first line whose
//     key matches; names compare case-insensitively for ASCII letters only;
//   - blanks (spaces and tabs) around section names, keys and values are
//     ignored; lines whose first non-blank byte is ";" are comments;
//   - a UTF-8 byte-order mark at the very start is skipped;
//   - quotes are kept as part of the value;
//   - the value is cut at its first NUL byte, then trimmed, then cut to 255
//     bytes;
//   - lines end with CR LF or LF (a lone CR at a line's end is dropped).
//   Anything missing, or an empty value, reads as empty text.
//
// Writing:
//   - an existing key (the first match, as read) has its value replaced in
//     place: the bytes of its line before the "=" stay, the rest of the line
//     becomes the value;
//   - a missing key is added as a new line after the last key line of the
//     first matching section (before any blank lines or comments that follow
//     it); a missing section is added at the end of the text;
//   - new lines end with CR LF, and a text that does not end with a line end
//     gets CR LF before anything is appended;
//   - every other byte of the text is left as it was.

#include <cstddef>
#include <string>
#include <string_view>

namespace flurvane {

// The longest value a read returns, in bytes.
inline constexpr std::size_t kIniValueLimit = 255;

std::string IniReadValue(std::string_view text, std::string_view section, std::string_view key);

void IniWriteValue(std::string& text, std::string_view section, std::string_view key, std::string_view value);

}  // namespace flurvane
