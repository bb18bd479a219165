/*
 * Finds windows by title anywhere in the X display's window trees and writes titles in a form the
 * same search can read back. A search walks each screen's tree from its root window, reads up to
 * two title properties of each window it visits, turns them into UTF-8 and compares whole strings,
 * stopping at the first match. Windows may vanish during the walk, so an error handler that
 * survives X errors must already be installed: Xlib's default one exits the process.
 */
#include "x11_titles.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "error_trap.h"

namespace flurvane::x11 {
namespace {

// The text of one property as UTF-8, or nothing.
bool ReadTextProperty(Display* display, Window window, Atom property, std::string& out) {
    XTextProperty text{};
    if (XGetTextProperty(display, window, &text, property) == 0 || text.value == nullptr) return false;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    bool ok = false;
    if (text.format != 8) {
        // Not text.
    } else if (text.encoding == utf8) {
        out.assign(reinterpret_cast<const char*>(text.value), text.nitems);
        ok = true;
    } else if (text.encoding == XA_STRING) {
        // STRING is Latin-1: each byte is one code point.
        out.clear();
        for (unsigned long i = 0; i < text.nitems; ++i) {
            const unsigned char c = text.value[i];
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else {
                // Code points 0x80 to 0xFF take two bytes in UTF-8: 0xE9 gives 0xC0 | 3 = 0xC3,
                // then 0x80 | 0x29 = 0xA9.
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        ok = true;
    } else {
        char** list = nullptr;
        int count = 0;
        // A positive result counts characters that could not be converted, so only a complete
        // conversion is accepted. Of several strings, the first is the title.
        if (Xutf8TextPropertyToTextList(display, &text, &list, &count) == Success && count > 0 &&
            list != nullptr) {
            out = list[0];
            ok = true;
        }
        if (list != nullptr) XFreeStringList(list);
    }
    XFree(text.value);
    // A property may carry a trailing NUL; titles compare without it.
    while (ok && !out.empty() && out.back() == '\0') out.pop_back();
    return ok;
}

bool Matches(const std::vector<std::string>& have, const std::vector<std::string>& wanted) {
    for (const std::string& h : have)
        for (const std::string& w : wanted)
            if (h == w) return true;
    return false;
}

// Depth first, testing a window before its children, so an outer window wins over a match inside
// it.
Window Search(Display* display, Window window, const std::vector<std::string>& titles, int depth) {
    if (Matches(WindowTitles(display, window), titles)) return window;
    // Bounds the recursion: the root is depth 0, and windows at depth 65 still have their titles
    // compared but their children are not read.
    if (depth > 64) return None;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return None;
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i)
        found = Search(display, children[i], titles, depth + 1);
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

// Empty when neither property is readable; a title set by SetWindowTitle comes back twice, which
// does not affect matching.
std::vector<std::string> WindowTitles(Display* display, Window window) {
    std::vector<std::string> titles;
    std::string text;
    if (ReadTextProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), text))
        titles.push_back(text);
    if (ReadTextProperty(display, window, XA_WM_NAME, text)) titles.push_back(text);
    return titles;
}

Window FindTitledWindow(Display* display, const std::vector<std::string>& titles) {
    // The tree is read without a server grab; windows that vanish meanwhile
    // raise errors that the trap swallows.
    Window found = None;
    for (int screen = 0; screen < ScreenCount(display) && found == None; ++screen)
        found = Search(display, RootWindow(display, screen), titles, 0);
    TrapErrors(display);
    return found;
}

bool TitledWindowExists(Display* display, const std::vector<std::string>& titles) {
    return FindTitledWindow(display, titles) != None;
}

void SetWindowTitle(Display* display, Window window, const std::string& utf8Title) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8Title.data());
    const int length = static_cast<int>(utf8Title.size());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, bytes, length);
    // Bytes below 0x80 mean the same in Latin-1 and UTF-8, so an ASCII title can be labelled
    // STRING without converting it.
    bool ascii = true;
    for (unsigned char c : utf8Title) ascii = ascii && c < 0x80;
    // WM_NAME is Latin-1 by definition; a title beyond ASCII goes there as
    // UTF8_STRING, which window managers and Xutf8 readers understand.
    XChangeProperty(display, window, XA_WM_NAME, ascii ? XA_STRING : utf8, 8, PropModeReplace,
                    bytes, length);
}

}  // namespace flurvane::x11
