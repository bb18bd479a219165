/*
 * Moves the persisted settings between stored text, typed fields and dialog controls, one table
 * row at a time. The row's Conversion decides which of its three member pointers is followed; the
 * other two are null. Loading writes a field through SetSettingDefault or ApplySettingText,
 * neither of which tests the control's range, so a field may hold a value its control refuses.
 */
#include "settings/settings_table.h"

#include <cmath>

#include "base/numeric.h"
#include "settings/conversions.h"

namespace flurvane {

double SettingValue(const Settings& settings, const SettingInfo& info) {
    switch (info.Conversion) {
        case SettingConversion::Float32:
            return static_cast<double>(settings.*info.FloatField);
        case SettingConversion::Int32ViaFloat:
            return settings.*info.Int32Field;
        case SettingConversion::Int16RoundedDown:
            return settings.*info.Int16Field;
    }
    // Reached when Conversion holds none of the three enumerators.
    return 0;
}

void SetSettingDefault(Settings& settings, const SettingInfo& info) {
    switch (info.Conversion) {
        case SettingConversion::Float32:
            settings.*info.FloatField = static_cast<float>(info.Default);
            return;
        case SettingConversion::Int32ViaFloat:
            settings.*info.Int32Field = info.Default;
            return;
        case SettingConversion::Int16RoundedDown:
            settings.*info.Int16Field = static_cast<std::int16_t>(info.Default);
            return;
    }
}

bool ApplySettingText(Settings& settings, const SettingInfo& info, std::string_view text) {
    switch (info.Conversion) {
        case SettingConversion::Float32:
            // The field is assigned after the conversion has succeeded, so a failure cannot leave
            // it half changed.
            if (const auto v = TextToFloat(text)) {
                settings.*info.FloatField = *v;
                return true;
            }
            return false;
        case SettingConversion::Int32ViaFloat:
            if (const auto v = TextToInt32ViaFloat(text)) {
                settings.*info.Int32Field = *v;
                return true;
            }
            return false;
        case SettingConversion::Int16RoundedDown:
            if (const auto v = TextToInt16RoundedDown(text)) {
                settings.*info.Int16Field = *v;
                return true;
            }
            return false;
    }
    return false;
}

std::optional<std::int16_t> AcceptedControlValue(const Settings& settings, const SettingInfo& info) {
    // Floats are rounded to the nearest integer, ties to even; integers pass as
    // they are. Then the 16-bit test and the control's range.
    const double rounded = RoundEven(SettingValue(settings, info));
    // Written as a negated test so that NaN, which fails both comparisons, is refused too. It must
    // precede the cast, which is undefined for values outside 16 bits.
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) return std::nullopt;
    const auto value = static_cast<std::int16_t>(rounded);
    if (value < info.Minimum || value > info.Maximum) return std::nullopt;
    return value;
}

std::int16_t ControlValue(const Settings& settings, const SettingInfo& info) {
    // The fallback is the design value, not the default: a Quantity of 1200 exceeds 1000 and shows
    // 500, although its default is 800.
    return AcceptedControlValue(settings, info).value_or(info.DesignValue);
}

}  // namespace flurvane
