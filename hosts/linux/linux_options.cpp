/*
 * Turns a program's argv into a LinuxOptions record, and builds its help text, from one table
 * assembled at compile time. ReadLinuxOptions takes the words left to right: Spell strips the
 * dashes, FindOption picks the row, and Apply hands the value to the row's own Read or, for a
 * setting row, to the settings table. The table is constant, so everything that changes lives in
 * the OptionReading being filled. Rows write straight into it, so word order matters, and the
 * first refusal ends the reading.
 */
#include "linux_options.h"

#include <array>
#include <charconv>
#include <optional>

#include "saver/saver_run.h"
#include "settings/settings_table.h"
#include "xss_options.h"

namespace flurvane {
namespace {

// A role excludes the other: --lock --wallpaper is refused, a repeated one
// is not.
bool TakeRole(LinuxOptions& into, LinuxRole role) {
    // Saver doubles as "no role chosen yet", so the first role option always gets through. A
    // refusal leaves the earlier role in place, and the reader reports that the switch does not go
    // with the options before it.
    if (into.Role != LinuxRole::Saver && into.Role != role) return false;
    into.Role = role;
    return true;
}

// The programs' own options, in --help order. Add rows here.
constexpr OptionRow kProgramRows[] = {
    {.Name = "help",
     .Help = "this text",
     .Read = [](LinuxOptions& into, OptionValue) { return into.Help = true; },
     .Alias = "h"},
    {.Name = "version", .Help = "the version", .Read = [](LinuxOptions& into, OptionValue) {
         // The assignment yields true, which is also the row's "accepted" result; a switch written
         // this way cannot be refused.
         return into.Version = true;
     }},
    {.Name = "lock",
     .Help = "lock the Wayland session with the saver until the password is given",
     .Programs = kForFlurvane,
     .Read = [](LinuxOptions& into, OptionValue) { return TakeRole(into, LinuxRole::Lock); }},
    {.Name = "daemonize",
     .Help = "with --lock: return once the session is locked",
     .Programs = kForFlurvane,
     .Read = [](LinuxOptions& into, OptionValue) { return into.Daemonize = true; }},
    {.Name = "grace",
     .Value = "SECONDS",
     .Help = "with --lock: a key or a pointer movement within SECONDS of locking\n"
             "unlocks without the password (default 0: never)",
     .Programs = kForFlurvane,
     .Read = [](LinuxOptions& into, OptionValue value) {
         // Raised even when the value equals the default, so "--grace 0" still counts as a lock
         // option given.
         into.LockOptionGiven = true;
         return ReadWholeNumber(value.Text, 0, 3600, into.GraceSeconds);
     }},
    {.Name = "fingerprint",
     .Help = "with --lock: a finger on the reader unlocks too (PAM service\n"
             "flurvane-fingerprint)",
     .Programs = kForFlurvane,
     .Read = [](LinuxOptions& into, OptionValue) { return into.LockOptionGiven = into.Fingerprint = true; }},
    {.Name = "clock",
     .Help = "with --lock: the clock and the date (the default; --no-clock hides them)",
     .Programs = kForFlurvane,
     .Read = [](LinuxOptions& into, OptionValue value) {
         into.LockOptionGiven = true;
         // The reader passes "1" for --clock and "0" for --no-clock, so with both on the command
         // line the later one decides.
         into.Clock = value.Text == "1";
         return true;
     },
     .Negatable = true},
    {.Name = "check-timeout",
     .Value = "SECONDS",
     .Help = "with --lock: a password check that has not answered by then is\n"
             "abandoned (default 30)",
     .Programs = kForFlurvane,
     .Read = [](LinuxOptions& into, OptionValue value) {
         into.LockOptionGiven = true;
         return ReadWholeNumber(value.Text, 1, 3600, into.CheckTimeoutSeconds);
     }},
    {.Name = "wallpaper",
     .Help = "the saver as the desktop's background (Wayland or X11)",
     .Programs = kForFlurvane,
     .Read = [](LinuxOptions& into, OptionValue) { return TakeRole(into, LinuxRole::Wallpaper); }},
    {.Name = "fps",
     .Value = "N",
     .Help = "frames a second: 60 (the default), 30, 20, 15, 12, 10, 6, 5, 4, 3, 2\n"
             "or 1; the sparks keep their speed and path",
     .Read = [](LinuxOptions& into, OptionValue value) {
         // The range test runs first, so IsFrameRate never sees zero or a negative number. Fps is
         // already stored by the time IsFrameRate can refuse it: after "--fps 7" the field holds 7
         // although the reading failed.
         return ReadWholeNumber(value.Text, 1, kStepsPerSecond, into.Fps) && IsFrameRate(into.Fps);
     }},
    {.Name = "on-battery",
     .Value = "RULE",
     .Help = "on battery or in the power-saver profile: full (as always), half\n"
             "(the default: 30 frames a second at most) or still (the frame\n"
             "shown stays, nothing is drawn)",
     .Read = [](LinuxOptions& into, OptionValue value) {
         // The words match exactly, case included; any other text leaves the earlier rule
         // untouched.
         if (value.Text == "full") into.OnBattery = BatteryRule::Full;
         else if (value.Text == "half") into.OnBattery = BatteryRule::Half;
         else if (value.Text == "still") into.OnBattery = BatteryRule::Still;
         else return false;
         return true;
     }},
    {.Name = "monitors",
     .Value = "each|span|primary",
     .Help = "for this run, in place of the settings file's [Display] Monitors:\n"
             "a saver on each monitor, one across them all, or the primary only",
     .Read = [](LinuxOptions& into, OptionValue value) {
         // The field is overwritten before it is tested, so a refused word also clears a mode set
         // by an earlier --monitors.
         into.Monitors = MonitorModeFromWord(value.Text);
         return into.Monitors.has_value();
     }},
    {.Name = "output",
     .Value = "NAME",
     .Help = "on Wayland, the output primary animates (as the compositor names it,\n"
             "swaymsg -t get_outputs); implies --monitors=primary",
     .Programs = kForFlurvane,
     .Read = [](LinuxOptions& into, OptionValue value) { return ReadText(value.Text, into.Output); }},
    {.Name = "root",
     .Help = "draw in $XSCREENSAVER_WINDOW, or in the root window when unset;\n"
             "-root (one dash, as xsecurelock starts it): the same, with\n"
             "flurvane's own settings",
     .Programs = kForXss,
     .Read = [](LinuxOptions& into, OptionValue value) {
         // XScreenSaver's programs line says "--root"; xsecurelock runs
         // "flurvane-xss -root". Only the first means "the options decide".
         into.Root = true;
         // The flag is only raised, never lowered, so "--root" and "-root" together give the same
         // result in either order.
         if (!value.OneDash) into.SettingsFromOptions = true;
         return true;
     }},
    {.Name = "window-id",
     .Value = "ID",
     .Help = "draw in window ID (decimal or 0x hexadecimal)",
     .Programs = kForXss,
     .Read = [](LinuxOptions& into, OptionValue value) {
         into.SettingsFromOptions = true;
         // Only an empty ID is refused at this point; whether the text is a number is not checked.
         return ReadText(value.Text, into.WindowId);
     }},
    {.Name = "show-settings",
     .Help = "print the settings these options give, and exit",
     .Programs = kForXss,
     .Read = [](LinuxOptions& into, OptionValue) { return into.ShowSettings = true; }},
};

// flurvane-xss's settings, one row each, read by the settings table.
constexpr auto MakeOptionRows() {
    // The size is the sum of both sources, so the two loops fill the array exactly and a row added
    // to either needs no count changed.
    std::array<OptionRow, std::size(kProgramRows) + std::size(kXssOptions)> rows{};
    std::size_t n = 0;
    for (const OptionRow& row : kProgramRows) rows[n++] = row;
    for (const XssOption& option : kXssOptions) {
        // A switch setting takes no value and gains a --no- form; every other kind asks for a
        // number. These rows leave Read null and are recognised by a Setting of 0 or more.
        const bool isSwitch = kSettingTable[option.Setting].Control == SettingControl::Switch;
        rows[n++] = OptionRow{.Name = option.Name,
                              .Value = isSwitch ? "" : "N",
                              .Help = option.Label,
                              .Programs = kForXss,
                              .Negatable = isSwitch,
                              .Setting = static_cast<int>(option.Setting)};
    }
    return rows;
}

// Static storage matters here: Match pointers and the span from LinuxOptionRows refer into this
// array and stay valid for the whole run.
constexpr auto kOptionRows = MakeOptionRows();

// The option's row for `name` (without dashes), with whether it was the
// --no- form; null when the program has no such option.
struct Match {
    const OptionRow* Row = nullptr;
    bool Negated = false;
};

Match FindOption(const OptionProgram& program, std::string_view name) {
    for (const OptionRow& row : kOptionRows) {
        // Another program's rows are passed over, so --lock given to flurvane-xss ends as an
        // unknown option.
        if ((row.Programs & program.Mask) == 0) continue;
        if (name == row.Name || (!row.Alias.empty() && name == row.Alias)) return {&row, false};
        // The length test comes first so that both substr calls stay within the name: "no-clock"
        // has 8 characters, the 5 of "clock" plus 3.
        if (row.Negatable && name.size() == row.Name.size() + 3 && name.substr(0, 3) == "no-" &&
            name.substr(3) == row.Name)
            return {&row, true};
    }
    return {};
}

bool IsAlias(const OptionProgram& program, std::string_view name) {
    for (const OptionRow& row : kOptionRows)
        if ((row.Programs & program.Mask) != 0 && !row.Alias.empty() && name == row.Alias) return true;
    return false;
}

// The word's option name (with any "=value"), without its dashes; empty
// when the word is no option.
struct Spelling {
    std::string_view Body;
    bool OneDash = false;
};

// A bare "-" or "--" gives an empty Body and so counts as a plain word. For flurvane "-s" is a
// word too, while "-h" matches an alias; "-h=1" does not, because the alias is compared with the
// whole rest of the word.
Spelling Spell(const OptionProgram& program, std::string_view word) {
    if (word.size() > 2 && word.substr(0, 2) == "--") return {word.substr(2), false};
    if (word.size() > 1 && word[0] == '-' && word[1] != '-' && (program.OneDash || IsAlias(program, word.substr(1))))
        return {word.substr(1), true};
    return {};
}

bool Apply(const OptionRow& row, LinuxOptions& into, OptionValue value) {
    // Setting must be tested before Read is called, since Read is null in the setting rows.
    if (row.Setting < 0) return row.Read(into, value);
    into.SettingsFromOptions = true;
    // The INI file's conversion, so an option means what the same text in
    // the file means.
    return ApplySettingText(into.FromOptions, kSettingTable[static_cast<std::size_t>(row.Setting)], value.Text);
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// A setting row's help: its caption with the table's range and default.
std::string SettingHelp(const OptionRow& row) {
    const SettingInfo& info = kSettingTable[static_cast<std::size_t>(row.Setting)];
    if (info.Control == SettingControl::Switch)
        return std::string(row.Help) + " (default " + (info.Default == 1 ? "on" : "off") + ")";
    return std::string(row.Help) + ", " + XssNumber(info.Minimum) + " to " + XssNumber(info.Maximum) + " (default " +
           XssNumber(info.Default) + ")";
}

}  // namespace

// Parses into 64 bits so that the range is checked before narrowing to int; `low` and `high` must
// therefore fit an int. "30s" fails because parsing stops before the end, and a leading blank or
// plus sign is not accepted. On failure `into` keeps its value.
bool ReadWholeNumber(std::string_view text, std::int64_t low, std::int64_t high, int& into) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high) return false;
    into = static_cast<int>(value);
    return true;
}

bool ReadText(std::string_view text, std::string& into) {
    if (text.empty()) return false;
    into = std::string(text);
    return true;
}

std::span<const OptionRow> LinuxOptionRows() { return kOptionRows; }

// On an error the returned Options hold whatever was read before it, so a caller has to look at
// Error first: "--help --nosuch" gives both Help set and an error.
OptionReading ReadLinuxOptions(const OptionProgram& program, int argc, char** argv) {
    OptionReading reading;
    // Every setting starts from its table default, so an option given later changes its own field
    // and the others remain defined.
    for (const SettingInfo& info : kSettingTable) SetSettingDefault(reading.Options.FromOptions, info);
    auto fail = [&](std::string why) {
        reading.Error = std::move(why);
        return reading;
    };
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty word, which is no option: kept in Words for flurvane,
        // an error for flurvane-xss.
        const std::string_view word = argv[i] != nullptr ? argv[i] : "";
        const Spelling spelling = Spell(program, word);
        if (spelling.Body.empty()) {
            if (!program.TakesWords) return fail("unexpected argument " + Quoted(word));
            reading.Words.emplace_back(word);
            continue;
        }
        std::string_view name = spelling.Body;
        std::optional<std::string_view> inlineValue;
        // Splits at the first "=", so "--output=a=b" has the value "a=b". The optional keeps
        // "--output=" (a value, but empty) apart from "--output" (the value is the next word).
        if (const std::size_t eq = name.find('='); eq != std::string_view::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const Match match = FindOption(program, name);
        if (match.Row == nullptr) return fail("unknown option " + Quoted(word));
        const OptionRow& row = *match.Row;
        // Built from the row's name, so messages about "-h" say "--help" and those about "-root"
        // say "--root".
        const std::string dashed = "--" + std::string(match.Negated ? "no-" : "") + std::string(row.Name);
        std::string_view text;
        if (row.Value.empty()) {
            if (inlineValue) return fail(dashed + " takes no value (" + Quoted(word) + ")");
            text = match.Negated ? "0" : "1";
        } else if (inlineValue) {
            text = *inlineValue;
        } else if (i + 1 < argc && argv[i + 1] != nullptr) {
            // The next word is the value whatever it looks like: "--fps --lock" reports the bad
            // value '--lock'. Advancing `i` keeps that word from being read again as an option.
            text = argv[++i];
        } else {
            return fail(dashed + " needs a value (" + std::string(row.Value) + ")");
        }
        if (!Apply(row, reading.Options, {text, spelling.OneDash})) {
            // A switch has no text of its own to blame, so its refusal, as from TakeRole, is put
            // down to the options before it.
            if (row.Value.empty()) return fail(dashed + " does not go with the options before it");
            return fail(dashed + ": bad value " + Quoted(text));
        }
    }
    return reading;
}

std::string OptionUsage(const OptionProgram& program) {
    constexpr std::size_t kColumn = 16;  // where the help text starts
    std::string text;
    bool settings = false;
    for (const OptionRow& row : kOptionRows) {
        if ((row.Programs & program.Mask) == 0) continue;
        // The heading is printed once, before the first setting row, which relies on
        // MakeOptionRows placing those rows last.
        if (row.Setting >= 0 && !settings) {
            text += "Settings:\n";
            settings = true;
        }
        std::string left = "  --" + std::string(row.Name);
        if (!row.Value.empty()) left += " " + std::string(row.Value);
        if (!row.Alias.empty()) left += ", -" + std::string(row.Alias);
        if (row.Negatable) left += ", --no-" + std::string(row.Name);
        const std::string help = row.Setting >= 0 ? SettingHelp(row) : std::string(row.Help);
        text += left;
        // At least one blank must separate the two columns. "  --fps N" is 9 characters and gets 7
        // blanks; "  --grace SECONDS" is 17, so its help starts on the next line.
        if (left.size() + 1 > kColumn) text += "\n" + std::string(kColumn, ' ');
        else text += std::string(kColumn - left.size(), ' ');
        // Each line break inside a help text is followed by the same indent, so continuation lines
        // stay in the help column.
        for (const char c : help) text += c == '\n' ? "\n" + std::string(kColumn, ' ') : std::string(1, c);
        text += "\n";
    }
    return text;
}

}  // namespace flurvane
