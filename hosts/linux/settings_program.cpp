/*
 * Finds the settings dialog's executable, runs it as a child process and passes its exit status
 * back. RunSettingsProgram gets the file from SettingsProgramPath, which tries OwnDirectory before
 * the fixed path, then forks and blocks until the child ends. What the caller holds therefore
 * stays held while the dialog is open.
 */
#include "settings_program.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "error_line.h"

namespace flurvane {
namespace {

constexpr char kProgramName[] = "flurvane-settings";

bool IsExecutableFile(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

// readlink adds no terminator, so the string is built from the length it returns. The final slash
// is kept, /opt/x/flurvane giving /opt/x/, so a file name can be appended directly.
std::string OwnDirectory() {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    std::string self(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}

}  // namespace

std::string SettingsProgramPath(const std::string& fixedPath) {
    const std::string dir = OwnDirectory();
    if (!dir.empty() && IsExecutableFile(dir + kProgramName)) return dir + kProgramName;
    if (IsExecutableFile(fixedPath)) return fixedPath;
    return {};
}

int RunSettingsProgram(int argc, char** argv, const Settings&, const std::string& iniPath) {
#ifdef FLURVANE_SETTINGS_PROGRAM
    const std::string path = SettingsProgramPath(FLURVANE_SETTINGS_PROGRAM);
#else
    const std::string path = SettingsProgramPath({});
#endif
    if (path.empty()) {
        SayError(std::string("no settings dialog: ") + kProgramName + " is neither beside this program nor installed");
        return 1;
    }
    // Everything the child needs is made before the fork: after it, only
    // execv and _exit run there.
    std::string name = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "flurvane";
    std::string ini = iniPath;
    char* childArgv[] = {name.data(), ini.data(), nullptr};
    // Puts buffered output out before the dialog can write to the same streams.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        SayError(std::string("no settings dialog: fork: ") + std::strerror(errno));
        return 1;
    }
    if (child == 0) {
        // The dialog goes with this process, which holds the instance.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execv(path.c_str(), childArgv);
        // Reached only when execv fails. _exit skips the exit handlers copied from the parent, and
        // 127 is the status the parent tests for below.
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 127) {
            SayError("no settings dialog: " + path + " could not be started");
            return 1;
        }
        return WEXITSTATUS(status);
    }
    // The child was ended by a signal, so it has no exit status to pass on.
    return 1;
}

}  // namespace flurvane
