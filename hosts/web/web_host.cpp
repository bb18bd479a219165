// The web page's host: the saver core compiled to WebAssembly, driven by the
// page's JavaScript module through the plain C functions below.
//
// The page hands in the nine settings as text, the way an INI file holds
// them, and the host loads them exactly as the saver loads its file. A start
// builds a new saver on a surface of the canvas's size, as a new saver
// process would (a fresh random source). Each presented frame turns the
// surface's bottom-up blue-green-red-0 rows into the top-down RGBA copy a
// canvas takes, here rather than per pixel in JavaScript, and only where the
// frame changed it; the page then puts those parts on the canvas.
//
// The host drives the core only through the saver driver (SaverRun). Memory
// is only allocated by the calls that start, resize or save; frames
// allocate nothing.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment.h"
#include "base/random.h"
#include "saver/saver_run.h"
#include "saver/time_step.h"
#include "dialog/dialog_names.h"
#include "dialog/dialog_rules.h"
#include "settings/ini_codec.h"
#include "settings/settings_file_system.h"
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

// The text the page writes before each call that reads text: this much at
// first, grown on the page's asking up to the largest settings file the
// saver reads, so a text the file could hold reaches the reader whole.
constexpr std::size_t kTextCapacity = 65536;
constexpr std::size_t kTextLimit = kSettingsFileLimit;

// The module's memory limit (-sMAXIMUM_MEMORY, hosts/web/CMakeLists.txt) and
// the pixels a saver may have in it: the surface and its RGBA copy take 8
// bytes a pixel, and the rest of the module (the saver state, the settings
// texts up to their limit, the stack) keeps room beside them.
constexpr std::uint64_t kMemoryLimit = FLURVANE_WEB_MAXIMUM_MEMORY;
constexpr std::uint64_t kOtherRoom = std::uint64_t{96} << 20;
constexpr std::uint64_t kMaxPixels = (kMemoryLimit - kOtherRoom) / 8;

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

// Converts a rectangle of the surface (window pixels, top line 0) into the
// RGBA copy: blue-green-red-0 memory, bottom line first, becomes
// red-green-blue-255, top line first.
void ConvertRect(const FrameChanges& surface, std::uint8_t* rgba, const PixelRect& rect) {
    if (rect.Empty()) return;
    const auto width = static_cast<std::size_t>(surface.Width());
    for (std::int32_t line = rect.Y; line < rect.Y + rect.Height; ++line) {
        const std::uint8_t* from = surface.Row(line) + static_cast<std::size_t>(rect.X) * 4;
        std::uint8_t* to = rgba + (static_cast<std::size_t>(line) * width + static_cast<std::size_t>(rect.X)) * 4;
        for (std::int32_t x = 0; x < rect.Width; ++x) {
            // Memory B G R 0 read little-endian is 0x00RRGGBB; R G B A is
            // 0xAABBGGRR.
            std::uint32_t p;
            std::memcpy(&p, from + 4 * x, 4);
            const std::uint32_t q = ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
            std::memcpy(to + 4 * x, &q, 4);
        }
    }
}

// The canvas is updated in strips of this many lines: each strip from the
// leftmost to the rightmost change in it. Fewer, larger updates cost more
// pixels; more, smaller ones more calls.
constexpr std::int32_t kStripLines = 32;

// The page has no environment variables.
class NoEnvironment final : public Environment {
public:
    const char* Find(const char*) const override { return nullptr; }
};

// The saver driven through the driver: one SaverRun on memory of the
// host's, and the RGBA copy the canvas shows. Each presented frame updates
// the copy only where the driver says the frame changed it; after frames
// that were not presented, or on new memory, the whole copy.
class WebHost final : public FramePresenter {
public:
    std::uint8_t* TextBuffer() { return text_.data(); }
    std::int32_t TextCapacity() const { return static_cast<std::int32_t>(text_.size()); }

    // Room for a text of `length` bytes; null (the buffer as it was) for one
    // longer than a settings file can be.
    std::uint8_t* ReserveText(std::int32_t length) {
        if (length < 0 || static_cast<std::size_t>(length) > kTextLimit) return nullptr;
        if (static_cast<std::size_t>(length) > text_.size()) text_.resize(static_cast<std::size_t>(length));
        return text_.data();
    }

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

    // A new saver with the loaded settings on a black surface, as a new
    // saver process starts: a fresh random source, the fixed time step in
    // place of the calibration.
    bool Start(std::int32_t width, std::int32_t height, float timeStep) {
        run_.reset();
        ReleaseMemory();
        if (!SizeFits(width, height) || !(timeStep >= 0.0001f && timeStep <= 10.0f)) return false;
        LoadSettings();
        random_ = Random{};
        // The driver before the pixels, so that the pixels lie last in the
        // module's memory and the next start or resize finds their room free.
        run_ = std::make_unique<SaverRun>(random_);
        NewMemory(width, height);
        run_->Resize(surface_.data(), width, height, width * 4);
        SaverRunOptions options;
        options.Env = &environment_;
        options.FixedTimeStep = timeStep;
        run_->Start(settings_, StartTimeSteps(options, random_, nullptr), options);
        return true;
    }

    // The canvas changed size: the running saver goes on, on a new black
    // surface of the new size, as the saver's window does.
    bool Resize(std::int32_t width, std::int32_t height) {
        if (!run_ || !SizeFits(width, height)) return false;
        // The driver lets go of the old surface before it is freed, and it
        // is freed before the new one is made, so the two never need room
        // at once.
        run_->Resize(nullptr, 0, 0, 0);
        ReleaseMemory();
        NewMemory(width, height);
        run_->Resize(surface_.data(), width, height, width * 4);
        return true;
    }

    // Frames drawn without being shown (the exact-frame mode's way to frame
    // N, and the benchmark's): each erases the one before it first.
    void Advance(std::int32_t count) {
        if (!run_) return;
        for (std::int32_t n = 0; n < count; ++n) run_->DrawFrame();
        if (count > 0) whole_ = true;
    }

    // One frame as the saver shows it: drawn, presented into the RGBA copy,
    // erased.
    void Frame() {
        if (run_) run_->Frame(*this);
    }

    // The copy of a surface no frame was presented on yet (a start with
    // zero frames): all black.
    void Refresh() {
        if (!run_) return;
        std::fill(rgba_.begin(), rgba_.end(), 0);
        for (std::size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 0xFF;
        Whole();
    }

    bool Present(const FrameChanges& changes) override {
        if (whole_) {
            ConvertRect(changes, rgba_.data(), {0, 0, width_, height_});
            Whole();
            whole_ = false;
        } else {
            std::fill(stripLeft_.begin(), stripLeft_.end(), width_);
            std::fill(stripRight_.begin(), stripRight_.end(), 0);
            for (const PixelRect& rect : changes.Send()) Convert(changes, rect);
            changed_.clear();
            for (std::size_t strip = 0; strip < stripLeft_.size(); ++strip) {
                if (stripLeft_[strip] >= stripRight_[strip]) continue;
                const auto top = static_cast<std::int32_t>(strip) * kStripLines;
                changed_.push_back({stripLeft_[strip], top, stripRight_[strip] - stripLeft_[strip],
                                    std::min(kStripLines, height_ - top)});
            }
        }
        return true;
    }

    const std::uint8_t* Rgba() const { return run_ ? rgba_.data() : nullptr; }
    // The parts of the RGBA copy the last present or refresh wrote.
    const std::vector<PixelRect>& Changed() const { return changed_; }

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
            out += ", \"english\": ";
            AppendJsonString(out, kEnglishSettingNames[i]);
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
    // Converts one changed rectangle and widens the strips it lies in.
    void Convert(const FrameChanges& changes, const PixelRect& rect) {
        if (rect.Empty()) return;
        ConvertRect(changes, rgba_.data(), rect);
        const auto first = static_cast<std::size_t>(rect.Y / kStripLines);
        const auto last = static_cast<std::size_t>((rect.Y + rect.Height - 1) / kStripLines);
        for (std::size_t strip = first; strip <= last; ++strip) {
            stripLeft_[strip] = std::min(stripLeft_[strip], rect.X);
            stripRight_[strip] = std::max(stripRight_[strip], rect.X + rect.Width);
        }
    }

    void Whole() {
        changed_.clear();
        changed_.push_back({0, 0, width_, height_});
    }

public:
    // Whether a saver of this size fits the module's memory (and the sides'
    // limit): the check the page makes before it asks for a size.
    static bool SizeFits(std::int32_t width, std::int32_t height) {
        return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
               static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxPixels;
    }

private:
    // Frees the pixels and what goes with them, so that a new size never
    // needs room beside the old one.
    void ReleaseMemory() {
        std::vector<std::uint8_t>().swap(surface_);
        std::vector<std::uint8_t>().swap(rgba_);
        std::vector<std::int32_t>().swap(stripLeft_);
        std::vector<std::int32_t>().swap(stripRight_);
        std::vector<PixelRect>().swap(changed_);
    }

    void NewMemory(std::int32_t width, std::int32_t height) {
        width_ = width;
        height_ = height;
        const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        const auto strips = static_cast<std::size_t>((height + kStripLines - 1) / kStripLines);
        stripLeft_.assign(strips, 0);
        stripRight_.assign(strips, 0);
        changed_.clear();
        changed_.reserve(strips);
        // The two large blocks last (see Start).
        surface_.assign(bytes, 0);
        rgba_.assign(bytes, 0);
        whole_ = true;
    }

    std::vector<std::uint8_t> text_ = std::vector<std::uint8_t>(kTextCapacity);
    std::array<std::string, kSettingCount> stored_{};
    Settings settings_{};
    DialogControls controls_{};
    NoEnvironment environment_;
    Random random_{};
    std::vector<std::uint8_t> surface_;
    std::vector<std::uint8_t> rgba_;
    std::vector<std::int32_t> stripLeft_;   // per strip of lines: the changed columns,
    std::vector<std::int32_t> stripRight_;  // from left up to (not including) right
    std::vector<PixelRect> changed_;   // what the last present or refresh wrote
    bool whole_ = true;                // the next present converts the whole surface
    std::unique_ptr<SaverRun> run_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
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
FLURVANE_EXPORT std::int32_t flurvane_text_capacity() { return Host().TextCapacity(); }
FLURVANE_EXPORT std::uint8_t* flurvane_text_reserve(std::int32_t length) { return Host().ReserveText(length); }
// 1 when a saver of this size fits (flurvane_start would take it), else 0.
FLURVANE_EXPORT std::int32_t flurvane_size_fits(std::int32_t width, std::int32_t height) {
    return flurvane::web::WebHost::SizeFits(width, height) ? 1 : 0;
}
FLURVANE_EXPORT double flurvane_max_pixels() { return static_cast<double>(flurvane::web::kMaxPixels); }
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
FLURVANE_EXPORT void flurvane_advance(std::int32_t count) { Host().Advance(count); }
FLURVANE_EXPORT void flurvane_frame() { Host().Frame(); }
FLURVANE_EXPORT void flurvane_refresh() { Host().Refresh(); }
FLURVANE_EXPORT const std::uint8_t* flurvane_rgba() { return Host().Rgba(); }
// The parts of the RGBA copy the last frame or refresh wrote: a count, and
// that many rectangles of four 32-bit integers (x, y, width, height).
static_assert(sizeof(flurvane::PixelRect) == 4 * sizeof(std::int32_t));
FLURVANE_EXPORT std::int32_t flurvane_changed_count() {
    return static_cast<std::int32_t>(Host().Changed().size());
}
FLURVANE_EXPORT const flurvane::PixelRect* flurvane_changed() { return Host().Changed().data(); }

// Text results: the pointer, then the length of the same text.
FLURVANE_EXPORT const char* flurvane_save_ini() { return Host().SaveIni().data(); }
FLURVANE_EXPORT const char* flurvane_settings_json() { return Host().SettingsJson().data(); }
FLURVANE_EXPORT std::int32_t flurvane_output_length() { return Host().OutputLength(); }
