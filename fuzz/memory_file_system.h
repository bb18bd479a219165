#pragma once
// A settings file system held in memory, for the fuzz targets and tests: one
// map from path to bytes, and switches that make reads or replacements fail
// as a full disk or a broken file would.

#include <map>
#include <string>
#include <string_view>

#include "settings/settings_file_system.h"

namespace flurvane {

class MemoryFileSystem final : public SettingsFileSystem {
public:
    std::map<std::string, std::string> Files;
    bool FailReads = false;
    bool FailReplaces = false;
    int Replaces = 0;

    FileReadResult ReadWhole(const std::string& path, std::string& bytes) override {
        bytes.clear();
        const auto it = Files.find(path);
        if (it == Files.end()) return FileReadResult::Missing;
        if (FailReads) return FileReadResult::Failed;
        bytes = it->second;
        return FileReadResult::Read;
    }

    bool ReplaceWhole(const std::string& path, std::string_view bytes) override {
        if (FailReplaces) return false;
        Files[path] = std::string(bytes);
        ++Replaces;
        return true;
    }

    bool CanCreateFileIn(const std::string&) override { return !FailReplaces; }
};

}  // namespace flurvane
