/*
 * Turns a command line into XssArguments and writes the same options out as XML elements, man page
 * paragraphs and plain lines. All of it walks kXssOptions, where each row's Setting picks the
 * kSettingTable row that supplies control type, range and default, so a new row reaches the parser
 * and the three outputs together. The parser collects values in FromOptions and records in
 * SettingsFromOptions whether they are to be used instead of the INI file. It stops at the first
 * bad argument, so Error has to be checked before the other fields.
 */
#include "xss_options.h"

#include <cstdio>

namespace flurvane {
namespace {

// The option's body without its one or two dashes; empty when `arg` is not
// an option.
std::string_view OptionBody(std::string_view arg) {
    // "--root" and "-root" both give "root". A bare "-" or "--" gives an empty body, which the
    // parser reports as an unexpected argument.
    if (arg.size() > 2 && arg.substr(0, 2) == "--") return arg.substr(2);
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') return arg.substr(1);
    return {};
}

// Nine significant digits are enough to tell any two 32-bit floats apart, and %g drops trailing
// zeros, so 50 prints as "50". The longest result fits the buffer easily.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

}  // namespace

XssArguments ParseXssArguments(int argc, char** argv) {
    XssArguments parsed;
    // Defaults go in first, so a setting whose option is absent keeps its default.
    for (const SettingInfo& info : kSettingTable) SetSettingDefault(parsed.FromOptions, info);
    // Returns a copy of what was parsed so far, with the reason in Error.
    auto fail = [&](std::string why) {
        parsed.Error = std::move(why);
        return parsed;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        std::string_view body = OptionBody(arg);
        if (body.empty()) return fail("unexpected argument '" + std::string(arg) + "'");
        std::string_view name = body;
        std::optional<std::string_view> inlineValue;
        // Splits at the first "=", so "--size=5" gives the name "size" and the value "5"; any
        // later "=" belongs to the value.
        if (const std::size_t eq = body.find('='); eq != std::string_view::npos) {
            name = body.substr(0, eq);
            inlineValue = body.substr(eq + 1);
        }
        // The value of an option that takes one: after "=", else the next word.
        auto value = [&]() -> std::optional<std::string_view> {
            if (inlineValue) return inlineValue;
            // Advances the outer loop's index, so the word is not parsed again as an option. It is
            // taken whatever it looks like, even with a leading dash. Call this at most once per
            // option.
            if (i + 1 < argc && argv[i + 1] != nullptr) return std::string_view(argv[++i]);
            return std::nullopt;
        };
        // An option that takes no value does not match when one is attached: "--help=1" falls
        // through every branch and ends as an unknown option.
        auto noValue = [&] { return !inlineValue; };

        if ((name == "help" || name == "h") && noValue()) {
            parsed.Help = true;
        } else if (name == "version" && noValue()) {
            parsed.Version = true;
        } else if (name == "show-settings" && noValue()) {
            parsed.ShowSettings = true;
        } else if (name == "root" && noValue()) {
            // XScreenSaver's programs line says "--root"; xsecurelock runs
            // "flurvane-xss -root". Only the first means "the options decide".
            parsed.Root = true;
            if (arg.substr(0, 2) == "--") parsed.SettingsFromOptions = true;
        } else if (name == "window-id") {
            const auto id = value();
            if (!id || id->empty()) return fail("--window-id needs a window id");
            parsed.WindowId = std::string(*id);
            parsed.SettingsFromOptions = true;
        } else {
            bool known = false;
            // Repeated options are applied in order, so the last "--size", or the last of
            // "--random-size" and "--no-random-size", decides.
            for (const XssOption& option : kXssOptions) {
                const SettingInfo& info = kSettingTable[option.Setting];
                if (info.Control == SettingControl::Switch) {
                    const bool on = name == option.Name;
                    // For "random-size" the off form has 11 + 3 = 14 characters. The length test
                    // comes first, so both substr calls stay within the name.
                    const bool off = name.size() == option.Name.size() + 3 && name.substr(0, 3) == "no-" &&
                                     name.substr(3) == option.Name;
                    if ((!on && !off) || !noValue()) continue;
                    ApplySettingText(parsed.FromOptions, info, on ? "1" : "0");
                } else {
                    if (name != option.Name) continue;
                    const auto text = value();
                    if (!text) return fail("--" + std::string(option.Name) + " needs a number");
                    // The INI file's conversion, so an option means what the
                    // same text in the file means.
                    if (!ApplySettingText(parsed.FromOptions, info, *text))
                        return fail("--" + std::string(option.Name) + ": '" + std::string(*text) +
                                    "' is not a number that fits");
                }
                // Any setting option switches the source, even next to "-root", which does not do
                // so by itself.
                parsed.SettingsFromOptions = true;
                known = true;
                break;
            }
            if (!known) return fail("unknown option '" + std::string(arg) + "'");
        }
    }
    return parsed;
}

std::string XssOptionElements() {
    std::string xml;
    for (const XssOption& option : kXssOptions) {
        const SettingInfo& info = kSettingTable[option.Setting];
        const std::string name(option.Name);
        if (info.Control == SettingControl::Slider) {
            // XScreenSaver puts the slider's value in place of the "%", so a size of 5 is passed
            // as "--size 5". Names and labels are inserted unescaped, so the table's texts must
            // not contain quotes, "<" or "&".
            xml += "  <number id=\"" + name + "\" type=\"slider\" arg=\"--" + name + " %\"\n";
            xml += "          _label=\"" + std::string(option.Label) + "\" _low-label=\"" +
                   std::string(option.LowLabel) + "\" _high-label=\"" + std::string(option.HighLabel) + "\"\n";
            xml += "          low=\"" + Number(info.Minimum) + "\" high=\"" + Number(info.Maximum) +
                   "\" default=\"" + Number(info.Default) + "\"/>\n";
        } else {
            // A check box is ticked at its default of 1; the option is given
            // only when it differs from that default.
            const bool onByDefault = info.Default == 1;
            // A switch that is on by default gets arg-unset, so unticking "random-size" passes
            // "--no-random-size"; one that is off by default gets arg-set and passes
            // "--random-size" when ticked.
            xml += "  <boolean id=\"" + name + "\" _label=\"" + std::string(option.Label) + "\" " +
                   (onByDefault ? "arg-unset=\"--no-" : "arg-set=\"--") + name + "\"/>\n";
        }
    }
    return xml;
}

std::string XssOptionManPage() {
    std::string roff;
    for (const XssOption& option : kXssOptions) {
        const SettingInfo& info = kSettingTable[option.Setting];
        // Dashes in option names are roff's \- so they stay ASCII hyphens.
        std::string name;
        // "random-size" becomes "random\-size".
        for (char c : option.Name) name += c == '-' ? std::string("\\-") : std::string(1, c);
        if (info.Control == SettingControl::Slider) {
            // .BI alternates bold and italic, so the option is bold and its N italic. The quoted
            // blank before N keeps a space between them, as the macro joins its arguments.
            roff += ".TP\n.BI \\-\\-" + name + " \" N\"\n" + std::string(option.Label) + ", from " +
                    Number(info.Minimum) + " to " + Number(info.Maximum) + "; default " + Number(info.Default) +
                    ".\n";
        } else {
            const bool on = info.Default == 1;
            // .BR sets both forms bold and the comma between them roman.
            roff += ".TP\n.BR \\-\\-" + name + " \", \" \\-\\-no\\-" + name + "\n" +
                    std::string(option.Label) + " on or off; default " + (on ? "on" : "off") + ".\n";
        }
    }
    return roff;
}

// Lines follow the order of kXssOptions and use the option names without dashes, with numbers
// formatted as in the XML and the man page.
std::string DescribeXssSettings(const Settings& settings) {
    std::string text;
    for (const XssOption& option : kXssOptions)
        text += std::string(option.Name) + " " + Number(SettingValue(settings, kSettingTable[option.Setting])) + "\n";
    return text;
}

}  // namespace flurvane
