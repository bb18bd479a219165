/*
 * Sorts the program's arguments into a command, a role and a launch decision. ReadLinuxCommandLine
 * first matches the long options and -h exactly, and leaves the rest to DecideLaunch on the joined
 * text. Window ids have two readers: ReadXWindowId is lenient and gives 0 for unusable text, while
 * ParseWindowId refuses anything but a complete number.
 */
#include "command_line.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "settings/conversions.h"

namespace flurvane {
namespace {

// The value of a hexadecimal digit, or -1, which callers also use as the test for one.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

unsigned long ReadXWindowId(std::string_view commandLine) {
    std::string_view text = commandLine.size() > 3 ? commandLine.substr(3) : std::string_view();
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // Hexadecimal needs at least one digit after the prefix; a bare "0x" falls through to the
    // decimal reading.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        HexDigit(text[i + 2]) >= 0) {
        std::uint64_t value = 0;
        for (std::size_t j = i + 2; j < text.size() && HexDigit(text[j]) >= 0; ++j) {
            value = value * 16 + static_cast<std::uint64_t>(HexDigit(text[j]));
            // Checking after each digit also keeps the 64-bit value from wrapping, however long
            // the text is. "/p 0x1Az" stops at the z and gives 26.
            if (value > 0xFFFFFFFFu) return 0;
        }
        return static_cast<unsigned long>(value);
    }
    // The decimal result is a signed 32-bit number, so an id above 2147483647 can only be given in
    // hexadecimal.
    const std::int32_t decimal = LenientTextToInt32(text);
    return decimal > 0 ? static_cast<unsigned long>(decimal) : 0;
}

// `id` is written only on success. Zero is accepted, so "0" returns true with an id of 0.
bool ParseWindowId(const std::string& text, unsigned long& id) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = text.substr(hex ? 2 : 0);
    // Sixteen hexadecimal digits fill 64 bits exactly, so strtoull cannot overflow and needs no
    // errno check. Leading zeros count towards the limit.
    if (digits.empty() || digits.size() > 16) return false;
    for (char c : digits) {
        // The character tests are undefined for negative values, which a plain char can hold for
        // bytes above 127.
        const auto u = static_cast<unsigned char>(c);
        if (hex ? std::isxdigit(u) == 0 : std::isdigit(u) == 0) return false;
    }
    // The explicit base keeps a leading zero from meaning octal: "010" is ten.
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    // X resource ids are 29 bits; anything wider names no window.
    if (value > 0xFFFFFFFFull) return false;
    id = static_cast<unsigned long>(value);
    return true;
}

// Only the first word can name a long option. Help and Version return before a decision is made,
// so Decision keeps its default there; check Command before using it.
LinuxCommandLine ReadLinuxCommandLine(int argc, char** argv) {
    LinuxCommandLine line;
    line.Text = JoinArguments(argc, argv);
    if (argc >= 2 && argv[1] != nullptr) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            line.Command = LinuxCommand::Help;
            return line;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            line.Command = LinuxCommand::Version;
            return line;
        }
        // The roles run the saver as /s does, with its settings; only
        // --daemonize may follow --lock.
        const bool lock = std::strcmp(argv[1], "--lock") == 0;
        if (lock || std::strcmp(argv[1], "--wallpaper") == 0) {
            line.Role = lock ? LinuxRole::Lock : LinuxRole::Wallpaper;
            line.Daemonize = lock && argc >= 3 && argv[2] != nullptr && std::strcmp(argv[2], "--daemonize") == 0;
            // Any surplus word makes the line Unknown: "--lock --daemonize" has argc 3 and passes,
            // while "--lock now" and "--wallpaper --daemonize" do not. Role and Decision are
            // filled in even then.
            if (argc > (line.Daemonize ? 3 : 2)) line.Command = LinuxCommand::Unknown;
            line.Decision = DecideLaunch("/s");
            return line;
        }
    }
    line.Decision = DecideLaunch(line.Text);
    // The id is read from the joined text, so "/p 0x1A" finds its number at the fourth byte.
    if (line.Decision.Mode == LaunchMode::Preview) line.PreviewWindow = ReadXWindowId(line.Text);
    // "/a" (the password change of the Windows 95/98 family) is a
    // screensaver command line too: it reaches the back end, which ends
    // silently with nothing to do.
    if (line.Decision.Mode == LaunchMode::End) line.Command = LinuxCommand::Unknown;
    return line;
}

// An empty path means that there is no settings file, and the text gives the reason in its place.
std::string LinuxUsage(const std::string& iniPath) {
    return "usage: flurvane [/s | /c | /p WINDOW | --lock [--daemonize] | --wallpaper]\n"
           "  /s          run the saver full screen; move the mouse diagonally or click;\n"
           "              keys do not end it\n"
           "  (nothing)   run the saver with the cursor visible; a click ends it\n"
           "  /c          the settings dialog\n"
           "  /p WINDOW   a still preview inside the X window WINDOW (decimal or 0x hex)\n"
           "  --lock [--daemonize]\n"
           "              lock the Wayland session with the saver until the password is given;\n"
           "              --daemonize returns once the session is locked\n"
           "  --wallpaper the saver as the desktop's background (Wayland or X11)\n"
           "  --help, -h  this text\n"
           "  --version   the version\n"
           "Only the second character of the first word counts: /S, -s and /s are the same.\n"
           "Settings file: " +
           (iniPath.empty() ? std::string("none (no home folder: HOME is unset and the password database names none)")
                            : iniPath) +
           "\n";
}

}  // namespace flurvane
