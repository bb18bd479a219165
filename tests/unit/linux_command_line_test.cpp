// The Linux program's command line: --help, --version, unknown command lines
// and X window ids for the preview.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"

namespace flurvane {
namespace {

// Builds the argument array a main function would receive, so the tests list only the words after
// the program name. The pointers lead into the strings of the by-value copy, which ends with this
// call, so whatever the result keeps has to own its text: the tests read Text and Error
// afterwards.
LinuxCommandLine Read(std::vector<std::string> args) {
    // The program name goes in before any pointer is taken. An insertion moves the strings, and
    // pointers collected earlier would dangle.
    args.insert(args.begin(), "flurvane");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // The closing null is not part of the count: for "/p" and "1234" the reader gets a count of 3
    // and an array of four pointers.
    argv.push_back(nullptr);
    return ReadLinuxCommandLine(static_cast<int>(args.size()), argv.data());
}

// Options are told apart from the screensaver command line first, and what remains has to be a
// mode that DecideLaunch knows. The empty list runs because an empty command line decides for the
// saver, while "s" and "/x" decide for End and count as unknown here.
TEST(LinuxCommandLine, SortsCommandLines) {
    struct Case {
        std::vector<std::string> args;
        LinuxCommand command;
    };
    const Case cases[] = {
        {{"--help"}, LinuxCommand::Help},
        {{"-h"}, LinuxCommand::Help},
        {{"--version"}, LinuxCommand::Version},
        {{"/s"}, LinuxCommand::Run},
        {{"-S"}, LinuxCommand::Run},
        {{}, LinuxCommand::Run},
        {{"/c"}, LinuxCommand::Run},
        {{"/p", "1234"}, LinuxCommand::Run},
        {{"/a"}, LinuxCommand::Run},  // the password change: ends silently in the back end
        {{"/x"}, LinuxCommand::Unknown},
        {{"s"}, LinuxCommand::Unknown},
        {{"-q"}, LinuxCommand::Unknown},
        {{"--verbose"}, LinuxCommand::Unknown},
        {{"/help"}, LinuxCommand::Unknown},  // only the Linux spellings
        // Options anywhere among the words.
        {{"/s", "--help"}, LinuxCommand::Help},
        {{"/s", "--version"}, LinuxCommand::Version},
        {{"/s", "--frobnicate"}, LinuxCommand::Unknown},
        {{"--help=yes"}, LinuxCommand::Unknown},  // a switch takes no value
        {{"-help"}, LinuxCommand::Unknown},       // one dash: a word, and not a mode
        {{"-"}, LinuxCommand::Unknown},
        {{"--"}, LinuxCommand::Unknown},
    };
    for (const Case& c : cases) {
        const LinuxCommandLine line = Read(c.args);
        // The label is the joined text because one row has no words at all, so its args[0] would
        // be out of range.
        EXPECT_EQ(line.Command, c.command) << line.Text;
    }
    // "-h" is not the mode letter H of a screensaver command line: it never
    // reaches the decision.
    EXPECT_EQ(Read({"-h"}).Decision.Mode, LaunchMode::End);
    // The decision means something only together with the command: Help leaves it at End, so a
    // caller has to look at Command first.
    EXPECT_EQ(Read({"/s"}).Decision.Mode, LaunchMode::Saver);
}

// ReadXWindowId gets the whole joined command line and finds the number behind the mode word
// itself. It has no separate failure result: a missing, negative or too large number gives 0, just
// as an explicit 0 does.
TEST(LinuxCommandLine, ReadsWindowIdsInDecimalAndHex) {
    struct Case {
        const char* commandLine;
        unsigned long id;
    };
    // Blanks or a colon may stand before the number, and the hex prefix and digits may be in
    // either case. The largest id is 0xFFFFFFFF; one more, 0x100000000, gives 0 and is not cut
    // down to its low 32 bits.
    const Case cases[] = {
        {"/p 1234", 1234},
        {"/p:1234", 1234},
        {"/p 0x400001", 0x400001},
        {"/p 0X4000aF", 0x4000AF},
        {"/p:0x1f", 0x1F},
        {"/p   0x20", 0x20},
        {"/p 0x12zz", 0x12},  // reading stops where the number does
        {"/p 12ab", 12},
        {"/p 0xFFFFFFFF", 0xFFFFFFFFul},
        {"/p 0x100000000", 0},  // beyond 32 bits
        {"/p 0x", 0},
        {"/p 0xg1", 0},
        {"/p -5", 0},
        {"/p 0", 0},
        {"/p", 0},
        {"/p ", 0},
        {"/p abc", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadXWindowId(c.commandLine), c.id) << c.commandLine;
    // This goes through the split arguments and reads PreviewWindow. The shared decision's
    // PreviewHost would not do, because DecideLaunch does not read hex and gives 0 for "/p 0x1F".
    EXPECT_EQ(Read({"/p", "0x400001"}).PreviewWindow, 0x400001ul);
    EXPECT_EQ(Read({"/p", "0x400001"}).Decision.Mode, LaunchMode::Preview);
}

// flurvane-xss's reading: the whole text is the id, nothing after it.
TEST(LinuxCommandLine, ParsesWholeWindowIdsForTheXScreenSaverEntry) {
    // Success is reported apart from the id here, so "0" is a valid result and differs from a
    // failure, unlike with ReadXWindowId.
    struct Case {
        const char* text;
        bool ok;
        unsigned long id;
    };
    // The limit is 32 bits in both notations: 4294967296 is 2^32, one above 0xFFFFFFFF. The last
    // row has the value 1 but 17 digits, so it is refused for its length and not its value. Blanks
    // on either side are refused too, so a caller has to pass the bare word.
    const Case cases[] = {
        {"1234", true, 1234},
        {"0x400001", true, 0x400001},
        {"0X1aF", true, 0x1AF},
        {"0xFFFFFFFF", true, 0xFFFFFFFFul},
        {"0", true, 0},
        {"0x100000000", false, 0},
        {"4294967296", false, 0},
        {"0x", false, 0},
        {"", false, 0},
        {"12ab", false, 0},
        {"0x12 ", false, 0},
        {" 12", false, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        {"00000000000000001", false, 0},
    };
    for (const Case& c : cases) {
        // No row has the id 77, so finding it again after a refusal proves that the output is
        // written only on success.
        unsigned long id = 77;
        EXPECT_EQ(ParseWindowId(c.text, id), c.ok) << c.text;
        EXPECT_EQ(id, c.ok ? c.id : 77ul) << c.text;
    }
}

// Whether --daemonize is allowed depends on a --lock that may come after it, so this can be judged
// only once all the words are read.
TEST(LinuxCommandLine, ReadsTheRolesBeforeOrAfterOtherOptions) {
    struct Case {
        std::vector<std::string> args;
        LinuxCommand command;
        LinuxRole role;
        bool daemonize;
    };
    // Repeating a role is harmless, but a second, different one is refused and the first stays in
    // Options. That is why "--lock --wallpaper" expects Lock.
    const Case cases[] = {
        {{"--lock"}, LinuxCommand::Run, LinuxRole::Lock, false},
        {{"--lock", "--daemonize"}, LinuxCommand::Run, LinuxRole::Lock, true},
        {{"--daemonize", "--lock"}, LinuxCommand::Run, LinuxRole::Lock, true},
        {{"--wallpaper"}, LinuxCommand::Run, LinuxRole::Wallpaper, false},
        {{"--lock", "--lock"}, LinuxCommand::Run, LinuxRole::Lock, false},
        {{"/s"}, LinuxCommand::Run, LinuxRole::Saver, false},
        {{"--daemonize"}, LinuxCommand::Unknown, LinuxRole::Saver, true},
        {{"--wallpaper", "--daemonize"}, LinuxCommand::Unknown, LinuxRole::Wallpaper, true},
        {{"--lock", "--wallpaper"}, LinuxCommand::Unknown, LinuxRole::Lock, false},
        // A role is a saver of its own: no screensaver command line with it.
        {{"--lock", "/s"}, LinuxCommand::Unknown, LinuxRole::Lock, false},
        {{"/s", "--lock"}, LinuxCommand::Unknown, LinuxRole::Lock, false},
        {{"--lock", "--daemonize", "x"}, LinuxCommand::Unknown, LinuxRole::Lock, true},
    };
    for (const Case& c : cases) {
        const LinuxCommandLine line = Read(c.args);
        EXPECT_EQ(line.Command, c.command) << c.args[0] << " " << line.Error;
        // Role and daemonize are compared for refused rows as well: the options read before the
        // refusal remain in the result, so only Command tells whether they may be used.
        EXPECT_EQ(line.Options.Role, c.role) << c.args[0];
        EXPECT_EQ(line.Options.Daemonize, c.daemonize) << c.args[0];
        // A role runs the saver with its settings, as /s does.
        if (c.command == LinuxCommand::Run && c.role != LinuxRole::Saver) {
            // DecideLaunch gives these two values both for an empty command line and for "/s".
            // HideCursor and RunMode differ between those two and are not compared here.
            EXPECT_EQ(line.Decision.Mode, LaunchMode::Saver);
            EXPECT_TRUE(line.Decision.LoadSettings);
        }
    }
}

// The words that are no option make the screensaver command line, wherever
// the options stand; every refusal is one line naming what is wrong.
TEST(LinuxCommandLine, OptionsStandAnywhereAndRefusalsNameTheirWord) {
    // The words left without the option, "/p 0x400001", would make a valid preview. A single bad
    // option still refuses the whole line.
    const LinuxCommandLine preview = Read({"/p", "--help=x", "0x400001"});
    EXPECT_EQ(preview.Command, LinuxCommand::Unknown);
    const LinuxCommandLine split = Read({"/p", "0x400001"});
    // The words are joined with one blank, which gives ReadXWindowId the same form as a command
    // line typed in one piece.
    EXPECT_EQ(split.Text, "/p 0x400001");
    EXPECT_EQ(split.PreviewWindow, 0x400001ul);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // A bad value is quoted alone, whether it came after "=" or as the next word, while an unknown
    // option is quoted as the whole word with its "=3". When two options conflict, the later one
    // is named. Missing partners are named by the option that needs them, as with "--daemonize
    // /s".
    const Case cases[] = {
        {{"/s", "--frobnicate", "7"}, "unknown option '--frobnicate'"},
        {{"/s", "--fps", "7"}, "--fps: bad value '7'"},
        {{"--fps=0"}, "--fps: bad value '0'"},
        {{"--fps=120"}, "--fps: bad value '120'"},
        {{"--fps=30.0"}, "--fps: bad value '30.0'"},
        {{"/s", "--fps"}, "--fps needs a value (N)"},
        {{"--on-battery=off"}, "--on-battery: bad value 'off'"},
        {{"--frobnicate=3"}, "unknown option '--frobnicate=3'"},
        {{"--version=2"}, "--version takes no value ('--version=2')"},
        {{"/x", "y"}, "unknown command line '/x y'"},
        {{"--daemonize", "/s"}, "--daemonize needs --lock"},
        {{"--wallpaper", "/c"}, "--wallpaper takes no screensaver command line ('/c')"},
        {{"--lock", "--wallpaper"}, "--wallpaper does not go with the options before it"},
    };
    for (const Case& c : cases) {
        const LinuxCommandLine line = Read(c.args);
        EXPECT_EQ(line.Command, LinuxCommand::Unknown) << c.says;
        // The comparison is exact, so a change to the wording of a message has to be made in this
        // table too.
        EXPECT_EQ(line.Error, c.says);
        EXPECT_EQ(line.Error.find('\n'), std::string::npos);
    }
}

TEST(LinuxCommandLine, ReadsTheRateAndTheBatteryRule) {
    // These are the defaults when neither option is given.
    EXPECT_EQ(Read({"/s"}).Options.Fps, 60);
    EXPECT_EQ(Read({"/s"}).Options.OnBattery, BatteryRule::Half);
    // The accepted rates are exactly the twelve divisors of 60. 60 / 15 is 4 with no remainder,
    // while 60 / 7 leaves 4, which is why 7 is a bad value although it lies between 1 and 60.
    for (const int fps : {60, 30, 20, 15, 12, 10, 6, 5, 4, 3, 2, 1}) {
        // The rate is a word of its own here, so the reader has to consume it as the option's
        // value; otherwise it would end up in the command line in front of "/s".
        const LinuxCommandLine line = Read({"--fps", std::to_string(fps), "/s"});
        EXPECT_EQ(line.Command, LinuxCommand::Run) << fps;
        EXPECT_EQ(line.Options.Fps, fps);
    }
    EXPECT_EQ(Read({"--lock", "--fps=15"}).Options.Fps, 15);
    const std::pair<const char*, BatteryRule> rules[] = {
        {"full", BatteryRule::Full}, {"half", BatteryRule::Half}, {"still", BatteryRule::Still}};
    for (const auto& [text, rule] : rules)
        EXPECT_EQ(Read({"--wallpaper", std::string("--on-battery=") + text}).Options.OnBattery, rule) << text;
    // flurvane-xss takes both, XScreenSaver's way too.
    std::vector<std::string> words = {"flurvane-xss", "-fps", "20", "--on-battery", "still"};
    // Unlike in Read, no null is appended, so the option reader has to stop at the count it is
    // given.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    // This calls the option reader directly, with no launch decision behind it, so success shows
    // as an empty Error. For this program "-fps" with one dash is an option, whereas flurvane
    // refuses words such as "-help".
    const OptionReading xss = ReadLinuxOptions(kXssOptionsProgram, static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(xss.Error, "");
    EXPECT_EQ(xss.Options.Fps, 20);
    EXPECT_EQ(xss.Options.OnBattery, BatteryRule::Still);
}

// Monitors stays empty when the option is absent, so a caller can tell no choice from any of the
// three modes. The last of several wins, and "Span" shows that case does not matter.
TEST(LinuxCommandLine, MonitorsTakesTheThreeWordsBeforeOrAfterTheModeWord) {
    const struct {
        std::vector<std::string> args;
        std::optional<MonitorMode> monitors;
    } cases[] = {
        {{"/s"}, std::nullopt},
        {{"--monitors=span", "/s"}, MonitorMode::Span},
        {{"/s", "--monitors", "primary"}, MonitorMode::Primary},
        {{"--monitors=primary", "--monitors=each", "/s"}, MonitorMode::Each},
        {{"--wallpaper", "--monitors=Span"}, MonitorMode::Span},
    };
    for (const auto& c : cases) {
        const LinuxCommandLine line = Read(c.args);
        EXPECT_EQ(line.Command, LinuxCommand::Run) << line.Error;
        EXPECT_EQ(line.Options.Monitors, c.monitors) << line.Text;
    }
    // The three ways to fail are a word that is no mode, an empty value after "=", and no value at
    // all. The message has to name the option, but its wording is left open here.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"/s", "--monitors=both"},
                                                std::vector<std::string>{"--monitors=", "/s"},
                                                std::vector<std::string>{"/s", "--monitors"}}) {
        const LinuxCommandLine line = Read(bad);
        EXPECT_EQ(line.Command, LinuxCommand::Unknown);
        EXPECT_NE(line.Error.find("--monitors"), std::string::npos) << line.Error;
        EXPECT_EQ(line.Error.find('\n'), std::string::npos);
    }
    // flurvane-xss takes it too (XScreenSaver's menu passes it).
    std::vector<std::string> xss = {"flurvane-xss", "--root", "--monitors", "span"};
    std::vector<char*> argv;
    for (std::string& a : xss) argv.push_back(a.data());
    // The literal 4 is the number of words in the list above, program name included, and has to
    // change with it.
    EXPECT_EQ(ReadLinuxOptions(kXssOptionsProgram, 4, argv.data()).Options.Monitors, MonitorMode::Span);
}

// --help lists every row of the table the program takes, and no other.
TEST(LinuxCommandLine, HelpListsTheTablesOptions) {
    const std::string flurvane = LinuxUsage("/home/u/.config/flurvane/flurvane.ini");
    const std::string xss = OptionUsage(kXssOptionsProgram);
    for (const OptionRow& row : LinuxOptionRows()) {
        // The two leading blanks tie the match to the start of an entry. An option with a value is
        // followed by a blank, which keeps its name from matching a longer one that begins the
        // same way. A switch gets no blank because a comma may follow it, as in "--help, -h".
        const std::string option = "  --" + std::string(row.Name) + (row.Value.empty() ? "" : " ");
        // Comparing the two truth values checks both directions at once: a row marked for the
        // program must be listed, and a row not marked for it must be missing. The marks are bits,
        // so one row can belong to both programs.
        EXPECT_EQ(flurvane.find(option) != std::string::npos, (row.Programs & kForFlurvane) != 0) << row.Name;
        EXPECT_EQ(xss.find(option) != std::string::npos, (row.Programs & kForXss) != 0) << row.Name;
    }
    EXPECT_NE(flurvane.find("--help, -h"), std::string::npos);
    EXPECT_NE(xss.find("--random-size, --no-random-size"), std::string::npos);
    EXPECT_NE(flurvane.find("/home/u/.config/flurvane/flurvane.ini"), std::string::npos);
}

// The readers rows use for their values.
TEST(LinuxOptions, ReadsWholeNumbersAndTexts) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Both bounds are included, with 0 and 61 just outside them. "+3", " 3" and "3.0" would have a
    // value in range, so they are refused for their form: only plain digits count. The 20-digit
    // row does not fit an int and has to fail, not wrap around into the range.
    const Case cases[] = {
        {"1", true, 1},    {"60", true, 60}, {"0", false, 0},   {"61", false, 0},   {"-3", false, 0},
        {"+3", false, 0},  {"3x", false, 0}, {" 3", false, 0},  {"", false, 0},     {"3.0", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // -7 lies outside the bounds of 1 to 60, so it cannot be mistaken for a number that was
        // read.
        int value = -7;
        EXPECT_EQ(ReadWholeNumber(c.text, 1, 60, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -7) << c.text;
    }
    std::string text = "kept";
    // An empty text counts as no value, and the target keeps what it held, as with a refused
    // number.
    EXPECT_FALSE(ReadText("", text));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(ReadText("DP-1", text));
    EXPECT_EQ(text, "DP-1");
}

TEST(LinuxCommandLine, ReadsTheLocksOwnOptions) {
    struct Case {
        std::vector<std::string> args;
        bool known;
        int grace;
        bool fingerprint;
        bool clock;
        int timeout;
    };
    // A row without options shows the defaults: no grace, no fingerprint, the clock on and a check
    // timeout of 30. Grace runs from 0 to 3600 inclusive, so 3601 is refused. The last two rows
    // fail because these options need --lock; their values are fine.
    const Case cases[] = {
        {{"--lock"}, true, 0, false, true, 30},
        {{"--grace", "5", "--lock", "--daemonize"}, true, 5, false, true, 30},
        {{"--lock", "--fingerprint", "--no-clock", "--check-timeout=2"}, true, 0, true, false, 2},
        {{"--lock", "--no-clock", "--clock"}, true, 0, false, true, 30},  // the last one wins
        {{"--lock", "--grace", "3600"}, true, 3600, false, true, 30},
        {{"--lock", "--grace"}, false, 0, false, true, 30},
        {{"--lock", "--grace", "-1"}, false, 0, false, true, 30},
        {{"--lock", "--grace", "3601"}, false, 0, false, true, 30},
        {{"--lock", "--grace", "5s"}, false, 0, false, true, 30},
        {{"--lock", "--check-timeout", "0"}, false, 0, false, true, 30},  // would abandon every check
        {{"--wallpaper", "--no-clock"}, false, 0, false, true, 30},
        {{"/s", "--grace", "5"}, false, 0, false, true, 30},
    };
    for (const Case& c : cases) {
        const LinuxCommandLine line = Read(c.args);
        EXPECT_EQ(line.Command, c.known ? LinuxCommand::Run : LinuxCommand::Unknown) << c.args.back();
        if (!c.known) {
            EXPECT_FALSE(line.Error.empty());
            // The values of a refused line are not compared, so the numbers in those rows are only
            // fillers.
            continue;
        }
        EXPECT_EQ(line.Options.GraceSeconds, c.grace) << c.args.back();
        EXPECT_EQ(line.Options.Fingerprint, c.fingerprint) << c.args.back();
        EXPECT_EQ(line.Options.Clock, c.clock) << c.args.back();
        EXPECT_EQ(line.Options.CheckTimeoutSeconds, c.timeout) << c.args.back();
    }
}

}  // namespace
}  // namespace flurvane
