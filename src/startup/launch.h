#pragma once
// The command-line decision: what the program does for a given command line,
// as a pure function every host calls. The hosts keep the platform steps: the
// single-instance test, the Windows version test, loading the settings, hiding the cursor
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
    // "A": the window handle read from the fourth byte on with the strict
    // conversion, absent when it fails (the password change is then
    // skipped). Absent for the other modes.
    std::optional<std::int32_t> Handle;
    // "P": the host window read from the fourth byte on by
    // ReadPreviewHandle, 0 when nothing usable is there. 0 for the other
    // modes.
    std::uint64_t PreviewHost = 0;
};

LaunchDecision DecideLaunch(std::string_view commandLine);

// The preview's host window handle, as the 64 bits of a handle value.
// Blanks are skipped wherever they are, as the lenient reader does. What is
// left, when it is digits only, is read exactly up to 2^64-1, and a minus
// sign followed by such digits gives the two's-complement value (-1 is all
// ones): the settings page may write a handle unsigned or signed, and
// handles of 2^31 and above occur on 64-bit Windows. Any other text
// (fractions, exponents, a plus sign, junk after the digits, digits beyond
// 2^64-1) goes to the lenient 32-bit reader, sign-extended.
std::uint64_t ReadPreviewHandle(std::string_view text);

// Linux: the command-line text is the arguments after the program name,
// joined by single blanks.
std::string JoinArguments(int argc, char** argv);

// Windows: the raw command line without the program name (quoted or not) and
// the blanks that follow it.
std::string_view CommandLineAfterProgramName(std::string_view raw);

}  // namespace flurvane
