#include "settings/settings_store.h"

namespace flurvane {

Settings DefaultSettings() { return Settings{3, 10, 10, 800, 5, 1, 1, 1, 1}; }

}  // namespace flurvane
