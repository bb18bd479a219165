#include "prompt_painter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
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
    // Idle, Typing and Unlocked share the prompt's word.
    default: return texts.Prompt;
    }
}

std::string_view NoticeText(PromptNotice notice, const PromptTexts& texts) {
    switch (notice) {
    case PromptNotice::None: return {};
    case PromptNotice::TimedOut: return texts.TimedOut;
    case PromptNotice::Abandoned: return texts.Abandoned;
    case PromptNotice::Cancelled: return texts.Cancelled;
    case PromptNotice::NoCheck: return texts.NoCheck;
    }
    return {};
}

// One line of text centred on `cx` with its top at `top`, over a dark band
// so it reads over the sparks; returns its height.
double Line(cairo_t* cr, PangoLayout* layout, std::string_view text, double size, double cx, double top,
            Colour colour) {
    if (layout == nullptr || text.empty()) return 0;
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, (kPromptWidth - 16) * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    const double x = cx - w / 2.0;
    cairo_rectangle(cr, x - 6, top - 2, w + 12, h + 4);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_fill(cr);
    cairo_move_to(cr, x, top);
    cairo_set_source_rgba(cr, colour.R, colour.G, colour.B, 0.95);
    pango_cairo_show_layout(cr, layout);
    return h;
}

// The ring's centre and radius on the prompt's picture.
constexpr double kRingX = kPromptWidth / 2.0;
constexpr double kRingY = 160;
constexpr double kRingRadius = 56;
constexpr Colour kWhite{1, 1, 1};

// The ring over its dark disc, dashed while the check runs, with an outer
// ring once the password is full.
void DrawRing(cairo_t* cr, const LockPrompt& prompt) {
    const Colour ring = RingColour(prompt);
    // A dark disc inside the ring keeps the text readable over the sparks.
    cairo_arc(cr, kRingX, kRingY, kRingRadius, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_fill(cr);

    cairo_set_line_width(cr, 8);
    cairo_arc(cr, kRingX, kRingY, kRingRadius, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, ring.R, ring.G, ring.B, 0.9);
    if (prompt.State() == PromptState::Checking) {
        const double dash[] = {14, 8};
        cairo_set_dash(cr, dash, 2, 0);
    }
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    if (prompt.Full()) {
        cairo_set_line_width(cr, 3);
        cairo_arc(cr, kRingX, kRingY, kRingRadius + 7, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, kChecking.R, kChecking.G, kChecking.B, 0.9);
        cairo_stroke(cr);
    }
}

// The state's text inside the ring, in the fonts there are.
void DrawStateText(cairo_t* cr, PangoLayout* layout, const LockPrompt& prompt, const PromptTexts& texts) {
    if (layout == nullptr) return;
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, 15 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    const std::string_view text = TextFor(prompt, texts);
    pango_layout_set_width(layout, -1);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    // Wider than the ring (the refusal's words): below it instead.
    const bool inside = w <= 2 * (kRingRadius - 10);
    const double tx = kRingX - w / 2.0;
    const double ty = inside ? kRingY - h / 2.0 : kRingY + kRingRadius + 8;
    cairo_move_to(cr, tx, ty);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    pango_cairo_show_layout(cr, layout);
}

// One dot per character, never the characters; a hollow one after them
// while a dead key waits for its letter. `top`: the first row's centre.
void DrawDots(cairo_t* cr, const LockPrompt& prompt, double top, double step) {
    const int dots = static_cast<int>(std::min<std::size_t>(prompt.Dots(), kDotsPerRow * kDotRows));
    const int shown = std::min(dots + (prompt.Composing() ? 1 : 0), kDotsPerRow * kDotRows);
    const auto dotAt = [&](int i, double& x, double& y) {
        const int row = i / kDotsPerRow;
        const int inRow = std::min(shown - row * kDotsPerRow, kDotsPerRow);
        x = kRingX - (inRow - 1) * step / 2 + (i % kDotsPerRow) * step;
        y = top + row * step;
    };
    for (int i = 0; i < dots; ++i) {
        double x = 0, y = 0;
        dotAt(i, x, y);
        cairo_arc(cr, x, y, 3, 0, 2 * M_PI);
        cairo_close_path(cr);
    }
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_fill(cr);
    if (shown > dots) {
        double x = 0, y = 0;
        dotAt(dots, x, y);
        cairo_set_line_width(cr, 1.5);
        cairo_arc(cr, x, y, 3, 0, 2 * M_PI);
        cairo_stroke(cr);
    }
}

// The lines under the dots from `lineTop` down: the notice, Caps Lock, then
// the layout and the attempts.
void DrawNotices(cairo_t* cr, PangoLayout* layout, const LockPrompt& prompt, const PromptTexts& texts,
                 const PromptExtras& extras, double lineTop) {
    const std::string_view notice =
        !extras.Message.empty() ? std::string_view(extras.Message) : NoticeText(prompt.Notice(), texts);
    lineTop += Line(cr, layout, notice, 14, kRingX, lineTop, kWhite) + 6;
    if (extras.CapsLock) lineTop += Line(cr, layout, texts.CapsLock, 15, kRingX, lineTop, kChecking) + 6;
    std::string status = extras.Layout;
    if (prompt.Attempts() > 0) {
        if (!status.empty()) status += "  ·  ";
        status += std::string(texts.Attempts) + std::to_string(prompt.Attempts());
    }
    Line(cr, layout, status, 14, kRingX, lineTop, kWhite);
}

void Draw(cairo_t* cr, const LockPrompt& prompt, const PromptTexts& texts, const PromptExtras& extras) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // The clock and the date.
    if (!extras.Time.empty()) {
        const double h = Line(cr, layout, extras.Time, 44, kRingX, 4, kWhite);
        Line(cr, layout, extras.Date, 15, kRingX, 4 + h + 4, kWhite);
    }
    DrawRing(cr, prompt);
    DrawStateText(cr, layout, prompt, texts);
    const double step = 10;
    const double top = kRingY + kRingRadius + 40;
    DrawDots(cr, prompt, top, step);
    DrawNotices(cr, layout, prompt, texts, extras, top + kDotRows * step + 6);
    if (layout != nullptr) g_object_unref(layout);
}

}  // namespace

int PromptPixels(int size, double scale) {
    // Rounded up so a fractional scale cuts off no edge: 260 at 1.33 is 345.8, so 346 pixels.
    // Scales below 1 count as 1.
    return static_cast<int>(std::ceil(size * std::max(scale, 1.0)));
}

bool PaintPrompt(const LockPrompt& prompt, const PromptTexts& texts, const PromptExtras& extras, double scale,
                 int maxWidth, int maxHeight, OverlayImage& image, std::string* why) {
    scale = std::max(scale, 1.0);
    const int fullWidth = PromptPixels(kPromptWidth, scale);
    const int fullHeight = PromptPixels(kPromptHeight, scale);
    const int width = std::max(0, std::min(fullWidth, maxWidth));
    const int height = std::max(0, std::min(fullHeight, maxHeight));
    try {
        if (image.Width != width || image.Height != height) {
            image.Pixels.clear();
            image.Pixels.shrink_to_fit();
            image.Width = 0;
            image.Height = 0;
            image.Pixels.assign(static_cast<std::size_t>(width) * height, 0);
            image.Width = width;
            image.Height = height;
        } else {
            std::fill(image.Pixels.begin(), image.Pixels.end(), 0u);
        }
    } catch (const std::bad_alloc&) {
        image = OverlayImage{};
        if (why != nullptr) *why = "no memory for its picture";
        return false;
    }
    if (width == 0 || height == 0) {
        if (why != nullptr) *why = "no room on the output";
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(image.Pixels.data()), CAIRO_FORMAT_ARGB32, width, height, width * 4);
    if (const cairo_status_t status = cairo_surface_status(surface); status != CAIRO_STATUS_SUCCESS) {
        if (why != nullptr) *why = cairo_status_to_string(status);
        cairo_surface_destroy(surface);
        image = OverlayImage{};
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    const cairo_status_t status = cairo_status(cr);
    const bool ok = status == CAIRO_STATUS_SUCCESS;
    if (!ok && why != nullptr) *why = cairo_status_to_string(status);
    if (ok) {
        // The middle of the whole prompt where the output is smaller.
        cairo_translate(cr, (width - fullWidth) / 2.0, (height - fullHeight) / 2.0);
        cairo_scale(cr, scale, scale);
        Draw(cr, prompt, texts, extras);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!ok) image = OverlayImage{};
    return ok;
}

}  // namespace flurvane::lock
