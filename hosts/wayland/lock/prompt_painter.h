#pragma once
// Draws the prompt's image with Cairo and Pango: a ring whose colour says
// the state (grey idle, blue typing, amber checking, red refused; white
// with an amber rim when full), one dot per character typed below it, and
// the state's short text. Pango finds a font through fontconfig; without a
// font that has the Japanese glyphs the text shows as whatever it can, and
// the ring and the dots say the rest.

#include <cstdint>
#include <string>

#include "lock_prompt.h"
#include "prompt_overlay.h"

namespace flurvane::lock {

// The image's size at scale 1 (it grows with the output's scale).
constexpr int kPromptWidth = 360;
constexpr int kPromptHeight = 260;

// Draws the prompt as it stands into `image` at `scale` (output pixels per
// surface unit, 1 or more), resizing the image only when the scale changed.
// Returns false when Cairo could not draw (the image is then transparent),
// with Cairo's reason in `why` where given.
bool PaintPrompt(const LockPrompt& prompt, const PromptTexts& texts, double scale, OverlayImage& image,
                 std::string* why = nullptr);

// The image's size at `scale`.
int PromptPixels(int size, double scale);

}  // namespace flurvane::lock
