// The saver window's visual, chosen from a screen's list.

#include <gtest/gtest.h>

#include <vector>

#include "visual_choice.h"

namespace flurvane::x11 {
namespace {

// The first field says whether the visual is TrueColor. The two helpers differ only there, so
// Other stands for any other class, DirectColor included.
VisualCandidate True(int depth, bool isDefault = false) { return {true, depth, isDefault}; }
VisualCandidate Other(int depth, bool isDefault = false) { return {false, depth, isDefault}; }

// The order the cases pin down: a qualifying default, then 24 planes, then the deepest up to 30,
// then 32. A visual that is not TrueColor or has fewer than 15 planes is passed over, even as the
// default.
TEST(VisualChoice, ATrueColorVisualOf15PlanesOrMore) {
    const struct {
        const char* name;
        std::vector<VisualCandidate> visuals;
        // Index into visuals, or -1 for none. The first of equals wins: with 24-plane entries at 2
        // and 3, 2 is expected.
        int chosen;
    } cases[] = {
        {"the default when it qualifies", {True(32), True(24), True(16, true)}, 2},
        {"a 24-plane one beside an 8-bit default", {Other(8, true), True(8), True(24), True(24)}, 2},
        {"beside a DirectColor default", {Other(24, true), Other(24), True(24)}, 2},
        {"24 planes before deeper or shallower", {True(30), True(16), True(24), True(32)}, 2},
        {"else the deepest of up to 30", {True(15), True(30), True(16), True(32)}, 1},
        {"16 planes before 15", {True(15), True(16)}, 1},
        {"15 planes are enough", {Other(8, true), True(15)}, 1},
        {"32 planes as the last resort", {Other(8, true), True(32)}, 1},
        {"a TrueColor default of 8 planes is not used", {True(8, true), True(24)}, 1},
        {"an 8-bit screen has none", {Other(8, true), True(8), Other(8), True(12), Other(24)}, -1},
        {"no visuals at all", {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseVisual(c.visuals), c.chosen);
    }
}

}  // namespace
}  // namespace flurvane::x11
