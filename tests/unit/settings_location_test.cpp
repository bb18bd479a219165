// Where the INI file lives: the program's directory, else the per-user file.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/settings_location.h"

namespace flurvane {
namespace {

// Checks the functions that build and choose the settings path, using literal folder strings
// throughout. The per-user builders turn optional folder values into a path or nothing, and the
// choosers take that result, the program-directory path and flags saying what the program's folder
// allows. Every input is passed as an argument, so these tests set no environment variable and
// create no file.
TEST(SettingsLocation, ProgramDirectoryAlwaysGetsTheSeparator) {
    EXPECT_EQ(ProgramDirIniPath("/opt/flurvane", '/'), "/opt/flurvane/Flurvane.ini");
    EXPECT_EQ(ProgramDirIniPath("C:\\Saver", '\\'), "C:\\Saver\\Flurvane.ini");
    // A drive root already ends in a backslash and still gets another, because the join does not
    // look at the last character.
    EXPECT_EQ(ProgramDirIniPath("C:\\", '\\'), "C:\\\\Flurvane.ini");
}

// An absolute XDG_CONFIG_HOME wins and needs no home folder. Otherwise .config goes under the
// first absolute home, HOME before the password database, and with neither the result is nullopt.
TEST(SettingsLocation, PosixPerUserPath) {
    using Opt = std::optional<std::string_view>;
    // The two homes differ so that the expected path shows which source was used.
    const std::string homeFile = "/home/u/.config/flurvane/Flurvane.ini";
    const std::string rootFile = "/root/.config/flurvane/Flurvane.ini";
    const struct {
        const char* name;
        Opt xdg;
        Opt home;
        Opt passwordHome;
        std::optional<std::string> expected;
    } cases[] = {
        {"XDG_CONFIG_HOME set", Opt("/cfg"), Opt("/home/u"), Opt("/root"), "/cfg/flurvane/Flurvane.ini"},
        {"XDG_CONFIG_HOME unset", std::nullopt, Opt("/home/u"), Opt("/root"), homeFile},
        {"XDG_CONFIG_HOME empty", Opt(""), Opt("/home/u"), Opt("/root"), homeFile},
        {"XDG_CONFIG_HOME relative is ignored", Opt("cfg"), Opt("/home/u"), std::nullopt, homeFile},
        {"XDG_CONFIG_HOME without HOME", Opt("/cfg"), std::nullopt, std::nullopt, "/cfg/flurvane/Flurvane.ini"},
        // HOME unset, empty or relative: the password database's folder.
        {"HOME unset", std::nullopt, std::nullopt, Opt("/root"), rootFile},
        {"HOME empty", std::nullopt, Opt(""), Opt("/root"), rootFile},
        {"HOME relative", std::nullopt, Opt("home/u"), Opt("/root"), rootFile},
        {"no home anywhere", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"HOME empty, database entry empty", std::nullopt, Opt(""), Opt(""), std::nullopt},
        {"HOME relative, database entry relative", std::nullopt, Opt("u"), Opt("u"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PosixUserIniPath(c.xdg, c.home, c.passwordHome), c.expected);
    }
}

TEST(SettingsLocation, WindowsPerUserPath) {
    EXPECT_EQ(WindowsUserIniPath(std::string_view("C:\\Users\\u\\AppData\\Roaming")),
              "C:\\Users\\u\\AppData\\Roaming\\Flurvane\\Flurvane.ini");
    // There is no second source here as there is on POSIX: unset and empty both give nullopt.
    EXPECT_EQ(WindowsUserIniPath(std::nullopt), std::nullopt);
    EXPECT_EQ(WindowsUserIniPath(std::string_view("")), std::nullopt);
}

TEST(SettingsLocation, ChoosesThePerUserFileOnlyWhenTheProgramDirectoryIsClosed) {
    const std::string program = "/usr/bin/Flurvane.ini";
    const std::string user = "/home/u/.config/flurvane/Flurvane.ini";
    EXPECT_EQ(ChooseIniPath(program, true, user), program);
    EXPECT_EQ(ChooseIniPath(program, false, user), user);
    // Without a per-user path the closed program directory is still named, whereas the POSIX
    // chooser below returns an empty path.
    EXPECT_EQ(ChooseIniPath(program, false, std::nullopt), program);
}

// Either flag alone selects the program's folder, even when a per-user path exists.
TEST(SettingsLocation, LinuxUsesTheProgramFolderOnlyForAPortableCopyOrABuildTree) {
    const std::string program = "/usr/local/bin/Flurvane.ini";
    const std::string user = "/home/u/.config/flurvane/Flurvane.ini";
    const struct {
        bool savableIni, buildTree;
        std::optional<std::string> user;
        std::string expected;
    } cases[] = {
        {false, false, user, user},  // an installed copy, even in a folder it could write
        {true, false, user, program},
        {false, true, user, program},
        {true, true, user, program},
        // No per-user path: no settings file rather than beside an
        // installed program.
        {false, false, std::nullopt, ""},
        {true, false, std::nullopt, program},
        {false, true, std::nullopt, program},
    };
    for (const auto& c : cases) {
        // The flags print run together: truefalse means a savable file outside a build tree.
        EXPECT_EQ(ChoosePosixIniPath(program, {c.savableIni, c.buildTree}, c.user), c.expected)
            << c.savableIni << c.buildTree;
    }
}

}  // namespace
}  // namespace flurvane
