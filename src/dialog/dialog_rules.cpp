/*
 * Computes what the settings dialog shows, saves and draws: control values, save texts, gradient
 * lines, window sizes and positions, and zoom rectangles. No function keeps state, so a host holds
 * the DialogControls, passes values in and stores what comes back. Loaded settings become
 * controls, arrow, page and toggle calls give new values for them, and SaveTexts turns them into
 * text again. Controls are tied to the settings table by index alone, so the order of its rows
 * decides which setting a control edits.
 */
#include "dialog/dialog_rules.h"

#include <cmath>
#include <limits>

#include "base/numeric.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"

namespace flurvane {

namespace {

// The slider number is the table row itself and is not checked here; it must lie in 0 to
// kSliderCount - 1.
const SettingInfo& SliderRow(int slider) { return kSettingTable[static_cast<std::size_t>(slider)]; }

const SettingInfo& SwitchRow(int box) {
    // Box 0 is the row kSizeRandomSetting and the other boxes follow it, so the switch rows must
    // stay together and in box order.
    return kSettingTable[static_cast<std::size_t>(kSizeRandomSetting) + static_cast<std::size_t>(box)];
}

std::int16_t Stepped(int slider, std::int16_t position, int direction, std::int16_t step) {
    const SettingInfo& row = SliderRow(slider);
    // The sum is an int, so it cannot wrap before the limits are tested: 32767 plus a step of 1 is
    // 32768 and ends at the row's Maximum. A direction of 0 counts as right.
    const int moved = position + (direction < 0 ? -step : step);
    if (moved < row.Minimum) return row.Minimum;
    if (moved > row.Maximum) return row.Maximum;
    return static_cast<std::int16_t>(moved);
}

}  // namespace

DialogControls DesignControls() {
    DialogControls controls;
    for (int i = 0; i < kSliderCount; ++i) controls.Sliders[static_cast<std::size_t>(i)] = SliderRow(i).DesignValue;
    for (int i = 0; i < kSwitchCount; ++i) controls.Switches[static_cast<std::size_t>(i)] = SwitchRow(i).DesignValue;
    return controls;
}

DialogControls ControlsFromSettings(const Settings& settings) {
    DialogControls controls;
    for (int i = 0; i < kSliderCount; ++i)
        controls.Sliders[static_cast<std::size_t>(i)] = ControlValue(settings, SliderRow(i));
    for (int i = 0; i < kSwitchCount; ++i)
        controls.Switches[static_cast<std::size_t>(i)] = ControlValue(settings, SwitchRow(i));
    return controls;
}

std::int16_t SliderAfterArrow(int slider, std::int16_t position, int direction) {
    return Stepped(slider, position, direction, SliderRow(slider).ArrowStep);
}

std::int16_t SliderAfterPage(int slider, std::int16_t position, int direction) {
    return Stepped(slider, position, direction, SliderRow(slider).PageStep);
}

std::string ValueLabelText(std::int16_t position) { return std::to_string(position); }

std::int16_t ToggleSwitch(std::int16_t state) {
    // XOR 1 swaps clear and ticked; on a dimmed box it would give 3, which no
    // box accepts, so the box becomes clear instead.
    const int toggled = state ^ 1;
    return toggled == kSwitchTicked ? kSwitchTicked : kSwitchClear;
}

std::array<std::string, kSettingCount> SaveTexts(const DialogControls& controls) {
    std::array<std::string, kSettingCount> texts;
    // One index runs through both loops, so the sliders fill texts 0 to 4 and the boxes 5 to 8.
    std::size_t next = 0;
    for (std::int16_t position : controls.Sliders) texts[next++] = WrittenValueText(position);
    for (std::int16_t state : controls.Switches) texts[next++] = WrittenValueText(state);
    return texts;
}

std::vector<GradientLine> PanelGradient(double height) {
    std::vector<GradientLine> lines;
    const double last = RoundEven(height);
    // Written as a negated comparison so that NaN is turned away too; the caller then gets an
    // empty list.
    if (!(last >= 0.0) || last > std::numeric_limits<std::int16_t>::max()) return lines;
    const double d = height / 3.142;
    // The line at the full height is included: a height of 267 gives 268 lines, y 0 to 267.
    const int count = static_cast<int>(last) + 1;
    lines.reserve(static_cast<std::size_t>(count));
    for (int y = 0; y < count; ++y) {
        // A zero-height panel divides 0 by 0; that line stays black-blue.
        const double level = std::fabs(std::sin(y / d) * 220.0);
        const std::uint8_t b = std::isnan(level) ? 0 : Byte(level);
        // The level never exceeds 220, so blue reaches at most 250 and the sum cannot wrap.
        lines.push_back({y, b, b, static_cast<std::uint8_t>(b + 30)});
    }
    return lines;
}

PixelSize WindowSizeForPanel(int panelWidth, int panelHeight) {
    return {panelWidth + kWindowExtraWidth, panelHeight + kWindowExtraHeight};
}

int ScaleToDpi(int pixels, int dpi) {
    const std::int64_t product = static_cast<std::int64_t>(pixels) * dpi;
    // Half the divisor, with the product's sign, makes the truncating division round: 2 pixels at
    // 120 dpi give (240 + 48) / 96 = 3, and -2 gives -3.
    const std::int64_t half = product >= 0 ? 48 : -48;
    return static_cast<int>((product + half) / 96);
}

PixelSize DialogClientSize(int dpi) { return {ScaleToDpi(kPanelWidth, dpi), ScaleToDpi(kPanelHeight, dpi)}; }

PixelSize OuterSizeForClient(PixelSize client, const FrameMargins& frame) {
    return {client.Width + frame.Left + frame.Right, client.Height + frame.Top + frame.Bottom};
}

TwipPoint CentredOrigin(double screenWidthTwips, double screenHeightTwips, double windowWidthTwips,
                        double windowHeightTwips) {
    // Integer division truncates toward zero, as the halving must.
    const auto left = static_cast<std::int64_t>(RoundEven(screenWidthTwips - windowWidthTwips)) / 2;
    const auto top = static_cast<std::int64_t>(RoundEven(screenHeightTwips - windowHeightTwips)) / 2;
    return {left, top};
}

PixelPoint CentredWindowPosition(int screenWidth, int screenHeight, int windowWidth, int windowHeight,
                                 double twipsPerPixelX, double twipsPerPixelY) {
    // Halving in whole twips decides odd differences: with 15 twips a pixel, 705 spare pixels are
    // 10575 twips, halved to 5287, which is 352.47 and becomes pixel 352. Both twips-per-pixel
    // values are divisors and must not be 0.
    const TwipPoint twips =
        CentredOrigin(screenWidth * twipsPerPixelX, screenHeight * twipsPerPixelY, windowWidth * twipsPerPixelX,
                      windowHeight * twipsPerPixelY);
    return {Int32Even(static_cast<double>(twips.X) / twipsPerPixelX),
            Int32Even(static_cast<double>(twips.Y) / twipsPerPixelY)};
}

ZoomOrigin ZoomOriginFromMouse(bool queryOk, long x, long y) {
    ZoomOrigin origin;
    if (!queryOk) return origin;
    constexpr long lo = std::numeric_limits<std::int16_t>::min();
    constexpr long hi = std::numeric_limits<std::int16_t>::max();
    // Each coordinate is tested alone, before the cast could wrap it: x 40000 with y 200 gives (0,
    // 200).
    if (x >= lo && x <= hi) origin.ZoomFromX = static_cast<std::int16_t>(x);
    if (y >= lo && y <= hi) origin.ZoomFromY = static_cast<std::int16_t>(y);
    return origin;
}

ScreenRect ZoomPointRect(const ZoomOrigin& origin) {
    return {origin.ZoomFromX, origin.ZoomFromY, origin.ZoomFromX, origin.ZoomFromY};
}

std::vector<ScreenRect> ZoomSequence(const ScreenRect& from, const ScreenRect& to, int frames) {
    std::vector<ScreenRect> sequence;
    // At least one frame keeps the division below valid and the list from being empty.
    if (frames < 1) frames = 1;
    sequence.reserve(static_cast<std::size_t>(frames));
    const auto between = [](int a, int b, double t) { return Int32Even(a + (b - a) * t); };
    // Counting from 1 leaves `from` itself out, and t is exactly 1 in the last frame. An edge
    // going from 100 to 400 stands at 200 in frame 5 of 15.
    for (int i = 1; i <= frames; ++i) {
        const double t = static_cast<double>(i) / frames;
        sequence.push_back({between(from.Left, to.Left, t), between(from.Top, to.Top, t),
                            between(from.Right, to.Right, t), between(from.Bottom, to.Bottom, t)});
    }
    return sequence;
}

}  // namespace flurvane
