// flurvane-xss's options: which source of settings wins, the options'
// values, bad command lines, and the generated settings description.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "linux_options.h"
#include "xss_options.h"
#include "settings_expect.h"

namespace flurvane {
namespace {

using testing::ExpectSettings;

// The options, with the reading's error as their `Error`.
struct XssArguments : LinuxOptions {
    std::string Error;
};

XssArguments Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "flurvane-xss");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    OptionReading reading = ReadLinuxOptions(kXssOptionsProgram, static_cast<int>(args.size()), argv.data());
    return {std::move(reading.Options), std::move(reading.Error)};
}

Settings Defaults() {
    Settings s;
    for (const SettingInfo& info : kSettingTable) SetSettingDefault(s, info);
    return s;
}

TEST(XssOptions, OptionsWinOverTheIniFileWheneverTheDaemonStartsIt) {
    // Bare (xsecurelock): the INI file.
    EXPECT_FALSE(Parse({}).SettingsFromOptions);
    EXPECT_FALSE(Parse({"--show-settings"}).SettingsFromOptions);
    // xsecurelock's "-root" (one dash, no setting option): the INI file too.
    const XssArguments xsecurelock = Parse({"-root"});
    EXPECT_TRUE(xsecurelock.Root);
    EXPECT_FALSE(xsecurelock.SettingsFromOptions);
    EXPECT_TRUE(Parse({"-root", "-size", "4"}).SettingsFromOptions);
    // As XScreenSaver starts it with every value at its default: the options,
    // that is all defaults, whatever the file says.
    for (const auto& args : {std::vector<std::string>{"--root"}, {"--window-id", "0x1200003"}, {"-window-id", "7"}}) {
        const XssArguments a = Parse(args);
        EXPECT_TRUE(a.SettingsFromOptions);
        EXPECT_TRUE(a.Error.empty()) << a.Error;
        ExpectSettings(a.FromOptions, Defaults());
    }
    EXPECT_TRUE(Parse({"--span", "9"}).SettingsFromOptions);
}

TEST(XssOptions, ReadsEverySettingLikeTheIniFile) {
    const XssArguments a = Parse({"--root", "-size", "7", "--explosion=55", "--scatter", "2.5", "-quantity", "801.5",
                                  "--span", "5.9", "--no-random-size", "-no-random-explosion", "--random-scatter",
                                  "--no-random-quantity"});
    ASSERT_TRUE(a.Error.empty()) << a.Error;
    Settings want = Defaults();
    want.Size = 7;
    want.Explosion = 55;
    want.Scatter = 2.5f;
    want.Quantity = 802;  // ties to even, as in the file
    want.Span = 5;        // rounded down, as in the file
    want.SizeRandom = 0;
    want.ExplosionRandom = 0;
    want.ScatterRandom = 1;
    want.QuantityRandom = 0;
    ExpectSettings(a.FromOptions, want);
    // The last word wins, as with repeated options anywhere.
    EXPECT_EQ(Parse({"--size", "4", "--size", "6"}).FromOptions.Size, 6.0f);
    EXPECT_EQ(Parse({"--no-random-size", "--random-size"}).FromOptions.SizeRandom, 1);
}

TEST(XssOptions, RefusesBadCommandLines) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},        {"root"},          {"--window-id"},     {"--size"},
        {"--size", "abc"},  {"--span", "40000"}, {"--random-size=1"}, {"--no-span"},
        {"--root=yes"},     {"--no-random"},   {"---size", "3"},  {"--lock"},
        {"-"},              {"--window-id="},
    };
    for (const auto& args : bad) {
        const XssArguments a = Parse(args);
        EXPECT_FALSE(a.Error.empty()) << args[0];
    }
    EXPECT_TRUE(Parse({"-h"}).Help);
    EXPECT_TRUE(Parse({"--help"}).Help);
}

// Every element of the description is an option the program takes, with the
// table's range and default: a slider's default given as an option gives
// the table's default, and a check box's option flips its default.
TEST(XssOptions, DescriptionMatchesTheOptionsAndTheTable) {
    const std::string xml = XssOptionElements();
    const std::regex number(
        R"re(<number id="([a-z-]+)" type="slider" arg="--([a-z-]+) %"\s+_label="[^"]+" _low-label="[^"]+" _high-label="[^"]+"\s+low="(\d+)" high="(\d+)" default="(\d+)"/>)re");
    const std::regex boolean(R"re(<boolean id="([a-z-]+)" _label="[^"]+" arg-(set|unset)="--([a-z-]+)"/>)re");
    int numbers = 0, booleans = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), number); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        ++numbers;
        EXPECT_EQ(m[1], m[2]);
        for (const char* which : {"3", "4", "5"}) {
            const std::string value = m[std::stoi(which)];
            const XssArguments a = Parse({"--" + m[2].str(), value});
            ASSERT_TRUE(a.Error.empty()) << a.Error;
            // The value reached its field.
            const std::string described = DescribeXssSettings(a.FromOptions);
            EXPECT_NE(described.find(m[2].str() + " " + value + "\n"), std::string::npos) << described;
        }
        const XssArguments atDefault = Parse({"--" + m[2].str(), m[5].str()});
        EXPECT_EQ(DescribeXssSettings(atDefault.FromOptions), DescribeXssSettings(Defaults()));
    }
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), boolean); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        ++booleans;
        const XssArguments a = Parse({"--" + m[3].str()});
        ASSERT_TRUE(a.Error.empty()) << a.Error;
        EXPECT_NE(DescribeXssSettings(a.FromOptions), DescribeXssSettings(Defaults())) << m[3];
        // The box is ticked by default exactly when its option clears it.
        const std::string id = m[1];
        EXPECT_NE(DescribeXssSettings(Defaults()).find(id + (m[2] == "unset" ? " 1" : " 0")), std::string::npos);
    }
    EXPECT_EQ(numbers, 5);
    EXPECT_EQ(booleans, 4);

    // The monitor menu: every mode once, each option one the program takes
    // and giving its mode; the default gives none.
    const std::regex option(R"re(<option id="([a-z]+)" _label="[^"]+"(?: arg-set="--monitors ([a-z]+)")?/>)re");
    int options = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), option); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const MonitorModeInfo& mode = kMonitorModes[static_cast<std::size_t>(options++)];
        EXPECT_EQ(m[1].str(), mode.Word);
        EXPECT_EQ(m[2].matched, mode.Mode != kDefaultMonitorMode);
        if (!m[2].matched) continue;
        EXPECT_EQ(m[2].str(), mode.Word);
        std::vector<std::string> args = {"flurvane-xss", "--monitors", m[2].str()};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        EXPECT_EQ(ReadLinuxOptions(kXssOptionsProgram, 3, argv.data()).Options.Monitors, mode.Mode);
    }
    EXPECT_EQ(options, 3);
    EXPECT_NE(xml.find("<select id=\"monitors\">"), std::string::npos);
}

}  // namespace
}  // namespace flurvane
