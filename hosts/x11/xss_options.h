#pragma once
// flurvane-xss's command line: the window to draw in and the nine settings
// as XScreenSaver-style options, and the XScreenSaver settings description
// (the XML file) made from the same list.
//
// Options, with one or two dashes, a value as the next word or after "=":
//   --root (-root: see below), --window-id ID, --help, --show-settings
//   --size N --explosion N --scatter N --quantity N --span N
//   --random-size / --no-random-size, and likewise --random-explosion,
//   --random-scatter, --random-quantity
//
// Where the settings come from: when the command line has --root (two
// dashes), --window-id or any setting option (XScreenSaver starts it so),
// the options alone decide, and a setting without its option takes its
// default. xscreensaver-settings leaves out every option at its default, so
// a slider set back to its default there takes effect. With none of those
// (xsecurelock starts it bare or as "-root", one dash), the settings come
// from flurvane's INI file.

#include <string>
#include <string_view>

#include "settings/settings.h"
#include "settings/settings_table.h"

namespace flurvane {

// One setting's option: the settings table row it fills, the option's name,
// and its texts in XScreenSaver's settings dialog.
struct XssOption {
    SettingIndex Setting;
    std::string_view Name;       // "size": --size N; a switch: --random-size / --no-random-size
    std::string_view Label;      // the slider's or check box's caption
    std::string_view LowLabel;   // sliders: the captions at the two ends
    std::string_view HighLabel;
};

inline constexpr XssOption kXssOptions[] = {
    {kSizeSetting, "size", "Spark size", "Small", "Large"},
    {kExplosionSetting, "explosion", "Explosion", "Gentle", "Violent"},
    {kScatterSetting, "scatter", "Scatter", "Tight", "Wide"},
    {kQuantitySetting, "quantity", "Quantity", "Fewer", "More"},
    {kSpanSetting, "span", "Span", "Short", "Long"},
    {kSizeRandomSetting, "random-size", "Random size", "", ""},
    {kExplosionRandomSetting, "random-explosion", "Random explosion", "", ""},
    {kScatterRandomSetting, "random-scatter", "Random scatter", "", ""},
    {kQuantityRandomSetting, "random-quantity", "Random quantity", "", ""},
};

struct XssArguments {
    bool Help = false;
    bool Version = false;
    bool ShowSettings = false;  // print the settings in effect and exit
    bool Root = false;
    std::string WindowId;       // empty when not given
    bool SettingsFromOptions = false;  // see above; false: from the INI file
    Settings FromOptions;       // the table's defaults, then each option given
    std::string Error;          // non-empty: a bad command line, this says why
};

XssArguments ParseXssArguments(int argc, char** argv);

// The <number> and <boolean> elements of the settings description, one a
// line, indented by two blanks: each setting's option with the table's
// range and default.
std::string XssOptionElements();

// The same options as a man page's list (roff): one tagged paragraph each,
// with the table's range and default.
std::string XssOptionManPage();

// The settings in effect as "name value" lines, in table order.
std::string DescribeXssSettings(const Settings& settings);

}  // namespace flurvane
