// flurvane-xss: the animation for XScreenSaver and xsecurelock, drawn into
// the window the daemon gives it.
//
//   flurvane-xss --root             XSCREENSAVER_WINDOW, else the root window
//   flurvane-xss --window-id ID     window ID, decimal or 0x hexadecimal
//   flurvane-xss                    XSCREENSAVER_WINDOW (xsecurelock)
//
// One or two dashes are accepted. It reads the same INI file as flurvane,
// leaves input and locking to the daemon and exits on SIGTERM or when its
// window goes away.

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/random.h"
#include "posix_file_system.h"
#include "settings/settings_store.h"
#include "termination.h"
#include "x11_programs.h"
#include "x11_util.h"

namespace {

void PrintUsage(std::FILE* to) {
    std::fputs(
        "usage: flurvane-xss [--root | --window-id ID]\n"
        "  --root           draw in $XSCREENSAVER_WINDOW, or in the root window when unset\n"
        "  --window-id ID   draw in window ID (decimal or 0x hexadecimal)\n"
        "Without options it draws in $XSCREENSAVER_WINDOW (as xsecurelock starts it).\n"
        "The settings are flurvane's own; change them with 'flurvane /c'.\n",
        to);
}

// "-name" and "--name" alike; also "--name=value".
bool IsOption(const std::string& arg, const char* name, std::string* inlineValue = nullptr) {
    std::string body = arg.rfind("--", 0) == 0 ? arg.substr(2) : arg.rfind('-', 0) == 0 ? arg.substr(1) : "";
    if (body.empty()) return false;
    const std::size_t eq = body.find('=');
    if (eq != std::string::npos) {
        if (inlineValue == nullptr || body.compare(0, eq, name) != 0) return false;
        *inlineValue = body.substr(eq + 1);
        return true;
    }
    return body == name;
}

// The folder of the flurvane program whose INI file this one shares: beside
// this program when it is there (a build tree), else the installed one.
std::string FlurvaneDirectory(const char* argv0) {
    const std::string own = flurvane::ProgramDirectory(argv0);
    if (access((own + "/flurvane").c_str(), X_OK) == 0) return own;
#ifdef FLURVANE_INSTALL_BINDIR
    return FLURVANE_INSTALL_BINDIR;
#else
    return own;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    using namespace flurvane;
    bool root = false;
    std::string windowId;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (IsOption(arg, "root")) {
            root = true;
        } else if (IsOption(arg, "window-id", &value)) {
            if (value.empty() && arg.find('=') == std::string::npos) {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "flurvane-xss: --window-id needs a window id\n");
                    return 1;
                }
                value = argv[++i];
            }
            windowId = value;
        } else if (IsOption(arg, "help") || IsOption(arg, "h")) {
            PrintUsage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "flurvane-xss: unknown option '%s' (try --help)\n", arg.c_str());
            return 1;
        }
    }

    x11::InstallTerminationHandlers();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "flurvane-xss: cannot open the X display\n");
        return 1;
    }
    x11::InstallErrorTrap();
    x11::InstallConnectionLossHandler();

    unsigned long target = 0;
    const char* fromDaemon = std::getenv("XSCREENSAVER_WINDOW");
    const bool haveDaemonWindow = fromDaemon != nullptr && *fromDaemon != '\0';
    if (!windowId.empty()) {
        if (!x11::ParseWindowId(windowId, target)) {
            std::fprintf(stderr, "flurvane-xss: '%s' is not a window id\n", windowId.c_str());
            XCloseDisplay(display);
            return 1;
        }
    } else if (haveDaemonWindow) {
        if (!x11::ParseWindowId(fromDaemon, target)) {
            std::fprintf(stderr, "flurvane-xss: XSCREENSAVER_WINDOW '%s' is not a window id\n", fromDaemon);
            XCloseDisplay(display);
            return 1;
        }
    } else if (root) {
        target = DefaultRootWindow(display);
    } else {
        PrintUsage(stderr);
        XCloseDisplay(display);
        return 1;
    }

    Settings settings{};
    PosixFileSystem files;
    LoadSettings(settings, files, PosixIniPath(FlurvaneDirectory(argv[0]), files));
    Random random;
    const int status = x11::RunInForeignWindow(display, random, settings, static_cast<Window>(target));
    XCloseDisplay(display);
    return status;
}
