#include "settings/settings_location.h"

namespace flurvane {

std::string ProgramDirIniPath(std::string_view programDir, char separator) {
    std::string path(programDir);
    path.push_back(separator);
    path.append(kIniFileName);
    return path;
}

std::optional<std::string> PosixUserIniPath(std::optional<std::string_view> xdgConfigHome,
                                            std::optional<std::string_view> home) {
    // The XDG base directory rules call a relative value invalid: it is
    // ignored.
    if (xdgConfigHome && !xdgConfigHome->empty() && xdgConfigHome->front() == '/')
        return std::string(*xdgConfigHome) + "/flurvane/" + std::string(kIniFileName);
    if (home && !home->empty()) return std::string(*home) + "/.config/flurvane/" + std::string(kIniFileName);
    return std::nullopt;
}

std::optional<std::string> WindowsUserIniPath(std::optional<std::string_view> appData) {
    if (!appData || appData->empty()) return std::nullopt;
    return std::string(*appData) + "\\Flurvane\\" + std::string(kIniFileName);
}

std::string ChooseIniPath(const std::string& programDirIniPath, bool canCreateInProgramDir,
                          const std::optional<std::string>& userIniPath) {
    if (canCreateInProgramDir || !userIniPath) return programDirIniPath;
    return *userIniPath;
}

std::string ChoosePosixIniPath(const std::string& programDirIniPath, const PosixProgramFolder& folder,
                               const std::optional<std::string>& userIniPath) {
    if (folder.SavableIniThere || folder.InBuildTree || !userIniPath) return programDirIniPath;
    return *userIniPath;
}

}  // namespace flurvane
