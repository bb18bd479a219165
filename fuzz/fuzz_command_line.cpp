// Fuzz target: any command-line text through the launch decision, compared
// with a plain table of the rules. Only the second byte counts (upper-cased
// for ASCII letters); "P" previews without loading the settings, "A" changes
// the password, "C" shows the settings, "S" runs the saver with the cursor
// hidden, the empty command line runs it with the cursor shown, anything else
// ends. The handle is read from the fourth byte on: strictly for "A"; for "P"
// as the preview's host, exactly when the text without its blanks and tabs is
// digits (up to 2^64-1), optionally after a minus sign, else by the lenient
// 32-bit reader, sign-extended; not at all otherwise.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "plain_numbers.h"
#include "settings/conversions.h"
#include "startup/launch.h"

namespace {

using namespace flurvane;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The strict conversion: the whole text a number, blanks around it allowed,
// then the nearest double rounded to the nearest integer, ties to even.
std::optional<std::int32_t> StrictHandle(std::string_view text) {
    const std::optional<double> value = plain::ToDouble(text);
    if (!value) return std::nullopt;
    return plain::NearestInt32(*value);
}

// The preview host, worked out digit by digit in 128 bits so that an
// overflow past 2^64-1 cannot hide.
std::uint64_t PreviewHost(std::string_view text) {
    std::string packed;
    for (char c : text)
        if (c != ' ' && c != '\t') packed.push_back(c);
    std::string_view digits(packed);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    bool exact = !digits.empty();
    unsigned __int128 value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || value > UINT64_MAX) {
            exact = false;
            break;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (exact && value <= UINT64_MAX) {
        const auto v = static_cast<std::uint64_t>(value);
        return negative ? ~v + 1 : v;
    }
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(LenientTextToInt32(text)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const LaunchDecision got = DecideLaunch(line);

    char letter = '\0';
    if (line.size() >= 2) {
        letter = line[1];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    }
    const std::string_view rest = line.size() > 3 ? line.substr(3) : std::string_view();

    LaunchMode mode = LaunchMode::End;
    std::optional<std::int32_t> handle;
    std::uint64_t previewHost = 0;
    if (letter == 'P') {
        mode = LaunchMode::Preview;
        previewHost = PreviewHost(rest);
    } else if (letter == 'A') {
        mode = LaunchMode::PasswordChange;
        handle = StrictHandle(rest);
    } else if (letter == 'C') {
        mode = LaunchMode::Settings;
    } else if (letter == 'S' || line.empty()) {
        mode = LaunchMode::Saver;
    }

    if (got.ModeLetter != letter) Broken("wrong mode letter");
    if (got.Mode != mode) Broken("wrong mode");
    if (got.LoadSettings != (mode != LaunchMode::Preview)) Broken("wrong settings decision");
    if (got.HideCursor != (letter == 'S')) Broken("wrong cursor decision");
    if (got.RunMode != (letter == 'S')) Broken("wrong run-mode decision");
    if (got.Handle != handle) Broken("wrong handle");
    if (got.PreviewHost != previewHost) Broken("wrong preview host");
    return 0;
}
