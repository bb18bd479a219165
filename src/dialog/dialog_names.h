#pragma once
// English names of the dialog's controls, for readers of other languages:
// the Qt dialog's accessible names and tooltips and the web page's labels
// show them beside the Japanese captions, which stay as designed.

#include <array>
#include <string_view>

#include "settings/settings_table.h"

namespace flurvane {

// One a setting, in table order: a slider's name, or a switch's.
inline constexpr std::array<std::string_view, kSettingCount> kEnglishSettingNames{
    "Size",        "Explosion",        "Scatter",        "Quantity",        "Span",
    "Random size", "Random explosion", "Random scatter", "Random quantity",
};

inline constexpr std::string_view kEnglishSaveName = "Save";
inline constexpr std::string_view kEnglishCancelName = "Cancel";
inline constexpr std::string_view kEnglishLinkName = "Home page";

}  // namespace flurvane
