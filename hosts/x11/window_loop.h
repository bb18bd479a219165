#pragma once
// The one X11 event loop, shared by the saver, the wallpaper, the preview
// and flurvane-xss. It keeps a record per window (LoopWindow) and handles
// every event between two frames: input for the exit rules, exposure,
// visibility, size, the monitors' changes, destruction, close requests and
// the termination signals. What differs between the programs is data (a
// LoopRole) and the making of their windows (a WindowSet).

#include <X11/Xlib.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "base/random.h"
#include "linux_options.h"
#include "base/tick_clock.h"
#include "loop_window.h"
#include "saver/saver_run.h"
#include "settings/settings.h"

namespace flurvane::x11 {

struct LoopRole {
    bool EndsOnInput = false;        // pointer and clicks reach the exit rules (the saver)
    bool KeepsOnTop = false;         // raises its windows when obscured (the saver)
    bool RestsWhenCovered = false;   // draws nothing while fully obscured or covered (the wallpaper)
    bool PacesEvery = false;         // every window waits for the pacer, not only the first
    bool FocusOnMap = false;         // takes the keyboard focus on the default screen
};

// The battery rule (--on-battery) the loops of this process follow: set
// once by the program before its loop runs (flurvane's --on-battery,
// flurvane-xss's); the default is half.
void UseBatteryRule(BatteryRule rule);

// The windows of one program, for the loop's places.
class WindowSet {
public:
    virtual ~WindowSet() = default;
    // The places for the display as it is now, each animated saver on its
    // own random stream in this order.
    virtual std::vector<SaverPlace> Places() = 0;
    // A window (or a part of one) for a place; its picture may be left for
    // the loop to fill with an animation.
    virtual LoopWindow Make(const SaverPlace& place) = 0;
    // A window of the same set at a new place.
    virtual void Move(LoopWindow& window, const SaverPlace& place) = 0;
    // Frees what Make made, once the picture has ended.
    virtual void Unmake(LoopWindow& window) = 0;
    // Every window made (or none, before they are freed).
    virtual void Made(const std::vector<LoopWindow>& windows) { (void)windows; }
    // Sees every event first, and may mark windows covered.
    virtual void Notice(const XEvent& event, std::vector<LoopWindow>& windows) {
        (void)event;
        (void)windows;
    }
    // True when the event may move the places (the monitors, a root's or a
    // host window's size).
    virtual bool LayoutEvent(XEvent& event) = 0;
};

class WindowLoop {
public:
    // `rules`: the one set of exit rules, null where input belongs to
    // another program.
    WindowLoop(Display* display, const LoopRole& role, WindowSet& windows, PacerClock& clock, ExitRules* rules);
    ~WindowLoop();
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;

    // Makes the windows for the places of the display as it is now.
    void Open();

    // Starts a saver in each animated window with the steps and options,
    // the first on `first` (the default stream, after the calibration drew
    // from it), the others on streams 1, 2, ...
    void Start(const Settings& settings, const TimeSteps& steps, const SaverRunOptions& options, const Random& first);

    // Events and frames until the savers end, a window is destroyed, a
    // close request or a termination signal.
    void Run();

    // Start on one measurement of the machine's speed (or the options' fixed
    // step) for every window, drawn from `random`, which the first window's
    // saver then goes on with; then Run.
    void Play(const Settings& settings, const SaverRunOptions& options, Random& random);

    // The savers ended, the windows freed.
    void End();

    // Every window of the loop, for the tests' measures and the hosts.
    const std::vector<LoopWindow>& Windows() const { return windows_; }

private:
    void StartPictures(const Random& first);
    void Relayout();
    void Teardown();
    void HandlePendingEvents();
    void Handle(XEvent& event);
    void HandleOn(LoopWindow& window, const XEvent& event);
    void Input(LoopWindow& window, const XEvent& event);
    bool Running() const;
    void CloseAll();
    bool FrameAll();
    void RaiseObscured();
    void CheckGone();
    void Sleep();
    // The rate the battery rule gives now, into every saver; 0: none draws.
    void FollowPower();
    SaverRun* AnyRun();
    LoopWindow* FirstOnDefaultScreen();

    Display* display_;
    LoopRole role_;
    WindowSet& set_;
    PacerClock& clock_;
    ExitRules* rules_;
    const Atom deleteWindow_;
    std::vector<LoopWindow> windows_;
    Settings settings_{};
    TimeSteps steps_{};
    SaverRunOptions options_{};
    bool ended_ = false;
    int rate_ = kFramesPerSecond;  // the frames a second now; 0 while the battery rule holds the frame
    struct Power;
    std::unique_ptr<Power> power_;  // the system bus's power state, where the rule follows it
};

}  // namespace flurvane::x11
