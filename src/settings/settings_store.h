#pragma once
// The settings store: `LoadSettings` fills `Settings` (and, where asked, the
// monitor mode) from the INI file, `ReadIniValue` and `WriteIniValue` read
// and write one value, and `SaveSettingsCommit` is the dialog's save of all
// nine values in one replacement of the file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/monitor_mode.h"
#include "settings/settings.h"
#include "settings/settings_file_system.h"
#include "settings/settings_table.h"

namespace flurvane {

// The value every field takes when its key is missing or empty.
Settings DefaultSettings();

// Fills all nine fields from INI text held in memory, in table order: empty
// text gives the default; text that converts sets the field; text that does
// not convert (not a number, or does not fit) leaves the field as it was.
void LoadSettingsFromText(Settings& settings, std::string_view iniText);

// Fills all nine fields from the file at iniPath as above. A missing or
// unreadable file reads as empty, so every field takes its default.
void LoadSettings(Settings& settings, SettingsFileSystem& files, const std::string& iniPath);

// The monitor mode stored in INI text held in memory ("[Display]"
// "Monitors="), read by the same codec as the nine settings: a missing,
// empty or unknown value (a long, binary or misspelt one) is the default.
MonitorMode LoadMonitorModeFromText(std::string_view iniText);

// The nine settings and the monitor mode from one read of the file, each as
// above. A missing or unreadable file gives every default.
void LoadSettings(Settings& settings, MonitorMode& monitors, SettingsFileSystem& files, const std::string& iniPath);

// Stores the monitor mode's word with `WriteIniValue`: every other byte of
// the file stays as it was. Returns true when the file was replaced.
bool WriteMonitorMode(MonitorMode monitors, SettingsFileSystem& files, const std::string& iniPath);

// The stored text of the key (at most 255 bytes), or empty text when the
// file, the section or the key is missing or the file cannot be read.
std::string ReadIniValue(std::string_view section, std::string_view key, SettingsFileSystem& files,
                         const std::string& iniPath);

// Section and key names longer than this are cut to it when written.
inline constexpr std::size_t kIniNameLimit = 128;

// Writes one value: reads the file (a missing one is empty), sets the value,
// and replaces the file. Section and key are cut to kIniNameLimit bytes. A file that exists but cannot be read is left alone.
// Returns true when the file was replaced.
bool WriteIniValue(std::string_view section, std::string_view key, std::string_view value,
                   SettingsFileSystem& files, const std::string& iniPath);

// The dialog's save: the nine `WriteIniValue` writes, in table order with
// `texts[i]` for row i, applied to the file's text in memory, then a single
// replacement of the file. A file that exists but cannot be read, or a failed
// replacement, leaves the old file as it was; the result is then false and,
// when `reason` is given, it receives the file layer's reason (UTF-8; empty
// when the layer gave none), for the dialog to tell the user.
bool SaveSettingsCommit(SettingsFileSystem& files, const std::string& iniPath,
                        const std::array<std::string, kSettingCount>& texts, std::string* reason = nullptr);

// The INI text after the nine writes, without touching any file: `oldText`
// with the nine values set in table order.
std::string ApplySettingTexts(std::string oldText, const std::array<std::string, kSettingCount>& texts);

// The written text of a 16-bit value: decimal digits with a leading blank for
// zero or more (" 3"), a minus sign for negative values ("-1").
std::string WrittenValueText(std::int16_t value);

}  // namespace flurvane
