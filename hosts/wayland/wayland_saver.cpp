#include "wayland_saver.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-cursor.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "error_line.h"
#include "fractional-scale-client.h"
#include "listeners.h"
#include "posix_clocks.h"
#include "termination_signals.h"
#include "viewporter-client.h"
#include "wayland_output.h"
#include "wayland_span.h"
#include "wlr-layer-shell-client.h"
#include "xdg-output-client.h"
#include "xdg-shell-client.h"

namespace flurvane::wayland {

struct WaylandSaver::Seat {
    WaylandSaver* Program = nullptr;
    std::uint32_t GlobalName = 0;
    wl_seat* Handle = nullptr;
    std::uint32_t Version = 0;
    wl_pointer* Pointer = nullptr;
    SaverOutput* Focus = nullptr;
    std::uint32_t EnterSerial = 0;
};

namespace {

WaylandSaver* Program(void* data) { return static_cast<WaylandSaver*>(data); }
WaylandSaver::Seat& SeatOf(void* data) { return *static_cast<WaylandSaver::Seat*>(data); }

void RegistryGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
    Program(data)->OnGlobal(name, interface, version);
}
void RegistryGlobalRemove(void* data, wl_registry*, std::uint32_t name) { Program(data)->OnGlobalRemove(name); }
const wl_registry_listener kRegistryListener = {RegistryGlobal, RegistryGlobalRemove};

void WmBasePing(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {WmBasePing};

void SeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    SeatOf(data).Program->OnCapabilities(SeatOf(data), capabilities);
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

void PointerEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    SeatOf(data).Program->OnPointerEnter(SeatOf(data), serial, surface, x, y);
}
void PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
    SeatOf(data).Program->OnPointerLeave(SeatOf(data), surface);
}
void PointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    SeatOf(data).Program->OnPointerMotion(SeatOf(data), x, y);
}
void PointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
    SeatOf(data).Program->OnPointerButton(SeatOf(data), state);
}
// Scrolling is no button press: it ends nothing.
void PointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void PointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
// Filled member by member (listeners.h): libwayland 1.23 adds
// axis_relative_direction, which 1.21 lacks and the seat version bound here
// never sends.
const wl_pointer_listener kPointerListener = MakeListener<wl_pointer_listener>(
    On(&wl_pointer_listener::enter, &PointerEnter), On(&wl_pointer_listener::leave, &PointerLeave),
    On(&wl_pointer_listener::motion, &PointerMotion), On(&wl_pointer_listener::button, &PointerButton),
    On(&wl_pointer_listener::axis, &PointerAxis), On(&wl_pointer_listener::frame, &PointerFrame),
    On(&wl_pointer_listener::axis_source, &PointerAxisSource), On(&wl_pointer_listener::axis_stop, &PointerAxisStop),
    On(&wl_pointer_listener::axis_discrete, &PointerAxisDiscrete),
    On(&wl_pointer_listener::axis_value120, &PointerAxisValue120));

// Lets go of a pointer: released where the seat's version has the request.
void ReleasePointer(wl_pointer* pointer, std::uint32_t seatVersion) {
    if (seatVersion >= WL_POINTER_RELEASE_SINCE_VERSION)
        wl_pointer_release(pointer);
    else
        wl_pointer_destroy(pointer);
}

template <class T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

}  // namespace

WaylandSaver::WaylandSaver(wl_display* display, const SaverLaunch& launch)
    : display_(display),
      launch_(launch),
      rules_(services_, launch.RunMode),
      role_(MakeWaylandRole(RoleContext{display_, globals_, launch_, clock_})),
      rate_(IsFrameRate(launch.Options.FramesPerSecond) ? launch.Options.FramesPerSecond : kFramesPerSecond) {}

void WaylandSaver::FollowPower() {
#ifdef FLURVANE_HAVE_POWER
    const int fps = IsFrameRate(launch_.Options.FramesPerSecond) ? launch_.Options.FramesPerSecond : kFramesPerSecond;
    rate_ = RateForPower(launch_.OnBattery, power_.State(), fps);
#endif
}

WaylandSaver::~WaylandSaver() {
    // The surfaces and the seats go before the role (a lock's surfaces
    // before the lock, unlocked by now or held by a process that ends
    // locked); the span's saver before the outputs that show it.
    span_.reset();
    outputs_.clear();
    for (auto& seat : seats_) DropSeat(*seat);
    seats_.clear();
    role_.reset();
    if (cursorSurface_ != nullptr) wl_surface_destroy(cursorSurface_);
    if (cursorTheme_ != nullptr) wl_cursor_theme_destroy(cursorTheme_);
    if (globals_.FractionalScale != nullptr) wp_fractional_scale_manager_v1_destroy(globals_.FractionalScale);
    if (globals_.Viewporter != nullptr) wp_viewporter_destroy(globals_.Viewporter);
    if (globals_.OutputManager != nullptr) zxdg_output_manager_v1_destroy(globals_.OutputManager);
    if (globals_.WmBase != nullptr) xdg_wm_base_destroy(globals_.WmBase);
    if (globals_.LayerShell != nullptr) {
        if (zwlr_layer_shell_v1_get_version(globals_.LayerShell) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
            zwlr_layer_shell_v1_destroy(globals_.LayerShell);
        else
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(globals_.LayerShell));
    }
    if (globals_.Shm != nullptr) wl_shm_destroy(globals_.Shm);
    if (globals_.Compositor != nullptr) wl_compositor_destroy(globals_.Compositor);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_flush(display_);
}

void WaylandSaver::DropSeat(Seat& seat) {
    role_->DropSeat(seat.Handle);
    if (seat.Pointer != nullptr) ReleasePointer(seat.Pointer, seat.Version);
    seat.Pointer = nullptr;
    seat.Focus = nullptr;
    if (seat.Version >= WL_SEAT_RELEASE_SINCE_VERSION)
        wl_seat_release(seat.Handle);
    else
        wl_seat_destroy(seat.Handle);
}

void WaylandSaver::OnGlobal(std::uint32_t name, const char* interface, std::uint32_t version) {
    const std::string_view what(interface);
    if (role_->BindGlobal(registry_, name, what, version)) return;
    if (what == wl_compositor_interface.name) {
        globals_.Compositor = Bind<wl_compositor>(registry_, name, &wl_compositor_interface, version, 4);
        globals_.CompositorVersion = std::min<std::uint32_t>(version, 4);
    } else if (what == wl_shm_interface.name) {
        globals_.Shm = Bind<wl_shm>(registry_, name, &wl_shm_interface, version, 1);
    } else if (what == zwlr_layer_shell_v1_interface.name) {
        globals_.LayerShell = Bind<zwlr_layer_shell_v1>(registry_, name, &zwlr_layer_shell_v1_interface, version, 4);
    } else if (what == xdg_wm_base_interface.name) {
        globals_.WmBase = Bind<xdg_wm_base>(registry_, name, &xdg_wm_base_interface, version, 5);
        xdg_wm_base_add_listener(globals_.WmBase, &kWmBaseListener, this);
    } else if (what == zxdg_output_manager_v1_interface.name) {
        globals_.OutputManager =
            Bind<zxdg_output_manager_v1>(registry_, name, &zxdg_output_manager_v1_interface, version, 3);
    } else if (what == wp_viewporter_interface.name) {
        globals_.Viewporter = Bind<wp_viewporter>(registry_, name, &wp_viewporter_interface, version, 1);
    } else if (what == wp_fractional_scale_manager_v1_interface.name) {
        globals_.FractionalScale = Bind<wp_fractional_scale_manager_v1>(
            registry_, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (what == wl_seat_interface.name) {
        auto seat = std::make_unique<Seat>();
        seat->Program = this;
        seat->GlobalName = name;
        seat->Version = std::min<std::uint32_t>(version, 5);
        seat->Handle = Bind<wl_seat>(registry_, name, &wl_seat_interface, version, 5);
        wl_seat_add_listener(seat->Handle, &kSeatListener, seat.get());
        seats_.push_back(std::move(seat));
    } else if (what == wl_output_interface.name) {
        const std::uint32_t bound = std::min<std::uint32_t>(version, 4);
        auto* output = Bind<wl_output>(registry_, name, &wl_output_interface, version, 4);
        // The first output announced draws the default random sequence, the
        // others streams of their own, so two screens never show one picture.
        outputs_.push_back(std::make_unique<SaverOutput>(*this, name, output, bound, streams_++));
    }
}

void WaylandSaver::OnGlobalRemove(std::uint32_t name) {
    for (auto it = seats_.begin(); it != seats_.end(); ++it) {
        Seat& seat = **it;
        if (seat.GlobalName != name) continue;
        DropSeat(seat);
        seats_.erase(it);
        return;
    }
    for (auto& output : outputs_) {
        if (output->GlobalName() != name) continue;
        // Its saver only; the others go on (the span is laid out again
        // without it). The order stays the compositor's: primary takes the
        // first output listed.
        for (auto& seat : seats_)
            if (seat->Focus == output.get()) seat->Focus = nullptr;
        if (output->Part() == OutputPart::Span) spanDirty_ = true;
        outputs_.erase(outputs_.begin() + (&output - outputs_.data()));
        KeepPrimary();
        return;
    }
}

void WaylandSaver::OnCapabilities(Seat& seat, std::uint32_t capabilities) {
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (pointer && seat.Pointer == nullptr) {
        seat.Pointer = wl_seat_get_pointer(seat.Handle);
        wl_pointer_add_listener(seat.Pointer, &kPointerListener, &seat);
    } else if (!pointer && seat.Pointer != nullptr) {
        ReleasePointer(seat.Pointer, seat.Version);
        seat.Pointer = nullptr;
        seat.Focus = nullptr;
    }
    // The keyboard is the role's: the saver asks for none (keys typed while
    // it has the keyboard reach nobody, and never end it); the lock's prompt
    // takes them.
    role_->SeatCapabilities(seat.Handle, seat.Version, capabilities);
}

SaverOutput* WaylandSaver::OutputOf(wl_surface* surface) {
    if (surface == nullptr) return nullptr;
    for (auto& output : outputs_)
        if (output->Surface() == surface) return output.get();
    return nullptr;
}

void WaylandSaver::ApplyCursor(Seat& seat, SaverOutput* output) {
    if (output == nullptr || seat.Pointer == nullptr) return;
    if (services_.CursorHidden()) {
        wl_pointer_set_cursor(seat.Pointer, seat.EnterSerial, nullptr, 0, 0);
        return;
    }
    // The cursor stays visible (an empty command line): the theme's arrow,
    // since a surface the pointer enters has no cursor image of its own.
    if (cursorTheme_ == nullptr) {
        int size = 24;
        if (const char* text = std::getenv("XCURSOR_SIZE")) {
            const long value = std::strtol(text, nullptr, 10);
            if (value > 0 && value <= 256) size = static_cast<int>(value);
        }
        cursorTheme_ = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), size, globals_.Shm);
        if (cursorTheme_ == nullptr) return;
        cursorSurface_ = wl_compositor_create_surface(globals_.Compositor);
    }
    wl_cursor* cursor = wl_cursor_theme_get_cursor(cursorTheme_, "left_ptr");
    if (cursor == nullptr) cursor = wl_cursor_theme_get_cursor(cursorTheme_, "default");
    if (cursor == nullptr || cursor->image_count == 0) return;
    wl_cursor_image* image = cursor->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (buffer == nullptr) return;
    // The role first, then the picture, so the compositor takes the commit
    // as the cursor's image.
    wl_pointer_set_cursor(seat.Pointer, seat.EnterSerial, cursorSurface_,
                          static_cast<std::int32_t>(image->hotspot_x), static_cast<std::int32_t>(image->hotspot_y));
    wl_surface_attach(cursorSurface_, buffer, 0, 0);
    wl_surface_damage(cursorSurface_, 0, 0, static_cast<std::int32_t>(image->width),
                      static_cast<std::int32_t>(image->height));
    wl_surface_commit(cursorSurface_);
}

void WaylandSaver::Move(SaverOutput* output, wl_fixed_t x, wl_fixed_t y) {
    if (output == nullptr || !role_->InputEnds()) return;
    // Positions in the layout, one set of rules for every output: its own
    // saver's, the span's, or (a black output) the rules themselves.
    const float lx = output->LayoutX(x), ly = output->LayoutY(y);
    if (SaverRun* run = output->DriverIfStarted())
        run->MouseMove(lx, ly);
    else if (span_ != nullptr && span_->Started())
        span_->Run().MouseMove(lx, ly);
    else if (output->Part() == OutputPart::Black)
        rules_.MouseMove(lx, ly);
}

void WaylandSaver::OnPointerEnter(Seat& seat, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                                  wl_fixed_t y) {
    seat.Focus = OutputOf(surface);
    seat.EnterSerial = serial;
    ApplyCursor(seat, seat.Focus);
    // The pointer's first position comes with the enter, not as a motion:
    // it counts as a movement (the first one records the reference).
    Move(seat.Focus, x, y);
}

void WaylandSaver::OnPointerLeave(Seat& seat, wl_surface* surface) {
    if (seat.Focus != nullptr && seat.Focus->Surface() == surface) seat.Focus = nullptr;
}

void WaylandSaver::OnPointerMotion(Seat& seat, wl_fixed_t x, wl_fixed_t y) {
    role_->PointerInput();
    Move(seat.Focus, x, y);
}

void WaylandSaver::OnPointerButton(Seat& seat, std::uint32_t state) {
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) role_->PointerInput();
    if (state != WL_POINTER_BUTTON_STATE_PRESSED || seat.Focus == nullptr || !role_->InputEnds()) return;
    if (SaverRun* run = seat.Focus->DriverIfStarted())
        run->MouseDown();
    else if (span_ != nullptr && span_->Started())
        span_->Run().MouseDown();
    else if (seat.Focus->Part() == OutputPart::Black)
        rules_.MouseDown();
}

OutputPart WaylandSaver::PartFor(const SaverOutput& output) {
    switch (launch_.Monitors) {
    case MonitorMode::Each:
        break;
    case MonitorMode::Span:
        if (globals_.Viewporter == nullptr) {
            static bool said = false;
            if (!said) SayError("monitors=span needs wp_viewporter: a saver on each output instead");
            said = true;
            break;
        }
        if (span_ == nullptr) span_ = std::make_unique<SpanSaver>(*this);
        return OutputPart::Span;
    case MonitorMode::Primary: {
        // The output named by --output, else the first one listed.
        if (!launch_.PrimaryOutput.empty())
            return output.Described().Name == launch_.PrimaryOutput ? OutputPart::Own : OutputPart::Black;
        return !outputs_.empty() && outputs_.front().get() == &output ? OutputPart::Own : OutputPart::Black;
    }
    }
    return OutputPart::Own;
}

void WaylandSaver::KeepPrimary() {
    if (launch_.Monitors != MonitorMode::Primary || !launch_.PrimaryOutput.empty() || outputs_.empty()) return;
    for (const auto& output : outputs_)
        if (output->Part() == OutputPart::Own) return;
    outputs_.front()->Animate();
}

void WaylandSaver::LayOutSpan() {
    if (span_ == nullptr) {
        spanDirty_ = false;
        return;
    }
    // Outputs whose first configure has not come yet may join the span:
    // it is laid out once they have, not once before and again after (its
    // saver would start on the outputs that answered first, then change
    // its size in mid-run).
    for (const auto& output : outputs_)
        if (output->AwaitingFirstConfigure()) return;
    spanDirty_ = false;
    std::vector<SaverOutput*> parts;
    for (auto& output : outputs_)
        if (output->Part() == OutputPart::Span) parts.push_back(output.get());
    span_->Layout(parts);
}

TimeSteps WaylandSaver::Steps(Random& random) {
    if (!steps_) {
        PosixTickCounter ticks;
        steps_ = StartTimeSteps(launch_.Options, random, &ticks);
    }
    return *steps_;
}

void WaylandSaver::CloseRequest() {
    closed_ = true;
    for (auto& output : outputs_)
        if (SaverRun* run = output->DriverIfStarted()) run->CloseRequest();
    if (span_ != nullptr && span_->Started()) span_->Run().CloseRequest();
}

bool WaylandSaver::Ended() const { return closed_ || rules_.Ended(); }

void WaylandSaver::RemoveClosedOutputs() {
    for (std::size_t i = 0; i < outputs_.size();) {
        if (!outputs_[i]->Closed()) {
            ++i;
            continue;
        }
        for (auto& seat : seats_)
            if (seat->Focus == outputs_[i].get()) seat->Focus = nullptr;
        if (outputs_[i]->Part() == OutputPart::Span) spanDirty_ = true;
        outputs_.erase(outputs_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    KeepPrimary();
}

int WaylandSaver::ConnectionEnded() {
    const int error = wl_display_get_error(display_);
    if (error != EPROTO) {
        // The compositor went away or dropped this client (one that stopped
        // reading, say): a status of its own, never 0, so that nobody takes
        // a lock that lost its compositor for an unlock (nor a saver's end
        // for a dismissal), and a line saying why.
        SayError(std::string("the connection to the Wayland compositor was lost: ") +
                 std::strerror(error != 0 ? error : errno));
        return kConnectionLostStatus;
    }
    // A protocol error is this program's fault.
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
    SayError("Wayland protocol error " + std::to_string(code) + " on " +
             (interface != nullptr ? interface->name : "an unknown object") + "@" + std::to_string(id));
    return 1;
}

std::optional<int> WaylandSaver::Connect() {
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The globals, then what the outputs announce of themselves.
    if (wl_display_roundtrip(display_) < 0) return ConnectionEnded();
    // Globals may come in any order: outputs announced before the
    // xdg-output manager learn their place in the layout now.
    for (auto& output : outputs_) output->WatchLayout();
    if (wl_display_roundtrip(display_) < 0) return ConnectionEnded();
    if (!globals_.CanShow()) {
        // The first global missing, by its interface's name.
        const char* missing = globals_.Compositor == nullptr ? "offers no wl_compositor"
                              : globals_.Shm == nullptr      ? "offers no wl_shm"
                                                             : "offers neither zwlr_layer_shell_v1 nor xdg_wm_base";
        SayError(std::string("the Wayland compositor ") + missing);
        return 1;
    }
    return role_->Begin();
}

int WaylandSaver::Run() {
    if (role_ == nullptr) {
        SayError("this flurvane was built without the lock screen (xkbcommon, Pango or PAM missing)");
        return 1;
    }
    // Run mode hides the pointer once before any surface exists (the
    // pointer may enter one while the outputs are still being set up); the
    // exit rules show it again.
    if (launch_.RunMode) services_.ShowCursor(false);
    if (const std::optional<int> status = Connect()) return *status;
    bool powerAsked = false;
    while (!Ended()) {
#ifdef FLURVANE_HAVE_POWER
        // Once the first saver has started (its speed measured), so the bus
        // delays neither the first black commit nor a lock: with
        // --on-battery=full the rule changes nothing and no bus is asked.
        if (!powerAsked && steps_.has_value()) {
            powerAsked = true;
            if (launch_.OnBattery != BatteryRule::Full && power_.Open()) FollowPower();
        }
#else
        (void)powerAsked;
#endif
        RemoveClosedOutputs();
        if (outputs_.empty() && role_->EndsWithoutOutputs()) break;

        if (spanDirty_) LayOutSpan();

        const std::int64_t now = clock_.NowNanoseconds();
        for (std::size_t i = 0; i < outputs_.size() && !Ended(); ++i) outputs_[i]->DrawFrameIfDue(now);
        if (span_ != nullptr && !Ended()) span_->DrawFrameIfDue(now);
        if (Ended()) break;

        std::int64_t next = role_->NextWake();
        for (const auto& output : outputs_) next = std::min(next, output->NextFrameTime(now));
#ifdef FLURVANE_HAVE_POWER
        next = std::min(next, power_.Deadline());
#endif
        if (span_ != nullptr) next = std::min(next, span_->NextFrameTime(now));
        if (!WaitAndDispatch(next)) return ConnectionEnded();
        if (const std::optional<int> status = role_->AfterWait(clock_.NowNanoseconds())) return *status;
        if (TerminationRequested() && role_->EndsOnSignal()) CloseRequest();
    }
    return 0;
}

bool WaylandSaver::WaitAndDispatch(std::int64_t next) {
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) return false;
    bool writing = false;
    if (wl_display_flush(display_) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(display_);
            return false;
        }
        writing = true;
    }
    // The role's descriptor wakes the loop too (the lock's password check),
    // and the system bus where the battery rule follows it; poll skips an
    // entry that is -1.
    pollfd fds[4] = {{wl_display_get_fd(display_), static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0},
                     {TerminationFd(), POLLIN, 0},
                     {role_->WakeFd(), POLLIN, 0},
                     {-1, 0, 0}};
#ifdef FLURVANE_HAVE_POWER
    fds[3] = {power_.Fd(), power_.Events(), 0};
#endif
    timespec wait{};
    timespec* timeout = nullptr;
    if (next != INT64_MAX) {
        const std::int64_t delta = std::max<std::int64_t>(next - clock_.NowNanoseconds(), 0);
        wait.tv_sec = static_cast<time_t>(delta / 1'000'000'000);
        wait.tv_nsec = static_cast<long>(delta % 1'000'000'000);
        timeout = &wait;
    }
    const int ready = ppoll(fds, 4, timeout, nullptr);
    if (ready < 0 && errno != EINTR) {
        wl_display_cancel_read(display_);
        return false;
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(display_) < 0) return false;
    } else {
        wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0) return false;
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
        char bytes[16];
        while (read(TerminationFd(), bytes, sizeof bytes) > 0) {
        }
    }
#ifdef FLURVANE_HAVE_POWER
    // Every time, not only when the descriptor is ready: messages read
    // during a call wait in the connection's own queue.
    if (power_.Dispatch()) FollowPower();
#endif
    return true;
}

}  // namespace flurvane::wayland
