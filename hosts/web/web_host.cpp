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

// The names of the settings in the page's address, in table order. The
// page's slider names, ranges and defaults come from the table through
// SettingsJson(); only these address names are the page's own.
constexpr std::array<std::string_view, kSettingCount> kAddressNames{
    "size", "explosion", "scatter", "quantity", "span",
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

    // The surface as RGBA rows, top line first, fully opaque.
    const std::uint8_t* Rgba() {
        if (!run_) return nullptr;
        const auto rowPixels = static_cast<std::size_t>(width_);
        const auto* source = reinterpret_cast<const std::uint32_t*>(surface_.data());
        auto* target = reinterpret_cast<std::uint32_t*>(rgba_.data());
        for (std::int32_t line = 0; line < height_; ++line) {
            const std::uint32_t* from = source + static_cast<std::size_t>(height_ - 1 - line) * rowPixels;
            std::uint32_t* to = target + static_cast<std::size_t>(line) * rowPixels;
            for (std::size_t x = 0; x < rowPixels; ++x) {
                // Memory B G R 0 is 0x00RRGGBB little-endian; R G B A is
                // 0xAABBGGRR.
                const std::uint32_t p = from[x];
                to[x] = ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
            }
        }
        return rgba_.data();
    }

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
FLURVANE_EXPORT void flurvane_frames(std::int32_t count) { Host().Frames(count); }
FLURVANE_EXPORT double flurvane_frame_count() { return static_cast<double>(Host().FrameCount()); }
FLURVANE_EXPORT const std::uint8_t* flurvane_rgba() { return Host().Rgba(); }

// Text results: the pointer, then the length of the same text.
FLURVANE_EXPORT const char* flurvane_save_ini() { return Host().SaveIni().data(); }
FLURVANE_EXPORT const char* flurvane_settings_json() { return Host().SettingsJson().data(); }
FLURVANE_EXPORT std::int32_t flurvane_output_length() { return Host().OutputLength(); }
