// Fuzz target: any INI file content is loaded as the settings, and every
// field must hold what the rules give for its stored text: the default for
// an empty or missing value, the value converted by the number rules, or the
// 0 the record starts with when the text does not convert (load_rules.h);
// the monitor mode is the one its stored word names, else the default.
// The frames target makes the same check but runs a few dozen inputs a
// second; this one explores the reader and the conversions at full speed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "load_rules.h"
#include "memory_file_system.h"
#include "settings/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace flurvane;
    const std::string path = "/fuzz/Flurvane.ini";
    MemoryFileSystem files;
    files.Files[path] = std::string(reinterpret_cast<const char*>(data), size);
    Settings settings;
    MonitorMode monitors = MonitorMode::Primary;
    LoadSettings(settings, monitors, files, path);
    if (!plain::LoadedByTheRules(settings, files.Files[path])) {
        std::fprintf(stderr, "a stored value did not load by the conversion rules\n");
        std::abort();
    }
    if (monitors != plain::ExpectedMonitorMode(files.Files[path])) {
        std::fprintf(stderr, "the monitor mode did not load by its rule\n");
        std::abort();
    }
    return 0;
}
