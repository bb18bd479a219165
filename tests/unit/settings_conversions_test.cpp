// Text-to-number conversions of stored settings and command-line numbers.

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "settings/conversions.h"

namespace flurvane {
namespace {

// An empty expected value means that the text must be refused, which is different from a text that
// reads as 0.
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
    // Each parser in the build has to meet the same table, so the accepted syntax cannot depend on
    // which one is chosen.
    for (const DecimalParser parser : AvailableDecimalParsers()) {
        SCOPED_TRACE(DecimalParserName(parser));
        for (const FloatCase& c : cases) {
            SCOPED_TRACE(std::string("text \"") + c.text + "\"");
            const std::optional<float> got = TextToFloat(c.text, parser);
            // Ends the test on a mismatch, so the expected value below is only read when it
            // exists.
            ASSERT_EQ(got.has_value(), c.expected.has_value());
            if (got) {
                EXPECT_EQ(*got, *c.expected);
                // -0.0f compares equal to 0.0f, so only the sign bit shows that "-1e-50" kept its
                // minus on underflow.
                EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected));
            }
        }
    }
}

TEST(SettingsConversions, IgnoresTheProcessLocale) {
    // A locale whose decimal separator is "," must not change the reading.
    const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "ru_RU.UTF-8"};
    // Copied into a string because later setlocale calls may overwrite the text the returned
    // pointer refers to.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    bool tried = false;
    for (const char* name : names) {
        // A null result means the locale is not installed and the current one stays. Several
        // spellings are listed because systems name the same locale differently.
        if (std::setlocale(LC_ALL, name) == nullptr) continue;
        // A locale can be installed under a fitting name and still use a point; it would prove
        // nothing here, so it does not count as tried.
        if (std::string(std::localeconv()->decimal_point) != ",") continue;
        tried = true;
        for (const DecimalParser parser : AvailableDecimalParsers()) {
            EXPECT_EQ(TextToFloat("2.5", parser), 2.5f) << name << " " << DecimalParserName(parser);
            EXPECT_EQ(TextToDouble("0.25", parser), 0.25) << name << " " << DecimalParserName(parser);
            EXPECT_FALSE(TextToFloat("2,5", parser).has_value()) << name << " " << DecimalParserName(parser);
        }
    }
    // The locale belongs to the whole process, and snprintf follows it: left with a comma, it
    // would spoil the numbers HardNumberTexts writes. The checks above do not return early, and
    // the skip below does, so the restoring has to stand between them.
    std::setlocale(LC_ALL, old.c_str());
    if (!tried) GTEST_SKIP() << "no locale with a decimal comma is installed";
}

// The expected number is a long long so that one table type serves both the 16-bit and the 32-bit
// conversions.
struct IntCase {
    const char* text;
    std::optional<long long> expected;
};

// Brings the results of different integer widths to one type, so that all conversions fit the same
// function pointer. A failed conversion stays empty and does not turn into 0.
template <typename Int>
std::optional<long long> Widened(std::optional<Int> value) {
    if (!value) return std::nullopt;
    return static_cast<long long>(*value);
}

// The integer conversions that can fail, each with its cases; every case runs
// through every decimal parser of the build.
TEST(SettingsConversions, IntegerConversionsAndTheirRanges) {
    // The groups differ in their order of steps. The quantity becomes a float first, so 2147483647
    // turns into 2^31 and is refused, while the strict integer keeps it. Halves go to the even
    // neighbour in both: 2.5 gives 2 and 3.5 gives 4. The span is rounded down before its range
    // test, so 32767.9 passes as 32767 but -32768.1 becomes -32769 and fails.
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        std::optional<long long> (*convert)(std::string_view, DecimalParser);
        std::vector<IntCase> cases;
    } conversions[] = {
        {"quantity: through the float, then ties to even",
         [](std::string_view text, DecimalParser parser) { return Widened(TextToInt32ViaFloat(text, parser)); },
         {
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
         }},
        {"span and switches: rounded down, then the 16-bit test",
         [](std::string_view text, DecimalParser parser) { return Widened(TextToInt16RoundedDown(text, parser)); },
         {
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
         }},
        {"strict integer: the whole text must be a number",
         [](std::string_view text, DecimalParser parser) { return Widened(StrictTextToInt32(text, parser)); },
         {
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
         }},
    };
    for (const auto& conversion : conversions) {
        SCOPED_TRACE(conversion.name);
        for (const DecimalParser parser : AvailableDecimalParsers()) {
            SCOPED_TRACE(DecimalParserName(parser));
            // Comparing the optionals as a whole checks both success and value: an empty result
            // equals only an empty expectation.
            for (const IntCase& c : conversion.cases) EXPECT_EQ(conversion.convert(c.text, parser), c.expected) << c.text;
        }
    }
}

// Unlike the strict conversion, this one stops at the first character it cannot use and keeps what
// came before: "1.5.5" is read as 1.5, which rounds to the even 2. A number outside the 32-bit
// range gives 0 and is not clamped to the limit.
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
    for (const DecimalParser parser : AvailableDecimalParsers()) {
        SCOPED_TRACE(DecimalParserName(parser));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(LenientTextToInt32(c.text, parser), c.expected);
        }
    }
}

// Every text of the fuzz corpus a conversion could meet: each file whole, each
// line, each value after an "=", each command line's handle text.
std::vector<std::string> CorpusTexts() {
    std::vector<std::string> texts;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FLURVANE_FUZZ_CORPUS_DIR)) {
        if (!entry.is_regular_file()) continue;
        // Binary mode keeps the bytes as stored, so carriage returns reach the parsers in the
        // whole-file text.
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        texts.push_back(bytes);
        // Drops a three-byte prefix so that what follows it is also tried alone; shorter files
        // would leave nothing to try.
        if (bytes.size() > 3) texts.push_back(bytes.substr(3));
        std::istringstream lines(bytes);
        for (std::string line; std::getline(lines, line);) {
            // getline removes only the line feed, so a CRLF file would otherwise leave a carriage
            // return at the end of each value.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            texts.push_back(line);
            // Splits at the first "=", so "a=b=c" gives "b=c", and a line ending in its only "="
            // adds an empty text.
            if (const auto eq = line.find('='); eq != std::string::npos) texts.push_back(line.substr(eq + 1));
        }
    }
    return texts;
}

// Numbers where a parser could go wrong: near the float and double limits,
// the subnormal ranges, halfway cases and long digit strings, plus random
// decimal texts of every length and exponent.
std::vector<std::string> HardNumberTexts() {
    std::vector<std::string> texts = {
        "3.40282346638528859811704183484516925440e38",  // the largest float
        "3.4028235677973366e38",   // just below the midpoint to 2^128
        "3.4028235677973367e38",   // just above it
        "1.17549435082228750796873653722224568e-38",   // the smallest normal float
        "1.40129846432481707092372958328991613e-45",   // the smallest subnormal float
        "7.00649232162408535461864791644958065e-46",   // half of it: ties to zero (even)
        "7.00649232162408535461864791644958066e-46",   // just above half
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
        "2.2250738585072011e-308", "2.2250738585072014e-308", "4.9406564584124654e-324",
        "2.4703282292062327e-324", "2.4703282292062328e-324",
        "9007199254740993", "9007199254740993.0000000000000000000001", "16777217", "16777217.000001",
        "0.000000000000000000000000000000000000000000001", "123456789012345678901234567890",
        "-0", "-0.0e99", "+0", "00000000000000000001.5", ".0000000000000000000000000000000001e34",
    };
    // The fixed seed repeats the same texts in every run. The raw output is reduced with % because
    // the standard fixes the engine's sequence but not that of its distributions.
    std::mt19937_64 bits(19);
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        if (bits() & 1) text += (bits() & 1) ? "-" : "+";
        const int digits = 1 + static_cast<int>(bits() % 40);
        // Ranges from 0 to digits. With 3 digits, 0 puts the point in front, 2 before the last
        // digit, and 3 is never reached by the loop, which gives a whole number.
        const int point = static_cast<int>(bits() % static_cast<unsigned>(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + bits() % 10);
        }
        // Two texts in three get an exponent, from -380 to 379. This goes past both ends of the
        // double range, so overflow and underflow are met as well.
        if (bits() % 3 != 0) text += "e" + std::to_string(static_cast<int>(bits() % 760) - 380);
        texts.push_back(text);
    }
    // Random floats and doubles written with 9 and 17 significant digits,
    // and the midpoint between two neighbours.
    for (int n = 0; n < 5000; ++n) {
        // Random bit patterns spread over all exponents, unlike random values from an interval.
        // Some are infinities or NaNs, which the finite tests below leave out.
        const auto f = std::bit_cast<float>(static_cast<std::uint32_t>(bits()));
        const auto d = std::bit_cast<double>(bits());
        char buffer[64];
        if (std::isfinite(f)) {
            // 9 significant digits identify every float and 17 every double, so the text should
            // lead back to the same value.
            std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(f));
            texts.push_back(buffer);
            // Computed as double, where the midpoint of two neighbouring floats is exact; in float
            // it would be rounded to one of them. Such texts lie on or next to a tie, where a
            // small parsing error changes the result.
            const double mid = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 0.0f))) / 2;
            std::snprintf(buffer, sizeof buffer, "%.17g", mid);
            texts.push_back(buffer);
        }
        if (std::isfinite(d)) {
            std::snprintf(buffer, sizeof buffer, "%.17g", d);
            texts.push_back(buffer);
        }
    }
    return texts;
}

TEST(SettingsConversions, BothParsersGiveTheSameResultsOverTheFuzzCorpusAndHardNumbers) {
    // With a single parser there is nothing to compare, and naming the other one would ask for
    // something this build does not offer.
    if (AvailableDecimalParsers().size() < 2) GTEST_SKIP() << "this build has only one decimal parser";
    const DecimalParser a = DecimalParser::StandardLibrary;
    const DecimalParser b = DecimalParser::FastFloat;
    std::vector<std::string> texts = CorpusTexts();
    ASSERT_GT(texts.size(), 100u) << "fuzz corpus not found in " << FLURVANE_FUZZ_CORPUS_DIR;
    for (std::string& text : HardNumberTexts()) texts.push_back(std::move(text));
    int numbers = 0;
    for (const std::string& text : texts) {
        // Whole corpus files are among the texts, so the message shows only the first 80
        // characters.
        SCOPED_TRACE("text \"" + text.substr(0, 80) + "\"");
        const auto fa = TextToFloat(text, a), fb = TextToFloat(text, b);
        // Stops at the first text on which the parsers disagree about validity; the values are
        // only read once both are known to exist.
        ASSERT_EQ(fa.has_value(), fb.has_value());
        if (fa) {
            ++numbers;
            // Comparing the bits also tells -0 from +0, which an ordinary comparison takes as
            // equal.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(*fa), std::bit_cast<std::uint32_t>(*fb));
        }
        const auto da = TextToDouble(text, a), db = TextToDouble(text, b);
        ASSERT_EQ(da.has_value(), db.has_value());
        if (da) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*da), std::bit_cast<std::uint64_t>(*db));
        }
        // The integer conversions are compared too, failures included, as their rounding and range
        // tests could turn a tiny difference into another result.
        EXPECT_EQ(TextToInt32ViaFloat(text, a), TextToInt32ViaFloat(text, b));
        EXPECT_EQ(TextToInt16RoundedDown(text, a), TextToInt16RoundedDown(text, b));
        EXPECT_EQ(StrictTextToInt32(text, a), StrictTextToInt32(text, b));
        EXPECT_EQ(LenientTextToInt32(text, a), LenientTextToInt32(text, b));
    }
    // Two parsers that refuse everything would also agree, so a large share of the texts must
    // really have been read as floats.
    EXPECT_GT(numbers, 20000);
}

}  // namespace
}  // namespace flurvane
