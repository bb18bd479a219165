#pragma once
// The settings of the "heavy" scenario, the most drawing the dialog allows:
// the largest sparks, the strongest explosion and scatter, the most sparks,
// and no re-rolls, so every frame of a run draws as much as any can. The
// golden frames, the unit tests and the benchmark all run this one setting.

#include "settings/settings.h"
#include "settings/settings_store.h"

namespace flurvane {

inline Settings HeavySettings() {
    Settings s = DefaultSettings();
    s.Size = 10;
    s.Explosion = 100;
    s.Scatter = 100;
    s.Quantity = 1000;
    s.SizeRandom = s.ExplosionRandom = s.ScatterRandom = s.QuantityRandom = 0;
    return s;
}

}  // namespace flurvane
