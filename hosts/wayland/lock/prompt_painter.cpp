#include "prompt_painter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace flurvane::lock {
namespace {

struct Colour {
    double R, G, B;
};

constexpr Colour kIdle{0.55, 0.55, 0.6};
constexpr Colour kTyping{0.25, 0.55, 1.0};
constexpr Colour kChecking{1.0, 0.7, 0.15};
constexpr Colour kRefused{0.95, 0.2, 0.2};
constexpr Colour kFull{1.0, 1.0, 1.0};

// Dots per row below the ring, and rows at most: room for every character
// of a full buffer of one-byte characters.
constexpr int kDotsPerRow = 32;
constexpr int kDotRows = 8;

Colour RingColour(const LockPrompt& prompt) {
    switch (prompt.State()) {
    case PromptState::Idle: return kIdle;
    case PromptState::Typing: return prompt.Full() ? kFull : kTyping;
    case PromptState::Checking: return kChecking;
    case PromptState::Refused: return kRefused;
    case PromptState::Unlocked: return kTyping;
    }
    return kIdle;
}

std::string_view TextFor(const LockPrompt& prompt, const PromptTexts& texts) {
    switch (prompt.State()) {
    case PromptState::Checking: return texts.Checking;
    case PromptState::Refused: return texts.Refused;
    default: return texts.Prompt;
    }
}

void Draw(cairo_t* cr, const LockPrompt& prompt, const PromptTexts& texts, double scale) {
    cairo_scale(cr, scale, scale);
    const double cx = kPromptWidth / 2.0;
    const double cy = 80;
    const double radius = 56;
    const Colour ring = RingColour(prompt);

    // A dark disc inside the ring keeps the text readable over the sparks.
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_fill(cr);

    cairo_set_line_width(cr, 8);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, ring.R, ring.G, ring.B, 0.9);
    if (prompt.State() == PromptState::Checking) {
        const double dash[] = {14, 8};
        cairo_set_dash(cr, dash, 2, 0);
    }
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    if (prompt.Full()) {
        cairo_set_line_width(cr, 3);
        cairo_arc(cr, cx, cy, radius + 7, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, kChecking.R, kChecking.G, kChecking.B, 0.9);
        cairo_stroke(cr);
    }

    // The text inside the ring, in the fonts there are.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    if (layout != nullptr) {
        PangoFontDescription* font = pango_font_description_from_string("Sans");
        pango_font_description_set_absolute_size(font, 15 * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        const std::string_view text = TextFor(prompt, texts);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        // Wider than the ring (the refusal's words): below it instead.
        const bool inside = w <= 2 * (radius - 10);
        const double tx = cx - w / 2.0;
        const double ty = inside ? cy - h / 2.0 : cy + radius + 8;
        cairo_move_to(cr, tx, ty);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }

    // One dot per character, never the characters.
    const int dots = static_cast<int>(std::min<std::size_t>(prompt.Dots(), kDotsPerRow * kDotRows));
    const double step = 10;
    const double top = cy + radius + 40;
    for (int i = 0; i < dots; ++i) {
        const int row = i / kDotsPerRow;
        const int inRow = std::min(dots - row * kDotsPerRow, kDotsPerRow);
        const double x = cx - (inRow - 1) * step / 2 + (i % kDotsPerRow) * step;
        cairo_arc(cr, x, top + row * step, 3, 0, 2 * M_PI);
        cairo_close_path(cr);
    }
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_fill(cr);
}

}  // namespace

int PromptPixels(int size, double scale) {
    return static_cast<int>(std::ceil(size * std::max(scale, 1.0)));
}

bool PaintPrompt(const LockPrompt& prompt, const PromptTexts& texts, double scale, OverlayImage& image,
                 std::string* why) {
    const int width = PromptPixels(kPromptWidth, scale);
    const int height = PromptPixels(kPromptHeight, scale);
    if (image.Width != width || image.Height != height) {
        image.Width = width;
        image.Height = height;
        image.Pixels.assign(static_cast<std::size_t>(width) * height, 0);
    } else {
        std::fill(image.Pixels.begin(), image.Pixels.end(), 0u);
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(image.Pixels.data()), CAIRO_FORMAT_ARGB32, width, height, width * 4);
    if (const cairo_status_t status = cairo_surface_status(surface); status != CAIRO_STATUS_SUCCESS) {
        if (why != nullptr) *why = cairo_status_to_string(status);
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    const cairo_status_t status = cairo_status(cr);
    const bool ok = status == CAIRO_STATUS_SUCCESS;
    if (ok)
        Draw(cr, prompt, texts, std::max(scale, 1.0));
    else if (why != nullptr)
        *why = cairo_status_to_string(status);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace flurvane::lock
