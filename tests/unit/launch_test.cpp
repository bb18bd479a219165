// The command-line decision: mode, settings, cursor, run mode and handle.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "startup/launch.h"

namespace flurvane {
namespace {

struct LaunchCase {
    const char* commandLine;
    LaunchMode mode;
    char letter;
    bool loadSettings;
    bool hideCursor;
    bool runMode;
    std::optional<std::int32_t> handle;
    std::uint64_t previewHost = 0;
};

TEST(Launch, DecidesEveryMode) {
    const auto P = LaunchMode::Preview, A = LaunchMode::PasswordChange, C = LaunchMode::Settings,
               S = LaunchMode::Saver, E = LaunchMode::End;
    const auto none = std::nullopt;
    const LaunchCase cases[] = {
        // Preview: no settings; the host handle from the fourth byte on.
        {"/p 1234", P, 'P', false, false, false, none, 1234},
        {"/P 1234", P, 'P', false, false, false, none, 1234},
        {"/p:1234", P, 'P', false, false, false, none, 1234},
        {"-p 5678", P, 'P', false, false, false, none, 5678},
        {"/p", P, 'P', false, false, false, none, 0},
        {"/p ", P, 'P', false, false, false, none, 0},
        {"/p 0x1F", P, 'P', false, false, false, none, 0},
        {"/p 99999999999", P, 'P', false, false, false, none, 99999999999},
        {"/p 12ab", P, 'P', false, false, false, none, 12},
        // Password change: the strict conversion, absent when it fails.
        {"/a 1234", A, 'A', true, false, false, 1234},
        {"/A 1234 ", A, 'A', true, false, false, 1234},
        {"/a", A, 'A', true, false, false, none},
        {"/a abc", A, 'A', true, false, false, none},
        {"/a 12ab", A, 'A', true, false, false, none},
        {"/a 2.5", A, 'A', true, false, false, 2},
        {"/a 99999999999", A, 'A', true, false, false, none},
        // Settings dialog: any handle is ignored.
        {"/c", C, 'C', true, false, false, none},
        {"/c:1234", C, 'C', true, false, false, none},
        {"-C 77", C, 'C', true, false, false, none},
        // Saver: "S" hides the cursor and runs with the run-mode exit rules.
        {"/s", S, 'S', true, true, true, none},
        {"/S", S, 'S', true, true, true, none},
        {"-s", S, 'S', true, true, true, none},
        {"xs", S, 'S', true, true, true, none},  // the first byte is never examined
        {"/sfoo", S, 'S', true, true, true, none},
        {"", S, '\0', true, false, false, none},
        // Anything else ends after the settings were loaded.
        {"s", E, '\0', true, false, false, none},
        {" ", E, '\0', true, false, false, none},
        {"/x", E, 'X', true, false, false, none},
        {"/1", E, '1', true, false, false, none},
        {"  s", E, ' ', true, false, false, none},
        {"/\xE9", E, '\xE9', true, false, false, none},  // upper-casing is for ASCII letters only
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(std::string("command line \"") + c.commandLine + "\"");
        const LaunchDecision d = DecideLaunch(c.commandLine);
        EXPECT_EQ(d.Mode, c.mode);
        EXPECT_EQ(d.ModeLetter, c.letter);
        EXPECT_EQ(d.LoadSettings, c.loadSettings);
        EXPECT_EQ(d.HideCursor, c.hideCursor);
        EXPECT_EQ(d.RunMode, c.runMode);
        EXPECT_EQ(d.Handle, c.handle);
        EXPECT_EQ(d.PreviewHost, c.previewHost);
    }
}

TEST(Launch, ReadsPreviewHandlesOfAllSixtyFourBits) {
    constexpr std::uint64_t kAllOnes = UINT64_MAX;
    const struct {
        const char* text;
        std::uint64_t host;
    } cases[] = {
        // Digits only: exact, however large, up to 2^64-1.
        {"1234", 1234},
        {"000123", 123},
        {" 12 34\t", 1234},  // blanks are skipped wherever they are
        {"2147483648", 0x80000000},
        {"4294967295", 0xFFFFFFFF},
        {"4294967296", 0x100000000},
        {"9007199254740993", 9007199254740993},  // 2^53 + 1: through a double it would lose the 1
        {"18446744073709551615", kAllOnes},
        {"18446744073709551616", 0},  // beyond 64 bits: the lenient reader's 0
        {"99999999999999999999999", 0},
        // A minus sign and digits: the two's-complement value.
        {"-1", kAllOnes},
        {"-0", 0},
        {"-2147483648", 0xFFFFFFFF80000000},
        {"-4294836116", 0xFFFFFFFF0002006C},  // 0x2006C - 2^32
        {"-18446744073709420436", 0x2006C},  // 0x2006C - 2^64
        {"-18446744073709551615", 1},
        {"-18446744073709551616", 0},
        // Anything else: the lenient 32-bit reader, sign-extended.
        {"", 0},
        {"-", 0},
        {"--5", 0},
        {"+5", 5},
        {"+3000000000", 0},
        {"12ab", 12},
        {"-12ab", kAllOnes - 11},
        {"12.5", 12},
        {"13.5", 14},
        {"-5.0", kAllOnes - 4},
        {"2.5e3", 2500},
        {"1e10", 0},
        {"0x1F", 0},
        {"abc", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadPreviewHandle(c.text), c.host) << '"' << c.text << '"';
}

TEST(Launch, JoinsArgumentsAfterTheProgramName) {
    char prog[] = "flurvane", a[] = "/p", b[] = "1234", empty[] = "";
    char* none[] = {prog, nullptr};
    char* two[] = {prog, a, b, nullptr};
    char* withEmpty[] = {prog, a, empty, b, nullptr};
    EXPECT_EQ(JoinArguments(1, none), "");
    EXPECT_EQ(JoinArguments(3, two), "/p 1234");
    EXPECT_EQ(JoinArguments(4, withEmpty), "/p  1234");
    EXPECT_EQ(DecideLaunch(JoinArguments(3, two)).PreviewHost, 1234u);
}

TEST(Launch, StripsTheProgramNameFromAWindowsCommandLine) {
    const struct {
        const char* raw;
        const char* rest;
    } cases[] = {
        {"\"C:\\Program Files\\Flurvane.scr\" /p 1234", "/p 1234"},
        {"C:\\WINDOWS\\FLURVANE.SCR /s", "/s"},
        {"FLURVANE.SCR   /c:123", "/c:123"},
        {"FLURVANE.SCR\t/s", "/s"},
        {"FLURVANE.SCR", ""},
        {"\"C:\\a b\\Flurvane.scr\"", ""},
        {"\"C:\\a b\\Flurvane.scr\"/s", "/s"},
        {"\"unterminated /s", ""},
        {"  FLURVANE.SCR /a 5", "/a 5"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLineAfterProgramName(c.raw), c.rest) << c.raw;
}

}  // namespace
}  // namespace flurvane
