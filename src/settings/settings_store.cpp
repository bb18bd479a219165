#include "settings/settings_store.h"

#include "settings/ini_codec.h"

namespace flurvane {

Settings DefaultSettings() {
    Settings settings;
    for (const SettingInfo& info : kSettingTable) SetSettingDefault(settings, info);
    return settings;
}

void LoadSettingsFromText(Settings& settings, std::string_view iniText) {
    for (const SettingInfo& info : kSettingTable) {
        const std::string text = IniReadValue(iniText, kIniSection, info.Key);
        if (text.empty())
            SetSettingDefault(settings, info);
        else
            ApplySettingText(settings, info, text);  // a failed conversion keeps the field
    }
}

namespace {

// The file's text for loading: a missing or unreadable file reads as empty.
std::string TextToLoad(SettingsFileSystem& files, const std::string& iniPath) {
    std::string bytes;
    if (files.ReadWhole(iniPath, bytes) != FileReadResult::Read) bytes.clear();
    return bytes;
}

}  // namespace

void LoadSettings(Settings& settings, SettingsFileSystem& files, const std::string& iniPath) {
    // One read serves all nine keys: nothing writes the file meanwhile.
    LoadSettingsFromText(settings, TextToLoad(files, iniPath));
}

MonitorMode LoadMonitorModeFromText(std::string_view iniText) {
    return MonitorModeFromWord(IniReadValue(iniText, kDisplaySection, kMonitorsKey)).value_or(kDefaultMonitorMode);
}

void LoadSettings(Settings& settings, MonitorMode& monitors, SettingsFileSystem& files, const std::string& iniPath) {
    const std::string bytes = TextToLoad(files, iniPath);
    LoadSettingsFromText(settings, bytes);
    monitors = LoadMonitorModeFromText(bytes);
}

bool WriteMonitorMode(MonitorMode monitors, SettingsFileSystem& files, const std::string& iniPath) {
    return WriteIniValue(kDisplaySection, kMonitorsKey, MonitorModeWord(monitors), files, iniPath);
}

std::string ReadIniValue(std::string_view section, std::string_view key, SettingsFileSystem& files,
                         const std::string& iniPath) {
    std::string bytes;
    if (files.ReadWhole(iniPath, bytes) != FileReadResult::Read) return {};
    return IniReadValue(bytes, section, key);
}

namespace {

// The file's current text for an update: a missing file is empty. A file
// that exists but cannot be read must not be replaced by a file holding only
// the new values.
bool ReadForUpdate(SettingsFileSystem& files, const std::string& iniPath, std::string& bytes) {
    switch (files.ReadWhole(iniPath, bytes)) {
        case FileReadResult::Read:
            return true;
        case FileReadResult::Missing:
            bytes.clear();
            return true;
        case FileReadResult::Failed:
            return false;
    }
    return false;
}

}  // namespace

bool WriteIniValue(std::string_view section, std::string_view key, std::string_view value,
                   SettingsFileSystem& files, const std::string& iniPath) {
    // The names pass through fixed 128-byte buffers: longer ones are cut.
    section = section.substr(0, kIniNameLimit);
    key = key.substr(0, kIniNameLimit);
    std::string bytes;
    if (!ReadForUpdate(files, iniPath, bytes)) return false;
    IniWriteValue(bytes, section, key, value);
    return files.ReplaceWhole(iniPath, bytes);
}

std::string ApplySettingTexts(std::string oldText, const std::array<std::string, kSettingCount>& texts) {
    for (std::size_t i = 0; i < kSettingCount; ++i) IniWriteValue(oldText, kIniSection, kSettingTable[i].Key, texts[i]);
    return oldText;
}

bool SaveSettingsCommit(SettingsFileSystem& files, const std::string& iniPath,
                        const std::array<std::string, kSettingCount>& texts, std::string* reason) {
    std::string bytes;
    const bool saved =
        ReadForUpdate(files, iniPath, bytes) && files.ReplaceWhole(iniPath, ApplySettingTexts(std::move(bytes), texts));
    if (reason != nullptr) *reason = saved ? std::string() : files.FailureReason();
    return saved;
}

std::string WrittenValueText(std::int16_t value) {
    std::string text = std::to_string(value);
    if (value >= 0) text.insert(0, 1, ' ');
    return text;
}

}  // namespace flurvane
