/*
 * Reads the two test values strictly and turns them into the options a saver run starts with. Each
 * text must match in full and lie in range; otherwise its option stays unset and a complaint is
 * added, so a mistyped value costs the aid and not the run. Parsing works on plain strings, and a
 * separate step fetches these from the environment, prints the complaints and adds the drawing
 * path.
 */
#include "test_aids.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "base/environment.h"
#include "error_line.h"

namespace flurvane {
namespace {

bool AllDigits(std::string_view text) {
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The characters are checked first because from_chars alone would also take a minus sign, "inf" or
// "nan". Both ".5" and "5." pass, since one side of the point may be empty; "1.2.3" fails because
// its second point lands in the fraction.
std::optional<double> ReadStep(std::string_view text) {
    const auto dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if ((whole.empty() && fraction.empty()) || !AllDigits(whole) || !AllDigits(fraction)) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < 0.0001 || value > 10) return std::nullopt;
    return value;
}

std::optional<std::int64_t> ReadFrame(std::string_view text) {
    if (text.empty() || !AllDigits(text)) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits comes back as an error, so it is refused and not wrapped. "0"
    // fails the last test, and "007" gives 7.
    if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
    return value;
}

}  // namespace

TestAids ReadTestAids(const char* timeStep, const char* holdFrame) {
    TestAids aids;
    // An empty value counts as set and gives a complaint; only null passes silently.
    if (timeStep != nullptr) {
        if (const auto step = ReadStep(timeStep))
            aids.TimeStep = static_cast<float>(*step);
        else
            aids.Complaints.push_back(std::string("ignoring ") + kTestTimeStepVariable + "='" + timeStep +
                                      "' (want a time step from 0.0001 to 10)");
    }
    if (holdFrame != nullptr) {
        if (const auto frame = ReadFrame(holdFrame))
            aids.HoldFrame = *frame;
        else
            aids.Complaints.push_back(std::string("ignoring ") + kTestHoldFrameVariable + "='" + holdFrame +
                                      "' (want a frame number, 1 or more)");
    }
    return aids;
}

SaverRunOptions TestAidOptions() {
    const TestAids aids = ReadTestAids(std::getenv(kTestTimeStepVariable), std::getenv(kTestHoldFrameVariable));
    for (const std::string& complaint : aids.Complaints) SayError(complaint);
    SaverRunOptions options;
    // The drawing path too, read here once for every saver the program
    // starts, so a passed-over FLURVANE_RASTER is said once.
    const RasterChoice raster = RasterFromEnvironment(ProcessEnvironment());
    if (!raster.Complaint.empty()) SayError(raster.Complaint);
    options.Raster = raster.Row;
    options.FixedTimeStep = aids.TimeStep;
    options.HoldFrame = aids.HoldFrame;
    return options;
}

}  // namespace flurvane
