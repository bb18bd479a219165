#pragma once
// Where the INI file lives.
//
// Windows: "Flurvane.ini" in the program's directory when the user can
// create a file there, otherwise (a program installed in a system folder)
// the per-user file %APPDATA%\Flurvane\Flurvane.ini.
//
// Linux: an installed program never writes beside itself. The program's
// directory holds the settings only when a Flurvane.ini is already there
// that this user can save (a portable copy), or when the program runs from
// its build tree; otherwise the per-user file
// $XDG_CONFIG_HOME/flurvane/Flurvane.ini, by default
// $HOME/.config/flurvane/Flurvane.ini, with the home folder from the password
// database when HOME is unset or not absolute. With no home folder at all an
// installed program has no settings file (the path is empty): it loads the
// defaults and its save fails, and it still never writes beside itself.
//
// The chosen file serves loading and saving alike, so that the dialog's save
// is not lost. The choice is made once at start. The per-user folder is
// created when the dialog saves (SettingsFileSystem::ReplaceWhole creates
// missing folders).

#include <optional>
#include <string>
#include <string_view>

namespace flurvane {

inline constexpr std::string_view kIniFileName = "Flurvane.ini";

// The program's directory followed by the separator and "Flurvane.ini". The
// separator is always added.
std::string ProgramDirIniPath(std::string_view programDir, char separator);

// The per-user file on Linux from the values of XDG_CONFIG_HOME and HOME
// (nullopt for an unset variable) and the home folder the password database
// gives this user (nullopt when it has none). An XDG_CONFIG_HOME or HOME that
// is empty or not absolute is ignored, as is a relative database entry;
// nothing when no absolute folder is left.
std::optional<std::string> PosixUserIniPath(std::optional<std::string_view> xdgConfigHome,
                                            std::optional<std::string_view> home,
                                            std::optional<std::string_view> passwordHome);

// The per-user file on Windows from the value of APPDATA; nothing when it is
// unset or empty.
std::optional<std::string> WindowsUserIniPath(std::optional<std::string_view> appData);

// The Windows rule: the program directory's file when the user can create a
// file there, or when there is no per-user path; the per-user file otherwise.
std::string ChooseIniPath(const std::string& programDirIniPath, bool canCreateInProgramDir,
                          const std::optional<std::string>& userIniPath);

// What the Linux rule looks at in the program's directory.
struct PosixProgramFolder {
    // A Flurvane.ini of any kind (a file, a link, a FIFO) is there, and this
    // user can save it: write the file and create its replacement beside it.
    bool SavableIniThere = false;
    // The program runs from this project's own build tree.
    bool InBuildTree = false;
};

// The Linux rule: the program directory's file for a portable copy or in a
// build tree; otherwise the per-user file, or an empty path (no settings
// file) when there is none.
std::string ChoosePosixIniPath(const std::string& programDirIniPath, const PosixProgramFolder& folder,
                               const std::optional<std::string>& userIniPath);

}  // namespace flurvane
