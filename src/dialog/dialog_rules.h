#pragma once
// The settings dialog's rules, free of any toolkit.
//
// A toolkit host (Qt on Linux, Win32 on Windows) only draws the controls and
// forwards events; everything the dialog decides lives here: which value each
// slider and box takes from the loaded settings, the value label texts, the
// switch toggles, the nine texts a save writes, the panel's gradient, the
// window's size and centring, and the zoom rectangles.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "settings/settings_table.h"

namespace flurvane {

constexpr int kSliderCount = 5;  // one slider per numeric setting
constexpr int kSwitchCount = 4;  // one "random" box per switch
static_assert(kSliderCount + kSwitchCount == kSettingCount);

// Check-box states as stored in the file.
constexpr std::int16_t kSwitchClear = 0;
constexpr std::int16_t kSwitchTicked = 1;
constexpr std::int16_t kSwitchDimmed = 2;

// What the dialog's controls show: slider positions and box states.
struct DialogControls {
    std::array<std::int16_t, kSliderCount> Sliders{};
    std::array<std::int16_t, kSwitchCount> Switches{};
};

// The controls as they stand before any stored value is applied: every slider
// at its design value, every box clear.
DialogControls DesignControls();

// The controls filled from `Settings`. Floats are rounded to the nearest
// integer with halves to even; a value that does not fit 16 bits or lies
// outside its slider's range is refused and the slider keeps its design
// value. A switch other than 0, 1 or 2 is refused and its box stays clear.
DialogControls ControlsFromSettings(const Settings& settings);

// A slider's position after an arrow or a trough click, kept in its range.
// `direction` is -1 (left) or +1 (right).
std::int16_t SliderAfterArrow(int slider, std::int16_t position, int direction);
std::int16_t SliderAfterPage(int slider, std::int16_t position, int direction);

// A value label's caption: plain decimal, no blank ("3", "800").
std::string ValueLabelText(std::int16_t position);

// A click on a "ﾗﾝﾀﾞﾑ" label or on a box: clear and ticked swap (XOR 1); a
// dimmed box becomes clear, so a click never produces the dimmed state.
std::int16_t ToggleSwitch(std::int16_t state);

// The nine value texts "設定" writes, in the order of the settings table
// (sliders 0..4, then boxes 0..3), each in the written format with its
// leading blank (" 3", " 800", " 1").
std::array<std::string, kSettingCount> SaveTexts(const DialogControls& controls);

// One line of the panel's gradient.
struct GradientLine {
    int Y = 0;
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
};

// Every line of the gradient the panel draws whenever it is sized to an
// inner height `height`:
// y from 0 up to and including `height` made whole, b = |sin(y / d) * 220|
// made whole with d = height / 3.142, colour (b, b, b + 30). The last line
// lies just below the visible rows.
std::vector<GradientLine> PanelGradient(double height);

// The panel `Pic_C` and the window around it, in pixels at 96 dpi.
// The credit line and the maker's home page shown at the foot of the panel,
// the same on every platform. The address is a reserved example domain until
// the project has a home page of its own.
constexpr const char* kCreditLine = "Flurvane Ver." FLURVANE_VERSION " by the Flurvane developers";
constexpr const char* kHomePageAddress = "https://flurvane.example.org/";

constexpr int kPanelWidth = 312;
constexpr int kPanelHeight = 267;
constexpr int kWindowExtraWidth = 6;    // fixed allowances for the frame
constexpr int kWindowExtraHeight = 25;

struct PixelSize {
    int Width = 0;
    int Height = 0;
};

// The window's outer size for a panel size: panel + 6 by panel + 25.
PixelSize WindowSizeForPanel(int panelWidth, int panelHeight);

// A length in 96-dpi pixels at another resolution, rounded to the nearest
// pixel with halves away from zero (as Win32's MulDiv rounds).
int ScaleToDpi(int pixels, int dpi);

// What a window frame adds on each side of the client area, in pixels.
struct FrameMargins {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// The frame the fixed allowances stand for: 3 pixels on the left, right and
// bottom and 22 on top (border and caption), 6 by 25 in all.
inline constexpr FrameMargins kDesignFrame{3, 22, 3, 3};

// The client area the dialog must have at a resolution: the panel, scaled.
PixelSize DialogClientSize(int dpi);

// The outer window size that gives `client` inside the given frame. With the
// design frame at 96 dpi this is 318 by 292, as WindowSizeForPanel gives.
PixelSize OuterSizeForClient(PixelSize client, const FrameMargins& frame);

struct TwipPoint {
    std::int64_t X = 0;
    std::int64_t Y = 0;
};

// Centring in twips: each of (screen - window) is made whole (nearest,
// halves to even) and then halved with truncation toward zero.
TwipPoint CentredOrigin(double screenWidthTwips, double screenHeightTwips, double windowWidthTwips,
                        double windowHeightTwips);

struct PixelPoint {
    int X = 0;
    int Y = 0;
};

// The centred window's top-left corner in pixels for a screen and window
// given in pixels, with the screen's twips per pixel in each direction (15 at
// 96 dpi). The twip position is turned back into the nearest pixel.
PixelPoint CentredWindowPosition(int screenWidth, int screenHeight, int windowWidth, int windowHeight,
                                 double twipsPerPixelX, double twipsPerPixelY);

// The remembered mouse position the zoom animations start or end at.
struct ZoomOrigin {
    std::int16_t ZoomFromX = 0;
    std::int16_t ZoomFromY = 0;
};

// `ZoomFromX` / `ZoomFromY` from a mouse query: (0, 0) when the query failed;
// a coordinate that does not fit 16 bits stays 0.
ZoomOrigin ZoomOriginFromMouse(bool queryOk, long x, long y);

// A screen rectangle: left, top, right, bottom (right and bottom exclusive).
struct ScreenRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The zero-size rectangle at the remembered mouse position.
ScreenRect ZoomPointRect(const ZoomOrigin& origin);

// The outline zoom: about a quarter of a second in `kZoomFrames` frames.
constexpr int kZoomDurationMs = 250;
constexpr int kZoomFrames = 15;

// The rectangles of a zoom from `from` to `to`, one per frame: frame i of n
// (1..n) lies the fraction i / n of the way, corners rounded to the nearest
// pixel; the last frame is `to` exactly. Opening zooms from the point to the
// window, closing from the window back to the point.
std::vector<ScreenRect> ZoomSequence(const ScreenRect& from, const ScreenRect& to, int frames = kZoomFrames);

}  // namespace flurvane
