#include "window_loop.h"

#include <poll.h>

#include <algorithm>
#include <utility>

#include "animation.h"
#include "error_trap.h"
#include "posix_clocks.h"
#include "termination.h"

#ifdef FLURVANE_HAVE_POWER
#include "power_state.h"
#endif

namespace flurvane::x11 {

namespace {
BatteryRule batteryRule = BatteryRule::Half;
}  // namespace

void UseBatteryRule(BatteryRule rule) { batteryRule = rule; }

struct WindowLoop::Power {
#ifdef FLURVANE_HAVE_POWER
    PowerWatch Watch;
#endif
};

namespace {

// Raises of a saver window come at most this often: a window that raises
// itself whenever it is obscured (a locker, a misbehaving client) must not
// start a loop of raises with the saver.
constexpr std::int64_t kRaiseIntervalNanoseconds = 250'000'000;

// True when a viewable override-redirect window that overlaps `window`
// stacks above it among the root's children. Such a window (a screen locker
// such as i3lock, the daemon's own) is placed there on purpose, and no
// window manager will settle the order: the saver leaves it on top. The
// saver's own windows on other monitors (`own`) do not count.
bool OverrideRedirectAbove(Display* display, Window root, Window window, const std::vector<LoopWindow>& own) {
    XWindowAttributes mine{};
    if (XGetWindowAttributes(display, window, &mine) == 0) return false;
    Window rootReturn = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) return false;
    bool above = false, seen = false;
    for (unsigned int i = 0; i < count && !above; ++i) {
        if (children[i] == window) {
            seen = true;
            continue;
        }
        const bool ours =
            std::any_of(own.begin(), own.end(), [&](const LoopWindow& w) { return w.Id == children[i]; });
        XWindowAttributes a{};
        if (!seen || ours || XGetWindowAttributes(display, children[i], &a) == 0) continue;
        const bool overlaps = a.x < mine.x + mine.width && mine.x < a.x + a.width && a.y < mine.y + mine.height &&
                              mine.y < a.y + a.height;
        above = a.override_redirect == True && a.map_state == IsViewable && overlaps;
    }
    if (children != nullptr) XFree(children);
    TrapErrors(display);  // a child may vanish while it is read
    return above;
}

}  // namespace

WindowLoop::WindowLoop(Display* display, const LoopRole& role, WindowSet& windows, PacerClock& clock,
                       ExitRules* rules)
    : display_(display),
      role_(role),
      set_(windows),
      clock_(clock),
      rules_(rules),
      deleteWindow_(XInternAtom(display, "WM_DELETE_WINDOW", False)) {}

WindowLoop::~WindowLoop() { End(); }

void WindowLoop::Start(const Settings& settings, const TimeSteps& steps, const SaverRunOptions& options,
                       const Random& first) {
    settings_ = settings;
    steps_ = steps;
    options_ = options;
    StartPictures(first);
}

void WindowLoop::Open() {
    for (const SaverPlace& place : set_.Places()) {
        LoopWindow window = set_.Make(place);
        if (window.Id == None) continue;
        window.EndsOnInput = role_.EndsOnInput;
        window.Paced = role_.PacesEvery || windows_.empty();
        windows_.push_back(std::move(window));
    }
    set_.Made(windows_);
    XSync(display_, False);
}

void WindowLoop::Play(const Settings& settings, const SaverRunOptions& options, Random& random) {
    PosixTickCounter ticks;
    const TimeSteps steps = StartTimeSteps(options, random, &ticks);
    Start(settings, steps, options, random);
    Run();
}

void WindowLoop::StartPictures(const Random& first) {
    std::uint32_t stream = 0;
    for (LoopWindow& window : windows_) {
        if (window.Picture || !window.Place.Animated) continue;
        auto animation = std::make_unique<Animation>(stream == 0 ? first : Random::Stream(stream), clock_, display_,
                                                     window.Id, window.Kind, window.Depth, rules_, window.X, window.Y);
        ++stream;
        animation->Start(settings_, steps_, options_, window.Place.Rect.Width, window.Place.Rect.Height,
                         window.Paced);
        window.Picture = std::move(animation);
    }
    XSync(display_, False);
}

// The places again: the same number moves the windows (and resizes their
// pictures, keeping their savers), another number makes the set anew.
void WindowLoop::Relayout() {
    const std::vector<SaverPlace> places = set_.Places();
    bool same = places.size() == windows_.size();
    for (std::size_t i = 0; same && i < places.size(); ++i) same = places[i].Animated == windows_[i].Place.Animated;
    if (!same) {
        Teardown();
        Open();
        StartPictures(Random());
        return;
    }
    for (std::size_t i = 0; i < places.size(); ++i) {
        LoopWindow& window = windows_[i];
        if (window.Place == places[i]) continue;
        set_.Move(window, places[i]);
        window.Place = places[i];
        if (!window.Picture) continue;
        window.Picture->MoveTo(window.X, window.Y);
        window.Picture->Resize(places[i].Rect.Width, places[i].Rect.Height);
    }
}

void WindowLoop::Teardown() {
    for (LoopWindow& window : windows_)
        if (window.Picture) window.Picture->End();
    set_.Made({});
    for (LoopWindow& window : windows_) {
        window.Picture.reset();
        set_.Unmake(window);
    }
    windows_.clear();
}

void WindowLoop::End() {
    if (windows_.empty()) return;
    Teardown();
    XSync(display_, False);
}

void WindowLoop::FollowPower() {
#ifdef FLURVANE_HAVE_POWER
    const int fps = IsFrameRate(options_.FramesPerSecond) ? options_.FramesPerSecond : kFramesPerSecond;
    rate_ = RateForPower(batteryRule, power_->Watch.State(), fps);
    if (rate_ == 0) return;
    for (LoopWindow& window : windows_)
        if (window.Picture && window.Picture->Run() != nullptr) window.Picture->Run()->SetFramesPerSecond(rate_);
#endif
}

void WindowLoop::Run() {
#ifdef FLURVANE_HAVE_POWER
    // With --on-battery=full the rule changes nothing: no bus is asked.
    if (batteryRule != BatteryRule::Full) {
        power_ = std::make_unique<Power>();
        if (power_->Watch.Open())
            FollowPower();
        else
            power_.reset();
    }
#endif
    while (!ended_) {
        HandlePendingEvents();
        if (ended_) break;
#ifdef FLURVANE_HAVE_POWER
        if (power_ != nullptr && power_->Watch.Dispatch()) FollowPower();
#endif
        if (TerminationRequested()) {
            CloseAll();
            break;
        }
        if (!Running()) break;
        if (role_.KeepsOnTop) RaiseObscured();
        const bool drew = FrameAll();
        // A window destroyed between two event reads shows up as an error
        // of the present.
        if (TakeSeenErrors()) CheckGone();
        if (!drew && !ended_) Sleep();
    }
}

bool WindowLoop::Running() const {
    for (const LoopWindow& window : windows_)
        if (window.Picture && window.Picture->Run() != nullptr && !window.Picture->Run()->Running()) return false;
    return true;
}

void WindowLoop::CloseAll() {
    ended_ = true;
    for (LoopWindow& window : windows_)
        if (window.Picture && window.Picture->Run() != nullptr) window.Picture->Run()->CloseRequest();
}

// Every pending event, handled here, between two frames, and only here, so
// no event lands in the middle of a frame.
void WindowLoop::HandlePendingEvents() {
    while (!ended_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        Handle(event);
    }
}

void WindowLoop::Handle(XEvent& event) {
    set_.Notice(event, windows_);
    if (set_.LayoutEvent(event)) {
        Relayout();
        return;
    }
    bool destroyed = false;
    for (LoopWindow& window : windows_) {
        if (event.xany.window != window.Id) continue;
        if (event.type == DestroyNotify) {
            window.Gone = true;
            destroyed = true;
        } else {
            HandleOn(window, event);
        }
        if (ended_) return;
    }
    if (destroyed) CloseAll();
}

void WindowLoop::HandleOn(LoopWindow& window, const XEvent& event) {
    switch (event.type) {
    case ButtonPress:
    case MotionNotify:
        Input(window, event);
        break;
    case Expose:
        if (event.xexpose.count == 0 && window.Picture) window.Picture->ShowWhole();
        break;
    case MapNotify:
        if (window.Picture) window.Picture->ShowWhole();
        // Keys typed while the saver runs reach nobody else.
        if (role_.FocusOnMap && &window == FirstOnDefaultScreen()) {
            XSetInputFocus(display_, window.Id, RevertToPointerRoot, CurrentTime);
            TrapErrors(display_);
        }
        break;
    case VisibilityNotify:
        window.Obscured = event.xvisibility.state != VisibilityUnobscured;
        window.FullyObscured = event.xvisibility.state == VisibilityFullyObscured;
        window.RaiseWanted = window.Obscured;
        // A picture that rested while covered is stale everywhere.
        if (role_.RestsWhenCovered && !window.FullyObscured && window.Picture) window.Picture->ShowWhole();
        break;
    case ConfigureNotify:
        // A made-up event from another client (send_event set) says nothing
        // about the window's real size; a part of a window someone else
        // owns follows the layout instead.
        if (!event.xconfigure.send_event && window.Picture && window.X == 0 && window.Y == 0)
            window.Picture->Resize(event.xconfigure.width, event.xconfigure.height);
        break;
    case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_) CloseAll();
        break;
    default:
        break;  // keys never end the saver
    }
}

// The pointer in root coordinates: the exit rules keep one last position
// for every window, so a move from one monitor's window to the next is one
// move, not a jump.
void WindowLoop::Input(LoopWindow& window, const XEvent& event) {
    if (!window.EndsOnInput) return;
    SaverRun* run = window.Picture && window.Picture->Run() != nullptr ? window.Picture->Run() : AnyRun();
    if (run == nullptr) return;
    const bool ended = event.type == ButtonPress
                           ? run->MouseDown()
                           : run->MouseMove(static_cast<float>(event.xmotion.x_root),
                                            static_cast<float>(event.xmotion.y_root));
    if (ended) ended_ = true;
}

LoopWindow* WindowLoop::FirstOnDefaultScreen() {
    for (LoopWindow& window : windows_)
        if (window.Screen == DefaultScreen(display_)) return &window;
    return nullptr;
}

SaverRun* WindowLoop::AnyRun() {
    for (LoopWindow& window : windows_)
        if (window.Picture && window.Picture->Run() != nullptr) return window.Picture->Run();
    return nullptr;
}

// One frame in every window that shows, at the size it was last told.
bool WindowLoop::FrameAll() {
    bool drew = false;
    for (LoopWindow& window : windows_) {
        if (!window.Picture || window.Picture->Run() == nullptr) continue;
        // The battery rule's still: the frame shown stays (after one at least).
        if (rate_ == 0 && window.Picture->Run()->FramesDrawn() > 0) continue;
        if (role_.RestsWhenCovered && (window.FullyObscured || window.Covered)) continue;
        window.Picture->Frame();
        drew = true;
    }
    return drew;
}

// The raises that obscured windows asked for, at most one per window every
// kRaiseIntervalNanoseconds, never above an override-redirect window (which
// wins: a locker must stay on top).
void WindowLoop::RaiseObscured() {
    const std::int64_t now = clock_.NowNanoseconds();
    for (LoopWindow& window : windows_) {
        if (!window.RaiseWanted || now - window.LastRaise < kRaiseIntervalNanoseconds) continue;
        window.RaiseWanted = false;
        if (OverrideRedirectAbove(display_, RootWindow(display_, window.Screen), window.Id, windows_)) continue;
        window.LastRaise = now;
        XRaiseWindow(display_, window.Id);
    }
}

void WindowLoop::CheckGone() {
    for (LoopWindow& window : windows_) {
        XWindowAttributes check{};
        if (XGetWindowAttributes(display_, window.Id, &check) == 0 || TrapErrors(display_)) window.Gone = true;
        if (window.Gone) ended_ = true;
    }
    if (ended_) CloseAll();
}

// Nothing to draw (every window covered, or a still): sleep until the
// server or a signal has something to say.
void WindowLoop::Sleep() {
    XFlush(display_);
    if (XPending(display_) > 0) return;
    // The system bus wakes it too, where the battery rule follows it; poll
    // skips a descriptor of -1.
    pollfd fds[3] = {{ConnectionNumber(display_), POLLIN, 0}, {TerminationFd(), POLLIN, 0}, {-1, 0, 0}};
#ifdef FLURVANE_HAVE_POWER
    if (power_ != nullptr) fds[2] = {power_->Watch.Fd(), power_->Watch.Events(), 0};
#endif
    poll(fds, 3, -1);
}

}  // namespace flurvane::x11
