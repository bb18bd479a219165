// Regressions found by the fuzz targets (fuzz/), each from its crashing input.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "settings/ini_codec.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"

namespace flurvane {
namespace {

// fuzz_ini_save: the file's last line held a key with a lone CR and no LF.
// The save replaced its value and then appended the missing keys after a
// new CR LF, leaving CR CR LF: the reader drops one CR, so the value read
// back as "20\r", did not convert, and the saved span loaded as 0.
TEST(FuzzFindings, SaveAfterLastLineWithLoneCrLoadsBack) {
    const std::string old =
        "[Section]\r\n\xBB\xB2\xBD\xDE= 2\r\n\x94\x9A\x94\xAD\x93x= 10\r\n\x94\xF2\x8EU\x93x= 10\r\n"
        "\x90\x94\x97\xCA= 800\r\n\xBD\xCA\xDF\xDD= \xDE\xD1)= 1\r";
    const std::array<std::int16_t, kSettingCount> values{10, 100, 0, 500, 20, 0, 2, 1, 0};
    std::array<std::string, kSettingCount> texts;
    for (std::size_t i = 0; i < kSettingCount; ++i) texts[i] = WrittenValueText(values[i]);

    const std::string saved = ApplySettingTexts(old, texts);
    Settings loaded;
    LoadSettingsFromText(loaded, saved);
    for (std::size_t i = 0; i < kSettingCount; ++i)
        EXPECT_EQ(SettingValue(loaded, kSettingTable[i]), values[i]) << "row " << i;
    EXPECT_EQ(saved.find("\r\r"), std::string::npos);
}

// The same line end completed when a new section is appended after a last
// line that ends in a lone CR: the old line stays byte for byte.
TEST(FuzzFindings, NewSectionAfterLoneCrCompletesTheLineEnd) {
    std::string text = "[x]\nabc\r";
    IniWriteValue(text, "Section", "k", " 1");
    EXPECT_EQ(text, "[x]\nabc\r\n[Section]\r\nk= 1\r\n");
    EXPECT_EQ(IniReadValue(text, "x", "abc"), "");
    EXPECT_EQ(IniReadValue(text, "Section", "k"), "1");
}

}  // namespace
}  // namespace flurvane
