// Text-to-number conversions of stored settings and command-line numbers.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "settings/conversions.h"

namespace flurvane {
namespace {

struct FloatCase {
    const char* text;
    std::optional<float> expected;
};

TEST(SettingsConversions, TextToFloatSyntaxAndRange) {
    const FloatCase cases[] = {
        {"3", 3.0f},
        {"2.5", 2.5f},
        {" 7 ", 7.0f},
        {"\t7\t", 7.0f},
        {"+4", 4.0f},
        {"-4", -4.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"1e3", 1000.0f},
        {"1E+2", 100.0f},
        {"25e-1", 2.5f},
        {"0.1", 0.1f},                 // the float nearest to 0.1
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"1e-50", 0.0f},               // underflow gives 0
        {"-1e-50", -0.0f},
        {"1e-40", 1e-40f},             // a subnormal float
        {"0e999999999999", 0.0f},
        {"1e-999999999999", 0.0f},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1,5", std::nullopt},         // "." is the only decimal separator
        {"1 000", std::nullopt},
        {"3.5e38", std::nullopt},      // beyond the float range
        {"-3.5e38", std::nullopt},
        {"1e999999999999", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"++1", std::nullopt},
        {"5abc", std::nullopt},
        {"\"5\"", std::nullopt},       // quotes stay part of the value
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        const std::optional<float> got = TextToFloat(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected));
        }
    }
}

TEST(SettingsConversions, IgnoresTheProcessLocale) {
    // A locale whose decimal separator is "," must not change the reading.
    const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "ru_RU.UTF-8"};
    const std::string old = std::setlocale(LC_ALL, nullptr);
    bool tried = false;
    for (const char* name : names) {
        if (std::setlocale(LC_ALL, name) == nullptr) continue;
        if (std::string(std::localeconv()->decimal_point) != ",") continue;
        tried = true;
        EXPECT_EQ(TextToFloat("2.5"), 2.5f) << name;
        EXPECT_EQ(TextToDouble("0.25"), 0.25) << name;
        EXPECT_FALSE(TextToFloat("2,5").has_value()) << name;
    }
    std::setlocale(LC_ALL, old.c_str());
    if (!tried) GTEST_SKIP() << "no locale with a decimal comma is installed";
}

struct IntCase {
    const char* text;
    std::optional<long long> expected;
};

TEST(SettingsConversions, QuantityGoesThroughTheFloatThenTiesToEven) {
    const IntCase cases[] = {
        {"800", 800},
        {"800.5", 800},
        {"801.5", 802},
        {"1e3", 1000},
        {"-2.5", -2},
        {"2147483520", 2147483520},   // the largest float below 2^31
        {"2147483647", std::nullopt}, // its float is 2^31
        {"-2147483648", -2147483648LL},
        {"-2147483904", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = TextToInt32ViaFloat(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
}

TEST(SettingsConversions, SpanAndSwitchesRoundDownThenTest16Bits) {
    const IntCase cases[] = {
        {"5", 5},
        {"5.9", 5},
        {"-0.5", -1},
        {"-1", -1},
        {"2", 2},
        {"32767", 32767},
        {"32767.9", 32767},
        {"32768", std::nullopt},
        {"40000", std::nullopt},
        {"-32768", -32768},
        {"-32768.1", std::nullopt},   // rounds down to -32769
        {"1e-400", 0},                // double underflow gives 0
        {"1e400", std::nullopt},
        {"x", std::nullopt},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = TextToInt16RoundedDown(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
}

TEST(SettingsConversions, StrictIntegerNeedsTheWholeTextToBeANumber) {
    const IntCase cases[] = {
        {"1234", 1234},
        {" 1234 ", 1234},
        {"2.5", 2},
        {"3.5", 4},
        {"-7", -7},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"12ab", std::nullopt},
        {"0x1F", std::nullopt},
        {"12 34", std::nullopt},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = StrictTextToInt32(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
}

TEST(SettingsConversions, LenientIntegerReadsWhatItCanAndElseGivesZero) {
    const struct {
        const char* text;
        long long expected;
    } cases[] = {
        {"1234", 1234},
        {"  1234", 1234},
        {"12 34", 1234},     // blanks are skipped wherever they are
        {"1234abc", 1234},
        {"0x1F", 0},         // decimal only: reading stops at the "x"
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"-15", -15},
        {"2.5", 2},
        {"3.5", 4},
        {"1e3", 1000},
        {"1e", 1},           // an exponent without digits is not read
        {"1.5.5", 2},
        {"2147483647", 2147483647},
        {"2147483648", 0},   // outside the 32-bit range: the step fails
        {"1e400", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LenientTextToInt32(c.text), c.expected);
    }
}

}  // namespace
}  // namespace flurvane
