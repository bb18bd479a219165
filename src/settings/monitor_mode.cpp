/*
 * Translates between modes and their words by searching `kMonitorModes`, so both directions follow
 * one table.
 */
#include "settings/monitor_mode.h"

#include <cstddef>

namespace flurvane {

std::optional<MonitorMode> MonitorModeFromWord(std::string_view word) {
    for (const MonitorModeInfo& info : kMonitorModes) {
        if (word.size() != info.Word.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < word.size() && same; ++i) {
            char c = word[i];
            // Only the input is folded, so the table's words must stay lowercase to match.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == info.Word[i];
        }
        if (same) return info.Mode;
    }
    return std::nullopt;
}

std::string_view MonitorModeWord(MonitorMode mode) {
    for (const MonitorModeInfo& info : kMonitorModes)
        if (info.Mode == mode) return info.Word;
    // A mode with no row gets the default's word.
    return kMonitorModes[0].Word;
}

}  // namespace flurvane
