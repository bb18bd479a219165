#pragma once
// The Linux program's reading of its command line, around the screensaver
// command lines of the core's decision (startup/launch.h): the Linux
// conventions --help, -h and --version, the roles --lock and --wallpaper,
// X window ids in hexadecimal, and a word on stderr for a command line
// nothing answers to.

#include <string>
#include <string_view>

#include "linux_launch.h"
#include "startup/launch.h"

namespace flurvane {

enum class LinuxCommand {
    Help,     // --help or -h: print the usage, exit 0
    Version,  // --version: print the version, exit 0
    Run,      // a screensaver command line for a back end
    Unknown,  // nothing answers to it: one line on stderr, no window
};

struct LinuxCommandLine {
    LinuxCommand Command = LinuxCommand::Run;
    LinuxRole Role = LinuxRole::Saver;
    bool Daemonize = false;  // --lock --daemonize
    std::string Text;  // the arguments joined by single blanks
    LaunchDecision Decision;
    unsigned long PreviewWindow = 0;  // "/p" only: see ReadXWindowId
};

LinuxCommandLine ReadLinuxCommandLine(int argc, char** argv);

// The window id of "/p": the text from the fourth byte on, blanks skipped,
// read as 0x hexadecimal (as xwininfo prints ids) or as the screensaver
// decimal reading. Reading stops at the first byte that cannot continue the
// number; nothing usable, a value of 0 or less, or one beyond 32 bits give 0.
unsigned long ReadXWindowId(std::string_view commandLine);

// A window id as flurvane-xss takes it (--window-id, XSCREENSAVER_WINDOW):
// decimal, or hexadecimal with 0x. False for anything else, trailing text
// included, and for values beyond 32 bits.
bool ParseWindowId(const std::string& text, unsigned long& id);

// The usage text of `flurvane --help`, naming the settings file in use.
std::string LinuxUsage(const std::string& iniPath);

}  // namespace flurvane
