#pragma once
// The nine persisted settings, declared once as data.
//
// Each row names the INI key (the code-page-932 bytes stored in the file, and
// the same key in UTF-8 for display), the `Settings` field it fills, how the
// stored text converts, the default taken for a missing or empty value, and
// the dialog control that edits it: a slider with its range, arrow step, page
// step and design value, or a three-state switch. The store, the dialog and
// any clamping read this table; nothing else repeats these values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "settings/settings.h"

namespace flurvane {

// The INI section every key lives in.
inline constexpr std::string_view kIniSection = "Section";

// How the stored text becomes the field's value.
enum class SettingConversion {
    Float32,           // number to the nearest 32-bit float
    Int32ViaFloat,     // to a 32-bit float, then the nearest 32-bit integer, ties to even
    Int16RoundedDown,  // to a double, rounded toward minus infinity, then a 16-bit integer
};

enum class SettingControl { Slider, Switch };

struct SettingInfo {
    std::string_view Key;         // code-page-932 bytes, as stored in the file
    std::string_view DisplayKey;  // the same key in UTF-8
    SettingConversion Conversion;
    // Exactly one of these points at the field, chosen by Conversion.
    float Settings::*FloatField;
    std::int32_t Settings::*Int32Field;
    std::int16_t Settings::*Int16Field;
    std::int32_t Default;
    SettingControl Control;
    // The dialog control. Switches have the states 0 (clear), 1 (ticked) and
    // 2 (dimmed): Minimum 0, Maximum 2, no steps, design value 0.
    std::int16_t Minimum;
    std::int16_t Maximum;
    std::int16_t ArrowStep;
    std::int16_t PageStep;
    std::int16_t DesignValue;
};

inline constexpr std::size_t kSettingCount = 9;

// Index of each row, in table (and file) order.
enum SettingIndex : std::size_t {
    kSizeSetting,
    kExplosionSetting,
    kScatterSetting,
    kQuantitySetting,
    kSpanSetting,
    kSizeRandomSetting,
    kExplosionRandomSetting,
    kScatterRandomSetting,
    kQuantityRandomSetting,
};

inline constexpr std::array<SettingInfo, kSettingCount> kSettingTable{{
    {"\xBB\xB2\xBD\xDE", "ｻｲｽﾞ", SettingConversion::Float32, &Settings::Size, nullptr, nullptr, 3,
     SettingControl::Slider, 1, 10, 1, 1, 1},
    {"\x94\x9A\x94\xAD\x93\x78", "爆発度", SettingConversion::Float32, &Settings::Explosion, nullptr, nullptr,
     10, SettingControl::Slider, 0, 100, 1, 10, 0},
    {"\x94\xF2\x8E\x55\x93\x78", "飛散度", SettingConversion::Float32, &Settings::Scatter, nullptr, nullptr,
     10, SettingControl::Slider, 0, 100, 1, 10, 0},
    {"\x90\x94\x97\xCA", "数量", SettingConversion::Int32ViaFloat, nullptr, &Settings::Quantity, nullptr, 800,
     SettingControl::Slider, 500, 1000, 10, 50, 500},
    {"\xBD\xCA\xDF\xDD", "ｽﾊﾟﾝ", SettingConversion::Int16RoundedDown, nullptr, nullptr, &Settings::Span, 5,
     SettingControl::Slider, 2, 20, 1, 1, 3},
    {"\xBB\xB2\xBD\xDE(\xD7\xDD\xC0\xDE\xD1)", "ｻｲｽﾞ(ﾗﾝﾀﾞﾑ)", SettingConversion::Int16RoundedDown, nullptr,
     nullptr, &Settings::SizeRandom, 1, SettingControl::Switch, 0, 2, 0, 0, 0},
    {"\x94\x9A\x94\xAD\x93\x78(\xD7\xDD\xC0\xDE\xD1)", "爆発度(ﾗﾝﾀﾞﾑ)", SettingConversion::Int16RoundedDown,
     nullptr, nullptr, &Settings::ExplosionRandom, 1, SettingControl::Switch, 0, 2, 0, 0, 0},
    {"\x94\xF2\x8E\x55\x93\x78(\xD7\xDD\xC0\xDE\xD1)", "飛散度(ﾗﾝﾀﾞﾑ)", SettingConversion::Int16RoundedDown,
     nullptr, nullptr, &Settings::ScatterRandom, 1, SettingControl::Switch, 0, 2, 0, 0, 0},
    {"\x90\x94\x97\xCA(\xD7\xDD\xC0\xDE\xD1)", "数量(ﾗﾝﾀﾞﾑ)", SettingConversion::Int16RoundedDown, nullptr,
     nullptr, &Settings::QuantityRandom, 1, SettingControl::Switch, 0, 2, 0, 0, 0},
}};

// The field's value as a double (floats and integers alike).
double SettingValue(const Settings& settings, const SettingInfo& info);

// Sets the field to its default.
void SetSettingDefault(Settings& settings, const SettingInfo& info);

// Converts stored text by the row's conversion and, when it converts, stores
// it in the field and returns true. Text that is not a number or does not fit
// the field leaves the field as it was and returns false.
bool ApplySettingText(Settings& settings, const SettingInfo& info, std::string_view text);

// The value the dialog control shows for the stored value: sliders take the
// field rounded to the nearest integer, ties to even; a value that does not
// fit a 16-bit integer or lies outside the control's range is refused and the
// control shows its design value. Switches take 0, 1 or 2 and refuse anything
// else (design value 0).
std::int16_t ControlValue(const Settings& settings, const SettingInfo& info);

// The same test without the fallback: the accepted control value, or nothing
// when the control refuses the stored value.
std::optional<std::int16_t> AcceptedControlValue(const Settings& settings, const SettingInfo& info);

}  // namespace flurvane
