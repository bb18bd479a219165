// The Linux program's command line: --help, --version, unknown command lines
// and X window ids for the preview.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"

namespace flurvane {
namespace {

// Checks how the Linux program turns its arguments into a command, a role, a launch decision and a
// preview window. Read builds an argv as main would get it, with the program name first and a null
// pointer last. The name must go in before the pointers are collected, since inserting moves the
// strings they point into. Window ids are also tested directly, through a lenient reader that
// answers 0 on failure and a strict one that reports success separately.
LinuxCommandLine Read(std::vector<std::string> args) {
    args.insert(args.begin(), "flurvane");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return ReadLinuxCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(LinuxCommandLine, SortsCommandLines) {
    struct Case {
        std::vector<std::string> args;
        LinuxCommand command;
    };
    // An empty list still gives argc 1, just the program name, and counts as Run. A bare "s" is
    // Unknown because the mode letter is the second character.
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
        {{"/s", "--help"}, LinuxCommand::Run},  // the first word decides, as for every mode
    };
    for (const Case& c : cases) {
        const LinuxCommandLine line = Read(c.args);
        EXPECT_EQ(line.Command, c.command) << line.Text;
    }
    // "-h" is not the mode letter H of a screensaver command line: it never
    // reaches the decision.
    EXPECT_EQ(Read({"-h"}).Decision.Mode, LaunchMode::End);
    EXPECT_EQ(Read({"/s"}).Decision.Mode, LaunchMode::Saver);
}

TEST(LinuxCommandLine, ReadsWindowIdsInDecimalAndHex) {
    struct Case {
        const char* commandLine;
        unsigned long id;
    };
    // 0 means no usable window, whether the text says 0, holds no number or goes past 32 bits. A
    // valid start is enough: "0x12zz" gives 0x12, which is 18.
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
    // The id arrives as a separate argument here. PreviewWindow has to come from the hex-aware
    // reader, because the decision's own PreviewHost reads hex text such as "0x1F" as 0.
    EXPECT_EQ(Read({"/p", "0x400001"}).PreviewWindow, 0x400001ul);
    EXPECT_EQ(Read({"/p", "0x400001"}).Decision.Mode, LaunchMode::Preview);
}

// flurvane-xss's reading: the whole text is the id, nothing after it.
TEST(LinuxCommandLine, ParsesWholeWindowIdsForTheXScreenSaverEntry) {
    struct Case {
        const char* text;
        bool ok;
        unsigned long id;
    };
    // "0" succeeds with id 0, so the id alone can't signal failure. The last text is refused for
    // its length, although its value would be 1.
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
        // No case expects 77, so this start value shows both that success writes the id and that
        // failure leaves it untouched.
        unsigned long id = 77;
        EXPECT_EQ(ParseWindowId(c.text, id), c.ok) << c.text;
        EXPECT_EQ(id, c.ok ? c.id : 77ul) << c.text;
    }
}

}  // namespace
}  // namespace flurvane

namespace flurvane {
namespace {

TEST(LinuxCommandLine, ReadsTheRoles) {
    struct Case {
        std::vector<std::string> args;
        LinuxCommand command;
        LinuxRole role;
        bool daemonize;
    };
    // Refused command lines still report what was read before the refusal: "--lock --daemonize x"
    // is Unknown, yet keeps the Lock role and Daemonize true. "--daemonize" is accepted only after
    // "--lock".
    const Case cases[] = {
        {{"--lock"}, LinuxCommand::Run, LinuxRole::Lock, false},
        {{"--lock", "--daemonize"}, LinuxCommand::Run, LinuxRole::Lock, true},
        {{"--wallpaper"}, LinuxCommand::Run, LinuxRole::Wallpaper, false},
        {{"/s"}, LinuxCommand::Run, LinuxRole::Saver, false},
        {{"--daemonize"}, LinuxCommand::Unknown, LinuxRole::Saver, false},
        {{"--wallpaper", "--daemonize"}, LinuxCommand::Unknown, LinuxRole::Wallpaper, false},
        {{"--lock", "/s"}, LinuxCommand::Unknown, LinuxRole::Lock, false},
        {{"--lock", "--daemonize", "x"}, LinuxCommand::Unknown, LinuxRole::Lock, true},
        {{"/s", "--lock"}, LinuxCommand::Run, LinuxRole::Saver, false},  // the first word decides
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "flurvane");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const LinuxCommandLine line = ReadLinuxCommandLine(static_cast<int>(args.size()), argv.data());
        EXPECT_EQ(line.Command, c.command) << line.Text;
        EXPECT_EQ(line.Role, c.role) << line.Text;
        EXPECT_EQ(line.Daemonize, c.daemonize) << line.Text;
        // A role runs the saver with its settings, as /s does.
        if (c.role != LinuxRole::Saver) {
            // This also covers the refused lines that name a role, such as "--lock /s", so the
            // decision must be filled in even when Command is Unknown.
            EXPECT_EQ(line.Decision.Mode, LaunchMode::Saver) << line.Text;
            EXPECT_TRUE(line.Decision.LoadSettings) << line.Text;
        }
    }
}

}  // namespace
}  // namespace flurvane
