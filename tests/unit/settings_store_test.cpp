// The settings store: loading, the dialog's one-commit save, value texts and
// the dialog controls' view of stored values.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "settings/settings_store.h"
#include "settings_test_files.h"
#include "settings_expect.h"

namespace flurvane {
namespace {

using testing::ExpectSettings;

using testing::MemoryFiles;

// MemoryFiles holds files by path, so this is a key into its Files and Unreadable sets, not a
// place on disk. Both must use the same text for a file to count as unreadable.
const std::string kPath = "/prog/Flurvane.ini";

// The nine keys as code-page-932 bytes, in file order.
const char* const kKeys[] = {
    "\xBB\xB2\xBD\xDE",
    "\x94\x9A\x94\xAD\x93\x78",
    "\x94\xF2\x8E\x55\x93\x78",
    "\x90\x94\x97\xCA",
    "\xBD\xCA\xDF\xDD",
    "\xBB\xB2\xBD\xDE(\xD7\xDD\xC0\xDE\xD1)",
    "\x94\x9A\x94\xAD\x93\x78(\xD7\xDD\xC0\xDE\xD1)",
    "\x94\xF2\x8E\x55\x93\x78(\xD7\xDD\xC0\xDE\xD1)",
    "\x90\x94\x97\xCA(\xD7\xDD\xC0\xDE\xD1)",
};

// The nine texts stand in the order of kKeys, so texts[kSpanSetting] picks the span. Each begins
// with a blank, the form WrittenValueText gives for zero or more, and that blank ends up in the
// file: "= 3".
std::array<std::string, kSettingCount> DefaultTexts() {
    return {" 3", " 10", " 10", " 800", " 5", " 1", " 1", " 1", " 1"};
}

TEST(SettingsStore, MissingOrUnreadableFileGivesTheDefaults) {
    // The numbers are spelled out here so that a change in DefaultSettings() fails the next check
    // instead of being compared with itself.
    const Settings defaults{3, 10, 10, 800, 5, 1, 1, 1, 1};
    ExpectSettings(DefaultSettings(), defaults);

    MemoryFiles files;
    Settings s;
    LoadSettings(s, files, kPath);
    ExpectSettings(s, defaults);

    // The stored size 7 differs from the default 3, so a load that used any of the unreadable
    // file's bytes would show.
    files.Files[kPath] = "[Section]\r\n\xBB\xB2\xBD\xDE=7\r\n";
    files.Unreadable.insert(kPath);
    Settings t;
    LoadSettings(t, files, kPath);
    ExpectSettings(t, defaults);
}

// One key's stored text and the record it loads into; every other key is
// missing and so takes its default.
struct LoadCase {
    const char* name;
    // Index into kKeys; the test writes that key's bytes in front of the text.
    std::size_t key;
    std::string text;
    // The whole record, not one field, so a conversion that spills into a neighbouring setting
    // also fails.
    Settings expected;
};

TEST(SettingsStore, LoadsEachKeyByItsConversion) {
    // Builds an expected record from the defaults with one field changed. The other eight keys are
    // absent from the file and load as defaults.
    auto with = [](auto change) {
        Settings s{3, 10, 10, 800, 5, 1, 1, 1, 1};
        change(s);
        return s;
    };
    // An expected 0 marks a failed conversion: the field keeps what a fresh Settings held. That
    // differs from an empty text, which takes the default 3 for the size. Halves in the quantity
    // go to the even neighbour, while the span is rounded towards minus infinity, so -0.5 gives -1
    // and not 0.
    const LoadCase cases[] = {
        {"empty text takes the default", kSizeSetting, "", with([](Settings&) {})},
        {"letters fail: the field keeps 0", kSizeSetting, "abc", with([](Settings& s) { s.Size = 0; })},
        {"size keeps its fraction", kSizeSetting, "2.5", with([](Settings& s) { s.Size = 2.5f; })},
        {"blanks around the number", kSizeSetting, " 7 ", with([](Settings& s) { s.Size = 7; })},
        {"no range check", kExplosionSetting, "250", with([](Settings& s) { s.Explosion = 250; })},
        {"scatter", kScatterSetting, "-3", with([](Settings& s) { s.Scatter = -3; })},
        {"quantity tie to even down", kQuantitySetting, "800.5", with([](Settings& s) { s.Quantity = 800; })},
        {"quantity tie to even up", kQuantitySetting, "801.5", with([](Settings& s) { s.Quantity = 802; })},
        {"quantity exponent", kQuantitySetting, "1e3", with([](Settings& s) { s.Quantity = 1000; })},
        {"quantity beyond 32 bits", kQuantitySetting, "2147483647", with([](Settings& s) { s.Quantity = 0; })},
        {"span rounded down", kSpanSetting, "5.9", with([](Settings& s) { s.Span = 5; })},
        {"span rounded down below zero", kSpanSetting, "-0.5", with([](Settings& s) { s.Span = -1; })},
        {"span beyond 16 bits", kSpanSetting, "40000", with([](Settings& s) { s.Span = 0; })},
        {"switch dimmed state", kSizeRandomSetting, "2", with([](Settings& s) { s.SizeRandom = 2; })},
        {"switch off", kQuantityRandomSetting, " 0", with([](Settings& s) { s.QuantityRandom = 0; })},
        {"switch with letters", kScatterRandomSetting, "on", with([](Settings& s) { s.ScatterRandom = 0; })},
        // Only the first 255 bytes are read: 253 zeros and "2." make 2.
        {"value longer than 255 bytes", kSizeSetting, std::string(253, '0') + "2.5xyz",
         with([](Settings& s) { s.Size = 2; })},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFiles files;
        files.Files[kPath] = "[Section]\r\n" + std::string(kKeys[c.key]) + "=" + c.text + "\r\n";
        // A new record for each case, since a failed conversion leaves the old field value in
        // place and would otherwise carry over the result of the case before.
        Settings s;
        LoadSettings(s, files, kPath);
        ExpectSettings(s, c.expected);
    }
}

TEST(SettingsStore, AFailedConversionKeepsTheValueTheFieldHad) {
    // Start values that are neither 0 nor the defaults tell three outcomes apart. For the size, 42
    // means kept, 3 means the default was taken and 0 means the field was cleared.
    Settings s{42, 43, 44, 45, 46, 1, 1, 1, 1};
    // The letter x is no number and 99999 is above 32767, the largest 16-bit value, so both
    // conversions fail. The explosion key is absent, which is not a failure, so its 43 gives way
    // to the default.
    LoadSettingsFromText(s, "[Section]\r\n" + std::string(kKeys[kSizeSetting]) + "=x\r\n" +
                                std::string(kKeys[kSpanSetting]) + "=99999\r\n");
    EXPECT_EQ(s.Size, 42);
    EXPECT_EQ(s.Span, 46);
    EXPECT_EQ(s.Explosion, 10);  // missing: default
}

TEST(SettingsStore, FirstSaveOfTheDefaultsWritesExactBytes) {
    MemoryFiles files;
    ASSERT_TRUE(SaveSettingsCommit(files, kPath, DefaultTexts()));
    // All nine values go out in one replacement, so no reader can find a file with just some of
    // them saved.
    EXPECT_EQ(files.Replacements, 1);
    EXPECT_EQ(files.Files[kPath], testing::kDefaultsFile);

    Settings s;
    LoadSettings(s, files, kPath);
    ExpectSettings(s, DefaultSettings());
}

TEST(SettingsStore, SaveKeepsEveryOtherByteOfTheFile) {
    // Other sections, comments, LF lines, a byte-order mark, an unknown key,
    // two existing values written differently, and keys missing so far.
    const std::string before =
        "\xEF\xBB\xBF; my settings\n"
        "[Other]\r\n"
        "\xBB\xB2\xBD\xDE=99\r\n"
        "\r\n"
        "[section]\n"
        "  \xBB\xB2\xBD\xDE  =  2  \n"
        "; keep me\n"
        "unknown = yes\n"
        "\x90\x94\x97\xCA=1000\r\n"
        "\r\n"
        "; about the last section\r\n"
        "[Last]\r\n"
        "x=1";
    // In the size line everything after the "=" is replaced, trailing blanks included, while the
    // indent, the blanks before the "=" and the LF stay. The seven missing keys go in after the
    // section's last key line and before the blank line, so the comment about [Last] stays next to
    // its section. The same key under [Other] keeps its 99.
    const std::string after =
        "\xEF\xBB\xBF; my settings\n"
        "[Other]\r\n"
        "\xBB\xB2\xBD\xDE=99\r\n"
        "\r\n"
        "[section]\n"
        "  \xBB\xB2\xBD\xDE  = 3\n"
        "; keep me\n"
        "unknown = yes\n"
        "\x90\x94\x97\xCA= 800\r\n"
        "\x94\x9A\x94\xAD\x93\x78= 10\r\n"
        "\x94\xF2\x8E\x55\x93\x78= 10\r\n"
        "\xBD\xCA\xDF\xDD= 5\r\n"
        "\xBB\xB2\xBD\xDE(\xD7\xDD\xC0\xDE\xD1)= 1\r\n"
        "\x94\x9A\x94\xAD\x93\x78(\xD7\xDD\xC0\xDE\xD1)= 1\r\n"
        "\x94\xF2\x8E\x55\x93\x78(\xD7\xDD\xC0\xDE\xD1)= 1\r\n"
        "\x90\x94\x97\xCA(\xD7\xDD\xC0\xDE\xD1)= 1\r\n"
        "\r\n"
        "; about the last section\r\n"
        "[Last]\r\n"
        "x=1";
    MemoryFiles files;
    files.Files[kPath] = before;
    ASSERT_TRUE(SaveSettingsCommit(files, kPath, DefaultTexts()));
    EXPECT_EQ(files.Files[kPath], after);
}

TEST(SettingsStore, FailedSaveLeavesTheOldFile) {
    const std::string old = "[Section]\r\n\xBB\xB2\xBD\xDE= 7\r\n; mine\r\n";
    {
        SCOPED_TRACE("replacement fails");
        MemoryFiles files;
        files.Files[kPath] = old;
        files.FailReplace = true;
        EXPECT_FALSE(SaveSettingsCommit(files, kPath, DefaultTexts()));
        // The single-value write has to keep the same promise as the nine-value save: false on
        // failure, and the old bytes untouched.
        EXPECT_FALSE(WriteIniValue(kIniSection, kKeys[0], " 1", files, kPath));
        EXPECT_EQ(files.Files[kPath], old);
    }
    {
        // A file that exists but cannot be read is never replaced by one
        // holding only the nine values.
        SCOPED_TRACE("old file unreadable");
        MemoryFiles files;
        files.Files[kPath] = old;
        files.Unreadable.insert(kPath);
        EXPECT_FALSE(SaveSettingsCommit(files, kPath, DefaultTexts()));
        EXPECT_FALSE(WriteIniValue(kIniSection, kKeys[0], " 1", files, kPath));
        // Zero replacements shows that the save gave up at the read. Comparing the bytes alone
        // would not tell that from a replacement that was tried and refused.
        EXPECT_EQ(files.Replacements, 0);
        EXPECT_EQ(files.Files[kPath], old);
    }
}

TEST(SettingsStore, FailedSaveGivesTheFileLayersReason) {
    MemoryFiles files;
    files.Reason = "No space left on device";
    // Filled beforehand to show that a successful save clears the text, so a caller that reuses
    // the string does not report an old failure.
    std::string reason = "stale";
    ASSERT_TRUE(SaveSettingsCommit(files, kPath, DefaultTexts(), &reason));
    EXPECT_EQ(reason, "");
    files.FailReplace = true;
    EXPECT_FALSE(SaveSettingsCommit(files, kPath, DefaultTexts(), &reason));
    EXPECT_EQ(reason, "No space left on device");
    // With replacing allowed again, the failure below can come from nothing but reading the old
    // file, and its reason must reach the caller too.
    files.FailReplace = false;
    files.Unreadable.insert(kPath);
    files.Reason = "Permission denied";
    EXPECT_FALSE(SaveSettingsCommit(files, kPath, DefaultTexts(), &reason));
    EXPECT_EQ(reason, "Permission denied");
}

TEST(SettingsStore, ReadAndWriteOneValue) {
    MemoryFiles files;
    // A missing file reads as an empty text, not as an error.
    EXPECT_EQ(ReadIniValue(kIniSection, kKeys[4], files, kPath), "");
    ASSERT_TRUE(WriteIniValue(kIniSection, kKeys[4], WrittenValueText(12), files, kPath));
    // The second write changes the line of the first instead of adding another. A negative number
    // gets no leading blank, so the line ends in "=-3".
    ASSERT_TRUE(WriteIniValue(kIniSection, kKeys[4], WrittenValueText(-3), files, kPath));
    EXPECT_EQ(files.Files[kPath], "[Section]\r\n\xBD\xCA\xDF\xDD=-3\r\n");
    EXPECT_EQ(ReadIniValue("SECTION", kKeys[4], files, kPath), "-3");

    // Names of 128 bytes or more are written cut to their first 128 bytes.
    const std::string longKey(130, 'k');
    ASSERT_TRUE(WriteIniValue(kIniSection, longKey, "1", files, kPath));
    EXPECT_EQ(ReadIniValue(kIniSection, longKey.substr(0, 128), files, kPath), "1");
    // Reading does not cut the name: the 130-byte key finds nothing, although writing it stored a
    // value under its first 128 bytes.
    EXPECT_EQ(ReadIniValue(kIniSection, longKey, files, kPath), "");
}

TEST(SettingsStore, WrittenValueTextHasALeadingBlankForZeroOrMore) {
    // Both ends of the 16-bit range are included. -32768 has no positive counterpart in 16 bits,
    // so code that flipped the sign first would go wrong there.
    const struct {
        std::int16_t value;
        const char* text;
    } cases[] = {{0, " 0"}, {3, " 3"}, {800, " 800"}, {32767, " 32767"}, {-1, "-1"}, {-32768, "-32768"}};
    for (const auto& c : cases) EXPECT_EQ(WrittenValueText(c.value), c.text) << c.value;
}

TEST(SettingsStore, ControlsRefuseValuesOutsideTheirRange) {
    // A refused value is not clamped to the nearest end: size 10.6 rounds to 11 and shows 1, and
    // explosion 250 shows 0. These fallbacks belong to the controls and differ from the file
    // defaults, as with quantity 500 against 800.
    const struct {
        const char* name;
        std::size_t row;
        float value;  // stored into the row's field
        std::int16_t shown;
    } cases[] = {
        {"size in range", kSizeSetting, 3, 3},
        {"size tie to even down", kSizeSetting, 2.5f, 2},
        {"size tie to even up", kSizeSetting, 3.5f, 4},
        {"size below range: design value", kSizeSetting, 0, 1},
        {"size above range", kSizeSetting, 10.6f, 1},
        {"size far beyond 16 bits", kSizeSetting, 1e10f, 1},
        {"explosion above range", kExplosionSetting, 250, 0},
        {"scatter at its maximum", kScatterSetting, 100, 100},
        {"quantity in range", kQuantitySetting, 800, 800},
        {"quantity beyond 16 bits", kQuantitySetting, 70000, 500},
        {"quantity below range", kQuantitySetting, 0, 500},
        {"span below range", kSpanSetting, 0, 3},
        {"span at its maximum", kSpanSetting, 20, 20},
        {"switch dimmed", kSizeRandomSetting, 2, 2},
        {"switch 3 refused", kExplosionRandomSetting, 3, 0},
        {"switch -1 refused", kQuantityRandomSetting, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingInfo& info = kSettingTable[c.row];
        Settings s;
        // std::to_string writes a float with six decimals, so 2.5 is applied as "2.500000" and
        // 1e10f as a long plain number without an exponent.
        ApplySettingText(s, info, std::to_string(c.value));
        EXPECT_EQ(ControlValue(s, info), c.shown);
    }
}

// The monitor mode: "[Display]" "Monitors=", beside the nine settings.
TEST(SettingsStore, MonitorModeIsReadByTheCodecAndUnknownTextIsTheDefault) {
    // The whole value must be the word, apart from letter case and blanks around it. "spans",
    // "span primary" and a quoted "span" therefore all fall back to Each.
    const struct {
        const char* name;
        std::string ini;
        MonitorMode mode;
    } cases[] = {
        {"no file text", "", MonitorMode::Each},
        {"span", "[Display]\r\nMonitors=span\r\n", MonitorMode::Span},
        {"primary, names and word in other cases, blanks, LF",
         "[display]\n  MONITORS =  Primary \n", MonitorMode::Primary},
        {"each", "[Display]\r\nMonitors=each", MonitorMode::Each},
        {"empty value", "[Display]\r\nMonitors=\r\n", MonitorMode::Each},
        {"misspelt", "[Display]\r\nMonitors=spans\r\n", MonitorMode::Each},
        {"two words", "[Display]\r\nMonitors=span primary\r\n", MonitorMode::Each},
        {"quoted", "[Display]\r\nMonitors=\"span\"\r\n", MonitorMode::Each},
        {"binary", std::string("[Display]\r\nMonitors=\x01\xFF\x93span\r\n"), MonitorMode::Each},
        {"a NUL ends the value as for every key", std::string("[Display]\r\nMonitors=span") + '\0' + "x\r\n",
         MonitorMode::Span},
        {"longer than 255 bytes", "[Display]\r\nMonitors=span" + std::string(300, 'n') + "\r\n", MonitorMode::Each},
        {"repeated key: the first counts", "[Display]\r\nMonitors=primary\r\nMonitors=span\r\n",
         MonitorMode::Primary},
        {"repeated section: the first counts", "[Display]\r\nx=1\r\n[Display]\r\nMonitors=span\r\n",
         MonitorMode::Each},
        {"in the nine settings' section it is not the key", "[Section]\r\nMonitors=span\r\n", MonitorMode::Each},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadMonitorModeFromText(c.ini), c.mode);
        // The nine settings load as they would without the section.
        MemoryFiles files;
        // The line break after the case's text closes a last line that has none, as in
        // "Monitors=each"; without it the next header would run into the value. The second
        // [Section] with size 9 must be ignored, because the first section of a name counts.
        files.Files[kPath] = testing::kDefaultsFile + c.ini + "\r\n[Section]\r\n\xBB\xB2\xBD\xDE=9\r\n";
        Settings s;
        // Starts away from the default, so a load that never set the mode would show wherever Each
        // or Span is expected.
        MonitorMode mode = MonitorMode::Primary;
        LoadSettings(s, mode, files, kPath);
        EXPECT_EQ(mode, c.mode);
        ExpectSettings(s, DefaultSettings());
    }

    MemoryFiles files;
    files.Files[kPath] = "[Display]\r\nMonitors=span\r\n";
    files.Unreadable.insert(kPath);
    Settings s;
    MonitorMode mode = MonitorMode::Primary;
    LoadSettings(s, mode, files, kPath);
    EXPECT_EQ(mode, MonitorMode::Each);
    ExpectSettings(s, DefaultSettings());
}

TEST(SettingsStore, MonitorModeRoundTripsAndTheDialogsSaveKeepsIt) {
    MemoryFiles files;
    files.Files[kPath] = testing::kDefaultsFile;
    ASSERT_TRUE(WriteMonitorMode(MonitorMode::Span, files, kPath));
    EXPECT_EQ(files.Files[kPath], testing::kDefaultsFile + "[Display]\r\nMonitors=span\r\n");
    // Each pass writes over the line left by the one before, so the exact comparison also proves
    // that no second Monitors line piles up.
    for (const MonitorModeInfo& info : kMonitorModes) {
        SCOPED_TRACE(info.Word);
        ASSERT_TRUE(WriteMonitorMode(info.Mode, files, kPath));
        EXPECT_EQ(files.Files[kPath], testing::kDefaultsFile + "[Display]\r\nMonitors=" + std::string(info.Word) + "\r\n");
        EXPECT_EQ(LoadMonitorModeFromText(files.Files[kPath]), info.Mode);
    }

    // The dialog's save changes the nine values only: a Display section
    // before and after the nine settings' section stays byte for byte.
    const std::string display = "[Display]\n Monitors = Primary \n; mine\n";
    files.Files[kPath] = display + testing::kDefaultsFile + display;
    auto texts = DefaultTexts();
    // The other eight texts equal what the file already holds, so the span's digit is the one byte
    // that may change.
    texts[kSpanSetting] = " 7";
    ASSERT_TRUE(SaveSettingsCommit(files, kPath, texts));
    std::string expected = testing::kDefaultsFile;
    // Four key bytes and "= 5" make the 7 bytes replaced, and the new text is as long, so nothing
    // after it moves.
    expected.replace(expected.find("\xBD\xCA\xDF\xDD= 5"), 7, "\xBD\xCA\xDF\xDD= 7");
    EXPECT_EQ(files.Files[kPath], display + expected + display);

    // A new file holds the section alone; a file that cannot be read is kept.
    MemoryFiles fresh;
    ASSERT_TRUE(WriteMonitorMode(MonitorMode::Primary, fresh, kPath));
    EXPECT_EQ(fresh.Files[kPath], "[Display]\r\nMonitors=primary\r\n");
    // Marked unreadable after it was written, so the old mode must survive a write that cannot see
    // it.
    fresh.Unreadable.insert(kPath);
    EXPECT_FALSE(WriteMonitorMode(MonitorMode::Span, fresh, kPath));
    EXPECT_EQ(fresh.Files[kPath], "[Display]\r\nMonitors=primary\r\n");
}

// flurvane-render --settings FILE: the exit status of one run, its raw frame
// in `pixels`.
int Render(const std::string& settingsArgs, const std::string& out, std::string& pixels) {
    // The single quotes keep the shell from splitting the paths. settingsArgs goes in as it is so
    // that it can hold several words, which leaves the quoting of its own path to the caller.
    const std::string command = std::string("'") + FLURVANE_RENDER_EXE +
                                "' --size 64x48 --time-step 0.0325 --frames 60 --raw '" + out + "' " + settingsArgs +
                                " 2>/dev/null";
    const int status = std::system(command.c_str());
    std::ifstream in(out, std::ios::binary);
    // If the run wrote no output file, the stream yields nothing and pixels becomes empty, so no
    // bytes from an earlier run remain.
    pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // -1 stands for a run that did not exit normally, such as one ended by a signal; it cannot be
    // mistaken for an exit status, which is 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SettingsStore, OffscreenRendererLoadsTheSettingsFile) {
    // The process id keeps test programs running at the same time out of each other's folder.
    const std::string dir = "/tmp/flurvane-render-settings-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::ofstream(dir + "/defaults.ini", std::ios::binary) << testing::kDefaultsFile;
    std::ofstream(dir + "/big.ini", std::ios::binary) << "[Section]\r\n\xBB\xB2\xBD\xDE=9\r\n";

    std::string plain, defaults, big, failed;
    EXPECT_EQ(Render("", dir + "/plain.raw", plain), 0);
    EXPECT_EQ(Render("--settings '" + dir + "/defaults.ini'", dir + "/defaults.raw", defaults), 0);
    EXPECT_EQ(Render("--settings '" + dir + "/big.ini'", dir + "/big.raw", big), 0);
    EXPECT_EQ(Render("--settings '" + dir + "'", dir + "/failed.raw", failed), 2);  // a folder cannot be read
    // Four bytes a pixel, 12288 in all. The ASSERT stops the test here, as two empty outputs would
    // also compare equal.
    ASSERT_EQ(plain.size(), 64u * 48u * 4u);
    // Holds only while rendering is repeatable: the fixed time step and frame count must give the
    // same bytes in two separate runs.
    EXPECT_EQ(defaults, plain);
    EXPECT_EQ(big.size(), plain.size());
    // Shows that the file really has an effect. If --settings were ignored, the comparison with
    // the defaults file would still pass.
    EXPECT_NE(big, plain);

    for (const char* name : {"defaults.ini", "big.ini", "plain.raw", "defaults.raw", "big.raw", "failed.raw"})
        unlink((dir + "/" + name).c_str());
    // rmdir removes just an empty folder, so this also fails when a run leaves a file that is not
    // in the list above.
    EXPECT_EQ(rmdir(dir.c_str()), 0);
}

}  // namespace
}  // namespace flurvane
