#pragma once
// What each field of the settings must hold after loading an INI text, from
// the stored text and the conversion rules written out plainly: the fuzz
// targets' reference for LoadSettings.

#include <cmath>
#include <string>
#include <string_view>

#include "plain_numbers.h"
#include "settings/ini_codec.h"
#include "settings/monitor_mode.h"
#include "settings/settings.h"
#include "settings/settings_table.h"

namespace flurvane::plain {

// What the field holds after loading its stored text: the default for empty
// text, the converted value, or the 0 the record starts with when the text
// does not convert. `alsoZero` is set when an underflow to a subnormal may
// give 0 instead.
inline double Expected(const SettingInfo& info, const std::string& text, bool& alsoZero) {
    alsoZero = false;
    if (text.empty()) return info.Default;
    switch (info.Conversion) {
        case SettingConversion::Float32:
            if (const auto f = ToFloat(text)) {
                alsoZero = std::fpclassify(*f) == FP_SUBNORMAL;
                return *f;
            }
            return 0;
        case SettingConversion::Int32ViaFloat:
            if (const auto f = ToFloat(text))
                if (const auto i = NearestInt32(*f)) return *i;
            return 0;
        case SettingConversion::Int16RoundedDown:
            if (const auto d = ToDouble(text)) {
                const double down = std::floor(*d);
                alsoZero = std::fpclassify(*d) == FP_SUBNORMAL;
                if (down >= -32768.0 && down <= 32767.0) return down;
            }
            return 0;
    }
    return 0;
}

// Whether every field of `loaded` (filled by LoadSettings from `ini` into a
// zeroed record) holds what the rules give.
inline bool LoadedByTheRules(const Settings& loaded, std::string_view ini) {
    for (const SettingInfo& info : kSettingTable) {
        bool alsoZero = false;
        const double want = Expected(info, IniReadValue(ini, kIniSection, info.Key), alsoZero);
        const double got = SettingValue(loaded, info);
        if (got != want && !(alsoZero && got == 0)) return false;
    }
    return true;
}

// The monitor mode for INI text: the mode whose word the stored value is,
// letter case aside, and `each` for anything else.
inline MonitorMode ExpectedMonitorMode(std::string_view ini) {
    std::string text = IniReadValue(ini, kDisplaySection, kMonitorsKey);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (text == "span") return MonitorMode::Span;
    if (text == "primary") return MonitorMode::Primary;
    return MonitorMode::Each;
}

}  // namespace flurvane::plain
