// The web page's host: the saver core compiled to WebAssembly, driven by the
// page's JavaScript module through the plain C functions below.
//
// The page hands in the nine settings as text, the way an INI file holds
// them, and the host loads them exactly as the saver loads its file. A start
// builds a new saver on a surface of the canvas's size, as a new saver
// process would (a fresh random source). Each frame the page asks for the
// pixels: the surface's bottom-up blue-green-red-0 rows turned into the
// top-down RGBA rows a canvas takes, in one pass here rather than per pixel
// in JavaScript.
//
// Memory is only allocated by the calls that start, resize or save; frames
// allocate nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/random.h"
#include "saver/offscreen_run.h"
#include "settings/dialog_rules.h"
#include "settings/ini_codec.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"

#define FLURVANE_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace flurvane::web {
namespace {

// The names of the settings in the page's address, in table order ("size"
// is taken by the exact-frame mode's surface size). The page's slider
// labels, ranges and defaults come from the table through SettingsJson();
// only these address names are the page's own.
constexpr std::array<std::string_view, kSettingCount> kAddressNames{
    "sparkSize", "explosion", "scatter", "quantity", "span",
    "sizeRandom", "explosionRandom", "scatterRandom", "quantityRandom",
};

// The largest surface the page asks for, per side (the offscreen renderer's
// limit too).
constexpr std::int32_t kMaxSide = 16384;

// The text the page writes before each call that reads text.
constexpr std::size_t kTextCapacity = 65536;

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

// The stored value as the INI reader returns it: the value of a one-line
// file holding the key with this text. The reader cuts at a NUL or a line
// end, trims blanks and keeps at most 255 bytes, so text from the address
// reaches the settings exactly as the same text in Flurvane.ini would.
std::string StoredText(const SettingInfo& info, std::string_view text) {
    std::string file = "[";
    file += kIniSection;
    file += "]\r\n";
    file += info.Key;
    file += '=';
    file += text;
    return IniReadValue(file, kIniSection, info.Key);
}

// Whether a line of surface pixels is all zero bytes.
bool IsBlack(const std::uint8_t* line, std::size_t pixels) {
    std::uint64_t any = 0;
    std::size_t x = 0;
    for (; x + 2 <= pixels; x += 2) {
        std::uint64_t two;
        std::memcpy(&two, line + 4 * x, 8);
        any |= two;
    }
    if (x < pixels) {
        std::uint32_t one;
        std::memcpy(&one, line + 4 * x, 4);
        any |= one;
    }
    return any == 0;
}

// One line of blue-green-red-0 pixels as red-green-blue-255, two pixels at a
// time; returns whether the line was all black.
bool ConvertLine(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels) {
    // Memory B G R 0 read little-endian is 0x00RRGGBB; R G B A is 0xAABBGGRR.
    constexpr std::uint64_t kLow = 0x000000FF000000FFull;
    constexpr std::uint64_t kMiddle = 0x0000FF000000FF00ull;
    constexpr std::uint64_t kAlpha = 0xFF000000FF000000ull;
    std::uint64_t any = 0;
    std::size_t x = 0;
    for (; x + 2 <= pixels; x += 2) {
        std::uint64_t p;
        std::memcpy(&p, from + 4 * x, 8);
        any |= p;
        const std::uint64_t q = ((p >> 16) & kLow) | (p & kMiddle) | ((p & kLow) << 16) | kAlpha;
        std::memcpy(to + 4 * x, &q, 8);
    }
    if (x < pixels) {
        std::uint32_t p;
        std::memcpy(&p, from + 4 * x, 4);
        any |= p;
        const std::uint32_t q = ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
        std::memcpy(to + 4 * x, &q, 4);
    }
    return any == 0;
}

class WebHost {
public:
    std::uint8_t* TextBuffer() { return text_.data(); }

    void SetText(std::int32_t index, std::int32_t length) {
        if (index < 0 || index >= static_cast<std::int32_t>(kSettingCount)) return;
        if (length < 0 || static_cast<std::size_t>(length) > text_.size()) length = 0;
        const std::string_view text(reinterpret_cast<const char*>(text_.data()), static_cast<std::size_t>(length));
        stored_[static_cast<std::size_t>(index)] = StoredText(kSettingTable[static_cast<std::size_t>(index)], text);
    }

    // Loads the nine texts as a saver start loads its file: every field
    // starts at zero, an empty text gives the default, and a text that does
    // not convert leaves 0.
    void LoadSettings() {
        settings_ = Settings{};
        LoadSettingsFromText(settings_, ApplySettingTexts("", stored_));
        controls_ = ControlsFromSettings(settings_);
    }

    std::int32_t Control(std::int32_t index) const {
        if (index < 0) return 0;
        if (index < kSliderCount) return controls_.Sliders[static_cast<std::size_t>(index)];
        if (index < kSliderCount + kSwitchCount)
            return controls_.Switches[static_cast<std::size_t>(index - kSliderCount)];
        return 0;
    }

    bool Start(std::int32_t width, std::int32_t height, float timeStep) {
        run_.reset();
        if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
        if (!(timeStep >= 0.0001f && timeStep <= 10.0f)) return false;
        LoadSettings();
        width_ = width;
        height_ = height;
        timeStep_ = timeStep;
        const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        surface_.assign(bytes, 0);
        rgba_.assign(bytes, 0);
        blackLine_.assign(static_cast<std::size_t>(height), false);  // the RGBA lines are not yet opaque black
        random_ = Random{};
        run_ = std::make_unique<OffscreenRun>(random_, settings_, width, height, timeStep, surface_);
        frames_ = 0;
        return true;
    }

    // A new surface size restarts the saver on it with the same settings, as
    // the saver started on a screen of that size would.
    bool Resize(std::int32_t width, std::int32_t height) {
        if (!run_) return false;
        return Start(width, height, timeStep_);
    }

    // Advances `count` frames. The surface then holds the last one as
    // presented; the one before it is erased before the next is drawn, as
    // the saver erases after each present.
    void Frames(std::int32_t count) {
        if (!run_) return;
        for (std::int32_t n = 0; n < count; ++n) {
            if (frames_ > 0) run_->Erase();
            run_->Frame();
            ++frames_;
        }
    }

    // The surface as RGBA rows, top line first, fully opaque. Only lines that
    // may have changed are converted: a line that was black and still is
    // (most of the screen, most of the time) is left alone. ChangedFirst()
    // and ChangedLast() then give the lines that were written.
    const std::uint8_t* Rgba() {
        if (!run_) return nullptr;
        const auto width = static_cast<std::size_t>(width_);
        changedFirst_ = height_;
        changedLast_ = -1;
        for (std::int32_t line = 0; line < height_; ++line) {
            const std::uint8_t* from = surface_.data() + static_cast<std::size_t>(height_ - 1 - line) * width * 4;
            std::uint8_t* to = rgba_.data() + static_cast<std::size_t>(line) * width * 4;
            const auto index = static_cast<std::size_t>(line);
            if (blackLine_[index] && IsBlack(from, width)) continue;
            blackLine_[index] = ConvertLine(from, to, width);
            if (changedFirst_ > line) changedFirst_ = line;
            changedLast_ = line;
        }
        return rgba_.data();
    }

    std::int32_t ChangedFirst() const { return changedFirst_; }
    std::int32_t ChangedLast() const { return changedLast_; }

    std::int64_t FrameCount() const { return frames_; }

    // Flurvane.ini as the dialog's save writes it into a new file for the
    // controls the loaded settings show.
    const std::string& SaveIni() {
        output_ = ApplySettingTexts("", SaveTexts(controls_));
        return output_;
    }

    std::int32_t OutputLength() const { return static_cast<std::int32_t>(output_.size()); }

    const std::string& SettingsJson() {
        std::string& out = output_;
        out = "{\n  \"settings\": [\n";
        for (std::size_t i = 0; i < kSettingCount; ++i) {
            const SettingInfo& info = kSettingTable[i];
            out += "    {\"name\": ";
            AppendJsonString(out, kAddressNames[i]);
            out += ", \"key\": ";
            AppendJsonString(out, info.DisplayKey);
            out += ", \"control\": ";
            out += info.Control == SettingControl::Slider ? "\"slider\"" : "\"switch\"";
            out += ", \"default\": " + std::to_string(info.Default);
            out += ", \"minimum\": " + std::to_string(info.Minimum);
            out += ", \"maximum\": " + std::to_string(info.Maximum);
            out += ", \"arrowStep\": " + std::to_string(info.ArrowStep);
            out += ", \"pageStep\": " + std::to_string(info.PageStep);
            out += ", \"designValue\": " + std::to_string(info.DesignValue);
            out += i + 1 < kSettingCount ? "},\n" : "}\n";
        }
        out += "  ],\n  \"version\": ";
        AppendJsonString(out, FLURVANE_VERSION);
        out += "\n}\n";
        return out;
    }

private:
    std::vector<std::uint8_t> text_ = std::vector<std::uint8_t>(kTextCapacity);
    std::array<std::string, kSettingCount> stored_{};
    Settings settings_{};
    DialogControls controls_{};
    Random random_{};
    std::vector<std::uint8_t> surface_;
    std::vector<std::uint8_t> rgba_;
    std::vector<bool> blackLine_;  // the RGBA line holds opaque black only
    std::int32_t changedFirst_ = 0;
    std::int32_t changedLast_ = -1;
    std::unique_ptr<OffscreenRun> run_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    float timeStep_ = 0;
    std::int64_t frames_ = 0;
    std::string output_;
};

WebHost& Host() {
    static WebHost host;
    return host;
}

}  // namespace
}  // namespace flurvane::web

using flurvane::web::Host;

FLURVANE_EXPORT std::uint8_t* flurvane_text_buffer() { return Host().TextBuffer(); }
FLURVANE_EXPORT std::int32_t flurvane_text_capacity() {
    return static_cast<std::int32_t>(flurvane::web::kTextCapacity);
}
FLURVANE_EXPORT void flurvane_set_text(std::int32_t index, std::int32_t length) { Host().SetText(index, length); }
FLURVANE_EXPORT void flurvane_load_settings() { Host().LoadSettings(); }
FLURVANE_EXPORT std::int32_t flurvane_control(std::int32_t index) { return Host().Control(index); }
FLURVANE_EXPORT std::int32_t flurvane_start(std::int32_t width, std::int32_t height, float timeStep) {
    return Host().Start(width, height, timeStep) ? 1 : 0;
}
FLURVANE_EXPORT std::int32_t flurvane_resize(std::int32_t width, std::int32_t height) {
    return Host().Resize(width, height) ? 1 : 0;
}
FLURVANE_EXPORT std::int32_t flurvane_toggle_switch(std::int32_t state) {
    return flurvane::ToggleSwitch(static_cast<std::int16_t>(state));
}
FLURVANE_EXPORT void flurvane_frames(std::int32_t count) { Host().Frames(count); }
FLURVANE_EXPORT double flurvane_frame_count() { return static_cast<double>(Host().FrameCount()); }
FLURVANE_EXPORT const std::uint8_t* flurvane_rgba() { return Host().Rgba(); }
// The lines the last flurvane_rgba() wrote (first > last when none).
FLURVANE_EXPORT std::int32_t flurvane_changed_first() { return Host().ChangedFirst(); }
FLURVANE_EXPORT std::int32_t flurvane_changed_last() { return Host().ChangedLast(); }

// Text results: the pointer, then the length of the same text.
FLURVANE_EXPORT const char* flurvane_save_ini() { return Host().SaveIni().data(); }
FLURVANE_EXPORT const char* flurvane_settings_json() { return Host().SettingsJson().data(); }
FLURVANE_EXPORT std::int32_t flurvane_output_length() { return Host().OutputLength(); }
