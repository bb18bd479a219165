// Where the INI file lives: the program's directory, else the per-user file.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/settings_location.h"

namespace flurvane {
namespace {

TEST(SettingsLocation, ProgramDirectoryAlwaysGetsTheSeparator) {
    EXPECT_EQ(ProgramDirIniPath("/opt/flurvane", '/'), "/opt/flurvane/Flurvane.ini");
    EXPECT_EQ(ProgramDirIniPath("C:\\Saver", '\\'), "C:\\Saver\\Flurvane.ini");
    EXPECT_EQ(ProgramDirIniPath("C:\\", '\\'), "C:\\\\Flurvane.ini");
}

TEST(SettingsLocation, PosixPerUserPath) {
    using Opt = std::optional<std::string_view>;
    const struct {
        const char* name;
        Opt xdg;
        Opt home;
        std::optional<std::string> expected;
    } cases[] = {
        {"XDG_CONFIG_HOME set", Opt("/cfg"), Opt("/home/u"), "/cfg/flurvane/Flurvane.ini"},
        {"XDG_CONFIG_HOME unset", std::nullopt, Opt("/home/u"), "/home/u/.config/flurvane/Flurvane.ini"},
        {"XDG_CONFIG_HOME empty", Opt(""), Opt("/home/u"), "/home/u/.config/flurvane/Flurvane.ini"},
        {"XDG_CONFIG_HOME relative is ignored", Opt("cfg"), Opt("/home/u"),
         "/home/u/.config/flurvane/Flurvane.ini"},
        {"XDG_CONFIG_HOME without HOME", Opt("/cfg"), std::nullopt, "/cfg/flurvane/Flurvane.ini"},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"HOME empty", std::nullopt, Opt(""), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PosixUserIniPath(c.xdg, c.home), c.expected);
    }
}

TEST(SettingsLocation, WindowsPerUserPath) {
    EXPECT_EQ(WindowsUserIniPath(std::string_view("C:\\Users\\u\\AppData\\Roaming")),
              "C:\\Users\\u\\AppData\\Roaming\\Flurvane\\Flurvane.ini");
    EXPECT_EQ(WindowsUserIniPath(std::nullopt), std::nullopt);
    EXPECT_EQ(WindowsUserIniPath(std::string_view("")), std::nullopt);
}

TEST(SettingsLocation, ChoosesThePerUserFileOnlyWhenTheProgramDirectoryIsClosed) {
    const std::string program = "/usr/bin/Flurvane.ini";
    const std::string user = "/home/u/.config/flurvane/Flurvane.ini";
    EXPECT_EQ(ChooseIniPath(program, true, user), program);
    EXPECT_EQ(ChooseIniPath(program, false, user), user);
    EXPECT_EQ(ChooseIniPath(program, false, std::nullopt), program);
}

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
        {false, false, std::nullopt, program},  // nowhere else to go
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChoosePosixIniPath(program, {c.savableIni, c.buildTree}, c.user), c.expected)
            << c.savableIni << c.buildTree;
    }
}

}  // namespace
}  // namespace flurvane
