#pragma once
// The windows of the one X11 event loop (window_loop.h): what each shows
// and what the loop knows about it.

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>

#include "monitor_layout.h"
#include "saver/saver_run.h"

namespace flurvane::x11 {

// What a window of the loop shows: the saver's animation or a still. A
// window without one stays black (its background).
class WindowPicture {
public:
    virtual ~WindowPicture() = default;
    // The picture's size and where it sits inside its window.
    virtual void Resize(int width, int height) = 0;
    virtual void MoveTo(int x, int y) = 0;
    // The next present sends the whole picture (expose, map).
    virtual void ShowWhole() = 0;
    // One frame; pictures that do not move draw nothing.
    virtual void Frame() {}
    // The saver's driver, for input and endings; null for a still.
    virtual SaverRun* Run() { return nullptr; }
    virtual void End() {}
};

// One window of the loop (or one part of a window someone else owns, when
// flurvane-xss draws one saver per monitor in it).
struct LoopWindow {
    Window Id = None;
    int Screen = 0;
    Visual* Kind = nullptr;  // the window's visual and depth, for its image
    int Depth = 0;
    SaverPlace Place;                        // its rectangle (root pixels, or the window's own for a part)
    int X = 0, Y = 0;                        // where the picture sits inside the window
    std::unique_ptr<WindowPicture> Picture;  // null: black
    bool Obscured = false;                   // not wholly visible (VisibilityNotify)
    bool FullyObscured = false;
    bool Covered = false;  // under a full-screen or maximized window (the window manager's word)
    bool Paced = false;       // its frames wait for the pacer's slot
    bool EndsOnInput = false;  // its pointer and clicks reach the exit rules
    bool Gone = false;         // destroyed by someone else
    bool RaiseWanted = false;  // obscured since the last raise
    std::int64_t LastRaise = 0;
};

}  // namespace flurvane::x11
