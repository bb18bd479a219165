#pragma once
// The settings dialog's design as data: the window class, the title, the
// font, the colours and every control's box and text. Both dialogs (Qt on
// Linux, Win32 on Windows) build their controls by walking these tables, so
// the design is written down once.
//
// Boxes are pixels at 96 dpi relative to the top-left corner of the panel
// `Pic_C`, which fills the window's client area. A label's box is the one of
// its design text; labels size themselves to their text around their anchor
// edge (the left edge for left-aligned labels, the right edge for the others).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/window_titles.h"
#include "dialog/dialog_rules.h"

namespace flurvane {

struct LayoutBox {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    int Right() const { return X + Width; }
    int Bottom() const { return Y + Height; }
    bool operator==(const LayoutBox&) const = default;
};

// A box at `dpi`: each of its four numbers scaled as ScaleToDpi scales it.
inline LayoutBox ScaleToDpi(const LayoutBox& box, int dpi) {
    return {ScaleToDpi(box.X, dpi), ScaleToDpi(box.Y, dpi), ScaleToDpi(box.Width, dpi), ScaleToDpi(box.Height, dpi)};
}

struct LayoutColour {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
};

// The window: its class name, its title (kDialogTitle, which other programs
// also look for), its background and the button faces.
inline constexpr std::string_view kDialogClassName = "Flurvane_P";
inline constexpr LayoutColour kFormColour{192, 192, 192};
inline constexpr LayoutColour kButtonFaceColour{192, 192, 192};
inline constexpr LayoutColour kPanelColour{128, 128, 128};  // covered by the gradient
inline constexpr LayoutBox kPanelBox{0, 0, kPanelWidth, kPanelHeight};
inline constexpr std::string_view kPanelName = "Pic_C";

// The one font of every text: face, size and character set (128, Shift-JIS).
inline constexpr std::string_view kFontFace = "ＭＳ Ｐゴシック";
inline constexpr double kFontPoints = 9.75;
inline constexpr int kFontCharSet = 128;

// Where the design face is not installed, the first installed of these is
// taken; when none is, the system's message font.
inline constexpr std::array<std::string_view, 3> kFallbackFontFaces{"MS UI Gothic", "Yu Gothic UI", "Meiryo UI"};

// The face to ask for: the design face when installed, else the first
// installed fallback, else nothing (the host then takes the system's message
// font). `installed` tells whether the system has a face (UTF-8 name).
template <typename Installed>
std::optional<std::string_view> ChooseFontFace(Installed&& installed) {
    if (installed(kFontFace)) return kFontFace;
    for (std::string_view face : kFallbackFontFaces)
        if (installed(face)) return face;
    return std::nullopt;
}

// The custom pointer of the buttons and the link: its hot spot, the
// fingertip of the 32 by 32 hand.
inline constexpr int kHandHotSpotX = 12;
inline constexpr int kHandHotSpotY = 10;

enum class LabelAlign { Left, Right };

// The colour a label's text is drawn in: the system's button text, the
// system's window text, or a fixed colour.
enum class LabelInk { ButtonText, WindowText, Fixed };

// What a label shows and what it does.
enum class LabelRole {
    Fixed,       // a fixed caption ("Min.", "Max.", the credit line)
    SliderName,  // the name of slider `Index`, from the settings table
    Value,       // the value of slider `Index` (design text "999")
    Random,      // "ﾗﾝﾀﾞﾑ": a click toggles box `Index`
    Link,        // the home-page address: a press opens it
};

struct LabelLayout {
    std::string_view Name;  // the control's name, unique in the dialog
    LabelRole Role = LabelRole::Fixed;
    int Index = -1;         // slider or box index for the roles that have one, else -1
    std::string_view Text;  // the text shown (value labels: the design text)
    LayoutBox Box;
    LabelAlign Align = LabelAlign::Left;
    LabelInk Ink = LabelInk::ButtonText;
    LayoutColour Colour{};  // for LabelInk::Fixed
    bool Underlined = false;
};

inline constexpr std::string_view kRandomText = "ﾗﾝﾀﾞﾑ";
inline constexpr std::string_view kValueDesignText = "999";

inline constexpr LayoutColour kCreditColour{0, 0, 192};
inline constexpr LayoutColour kLinkColour{255, 255, 0};

// Every label, in screen order of their rows. A field a row does not name
// takes the default above: index -1, left-aligned, the system's button
// text, not underlined.
inline constexpr std::array<LabelLayout, 18> kDialogLabels{{
    {.Name = "lbl4", .Role = LabelRole::Fixed, .Text = "Min.", .Box = {68, 44, 23, 13}},
    {.Name = "lbl5", .Role = LabelRole::Fixed, .Text = "Max.", .Box = {172, 44, 25, 13}, .Align = LabelAlign::Right},
    {.Name = "lbl_name0", .Role = LabelRole::SliderName, .Index = 0, .Text = kSettingTable[0].DisplayKey,
     .Box = {32, 60, 27, 13}, .Align = LabelAlign::Right},
    {.Name = "lbl_C0", .Role = LabelRole::Value, .Index = 0, .Text = kValueDesignText, .Box = {212, 64, 21, 13},
     .Align = LabelAlign::Right, .Ink = LabelInk::WindowText},
    {.Name = "lbl_rdm0", .Role = LabelRole::Random, .Index = 0, .Text = kRandomText, .Box = {260, 64, 32, 13}},
    {.Name = "lbl_name1", .Role = LabelRole::SliderName, .Index = 1, .Text = kSettingTable[1].DisplayKey,
     .Box = {20, 84, 39, 13}, .Align = LabelAlign::Right},
    {.Name = "lbl_C1", .Role = LabelRole::Value, .Index = 1, .Text = kValueDesignText, .Box = {212, 88, 21, 13},
     .Align = LabelAlign::Right, .Ink = LabelInk::WindowText},
    {.Name = "lbl_rdm1", .Role = LabelRole::Random, .Index = 1, .Text = kRandomText, .Box = {260, 88, 32, 13}},
    {.Name = "lbl_name2", .Role = LabelRole::SliderName, .Index = 2, .Text = kSettingTable[2].DisplayKey,
     .Box = {20, 108, 39, 13}, .Align = LabelAlign::Right},
    {.Name = "lbl_C2", .Role = LabelRole::Value, .Index = 2, .Text = kValueDesignText, .Box = {212, 112, 21, 13},
     .Align = LabelAlign::Right, .Ink = LabelInk::WindowText},
    {.Name = "lbl_rdm2", .Role = LabelRole::Random, .Index = 2, .Text = kRandomText, .Box = {260, 112, 32, 13}},
    {.Name = "lbl_name3", .Role = LabelRole::SliderName, .Index = 3, .Text = kSettingTable[3].DisplayKey,
     .Box = {32, 132, 26, 13}, .Align = LabelAlign::Right},
    {.Name = "lbl_C3", .Role = LabelRole::Value, .Index = 3, .Text = kValueDesignText, .Box = {212, 136, 21, 13},
     .Align = LabelAlign::Right, .Ink = LabelInk::WindowText},
    {.Name = "lbl_rdm3", .Role = LabelRole::Random, .Index = 3, .Text = kRandomText, .Box = {260, 136, 32, 13}},
    {.Name = "lbl_name4", .Role = LabelRole::SliderName, .Index = 4, .Text = kSettingTable[4].DisplayKey,
     .Box = {32, 156, 26, 13}, .Align = LabelAlign::Right},
    {.Name = "lbl_C4", .Role = LabelRole::Value, .Index = 4, .Text = kValueDesignText, .Box = {212, 160, 21, 13},
     .Align = LabelAlign::Right, .Ink = LabelInk::WindowText},
    {.Name = "lbl9", .Role = LabelRole::Fixed, .Text = kCreditLine, .Box = {12, 192, 165, 13}, .Ink = LabelInk::Fixed,
     .Colour = kCreditColour},
    {.Name = "lbl_URL", .Role = LabelRole::Link, .Text = kHomePageAddress, .Box = {16, 240, 214, 13},
     .Ink = LabelInk::Fixed, .Colour = kLinkColour, .Underlined = true},
}};

// The five sliders (named HS0 to HS4 in the dialogs), top to bottom; each
// takes its range and steps from the settings table's row of the same index.
inline constexpr std::array<LayoutBox, kSliderCount> kSliderBoxes{{
    {68, 60, 129, 17}, {68, 84, 129, 17}, {68, 108, 129, 17}, {68, 132, 129, 17}, {68, 156, 129, 17}}};

// The four check boxes (named Chk0 to Chk3), beside the first four sliders;
// they have no text of their own (the label to their right toggles them).
inline constexpr std::array<LayoutBox, kSwitchCount> kSwitchBoxes{{
    {244, 64, 13, 13}, {244, 88, 13, 13}, {244, 112, 13, 13}, {244, 136, 13, 13}}};

enum class ButtonAction { Save, Cancel };

struct ButtonLayout {
    std::string_view Name;
    ButtonAction Action;
    std::string_view Text;
    LayoutBox Box;
};

// The two graphical command buttons; neither is the default or the cancel
// button, and both show the hand pointer.
inline constexpr std::array<ButtonLayout, 2> kDialogButtons{{
    {"Cmd_OK", ButtonAction::Save, "設定", {132, 212, 81, 21}},
    {"Cmd_Can", ButtonAction::Cancel, "ｷｬﾝｾﾙ", {216, 212, 81, 21}},
}};

// A save that failed is told in a message box with a title of its own (not
// the dialog's, so that nothing takes it for a second dialog), this first
// line, then the path and the system's reason; the dialog stays open.
inline constexpr std::string_view kSaveFailedTitle = "Flurvane";
inline constexpr std::string_view kSaveFailedText = "設定を保存できませんでした。";

// The message box's text: the first line, a blank line, the path, and the
// reason on a line of its own when there is one.
std::string SaveFailedMessage(std::string_view path, std::string_view reason);

// The label with the given role and index (every slider has a name and a
// value label, every box a "ﾗﾝﾀﾞﾑ" label, and there is one link).
const LabelLayout& DialogLabel(LabelRole role, int index = -1);

// The box a label is drawn in once its text is measured, in the same pixels
// as `box` and `panelWidth` (which may be scaled): a text no wider than the
// box keeps the box; a wider one grows the box away from its anchor edge
// (to the right for left-aligned labels, to the left for right-aligned ones)
// as far as the panel allows, and no further. A host draws a text that is
// still wider than the grown box in a smaller size of its font.
LayoutBox FittedLabelBox(const LayoutBox& box, LabelAlign align, int textWidth, int panelWidth);

}  // namespace flurvane
