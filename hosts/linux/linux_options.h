#pragma once
// The long options of the Linux programs flurvane and flurvane-xss: one
// table (kOptionRows), one reader and one --help list made from it.
//
// Every option may stand anywhere among the words, before or after
// flurvane's screensaver command line; a value follows as "--name=value" or
// as the next word ("--name value"). An unknown option, a missing or bad
// value, or a value given to a switch is one line naming it (the program
// says it and ends with status 2). The last of a repeated option wins.
//
// To add an option: give LinuxOptions a field for its value and the table a
// row whose Read fills it (ReadWholeNumber and friends below read the usual
// kinds). The hosts find the value in the launch record (LinuxLaunch::
// Options; flurvane-xss reads it from ReadLinuxOptions directly).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/monitor_mode.h"
#include "settings/settings.h"

namespace flurvane {

// What the saver is for: the screensaver command lines run it as a saver;
// the options --lock and --wallpaper give it the other roles.
enum class LinuxRole {
    Saver,
    Lock,       // --lock [--daemonize]: the session's lock screen (Wayland)
    Wallpaper,  // --wallpaper: the desktop's background
};

// What the saver does on battery or in the power-saver profile
// (--on-battery): draw as always, at half the rate (30 frames a second at
// most), or hold the frame shown.
enum class BatteryRule { Full, Half, Still };

// The values of the options, as the command line gave them (a field keeps
// its default when its option is not given).
struct LinuxOptions {
    bool Help = false;     // --help, -h
    bool Version = false;  // --version
    // flurvane
    LinuxRole Role = LinuxRole::Saver;  // --lock, --wallpaper
    bool Daemonize = false;             // --daemonize (with --lock)
    // both
    int Fps = 60;                               // --fps N: a divisor of 60
    BatteryRule OnBattery = BatteryRule::Half;  // --on-battery=full|half|still
    // --monitors=each|span|primary: the monitor mode for this run, in place
    // of the settings file's; unset: the file's.
    std::optional<MonitorMode> Monitors;
    std::string Output;  // --output NAME: primary's output on Wayland; empty when not given
    // The lock's own (with --lock; lock_start.h says what each does).
    int GraceSeconds = 0;           // --grace SECONDS, 0 to 3600
    bool Fingerprint = false;       // --fingerprint
    bool Clock = true;              // --no-clock: false
    int CheckTimeoutSeconds = 30;   // --check-timeout SECONDS, 1 to 3600
    bool LockOptionGiven = false;   // any of these four
    // flurvane-xss
    bool Root = false;          // --root or -root
    std::string WindowId;       // --window-id ID, unparsed; empty when not given
    bool ShowSettings = false;  // --show-settings
    // --root (two dashes), --window-id or any setting option: the options
    // decide the settings, not the INI file (xss_options.h says why).
    bool SettingsFromOptions = false;
    Settings FromOptions;  // the settings table's defaults, then each setting option given
};

// The programs that take an option (a row's Programs is a mask of these).
inline constexpr unsigned kForFlurvane = 1;
inline constexpr unsigned kForXss = 2;
inline constexpr unsigned kForBoth = kForFlurvane | kForXss;

// An option's value as the reader hands it to the row: the text after "="
// or the next word; "1" for a switch, "0" for the --no- form of a
// negatable one. OneDash: the option was spelled with one dash ("-root").
struct OptionValue {
    std::string_view Text;
    bool OneDash = false;
};

struct OptionRow {
    std::string_view Name = {};   // "fps" for --fps
    std::string_view Value = {};  // what --help shows after it ("N", "ID"); empty: a switch, taking no value
    std::string_view Help = {};   // its --help text; a '\n' starts another line
    unsigned Programs = kForBoth;
    // Puts the value into the options; false for a value it does not take
    // (the reader then names the option and the value). Null for a setting
    // row, which the settings table reads.
    bool (*Read)(LinuxOptions& into, OptionValue value) = nullptr;
    std::string_view Alias = {};  // a one-dash spelling flurvane takes too: "h" for -h
    bool Negatable = false;       // a switch that also has --no-NAME
    int Setting = -1;             // flurvane-xss's settings: the settings table's row; -1 otherwise
};

// The usual kinds of value, for rows' Read functions: a whole decimal
// number within [low, high] (nothing else around it), and a non-empty text.
bool ReadWholeNumber(std::string_view text, std::int64_t low, std::int64_t high, int& into);
bool ReadText(std::string_view text, std::string& into);

// The one table: every option of both programs, in --help order, with
// flurvane-xss's nine settings (from kXssOptions) at the end.
std::span<const OptionRow> LinuxOptionRows();

// How a program spells its options.
struct OptionProgram {
    std::string_view Name;  // for the lines it prints
    unsigned Mask;          // kForFlurvane or kForXss
    // One dash is as good as two (XScreenSaver's style); otherwise a word
    // with one dash is a word of the command line ("-s"), but for an
    // option's Alias.
    bool OneDash;
    bool TakesWords;  // words that are no option make the command line; otherwise each is an error
};
inline constexpr OptionProgram kFlurvaneOptions{"flurvane", kForFlurvane, false, true};
inline constexpr OptionProgram kXssOptionsProgram{"flurvane-xss", kForXss, true, false};

struct OptionReading {
    LinuxOptions Options;
    std::vector<std::string> Words;  // the words that are no option, in order
    std::string Error;               // non-empty: the one line (without the program's name) saying what is wrong
};

OptionReading ReadLinuxOptions(const OptionProgram& program, int argc, char** argv);

// The program's options for --help, one or more lines each, from the table.
std::string OptionUsage(const OptionProgram& program);

}  // namespace flurvane
