#pragma once
// When the running saver ends, and how it leaves the screen.
//
// A button press ends the saver. The first mouse movement only records the
// reference position; a later one ends the saver when both of its
// coordinates differ from that reference (exact comparison). Keys never end
// it. An empty command line ignores movement and ends on a click, without a
// password check and without touching the cursor or the system's
// screensaver-running flag.
//
// The system services sit behind `SaverServices`, so each host plugs in its
// own (Win32 user32 and the 95/98 password library; X11 with XFixes) and the
// tests plug in fakes.
//
// The rules hold no saver: one set serves every saver of the process (one
// per output), and each driver (saver_run.h) ends its own saver once the
// rules say the saver has ended.

#include <cstdint>

namespace flurvane {

// The remembered mouse position.
struct MouseMark {
    float X = 0;
    float Y = 0;
    bool Seen = false;
};

// What the password check answered.
enum class PasswordVerdict {
    Accepted,     // the saver may end
    Refused,      // the saver goes on
    Unavailable,  // the password service could not be called at all
};

class SaverServices {
public:
    virtual ~SaverServices() = default;
    // Whether leaving the saver in run mode asks for the screensaver
    // password: true on the Windows 95/98 family only; false on the NT
    // family and on every system without the 95/98 password services.
    virtual bool AsksPasswordOnLeaving() = 0;
    // Shows (true) or hides (false) the mouse cursor, one step of the
    // system's display counter.
    virtual void ShowCursor(bool show) = 0;
    // Tells the system whether a screensaver runs; `EndSaver` passes true,
    // meaning that none runs any more.
    virtual void SetSaverRunning(bool noneRunning) = 0;
    // Keeps screen saving enabled once the saver has ended.
    virtual void SetScreenSaveActive() = 0;
    // The system's screensaver password dialog (95/98 family).
    virtual PasswordVerdict VerifyPassword() = 0;
};

class ExitRules {
public:
    // `runMode` is true for the mode letter "S", false for an empty command
    // line.
    ExitRules(SaverServices& services, bool runMode) : services_(services), runMode_(runMode) {}

    // Each returns true when the saver has ended: the host then releases the
    // window and ends the process without running another frame.
    bool MouseDown();
    bool MouseMove(float x, float y);

    // Ends the saver unless the password is refused; true when it ended.
    bool EndSaver();

    // A close request from the system (a window-manager close, the session
    // ending, a signal): the saver ends without a password check, and in run
    // mode the system is told that no saver runs and the cursor is shown.
    void CloseRequest();

    bool Ended() const { return ended_; }
    const MouseMark& LastMouse() const { return lastMouse_; }

private:
    // The system's part of every ending: no saver runs any more (run mode),
    // the cursor is visible, screen saving stays enabled.
    void LeaveSystem();

    SaverServices& services_;
    bool runMode_;
    bool ended_ = false;
    MouseMark lastMouse_;
};

}  // namespace flurvane
