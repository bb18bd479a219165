#pragma once
// Loading the settings (placeholder until the INI store lands).

#include <string>

#include "settings/settings.h"

namespace flurvane {

Settings DefaultSettings();

}  // namespace flurvane
