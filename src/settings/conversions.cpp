#include "settings/conversions.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <system_error>

#if defined(FLURVANE_HAVE_FAST_FLOAT)
#include <fast_float/fast_float.h>
#endif

#include "base/numeric.h"

#if !defined(FLURVANE_HAVE_FLOAT_FROM_CHARS) && !defined(FLURVANE_HAVE_FAST_FLOAT)
#error "no decimal parser: the standard library has no floating-point from_chars and fast_float is missing"
#endif

namespace flurvane {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One number found by ScanNumber: where it lies in the text and a rough
// decimal magnitude, enough to tell an overflow from an underflow.
struct NumberSpan {
    std::size_t Begin = 0;  // first byte of the number (its sign, if any)
    std::size_t End = 0;    // one past its last byte
    bool Negative = false;
    bool AllZero = true;
    // Decimal exponent of the leading significant digit (saturated).
    long long Magnitude = 0;
};

// Scans a number starting at `pos`: [sign] digits [. digits] [e [sign]
// digits], at least one mantissa digit. With `partialExponent` an "e" that
// is not followed by digits ends the number before the "e" (the lenient
// reader); without it such text is not a number.
bool ScanNumber(std::string_view text, std::size_t pos, bool partialExponent, NumberSpan& span) {
    span = NumberSpan{};
    span.Begin = pos;
    std::size_t i = pos;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        span.Negative = text[i] == '-';
        ++i;
    }
    long long intDigits = 0;     // integer digits after leading zeros
    long long leadingZeros = 0;  // zeros after the point before the first significant digit
    bool anyDigit = false;
    while (i < text.size() && IsDigit(text[i])) {
        anyDigit = true;
        if (text[i] != '0' || !span.AllZero) {
            span.AllZero = false;
            ++intDigits;
        }
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            anyDigit = true;
            if (span.AllZero) {
                if (text[i] == '0')
                    ++leadingZeros;
                else
                    span.AllZero = false;
            }
            ++i;
        }
    }
    if (!anyDigit) return false;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) {
                if (exponent < 1000000000LL) exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (negativeExponent) exponent = -exponent;
            i = j;
        } else if (!partialExponent) {
            return false;
        }
    }
    span.End = i;
    span.Magnitude = (intDigits > 0 ? intDigits - 1 : -(leadingZeros + 1)) + exponent;
    return true;
}

// The whole text as one number with blanks around it allowed.
bool ScanWhole(std::string_view text, NumberSpan& span) {
    std::size_t b = 0;
    while (b < text.size() && IsBlank(text[b])) ++b;
    if (!ScanNumber(text, b, false, span)) return false;
    std::size_t e = span.End;
    while (e < text.size() && IsBlank(text[e])) ++e;
    return e == text.size();
}

// Converts a scanned number with the parser (both are locale-free and round
// to nearest, ties to even). Overflow fails; underflow gives a zero of the
// number's sign.
template <typename T>
std::optional<T> Convert(std::string_view text, const NumberSpan& span, DecimalParser parser) {
    const char* first = text.data() + span.Begin;
    const char* last = text.data() + span.End;
    if (*first == '+') ++first;  // neither parser takes a plus sign
    T value{};
#if defined(FLURVANE_HAVE_FAST_FLOAT)
    if (parser == DecimalParser::FastFloat || BuildDecimalParser() == DecimalParser::FastFloat) {
        // fast_float reports no range errors: overflow gives an infinity and
        // underflow a zero (or a subnormal, as from_chars gives).
        const auto [ptr, ec] = fast_float::from_chars(first, last, value, fast_float::chars_format::general);
        if (ec != std::errc{} || ptr != last || !std::isfinite(value)) return std::nullopt;
        if (value == T(0)) return span.Negative ? -T(0) : T(0);
        return value;
    }
#endif
#if defined(FLURVANE_HAVE_FLOAT_FROM_CHARS)
    (void)parser;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        if (span.AllZero || span.Magnitude < 0) return span.Negative ? -T(0) : T(0);
        return std::nullopt;
    }
    if (ec != std::errc{} || ptr != last) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
#else
    return std::nullopt;
#endif
}

constexpr DecimalParser kAvailableParsers[] = {
#if defined(FLURVANE_HAVE_FLOAT_FROM_CHARS)
    DecimalParser::StandardLibrary,
#endif
#if defined(FLURVANE_HAVE_FAST_FLOAT)
    DecimalParser::FastFloat,
#endif
};

}  // namespace

DecimalParser BuildDecimalParser() { return kAvailableParsers[0]; }

std::span<const DecimalParser> AvailableDecimalParsers() { return kAvailableParsers; }

const char* DecimalParserName(DecimalParser parser) {
    return parser == DecimalParser::StandardLibrary ? "std::from_chars" : "fast_float";
}

std::optional<float> TextToFloat(std::string_view text, DecimalParser parser) {
    NumberSpan span;
    if (!ScanWhole(text, span)) return std::nullopt;
    return Convert<float>(text, span, parser);
}

std::optional<double> TextToDouble(std::string_view text, DecimalParser parser) {
    NumberSpan span;
    if (!ScanWhole(text, span)) return std::nullopt;
    return Convert<double>(text, span, parser);
}

std::optional<std::int32_t> TextToInt32ViaFloat(std::string_view text, DecimalParser parser) {
    const std::optional<float> f = TextToFloat(text, parser);
    if (!f) return std::nullopt;
    std::int32_t out = 0;
    if (!ToInt32Even(static_cast<double>(*f), out)) return std::nullopt;
    return out;
}

std::optional<std::int16_t> TextToInt16RoundedDown(std::string_view text, DecimalParser parser) {
    const std::optional<double> d = TextToDouble(text, parser);
    if (!d) return std::nullopt;
    const double down = std::floor(*d);
    if (!(down >= -32768.0 && down <= 32767.0)) return std::nullopt;
    return static_cast<std::int16_t>(down);
}

std::optional<std::int32_t> StrictTextToInt32(std::string_view text, DecimalParser parser) {
    const std::optional<double> d = TextToDouble(text, parser);
    if (!d) return std::nullopt;
    std::int32_t out = 0;
    if (!ToInt32Even(*d, out)) return std::nullopt;
    return out;
}

std::int32_t LenientTextToInt32(std::string_view text, DecimalParser parser) {
    std::string packed;
    packed.reserve(text.size());
    for (char c : text)
        if (!IsBlank(c)) packed.push_back(c);
    NumberSpan span;
    if (!ScanNumber(packed, 0, true, span)) return 0;
    const std::optional<double> d = Convert<double>(packed, span, parser);
    std::int32_t out = 0;
    if (!d || !ToInt32Even(*d, out)) return 0;
    return out;
}

}  // namespace flurvane
