// The INI codec: reading and writing one value in INI bytes.

#include <gtest/gtest.h>

#include <string>

#include "settings/ini_codec.h"

namespace flurvane {
namespace {

using namespace std::string_literals;

// Runs the INI codec over whole texts held as byte strings. Read cases give a text, a section and
// a key and expect one value; an empty string stands both for an empty value and for one that
// isn't found. Write cases edit a text in place, compare the whole result with the expected text,
// then read the key back from both. Cases share no state, and SCOPED_TRACE adds the case name to a
// failed check.
struct ReadCase {
    const char* name;
    std::string text;
    std::string section;
    std::string key;
    std::string expected;
};

TEST(IniCodec, ReadingRules) {
    // 300 bytes against a limit of 255, so the cut shows. The case puts three blanks in front:
    // cutting before trimming would leave only 252.
    const std::string longValue(300, 'x');
    // Two texts hold a NUL and need the s suffix: converted from const char*, they would end at
    // the NUL and no longer test the cut. Their literals are split after \0 because \034 would be
    // read as one octal escape.
    const ReadCase cases[] = {
        {"plain", "[Section]\r\nk=5\r\n", "Section", "k", "5"},
        {"LF line ends", "[Section]\nk=5\n", "Section", "k", "5"},
        {"no final line end", "[Section]\nk=5", "Section", "k", "5"},
        {"blanks around names and value", " [ Section ] \r\n\t k \t=\t 7 \t\r\n", "Section", "k", "7"},
        {"section and key case-insensitive", "[SECTION]\r\nKEY=1\r\n", "section", "Key", "1"},
        {"non-ASCII bytes compared exactly", "[Section]\r\n\xE9=1\r\n\xC9=2\r\n", "Section", "\xC9", "2"},
        // 0x93 0x78 is a double-byte character; 0x93 0x58 is a different one.
        {"code-page-932 trail byte not folded", "[Section]\r\n\x93\x58=1\r\n\x93\x78=2\r\n", "Section",
         "\x93\x78", "2"},
        {"first matching section only", "[Section]\r\na=1\r\n[Section]\r\nk=2\r\n", "Section", "k", ""},
        {"first matching key", "[Section]\r\nk=1\r\nk=2\r\n", "Section", "k", "1"},
        {"key in another section", "[Other]\r\nk=1\r\n[Section]\r\nj=2\r\n", "Section", "k", ""},
        {"key before any section", "k=1\r\n[Section]\r\n", "Section", "k", ""},
        {"comment line", "[Section]\r\n;k=1\r\n  ; k=2\r\nk=3\r\n", "Section", "k", "3"},
        {"semicolon inside a value is kept", "[Section]\r\nk=1 ; note\r\n", "Section", "k", "1 ; note"},
        {"quotes kept", "[Section]\r\nk=\"5\"\r\n", "Section", "k", "\"5\""},
        {"byte-order mark skipped", "\xEF\xBB\xBF[Section]\r\nk=5\r\n", "Section", "k", "5"},
        {"cut at NUL", "[Section]\r\nk=12\0" "34\r\n"s, "Section", "k", "12"},
        {"cut at NUL before trimming", "[Section]\r\nk= 12 \0" "34\r\n"s, "Section", "k", "12"},
        {"cut at 255 after trimming", "[Section]\r\nk=   " + longValue + "\r\n", "Section", "k",
         std::string(255, 'x')},
        {"empty value", "[Section]\r\nk=\r\n", "Section", "k", ""},
        {"value holds '='", "[Section]\r\nk=a=b\r\n", "Section", "k", "a=b"},
        {"missing section", "[Other]\r\nk=1\r\n", "Section", "k", ""},
        {"empty text", "", "Section", "k", ""},
        {"line without '='", "[Section]\r\nk\r\nk=4\r\n", "Section", "k", "4"},
        {"section without ']'", "[Section\r\nk=6\r\n", "Section", "k", "6"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IniReadValue(c.text, c.section, c.key), c.expected);
    }
}

TEST(IniCodec, ReadsALargeFile) {
    std::string text = "[Other]\n";
    // About 2.9 MB of keys in another section come first, so a reader whose stack depth or cost
    // per line grew with the text would show it here.
    for (int i = 0; i < 200000; ++i) text += "filler" + std::to_string(i) + "=x\n";
    text += "[Section]\nk=9\n";
    EXPECT_EQ(IniReadValue(text, "Section", "k"), "9");
}

// Both texts are complete files. The section has no field because the loop always writes to
// "Section".
struct WriteCase {
    const char* name;
    std::string before;
    std::string key;
    std::string value;
    std::string after;
};

TEST(IniCodec, WritingRules) {
    // A missing key goes after the last key of its section, ahead of blank lines and comments:
    // a=1, blank, "; next" becomes a=1, k=7, blank, "; next". Added lines end in CR LF even in an
    // LF text, while a replaced line keeps its own end.
    const WriteCase cases[] = {
        {"new file", "", "k", " 3", "[Section]\r\nk= 3\r\n"},
        {"replace in place, other bytes kept", "; top\r\n[Section]\r\n  k  =old value\r\nj=2\r\n", "k", " 5",
         "; top\r\n[Section]\r\n  k  = 5\r\nj=2\r\n"},
        {"replace keeps an LF line end", "[Section]\nk=1\nj=2\n", "k", "9", "[Section]\nk=9\nj=2\n"},
        {"key matched case-insensitively", "[section]\r\nK=1\r\n", "k", "2", "[section]\r\nK=2\r\n"},
        {"missing key at the end of its section", "[Section]\r\na=1\r\n\r\n; next\r\n[Other]\r\nb=2\r\n", "k",
         "7", "[Section]\r\na=1\r\nk=7\r\n\r\n; next\r\n[Other]\r\nb=2\r\n"},
        {"missing key in a section with no keys", "[Section]\r\n[Other]\r\n", "k", "7",
         "[Section]\r\nk=7\r\n[Other]\r\n"},
        {"missing key, section ends the text without a line end", "[Section]\na=1", "k", "7",
         "[Section]\na=1\r\nk=7\r\n"},
        {"missing section appended", "[Other]\r\nb=2\r\n", "k", "1", "[Other]\r\nb=2\r\n[Section]\r\nk=1\r\n"},
        {"missing section after text without a line end", "; c", "k", "1", "; c\r\n[Section]\r\nk=1\r\n"},
        {"text ending in a lone CR gets only the LF", "[Section]\na=1\r", "k", "7", "[Section]\na=1\r\nk=7\r\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[Section]\r\nk=1\r\n", "k", "2", "\xEF\xBB\xBF[Section]\r\nk=2\r\n"},
        {"byte-order mark alone", "\xEF\xBB\xBF", "k", "2", "\xEF\xBB\xBF[Section]\r\nk=2\r\n"},
        {"only the first duplicate section", "[Section]\r\na=1\r\n[Section]\r\nk=1\r\n", "k", "2",
         "[Section]\r\na=1\r\nk=2\r\n[Section]\r\nk=1\r\n"},
        {"a line break in the value does not add lines", "", "k", "1\r\nx=2", "[Section]\r\nk=1\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.before;
        IniWriteValue(text, "Section", c.key, c.value);
        EXPECT_EQ(text, c.after);
        // The expected side reads c.after rather than c.value, because a value can change on the
        // way: " 3" reads back as "3", and "1\r\nx=2" is written as "1".
        EXPECT_EQ(IniReadValue(text, "Section", c.key), IniReadValue(c.after, "Section", c.key));
    }
}

}  // namespace
}  // namespace flurvane
