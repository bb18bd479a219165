/*
 * Builds the candidate paths of the settings file and picks one, working on text alone without
 * touching the disk. The caller passes in the folders and what it found out about them, then gives
 * the resulting paths to one of the two choosers. A user path that cannot be built is nullopt, and
 * each chooser handles that differently.
 */
#include "settings/settings_location.h"

namespace flurvane {

std::string ProgramDirIniPath(std::string_view programDir, char separator) {
    std::string path(programDir);
    path.push_back(separator);
    path.append(kIniFileName);
    return path;
}

namespace {

bool Absolute(const std::optional<std::string_view>& folder) { return folder && !folder->empty() && folder->front() == '/'; }

}  // namespace

std::optional<std::string> PosixUserIniPath(std::optional<std::string_view> xdgConfigHome,
                                            std::optional<std::string_view> home,
                                            std::optional<std::string_view> passwordHome) {
    // The XDG base directory rules call a relative value invalid: it is
    // ignored. A relative HOME would move the file with the working folder.
    if (Absolute(xdgConfigHome)) return std::string(*xdgConfigHome) + "/flurvane/" + std::string(kIniFileName);
    // An empty or relative home gives way to passwordHome, which must then pass the same test.
    const std::optional<std::string_view> folder = Absolute(home) ? home : passwordHome;
    if (Absolute(folder)) return std::string(*folder) + "/.config/flurvane/" + std::string(kIniFileName);
    return std::nullopt;
}

std::optional<std::string> WindowsUserIniPath(std::optional<std::string_view> appData) {
    if (!appData || appData->empty()) return std::nullopt;
    return std::string(*appData) + "\\Flurvane\\" + std::string(kIniFileName);
}

std::string ChooseIniPath(const std::string& programDirIniPath, bool canCreateInProgramDir,
                          const std::optional<std::string>& userIniPath) {
    // With no user path the program folder's path is returned even if files cannot be created
    // there.
    if (canCreateInProgramDir || !userIniPath) return programDirIniPath;
    return *userIniPath;
}

std::string ChoosePosixIniPath(const std::string& programDirIniPath, const PosixProgramFolder& folder,
                               const std::optional<std::string>& userIniPath) {
    if (folder.SavableIniThere || folder.InBuildTree) return programDirIniPath;
    // No fallback to the program folder here: an empty string tells the caller that there is no
    // path.
    return userIniPath.value_or(std::string());
}

}  // namespace flurvane
