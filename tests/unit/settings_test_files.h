#pragma once
// An in-memory SettingsFileSystem for tests, with failures to inject.

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "settings/settings_file_system.h"

namespace flurvane::testing {

class MemoryFiles final : public SettingsFileSystem {
public:
    std::map<std::string, std::string> Files;
    std::set<std::string> Unreadable;  // these paths exist but fail to read
    bool FailReplace = false;
    bool Creatable = true;
    int Replacements = 0;

    FileReadResult ReadWhole(const std::string& path, std::string& bytes) override {
        bytes.clear();
        if (Unreadable.count(path) != 0) return FileReadResult::Failed;
        const auto it = Files.find(path);
        if (it == Files.end()) return FileReadResult::Missing;
        bytes = it->second;
        return FileReadResult::Read;
    }
    bool ReplaceWhole(const std::string& path, std::string_view bytes) override {
        if (FailReplace) return false;
        ++Replacements;
        Files[path] = std::string(bytes);
        return true;
    }
    bool CanCreateFileIn(const std::string&) override { return Creatable; }
};

}  // namespace flurvane::testing
