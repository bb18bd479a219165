#pragma once
// Where the INI file lives.
//
// The file is "Flurvane.ini" in the program's directory when the user can
// create a file there. Otherwise (a program installed in a system folder) it
// is the per-user file, for loading and saving alike, so that the dialog's
// save is not lost:
//   Linux:   $XDG_CONFIG_HOME/flurvane/Flurvane.ini, by default
//            $HOME/.config/flurvane/Flurvane.ini
//   Windows: %APPDATA%\Flurvane\Flurvane.ini
// The choice is made once at start. The per-user folder is created when the
// dialog saves (SettingsFileSystem::ReplaceWhole creates missing folders).

#include <optional>
#include <string>
#include <string_view>

namespace flurvane {

inline constexpr std::string_view kIniFileName = "Flurvane.ini";

// The program's directory followed by the separator and "Flurvane.ini". The
// separator is always added.
std::string ProgramDirIniPath(std::string_view programDir, char separator);

// The per-user file on Linux from the values of XDG_CONFIG_HOME and HOME
// (nullopt for an unset variable). An XDG_CONFIG_HOME that is empty or not
// absolute is ignored; nothing when HOME is needed but unset or empty.
std::optional<std::string> PosixUserIniPath(std::optional<std::string_view> xdgConfigHome,
                                            std::optional<std::string_view> home);

// The per-user file on Windows from the value of APPDATA; nothing when it is
// unset or empty.
std::optional<std::string> WindowsUserIniPath(std::optional<std::string_view> appData);

// The rule: the program directory's file when the user can create a file
// there, or when there is no per-user path; the per-user file otherwise.
std::string ChooseIniPath(const std::string& programDirIniPath, bool canCreateInProgramDir,
                          const std::optional<std::string>& userIniPath);

}  // namespace flurvane
