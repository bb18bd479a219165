#pragma once
// The opening and closing zoom on X11: the outline of a rectangle drawn with
// four thin override-redirect windows, which show with and without a
// compositing window manager, moved through the core's zoom sequence.

#include <array>
#include <memory>
#include <vector>

#include "dialog/dialog_rules.h"

class QWidget;

namespace flurvane::qt {

class ZoomOutline {
public:
    ZoomOutline();
    ~ZoomOutline();
    ZoomOutline(const ZoomOutline&) = delete;
    ZoomOutline& operator=(const ZoomOutline&) = delete;

    // Shows the outline at each rectangle in turn, spread over
    // `kZoomDurationMs`, then hides it. Returns when the animation is over.
    void Run(const std::vector<ScreenRect>& sequence);

private:
    void Place(const ScreenRect& rect);

    std::array<std::unique_ptr<QWidget>, 4> edges_;
};

}  // namespace flurvane::qt
