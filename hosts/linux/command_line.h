#pragma once
// The Linux program's reading of its command line: the options of the
// option table (linux_options.h: --help, -h, --version, the roles --lock
// and --wallpaper, and the rest) anywhere among the words, and the other
// words as a screensaver command line for the core's decision
// (startup/launch.h), with X window ids in hexadecimal; one line on stderr
// for a command line nothing answers to.

#include <string>
#include <string_view>

#include "linux_options.h"
#include "startup/launch.h"

namespace flurvane {

enum class LinuxCommand {
    Help,     // --help or -h: print the usage, exit 0
    Version,  // --version: print the version, exit 0
    Run,      // a screensaver command line for a back end
    Unknown,  // a bad option or nothing answers to it: `Error` on stderr, status 2, no window
};

struct LinuxCommandLine {
    LinuxCommand Command = LinuxCommand::Run;
    LinuxOptions Options;
    std::string Text;   // the words that are no option, joined by single blanks
    std::string Error;  // Unknown: the line to say, without the program's name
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

// The usage text of `flurvane --help` (the options from the table), naming
// the settings file in use.
std::string LinuxUsage(const std::string& iniPath);

}  // namespace flurvane
