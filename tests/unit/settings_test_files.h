/*
 * Tests seed and inspect the public members directly, while the code under test goes through the
 * overridden methods. Reads and replacements share one path-to-bytes map, so a read returns what
 * the last successful replacement stored.
 */
#pragma once
// An in-memory SettingsFileSystem for tests, with failures to inject.

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "settings/settings_file_system.h"

namespace flurvane::testing {

// What the dialog saves for the defaults, in the file's bytes.
inline const std::string kDefaultsFile =
    "[Section]\r\n"
    "\xBB\xB2\xBD\xDE= 3\r\n"
    "\x94\x9A\x94\xAD\x93\x78= 10\r\n"
    "\x94\xF2\x8E\x55\x93\x78= 10\r\n"
    "\x90\x94\x97\xCA= 800\r\n"
    "\xBD\xCA\xDF\xDD= 5\r\n"
    "\xBB\xB2\xBD\xDE(\xD7\xDD\xC0\xDE\xD1)= 1\r\n"
    "\x94\x9A\x94\xAD\x93\x78(\xD7\xDD\xC0\xDE\xD1)= 1\r\n"
    "\x94\xF2\x8E\x55\x93\x78(\xD7\xDD\xC0\xDE\xD1)= 1\r\n"
    "\x90\x94\x97\xCA(\xD7\xDD\xC0\xDE\xD1)= 1\r\n";

class MemoryFiles final : public SettingsFileSystem {
public:
    std::map<std::string, std::string> Files;
    std::set<std::string> Unreadable;  // these paths exist but fail to read
    bool FailReplace = false;
    std::string Reason;  // what FailureReason reports
    bool Creatable = true;
    int Replacements = 0;

    FileReadResult ReadWhole(const std::string& path, std::string& bytes) override {
        // Cleared first, so a failed or missing read leaves none of the caller's old bytes behind.
        bytes.clear();
        // Tested before Files, so a listed path gives Failed, not Missing, even without an entry
        // there.
        if (Unreadable.count(path) != 0) return FileReadResult::Failed;
        const auto it = Files.find(path);
        if (it == Files.end()) return FileReadResult::Missing;
        bytes = it->second;
        return FileReadResult::Read;
    }
    bool ReplaceWhole(const std::string& path, std::string_view bytes) override {
        // An injected failure leaves the old content in place, and Replacements counts successes
        // only.
        if (FailReplace) return false;
        ++Replacements;
        Files[path] = std::string(bytes);
        return true;
    }
    // One answer for every folder; ReplaceWhole does not consult it.
    bool CanCreateFileIn(const std::string&) override { return Creatable; }
    std::string FailureReason() const override { return Reason; }
};

}  // namespace flurvane::testing
