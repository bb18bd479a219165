/*
 * Lets one process per instance name run on a display by owning X selections, one for each screen.
 * The query and the claim test the same atoms. A claim first makes its window and fetches a server
 * time, then tests and takes the selections under a grab.
 */
#include "instance_selection.h"

#include <X11/Xatom.h>

#include <cctype>
#include <vector>

#include "display_backend.h"

namespace flurvane::x11 {

std::string InstanceSelectionName(std::string_view instance, int screen) {
    std::string name = "_FLURVANE_";
    if (instance != kMainInstance) {
        // toupper takes no negative value except EOF, and a plain char may hold one.
        for (const char c : instance) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        name += '_';
    }
    return name + "INSTANCE_S" + std::to_string(screen);
}

namespace {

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

bool InstanceClaimed(Display* display, std::string_view instance) {
    return AnyOwned(display, InstanceSelections(display, instance));
}

Window ClaimInstance(Display* display, std::string_view instance) {
    const std::vector<Atom> atoms = InstanceSelections(display, instance);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window owner = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                                       CopyFromParent, CWEventMask, &attributes);
    // A server time for the claim (the rules for selections ask for one, not
    // CurrentTime): the time stamp of a change to a property of our own.
    const Atom stamp = XInternAtom(display, "_FLURVANE_TIMESTAMP", False);
    // Appending zero bytes leaves the value alone yet still yields a PropertyNotify, which carries
    // the server's time.
    XChangeProperty(display, owner, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, owner, PropertyChangeMask, &event);
    const Time time = event.xproperty.time;

    XGrabServer(display);
    bool mine = !AnyOwned(display, atoms);
    if (mine) {
        for (Atom atom : atoms) XSetSelectionOwner(display, atom, owner, time);
        // The server ignores a claim whose time is older than the selection's last change, so
        // ownership is read back.
        for (Atom atom : atoms) mine = mine && XGetSelectionOwner(display, atom) == owner;
    }
    XUngrabServer(display);
    // The ungrab may wait in Xlib's buffer until flushed, with other clients blocked meanwhile.
    XFlush(display);
    if (!mine) {
        // Destroying the owner also gives up any selections it did get.
        XDestroyWindow(display, owner);
        XFlush(display);
        return None;
    }
    return owner;
}

}  // namespace flurvane::x11
