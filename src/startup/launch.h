#pragma once
// The command-line decision: what the program does for a given command line,
// as a pure function every host calls. The hosts keep the platform steps: the
// single-instance test, IsWindowsNT, loading the settings, hiding the cursor
// and opening the windows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flurvane {

enum class LaunchMode {
    Preview,         // "P": the still picture in the host window
    PasswordChange,  // "A": the password change (95/98 family only), then end
    Settings,        // "C": the modal settings dialog, then end
    Saver,           // "S" or an empty command line: the saver window
    End,             // anything else: end at once (status 0)
};

struct LaunchDecision {
    LaunchMode Mode = LaunchMode::End;
    // The second byte of the command line, upper-cased for ASCII letters;
    // '\0' when the command line has fewer than two bytes.
    char ModeLetter = '\0';
    bool LoadSettings = false;  // every mode except the preview
    bool HideCursor = false;    // "S" only
    // Saver only: true for "S" (run mode: mouse moves and clicks end the
    // saver, with the password check), false for the empty command line
    // (only a click ends it, at once).
    bool RunMode = false;
    // The window handle read from the fourth byte on. "A": the strict
    // conversion, absent when it fails (the password change is then
    // skipped). "P": the lenient reader, 0 when nothing usable is there.
    // Absent for the other modes.
    std::optional<std::int32_t> Handle;
};

LaunchDecision DecideLaunch(std::string_view commandLine);

// Linux: the command-line text is the arguments after the program name,
// joined by single blanks.
std::string JoinArguments(int argc, char** argv);

// Windows: the raw command line without the program name (quoted or not) and
// the blanks that follow it.
std::string_view CommandLineAfterProgramName(std::string_view raw);

}  // namespace flurvane
