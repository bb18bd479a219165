#pragma once
// flurvane-xss's nine settings as XScreenSaver-style options, and the
// XScreenSaver settings description (the XML file) and man page list made
// from the same list. The options are rows of the Linux programs' option
// table (hosts/linux/linux_options.h), which reads them with one or two
// dashes, a value as the next word or after "=":
//   --size N --explosion N --scatter N --quantity N --span N
//   --random-size / --no-random-size, and likewise --random-explosion,
//   --random-scatter, --random-quantity
// beside --root (-root: see below), --window-id ID, --help, --show-settings.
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

// A setting's number as the description, the man page and --help write it.
std::string XssNumber(double value);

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
