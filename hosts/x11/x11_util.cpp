/*
 * Works on other clients' windows and selections through Xlib: title search, instance claim, title
 * setting, a blank cursor and window id parsing. A search runs from FindTitledWindow through
 * Search, which gets each visited window's titles from WindowTitles and compares them with
 * Matches. Windows can vanish during that walk, so InstallErrorTrap has to run first: Xlib's
 * default handler ends the process on a protocol error. The trap's flag is shared by the whole
 * process, and TrapErrors both reads and clears it. ClaimInstance and InstanceClaimed take their
 * atoms from the same helper, so claim and test agree on the names.
 */
#include "x11_util.h"

#include "display_backend.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace flurvane::x11 {
namespace {

bool g_errorSeen = false;

// Runs inside whichever Xlib call happens to read the error, where no further requests may be
// sent, so it just sets the flag. Xlib ignores the return value.
int RecordError(Display*, XErrorEvent*) {
    g_errorSeen = true;
    return 0;
}

// The text of one property as UTF-8, or nothing.
bool ReadTextProperty(Display* display, Window window, Atom property, std::string& out) {
    XTextProperty text{};
    if (XGetTextProperty(display, window, &text, property) == 0 || text.value == nullptr) return false;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    bool ok = false;
    if (text.format != 8) {
        // Not text.
    } else if (text.encoding == utf8) {
        // With format 8, nitems counts bytes, so the text is copied by length and not up to a
        // terminator.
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
                // Two-byte UTF-8: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        ok = true;
    } else {
        char** list = nullptr;
        int count = 0;
        // Other encodings, such as COMPOUND_TEXT, go through Xlib's converter. A positive result
        // counts characters it could not convert, so a partly converted title is rejected. Of
        // several strings the first is taken.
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

// Depth first, a window before its children. A window at depth 65 still has its own titles
// compared, but its children are not visited, which bounds the recursion.
Window Search(Display* display, Window window, const std::vector<std::string>& titles, int depth) {
    if (Matches(WindowTitles(display, window), titles)) return window;
    if (depth > 64) return None;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    // Fails when the window has vanished since its parent listed it; the caller's loop then goes
    // on with the next sibling.
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return None;
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i)
        found = Search(display, children[i], titles, depth + 1);
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

void InstallErrorTrap() { XSetErrorHandler(RecordError); }

bool TrapErrors(Display* display) {
    // Waits until the server has handled all requests sent so far, so that their errors have
    // reached the handler before the flag is read. Without it an error could show up in a later,
    // unrelated check.
    XSync(display, False);
    const bool seen = g_errorSeen;
    g_errorSeen = false;
    return seen;
}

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
    // Also clears the flag, so that errors from this walk do not turn up in the caller's next
    // check.
    TrapErrors(display);
    return found;
}

bool TitledWindowExists(Display* display, const std::vector<std::string>& titles) {
    return FindTitledWindow(display, titles) != None;
}

// For an instance named "demo", screen 1 gives "_FLURVANE_DEMO_INSTANCE_S1"; the main instance on
// screen 0 gives "_FLURVANE_INSTANCE_S0".
std::string InstanceSelectionName(std::string_view instance, int screen) {
    std::string name = "_FLURVANE_";
    if (instance != kMainInstance) {
        for (const char c : instance) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        name += '_';
    }
    return name + "INSTANCE_S" + std::to_string(screen);
}

namespace {

// One atom per screen, in screen order. Passing False creates an atom that does not exist yet, so
// a first process gets usable atoms too.
std::vector<Atom> InstanceSelections(Display* display, std::string_view instance) {
    std::vector<Atom> atoms;
    for (int screen = 0; screen < ScreenCount(display); ++screen)
        atoms.push_back(XInternAtom(display, InstanceSelectionName(instance, screen).c_str(), False));
    return atoms;
}

bool AnyOwned(Display* display, const std::vector<Atom>& atoms) {
    for (Atom atom : atoms)
        if (XGetSelectionOwner(display, atom) != None) return true;
    return false;
}

}  // namespace

// Tests without a server grab, so the answer can be out of date by the time the caller acts on it;
// ClaimInstance repeats the test under its grab.
bool InstanceClaimed(Display* display, std::string_view instance) {
    return AnyOwned(display, InstanceSelections(display, instance));
}

Window ClaimInstance(Display* display, std::string_view instance) {
    const std::vector<Atom> atoms = InstanceSelections(display, instance);
    XSetWindowAttributes attributes{};
    // Has to be selected before the property change below, or XWindowEvent would wait for an event
    // that the server never sends.
    attributes.event_mask = PropertyChangeMask;
    const Window owner = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                                       CopyFromParent, CWEventMask, &attributes);
    // A server time for the claim (the rules for selections ask for one, not
    // CurrentTime): the time stamp of a change to a property of our own.
    const Atom stamp = XInternAtom(display, "_FLURVANE_TIMESTAMP", False);
    // Appending zero bytes adds no data, yet the server still reports it with a PropertyNotify
    // that carries its time.
    XChangeProperty(display, owner, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, owner, PropertyChangeMask, &event);
    const Time time = event.xproperty.time;

    XGrabServer(display);
    bool mine = !AnyOwned(display, atoms);
    if (mine) {
        for (Atom atom : atoms) XSetSelectionOwner(display, atom, owner, time);
        // XSetSelectionOwner has no result, and the server ignores it when the time is older than
        // the selection's last change, so ownership is read back for every screen.
        for (Atom atom : atoms) mine = mine && XGetSelectionOwner(display, atom) == owner;
    }
    XUngrabServer(display);
    // The ungrab may sit in the output buffer until it is flushed, and other clients would stay
    // blocked until then.
    XFlush(display);
    if (!mine) {
        // Destroying the window also gives up any selections it did get, so a partly successful
        // claim leaves nothing held.
        XDestroyWindow(display, owner);
        XFlush(display);
        return None;
    }
    return owner;
}

void SetWindowTitle(Display* display, Window window, const std::string& utf8Title) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8Title.data());
    const int length = static_cast<int>(utf8Title.size());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, bytes, length);
    // ASCII bytes are the same in Latin-1 and UTF-8, so one buffer serves both types. The UTF-8
    // bytes C3 A9 marked as STRING would read as two characters.
    bool ascii = true;
    for (unsigned char c : utf8Title) ascii = ascii && c < 0x80;
    // WM_NAME is Latin-1 by definition; a title beyond ASCII goes there as
    // UTF8_STRING, which window managers and Xutf8 readers understand.
    XChangeProperty(display, window, XA_WM_NAME, ascii ? XA_STRING : utf8, 8, PropModeReplace,
                    bytes, length);
}

Cursor CreateBlankCursor(Display* display, Window window) {
    static const char kEmpty[1] = {0};
    const Pixmap pixmap = XCreateBitmapFromData(display, window, kEmpty, 1, 1);
    XColor black{};
    // The one zero bit is both shape and mask. A zero mask bit draws nothing, so the colours do
    // not matter, and the pixmap can be freed once the cursor exists.
    const Cursor cursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(display, pixmap);
    return cursor;
}

bool ParseWindowId(const std::string& text, unsigned long& id) {
    // A bare "0x" has only two characters, so it counts as decimal and fails at the x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = text.substr(hex ? 2 : 0);
    // Sixteen digits fill at most 64 bits in hexadecimal and fewer in decimal, so strtoull below
    // cannot overflow.
    if (digits.empty() || digits.size() > 16) return false;
    // strtoull would accept leading blanks or a sign and stop quietly at trailing text, so each
    // character is checked first.
    for (char c : digits) {
        const auto u = static_cast<unsigned char>(c);
        if (hex ? std::isxdigit(u) == 0 : std::isdigit(u) == 0) return false;
    }
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    // X resource ids are 29 bits; anything wider names no window.
    if (value > 0xFFFFFFFFull) return false;
    id = static_cast<unsigned long>(value);
    return true;
}

}  // namespace flurvane::x11
