#pragma once
// Draws the prompt's image with Cairo and Pango: the clock and the date
// above, a ring whose colour says the state (grey idle, blue typing, amber
// checking, red refused; white with an amber rim when full; a hollow dot
// beside the dots while a dead key waits), one dot per character typed
// below it, the state's short text, and lines under the dots: a notice or
// PAM's text, the Caps Lock warning, the layout's name and the failed
// attempts. Pango finds a font through fontconfig; without a font that has
// the Japanese glyphs the text shows as whatever it can, and the ring and
// the dots say the rest.

#include <cstdint>
#include <string>

#include "lock_prompt.h"
#include "prompt_overlay.h"

namespace flurvane::lock {

// The image's size at scale 1 (it grows with the output's scale, up to the
// output's own size).
constexpr int kPromptWidth = 400;
constexpr int kPromptHeight = 430;

// What the prompt shows beside its state.
struct PromptExtras {
    std::string Time;     // the clock ("14:05"); empty: no clock
    std::string Date;     // the date in the locale's form
    std::string Layout;   // the keyboard layout's name, when there are several
    std::string Message;  // PAM's latest text for the user, while it shows
    bool CapsLock = false;
};

// Draws the prompt as it stands into `image` at `scale` (output pixels per
// surface unit, 1 or more), at most `maxWidth` x `maxHeight` pixels (the
// output's size; the middle of the prompt shows when it is larger),
// resizing the image only when its size changed. Returns false when the
// image could not be made or Cairo could not draw (the image is then
// empty), with the reason in `why` where given.
bool PaintPrompt(const LockPrompt& prompt, const PromptTexts& texts, const PromptExtras& extras, double scale,
                 int maxWidth, int maxHeight, OverlayImage& image, std::string* why = nullptr);

// The image's size at `scale`, before the output's bound.
int PromptPixels(int size, double scale);

}  // namespace flurvane::lock
