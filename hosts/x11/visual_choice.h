#pragma once
// Which of a screen's visuals the saver window uses. Kept free of Xlib so
// the rule can be checked without a server.

#include <span>

namespace flurvane::x11 {

// What the choice needs to know of one visual of a screen.
struct VisualCandidate {
    bool IsTrueColor = false;  // class TrueColor (fixed red, green and blue masks)
    int Depth = 0;           // planes
    bool Default = false;    // the screen's default visual
};

// The fewest planes a visual needs: the sparks' colour ramps show as bands
// of a few flat colours below 15 (and not at all in 8-bit colormaps).
inline constexpr int kMinimumVisualDepth = 15;

// The index of the visual to use, or -1 when the screen has no TrueColor
// visual of kMinimumVisualDepth planes or more. The default visual when it
// qualifies (it needs no colormap of its own); else a 24-plane one, else the
// deepest of at most 30 planes, else a 32-plane one (its fourth byte is
// alpha, which the surface leaves at 0: a compositor would show it clear).
// Among equals, the first listed.
int ChooseVisual(std::span<const VisualCandidate> visuals);

}  // namespace flurvane::x11
