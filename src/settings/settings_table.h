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
    SettingConversion Conversion = SettingConversion::Float32;
    // Exactly one of these points at the field, chosen by Conversion.
    float Settings::*FloatField = nullptr;
    std::int32_t Settings::*Int32Field = nullptr;
    std::int16_t Settings::*Int16Field = nullptr;
    std::int32_t Default = 0;
    SettingControl Control = SettingControl::Slider;
    // The dialog control. Switches have the states 0 (clear), 1 (ticked) and
    // 2 (dimmed): Minimum 0, Maximum 2, no steps, design value 0.
    std::int16_t Minimum = 0;
    std::int16_t Maximum = 0;
    std::int16_t ArrowStep = 0;
    std::int16_t PageStep = 0;
    std::int16_t DesignValue = 0;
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
    {.Key = "\xBB\xB2\xBD\xDE", .DisplayKey = "ｻｲｽﾞ",
     .Conversion = SettingConversion::Float32, .FloatField = &Settings::Size, .Default = 3,
     .Control = SettingControl::Slider, .Minimum = 1, .Maximum = 10, .ArrowStep = 1, .PageStep = 1, .DesignValue = 1},
    {.Key = "\x94\x9A\x94\xAD\x93\x78", .DisplayKey = "爆発度",
     .Conversion = SettingConversion::Float32, .FloatField = &Settings::Explosion, .Default = 10,
     .Control = SettingControl::Slider, .Minimum = 0, .Maximum = 100, .ArrowStep = 1, .PageStep = 10, .DesignValue = 0},
    {.Key = "\x94\xF2\x8E\x55\x93\x78", .DisplayKey = "飛散度",
     .Conversion = SettingConversion::Float32, .FloatField = &Settings::Scatter, .Default = 10,
     .Control = SettingControl::Slider, .Minimum = 0, .Maximum = 100, .ArrowStep = 1, .PageStep = 10, .DesignValue = 0},
    {.Key = "\x90\x94\x97\xCA", .DisplayKey = "数量",
     .Conversion = SettingConversion::Int32ViaFloat, .Int32Field = &Settings::Quantity, .Default = 800,
     .Control = SettingControl::Slider, .Minimum = 500, .Maximum = 1000, .ArrowStep = 10, .PageStep = 50,
     .DesignValue = 500},
    {.Key = "\xBD\xCA\xDF\xDD", .DisplayKey = "ｽﾊﾟﾝ",
     .Conversion = SettingConversion::Int16RoundedDown, .Int16Field = &Settings::Span, .Default = 5,
     .Control = SettingControl::Slider, .Minimum = 2, .Maximum = 20, .ArrowStep = 1, .PageStep = 1, .DesignValue = 3},
    {.Key = "\xBB\xB2\xBD\xDE(\xD7\xDD\xC0\xDE\xD1)", .DisplayKey = "ｻｲｽﾞ(ﾗﾝﾀﾞﾑ)",
     .Conversion = SettingConversion::Int16RoundedDown, .Int16Field = &Settings::SizeRandom, .Default = 1,
     .Control = SettingControl::Switch, .Minimum = 0, .Maximum = 2},
    {.Key = "\x94\x9A\x94\xAD\x93\x78(\xD7\xDD\xC0\xDE\xD1)", .DisplayKey = "爆発度(ﾗﾝﾀﾞﾑ)",
     .Conversion = SettingConversion::Int16RoundedDown, .Int16Field = &Settings::ExplosionRandom, .Default = 1,
     .Control = SettingControl::Switch, .Minimum = 0, .Maximum = 2},
    {.Key = "\x94\xF2\x8E\x55\x93\x78(\xD7\xDD\xC0\xDE\xD1)", .DisplayKey = "飛散度(ﾗﾝﾀﾞﾑ)",
     .Conversion = SettingConversion::Int16RoundedDown, .Int16Field = &Settings::ScatterRandom, .Default = 1,
     .Control = SettingControl::Switch, .Minimum = 0, .Maximum = 2},
    {.Key = "\x90\x94\x97\xCA(\xD7\xDD\xC0\xDE\xD1)", .DisplayKey = "数量(ﾗﾝﾀﾞﾑ)",
     .Conversion = SettingConversion::Int16RoundedDown, .Int16Field = &Settings::QuantityRandom, .Default = 1,
     .Control = SettingControl::Switch, .Minimum = 0, .Maximum = 2},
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
