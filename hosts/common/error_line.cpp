#include "error_line.h"

#include <cstdio>
#include <string>

namespace flurvane {
namespace {

std::string& ProgramName() {
    static std::string name = "flurvane";
    return name;
}

}  // namespace

void SetProgramName(std::string_view name) { ProgramName() = std::string(name); }

void SayError(std::string_view what) {
    // One write, so lines of two processes sharing stderr do not interleave.
    const std::string line = ProgramName() + ": " + std::string(what) + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace flurvane
