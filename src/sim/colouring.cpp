// Emitter colours: the head gets a random hue and each follower is turned
// further by the same angle, so the chain runs once around the hue hexagon.

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "sim/emitters.h"

namespace flurvane {
namespace {

enum Channel { kRed = 0, kGreen = 1, kBlue = 2 };

// The six sectors of the hue hexagon: which channel stands at the largest
// value M, which at the smallest m, which one moves, and whether it rises
// from m to M as the hue advances (otherwise it falls from M to m).
struct Sector {
    Channel AtMax;
    Channel AtMin;
    Channel Free;
    bool Rises;
};

constexpr Sector kSectors[6] = {
    {kRed, kBlue, kGreen, true},    // red to yellow
    {kGreen, kBlue, kRed, false},   // yellow to green
    {kGreen, kRed, kBlue, true},    // green to cyan
    {kBlue, kRed, kGreen, false},   // cyan to blue
    {kBlue, kGreen, kRed, true},    // blue to magenta
    {kRed, kGreen, kBlue, false},   // magenta to red
};

int FindSector(const float c[3], float M, float m) {
    if (c[kRed] == M) return c[kBlue] == m ? 0 : 5;
    if (c[kRed] == m) return c[kGreen] == M ? 2 : 3;
    return c[kBlue] == M ? 4 : 1;
}

}  // namespace

void PrepareHueStep(HueCursor& hue, float amount, float range) {
    const auto p = static_cast<float>(std::fabs(static_cast<double>(amount)) /
                                      (std::fabs(static_cast<double>(range)) / 6.0));
    const double pd = p;
    if (p < 1.0f) return;
    if (p < 2.0f) hue.HueRest1 = static_cast<float>(pd - 1.0);
    else if (p < 3.0f) hue.HueRest2 = static_cast<float>(pd - 2.0);
    else if (p < 4.0f) hue.HueRest3 = static_cast<float>(pd - 3.0);
    else if (p < 5.0f) hue.HueRest4 = static_cast<float>(pd - 4.0);
    else if (p < 6.0f) hue.HueRest5 = static_cast<float>(6.0 - pd);
}

void ShiftHue(HueCursor& hue) {
    float c[3] = {hue.HueRed, hue.HueGreen, hue.HueBlue};
    const float M = std::max({c[0], c[1], c[2]});
    const float m = std::min({c[0], c[1], c[2]});
    const double S = Byte(static_cast<double>(M) - m);
    const int sector = FindSector(c, M, m);
    if (!(hue.HueShift < 6.0f)) return;
    const int k = static_cast<int>(std::floor(hue.HueShift));
    const double f = c[kSectors[sector].Free];

    int moveSector = sector;  // the sector in which the free channel moves
    bool forward = true;      // direction of travel around the hexagon
    double moved = 0;
    if (k == 0) {
        moved = kSectors[sector].Rises ? f + S * hue.HueShift : f - S * hue.HueShift;
    } else if (k <= 4) {
        // Jump k sectors ahead, keeping the fraction along the sector, then
        // move by the rest; one expression, stored once.
        moveSector = (sector + k) % 6;
        const Sector& t = kSectors[moveSector];
        const float rests[5] = {0, hue.HueRest1, hue.HueRest2, hue.HueRest3, hue.HueRest4};
        const double rest = rests[k];
        c[t.AtMax] = M;
        c[t.AtMin] = m;
        const double start = (k % 2 == 1) ? (static_cast<double>(M) + m) - f : f;
        moved = t.Rises ? start + S * rest : start - S * rest;
    } else {
        // Five sixths forward is one sixth less than a turn backward.
        forward = false;
        moved = kSectors[sector].Rises ? f - S * hue.HueRest5 : f + S * hue.HueRest5;
    }

    const Sector& ms = kSectors[moveSector];
    const bool up = (ms.Rises == forward);
    float& channel = c[ms.Free];
    channel = static_cast<float>(moved);

    // Overshoot: the excess carries into the free channel of the next sector
    // along the direction of travel.
    float excess = 0;
    bool over = false;
    if (up && channel > M) {
        excess = static_cast<float>(static_cast<double>(channel) - M);
        channel = M;
        over = true;
    } else if (!up && channel < m) {
        excess = static_cast<float>(static_cast<double>(m) - channel);
        channel = m;
        over = true;
    }
    if (over) {
        const int next = forward ? (moveSector + 1) % 6 : (moveSector + 5) % 6;
        const Sector& ns = kSectors[next];
        // Travelling forward, a falling channel starts at M; backward, a
        // rising one does.
        const bool startsAtMax = forward ? !ns.Rises : ns.Rises;
        c[ns.Free] = startsAtMax ? static_cast<float>(static_cast<double>(M) - excess)
                                 : static_cast<float>(static_cast<double>(m) + excess);
    }

    hue.HueRed = c[kRed];
    hue.HueGreen = c[kGreen];
    hue.HueBlue = c[kBlue];
}

void ColourEmitters(EmitterChain& chain) {
    HueCursor& hue = chain.Hue;
    hue.HueRed = chain.BaseRed;
    hue.HueGreen = chain.BaseGreen;
    hue.HueBlue = chain.BaseBlue;
    hue.HueShift = chain.BaseHue;
    PrepareHueStep(hue, hue.HueShift, 6.0f);
    ShiftHue(hue);
    if (chain.LastEmitter > 0) {
        hue.HueShift = static_cast<float>(static_cast<double>(chain.HueSpan) / chain.LastEmitter);
        PrepareHueStep(hue, hue.HueShift, 6.0f);
    }
    for (std::int32_t i = 0; i <= chain.LastEmitter; ++i) {
        Emitter& e = chain.Emitters[i];
        e.GlowBase = 255.0f;
        e.Blue = Byte(hue.HueBlue);
        e.Green = Byte(hue.HueGreen);
        e.Red = Byte(hue.HueRed);
        ShiftHue(hue);
    }
}

}  // namespace flurvane
