/*
 * Turns the program's arguments into one decision: what to run, with which options, or why not.
 * Options are split off first, and the words left over are joined into a screensaver command line
 * for DecideLaunch. The checks run in a fixed order and the first that applies settles the result.
 * Window numbers have two readers, a lenient one for the preview command line and a strict one
 * that takes only a complete number.
 */
#include "command_line.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "settings/conversions.h"

namespace flurvane {
namespace {

// The -1 doubles as the end-of-number test for the scan below.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Skips the first three characters, the room "/p " takes, then blanks: "/p 0x1A" gives 26. Hex
// reading stops at the first character that is not a hex digit. The result is 0 when no usable
// number is found.
unsigned long ReadXWindowId(std::string_view commandLine) {
    std::string_view text = commandLine.size() > 3 ? commandLine.substr(3) : std::string_view();
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        HexDigit(text[i + 2]) >= 0) {
        std::uint64_t value = 0;
        for (std::size_t j = i + 2; j < text.size() && HexDigit(text[j]) >= 0; ++j) {
            value = value * 16 + static_cast<std::uint64_t>(HexDigit(text[j]));
            // Tested after each digit, so the value never grows far enough to overflow 64 bits
            // before it is refused.
            if (value > 0xFFFFFFFFu) return 0;
        }
        return static_cast<unsigned long>(value);
    }
    const std::int32_t decimal = LenientTextToInt32(text);
    return decimal > 0 ? static_cast<unsigned long>(decimal) : 0;
}

// Unlike the lenient reader, this refuses trailing characters, blanks and signs. On false, id is
// left as it was.
bool ParseWindowId(const std::string& text, unsigned long& id) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = text.substr(hex ? 2 : 0);
    // Sixteen digits fit in 64 bits in either base, so strtoull cannot overflow below.
    if (digits.empty() || digits.size() > 16) return false;
    for (char c : digits) {
        // The character tests are undefined for negative values, which a plain char may hold.
        const auto u = static_cast<unsigned char>(c);
        if (hex ? std::isxdigit(u) == 0 : std::isdigit(u) == 0) return false;
    }
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    // X resource ids are 29 bits; anything wider names no window.
    if (value > 0xFFFFFFFFull) return false;
    id = static_cast<unsigned long>(value);
    return true;
}

LinuxCommandLine ReadLinuxCommandLine(int argc, char** argv) {
    LinuxCommandLine line;
    OptionReading reading = ReadLinuxOptions(kFlurvaneOptions, argc, argv);
    line.Options = std::move(reading.Options);
    // One space between words puts a window number given as its own argument at the offset
    // ReadXWindowId expects: "/p" and "42" become "/p 42".
    for (const std::string& word : reading.Words) line.Text += (line.Text.empty() ? "" : " ") + word;
    // Returns a copy of the line, so the options and text read so far go out with the error.
    auto refuse = [&](std::string why) {
        line.Command = LinuxCommand::Unknown;
        line.Error = std::move(why);
        return line;
    };
    if (!reading.Error.empty()) return refuse(std::move(reading.Error));
    // Comes before the role checks, so --help works even beside options that would be refused
    // together. Help wins when both are given.
    if (line.Options.Help || line.Options.Version) {
        line.Command = line.Options.Help ? LinuxCommand::Help : LinuxCommand::Version;
        return line;
    }
    const LinuxRole role = line.Options.Role;
    if (line.Options.Daemonize && role != LinuxRole::Lock) return refuse("--daemonize needs --lock");
    if (line.Options.LockOptionGiven && role != LinuxRole::Lock)
        return refuse("--grace, --fingerprint, --no-clock and --check-timeout need --lock");
    // Past this point the text belongs to the plain saver alone; the other roles accept none and
    // always launch as "/s".
    if (role != LinuxRole::Saver) {
        // The roles run the saver as /s does, with its settings.
        if (!line.Text.empty())
            return refuse(std::string(role == LinuxRole::Lock ? "--lock" : "--wallpaper") +
                          " takes no screensaver command line ('" + line.Text + "')");
        line.Decision = DecideLaunch("/s");
        return line;
    }
    // Empty text goes through DecideLaunch too, as the case of a start without arguments.
    line.Decision = DecideLaunch(line.Text);
    if (line.Decision.Mode == LaunchMode::Preview) line.PreviewWindow = ReadXWindowId(line.Text);
    // "/a" (the password change of the Windows 95/98 family) is a
    // screensaver command line too: it reaches the back end, which ends
    // silently with nothing to do.
    if (line.Decision.Mode == LaunchMode::End) return refuse("unknown command line '" + line.Text + "'");
    return line;
}

// The option list comes from the same table that ReadLinuxCommandLine parses with, so an option
// added there needs no second entry here. An empty path means no settings file could be placed.
std::string LinuxUsage(const std::string& iniPath) {
    return "usage: flurvane [OPTION...] [/s | /c | /p WINDOW]\n"
           "  /s            run the saver full screen; move the mouse diagonally or click;\n"
           "                keys do not end it\n"
           "  (nothing)     run the saver with the cursor visible; a click ends it\n"
           "  /c            the settings dialog\n"
           "  /p WINDOW     a still preview inside the X window WINDOW (decimal or 0x hex)\n"
           "Only the second character of the first word counts: /S, -s and /s are the same.\n"
           "Options, before or after the command line, as --name=value or --name value:\n" +
           OptionUsage(kFlurvaneOptions) + "Settings file: " +
           (iniPath.empty() ? std::string("none (no home folder: HOME is unset and the password database names none)")
                            : iniPath) +
           "\n";
}

}  // namespace flurvane
