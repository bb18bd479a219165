#include "xss_options.h"

#include <cstdio>

#include "settings/monitor_mode.h"

namespace flurvane {

std::string XssNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string XssOptionElements() {
    std::string xml;
    // The check boxes two to a row, so the settings window (with the menus
    // after them) stays within a 1280x800 screen.
    int boxes = 0;
    for (const XssOption& option : kXssOptions) {
        const SettingInfo& info = kSettingTable[option.Setting];
        const std::string name(option.Name);
        if (info.Control == SettingControl::Slider) {
            xml += "  <number id=\"" + name + "\" type=\"slider\" arg=\"--" + name + " %\"\n";
            xml += "          _label=\"" + std::string(option.Label) + "\" _low-label=\"" +
                   std::string(option.LowLabel) + "\" _high-label=\"" + std::string(option.HighLabel) + "\"\n";
            xml += "          low=\"" + XssNumber(info.Minimum) + "\" high=\"" + XssNumber(info.Maximum) +
                   "\" default=\"" + XssNumber(info.Default) + "\"/>\n";
        } else {
            // A check box is ticked at its default of 1; the option is given
            // only when it differs from that default.
            const bool onByDefault = info.Default == 1;
            if (boxes % 2 == 0) xml += "  <hgroup>\n";
            xml += "  <boolean id=\"" + name + "\" _label=\"" + std::string(option.Label) + "\" " +
                   (onByDefault ? "arg-unset=\"--no-" : "arg-set=\"--") + name + "\"/>\n";
            if (++boxes % 2 == 0) xml += "  </hgroup>\n";
        }
    }
    if (boxes % 2 != 0) xml += "  </hgroup>\n";
    // The monitor mode as a menu: the default (the first) gives no option.
    xml += "  <select id=\"monitors\">\n";
    for (const MonitorModeInfo& mode : kMonitorModes) {
        xml += "    <option id=\"" + std::string(mode.Word) + "\" _label=\"" + std::string(mode.Label) + "\"";
        if (mode.Mode != kDefaultMonitorMode) xml += " arg-set=\"--monitors " + std::string(mode.Word) + "\"";
        xml += "/>\n";
    }
    xml += "  </select>\n";
    return xml;
}

std::string XssOptionManPage() {
    std::string roff;
    for (const XssOption& option : kXssOptions) {
        const SettingInfo& info = kSettingTable[option.Setting];
        // Dashes in option names are roff's \- so they stay ASCII hyphens.
        std::string name;
        for (char c : option.Name) name += c == '-' ? std::string("\\-") : std::string(1, c);
        if (info.Control == SettingControl::Slider) {
            roff += ".TP\n.BI \\-\\-" + name + " \" N\"\n" + std::string(option.Label) + ", from " +
                    XssNumber(info.Minimum) + " to " + XssNumber(info.Maximum) + "; default " + XssNumber(info.Default) +
                    ".\n";
        } else {
            const bool on = info.Default == 1;
            roff += ".TP\n.BR \\-\\-" + name + " \", \" \\-\\-no\\-" + name + "\n" +
                    std::string(option.Label) + " on or off; default " + (on ? "on" : "off") + ".\n";
        }
    }
    roff += ".TP\n.BR \\-\\-monitors \" each\" | span | primary\n"
            "A saver on each monitor, one across them all, or the primary monitor only, the others black; "
            "default each.\n";
    return roff;
}

std::string DescribeXssSettings(const Settings& settings) {
    std::string text;
    for (const XssOption& option : kXssOptions)
        text += std::string(option.Name) + " " + XssNumber(SettingValue(settings, kSettingTable[option.Setting])) + "\n";
    return text;
}

}  // namespace flurvane
