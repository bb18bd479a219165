#pragma once
// How the saver uses several monitors: the one setting of the settings file
// outside the nine settings' section, "[Display]" "Monitors=each|span|primary".
// It is optional: a missing, empty or unknown value is `each`. The settings
// dialogs do not show it; it is set by editing the file or, for one run on
// Linux, with --monitors=WORD.

#include <array>
#include <optional>
#include <string_view>

namespace flurvane {

enum class MonitorMode {
    Each,     // one saver per monitor, each in that monitor's own pixels
    Span,     // one saver across the bounding box of every monitor
    Primary,  // the primary monitor animated, the others black
};

inline constexpr MonitorMode kDefaultMonitorMode = MonitorMode::Each;

// Where it is stored: a section of its own, so the nine settings' section is
// read and written exactly as without it.
inline constexpr std::string_view kDisplaySection = "Display";
inline constexpr std::string_view kMonitorsKey = "Monitors";

struct MonitorModeInfo {
    MonitorMode Mode;
    std::string_view Word;   // as stored and as --monitors takes it
    std::string_view Label;  // a menu's caption (XScreenSaver's settings)
};

// Every mode, the default first.
inline constexpr std::array<MonitorModeInfo, 3> kMonitorModes{{
    {MonitorMode::Each, "each", "One saver on each monitor"},
    {MonitorMode::Span, "span", "One saver across all monitors"},
    {MonitorMode::Primary, "primary", "The primary monitor only"},
}};

// The mode a word names, ASCII letters in any case ("span", "Span"); nothing
// for any other text, blanks included.
std::optional<MonitorMode> MonitorModeFromWord(std::string_view word);

// The word stored for the mode.
std::string_view MonitorModeWord(MonitorMode mode);

}  // namespace flurvane
