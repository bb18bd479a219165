/*
 * Builds a cursor from a one-pixel mask with its bit clear, so nothing is painted.
 */
#include "blank_cursor.h"

namespace flurvane::x11 {

Cursor CreateBlankCursor(Display* display, Window window) {
    static const char kEmpty[1] = {0};
    const Pixmap pixmap = XCreateBitmapFromData(display, window, kEmpty, 1, 1);
    XColor black{};
    const Cursor cursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
    // The cursor does not need its pixmap once created.
    XFreePixmap(display, pixmap);
    return cursor;
}

}  // namespace flurvane::x11
