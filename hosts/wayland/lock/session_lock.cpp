#include "session_lock.h"

#include <locale.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <utility>

#include "error_line.h"
#include "ext-session-lock-client.h"
#include "listeners.h"
#include "lock_role.h"
#include "prompt_painter.h"

namespace flurvane::lock {

// One seat's keyboard. Its address is the listener's user data, so it must not move while the
// keyboard lives: keys_ holds it by unique_ptr, and growing the vector moves just the pointers.
struct SessionLock::Keys {
    SessionLock* Owner = nullptr;
    wl_seat* Seat = nullptr;
    std::uint32_t Version = 0;
    wl_keyboard* Keyboard = nullptr;
    lock::Keyboard Map;
};

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
// A typed password nobody finishes is wiped after this long without keys.
constexpr std::int64_t kIdleWipe = 15 * kSecond;
// PAM's texts show this long.
constexpr std::int64_t kMessageTime = 5 * kSecond;
// A refused or failed fingerprint conversation starts again after this; one
// refused at once (no reader, the service left as installed) waits twice
// as long each time, up to a minute, so it never spins.
constexpr std::int64_t kFingerprintPause = 1 * kSecond;
constexpr std::int64_t kFingerprintLongestPause = 60 * kSecond;
// Pictures of the prompt kept at most, and how long one nobody asks for
// stays.
constexpr std::size_t kPictureCount = 4;
constexpr std::int64_t kPictureLife = 2 * kSecond;

SessionLock* Owner(void* data) { return static_cast<SessionLock*>(data); }
SessionLock::Keys& KeysOf(void* data) { return *static_cast<SessionLock::Keys*>(data); }

void Locked(void* data, ext_session_lock_v1*) { Owner(data)->OnLocked(); }
void Finished(void* data, ext_session_lock_v1*) { Owner(data)->OnFinished(); }
const ext_session_lock_v1_listener kLockListener = {Locked, Finished};

void KeyboardKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    KeysOf(data).Owner->OnKeymap(KeysOf(data), format, fd, size);
}
void KeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface*, wl_array* keys) {
    KeysOf(data).Map.Enter(static_cast<const std::uint32_t*>(keys->data), keys->size / sizeof(std::uint32_t));
}
void KeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) { KeysOf(data).Map.Leave(); }
void KeyboardKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
    KeysOf(data).Owner->OnKey(KeysOf(data), key, state);
}
void KeyboardModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                       std::uint32_t locked, std::uint32_t group) {
    KeysOf(data).Owner->OnModifiers(KeysOf(data), depressed, latched, locked, group);
}
void KeyboardRepeat(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
    KeysOf(data).Map.SetRepeat(rate, delay);
}
// Filled member by member (listeners.h), as the pointer's listener is.
const wl_keyboard_listener kKeyboardListener = wayland::MakeListener<wl_keyboard_listener>(
    wayland::On(&wl_keyboard_listener::keymap, &KeyboardKeymap),
    wayland::On(&wl_keyboard_listener::enter, &KeyboardEnter),
    wayland::On(&wl_keyboard_listener::leave, &KeyboardLeave), wayland::On(&wl_keyboard_listener::key, &KeyboardKey),
    wayland::On(&wl_keyboard_listener::modifiers, &KeyboardModifiers),
    wayland::On(&wl_keyboard_listener::repeat_info, &KeyboardRepeat));

// The release request exists from a certain protocol version on, and sending it to an older seat
// would be a protocol error; there only the client's own object is destroyed. The null test lets a
// second call pass without effect.
void ReleaseKeyboard(SessionLock::Keys& keys) {
    if (keys.Keyboard == nullptr) return;
    if (keys.Version >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(keys.Keyboard);
    else
        wl_keyboard_destroy(keys.Keyboard);
    keys.Keyboard = nullptr;
    keys.Map.ReleaseAll();
}

}  // namespace

SessionLock::SessionLock(wl_display* display, PacerClock& clock)
    : display_(display),
      clock_(clock),
      start_(TakePreparedLock()),
      prompt_(password_, &PamCheck::StartFor, start_ != nullptr ? start_->Password.get() : nullptr),
      texts_(TextsFromEnvironment()),
      watch_{.Epoll = epoll_create1(EPOLL_CLOEXEC)} {
    Watch();
}

SessionLock::~SessionLock() {
    for (auto& keys : keys_) ReleaseKeyboard(*keys);
    keys_.clear();
    // A lock still held stays held: the process ends with the session
    // locked (destroying the object now would be a protocol error).
    if (lock_ != nullptr && phase_ != LockPhase::Locked) ext_session_lock_v1_destroy(lock_);
    if (manager_ != nullptr) ext_session_lock_manager_v1_destroy(manager_);
    password_.Clear();
    if (watch_.Epoll >= 0) close(watch_.Epoll);
}

bool SessionLock::OnGlobal(wl_registry* registry, std::uint32_t name, std::string_view interface,
                           std::uint32_t) {
    // The first manager announced is kept. A second one returns false, as a foreign interface
    // does, and is not bound.
    if (interface != ext_session_lock_manager_v1_interface.name || manager_ != nullptr) return false;
    manager_ = static_cast<ext_session_lock_manager_v1*>(
        wl_registry_bind(registry, name, &ext_session_lock_manager_v1_interface, 1));
    return true;
}

void SessionLock::Lock() {
    if (manager_ != nullptr && Ready()) Step(LockEvent::Ask);
}

void SessionLock::Step(LockEvent event) {
    const LockStep step = StepLock(phase_, event);
    if (step.Phase == LockPhase::Locked && phase_ != LockPhase::Locked) {
        lockedNews_ = true;
        grace_.LockedAt = clock_.NowNanoseconds();
        lastKeyAt_ = grace_.LockedAt;
        fingerprint_.AgainAt = grace_.LockedAt;
    }
    if (step.Phase != LockPhase::Locked) lockedNews_ = false;
    phase_ = step.Phase;
    switch (step.Request) {
    case LockRequest::None:
        return;
    case LockRequest::Create:
        lock_ = ext_session_lock_manager_v1_lock(manager_);
        ext_session_lock_v1_add_listener(lock_, &kLockListener, this);
        return;
    case LockRequest::Destroy:
        ext_session_lock_v1_destroy(lock_);
        break;
    case LockRequest::UnlockAndDestroy:
        ext_session_lock_v1_unlock_and_destroy(lock_);
        break;
    }
    lock_ = nullptr;
    if (phase_ == LockPhase::Unlocked) {
        password_.Clear();
        // The compositor must have the unlock before this process ends.
        wl_display_roundtrip(display_);
    }
}

// Reads and clears in one step. OnLocked sets it at most once, as phase_ never goes back to
// Asking.
bool SessionLock::TakeLockedNews() { return std::exchange(lockedNews_, false); }

std::unique_ptr<wayland::SurfaceRole> SessionLock::MakeRole(wl_surface* surface, wl_output* output,
                                                           wayland::RoleEvents& events) {
    // The first output's call asks for the lock, later ones find it asked. Active() admits Asking
    // too, so lock surfaces can be made before the compositor has answered.
    Lock();
    if (lock_ == nullptr || !Active()) return nullptr;
    return MakeLockRole(lock_, surface, output, events);
}

void SessionLock::OnLocked() { Step(LockEvent::Locked); }

// In the same dispatch as `locked` (its news not yet taken), the lock never
// held.
void SessionLock::OnFinished() { Step(lockedNews_ ? LockEvent::FinishedWithLocked : LockEvent::Finished); }

// The event carries the seat's whole set of capabilities, so it is compared with what keys_ holds:
// just a keyboard gained or lost changes anything, and a repeated event does nothing.
void SessionLock::OnSeatCapabilities(wl_seat* seat, std::uint32_t version, std::uint32_t capabilities) {
    auto it = std::find_if(keys_.begin(), keys_.end(), [&](const auto& k) { return k->Seat == seat; });
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (keyboard && it == keys_.end()) {
        auto keys = std::make_unique<Keys>();
        keys->Owner = this;
        keys->Seat = seat;
        keys->Version = version;
        keys->Keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keys->Keyboard, &kKeyboardListener, keys.get());
        keys_.push_back(std::move(keys));
    } else if (!keyboard && it != keys_.end()) {
        ReleaseKeyboard(**it);
        keys_.erase(it);
    }
}

void SessionLock::DropSeat(wl_seat* seat) {
    auto it = std::find_if(keys_.begin(), keys_.end(), [&](const auto& k) { return k->Seat == seat; });
    if (it == keys_.end()) return;
    ReleaseKeyboard(**it);
    keys_.erase(it);
}

void SessionLock::OnKeymap(Keys& keys, std::uint32_t format, int fd, std::uint32_t size) {
    // Every keymap anew (a virtual keyboard sends its own); one that cannot
    // be read, or whose file is smaller than it says, leaves the last one
    // in use.
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        const std::string text = ReadKeymap(fd, size);
        if (!text.empty()) keys.Map.SetKeymap(text.data(), text.size());
    }
    close(fd);
    OnModifiers(keys, 0, 0, 0, 0);
}

void SessionLock::OnModifiers(Keys& keys, std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                              std::uint32_t group) {
    keys.Map.SetModifiers(depressed, latched, locked, group);
    // The warning and the layout follow the keyboard that spoke last.
    const bool caps = keys.Map.CapsLock();
    std::string layout = keys.Map.LayoutName();
    if (caps != extras_.Shown.CapsLock || layout != extras_.Shown.Layout) {
        extras_.Shown.CapsLock = caps;
        extras_.Shown.Layout = std::move(layout);
        ++extras_.Generation;
    }
}

void SessionLock::OnKey(Keys& keys, std::uint32_t key, std::uint32_t state) {
    const std::int64_t now = clock_.NowNanoseconds();
    KeyPress press;
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
        // A key that was down when the keyboard came counts at its release.
        if (!keys.Map.Release(key, &press)) return;
    } else {
        press = keys.Map.Press(key, now / 1'000'000);
    }
    // Keys count only once the session is locked: before that the prompt is
    // not shown, and nothing typed may be checked.
    if (phase_ != LockPhase::Locked) return;
    // Within the grace any key unlocks (after this dispatch).
    if (InGrace(now)) {
        grace_.Unlock = true;
        return;
    }
    Typed(press, now);
}

void SessionLock::OnPointerInput() {
    if (phase_ == LockPhase::Locked && InGrace(clock_.NowNanoseconds())) grace_.Unlock = true;
}

bool SessionLock::InGrace(std::int64_t now) {
    if (grace_.Over || start_ == nullptr) return false;
    if (now - grace_.LockedAt < static_cast<std::int64_t>(start_->Options.GraceSeconds) * kSecond) return true;
    grace_.Over = true;
    return false;
}

void SessionLock::Typed(const KeyPress& press, std::int64_t now) {
    lastKeyAt_ = now;
    prompt_.Key(press);
    // Escape during a check: the child goes at once, so that keys in the
    // same burst (a new password and Return) reach a fresh one.
    if (prompt_.TakeAbandon()) start_->Password->Abandon();
}

void SessionLock::Watch() {
    if (watch_.Epoll < 0 || start_ == nullptr) return;
    const auto watch = [&](PamCheck* check, int& watched) {
        const int fd = check != nullptr ? check->Fd() : -1;
        const int key = check != nullptr && check->HasChild() ? static_cast<int>(check->Child()) : -1;
        if (key == watched) return;
        watched = key;
        if (fd < 0) return;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (epoll_ctl(watch_.Epoll, EPOLL_CTL_ADD, fd, &event) != 0) epoll_ctl(watch_.Epoll, EPOLL_CTL_MOD, fd, &event);
    };
    watch(start_->Password.get(), watch_.Password);
    watch(start_->Fingerprint.get(), watch_.Fingerprint);
}

void SessionLock::StartFingerprint(std::int64_t now) {
    PamCheck* finger = start_->Fingerprint.get();
    if (finger == nullptr || finger->Running() || now < fingerprint_.AgainAt) return;
    if (!finger->Start(nullptr, now)) fingerprint_.AgainAt = now + kFingerprintPause;
}

std::int64_t SessionLock::NextWake() const {
    std::int64_t next = INT64_MAX;
    for (const auto& keys : keys_) {
        const std::int64_t ms = keys->Map.NextRepeatMs();
        if (ms >= 0) next = std::min(next, ms * 1'000'000);
    }
    if (phase_ != LockPhase::Locked || start_ == nullptr) return next;
    const PamCheck& check = *start_->Password;
    if (check.Running())
        next = std::min(next, check.StartedNs() + static_cast<std::int64_t>(start_->Options.CheckTimeoutSeconds) * kSecond);
    if (!password_.Empty()) next = std::min(next, lastKeyAt_ + kIdleWipe);
    if (extras_.MessageUntil > 0) next = std::min(next, extras_.MessageUntil);
    if (start_->Options.Clock && extras_.NextMinute > 0) next = std::min(next, extras_.NextMinute);
    if (start_->Fingerprint != nullptr && !start_->Fingerprint->Running())
        next = std::min(next, fingerprint_.AgainAt);
    return next;
}

void SessionLock::Extras(std::int64_t now) {
    if (extras_.MessageUntil > 0 && now >= extras_.MessageUntil) {
        extras_.Shown.Message.clear();
        extras_.MessageUntil = 0;
        ++extras_.Generation;
    }
    if (!start_->Options.Clock || now < extras_.NextMinute) return;
    // The locale's date; the time as hours and minutes.
    const std::time_t wall = std::time(nullptr);
    std::tm local{};
    localtime_r(&wall, &local);
    static const locale_t timeLocale = [] {
        locale_t made = newlocale(LC_TIME_MASK, "", nullptr);
        return made != nullptr ? made : newlocale(LC_TIME_MASK, "C", nullptr);
    }();
    char time[32] = {};
    char date[128] = {};
    if (timeLocale != nullptr) {
        strftime_l(time, sizeof time, "%H:%M", &local, timeLocale);
        strftime_l(date, sizeof date, "%A %x", &local, timeLocale);
    }
    if (extras_.Shown.Time != time || extras_.Shown.Date != date) {
        extras_.Shown.Time = time;
        extras_.Shown.Date = date;
        ++extras_.Generation;
    }
    extras_.NextMinute = now + (60 - local.tm_sec) * kSecond;
}

void SessionLock::AfterWait(std::int64_t now) {
    if (start_ == nullptr) return;
    if (grace_.Unlock && phase_ == LockPhase::Locked) {
        Step(LockEvent::Accepted);
        return;
    }
    PamCheck& check = *start_->Password;
    std::string text;
    if (check.HasChild()) {
        const auto verdict = check.Collect(&text);
        if (verdict) {
            prompt_.Finish(*verdict);
        } else if (check.Running() &&
                   now - check.StartedNs() >= static_cast<std::int64_t>(start_->Options.CheckTimeoutSeconds) * kSecond) {
            // A stack that hangs (a dead network directory, say) cannot
            // hold the prompt: the child goes, a new one takes the next try.
            check.Abandon();
            prompt_.TimedOut();
        }
    }
    if (prompt_.TakeAbandon()) check.Abandon();
    if (PamCheck* finger = start_->Fingerprint.get(); finger != nullptr && phase_ == LockPhase::Locked) {
        if (finger->HasChild()) {
            if (const auto verdict = finger->Collect(&text)) {
                if (*verdict == Verdict::Accepted) {
                    Step(LockEvent::Accepted);
                    return;
                }
                const bool atOnce = now - finger->StartedNs() < kFingerprintPause;
                fingerprint_.Pause =
                    atOnce ? std::min(std::max(fingerprint_.Pause * 2, kFingerprintPause), kFingerprintLongestPause)
                           : kFingerprintPause;
                fingerprint_.AgainAt = now + fingerprint_.Pause;
            }
        }
        StartFingerprint(now);
    }
    if (!text.empty()) {
        // Shown a while, never logged.
        extras_.Shown.Message = std::move(text);
        extras_.MessageUntil = now + kMessageTime;
        ++extras_.Generation;
    }
    Watch();
    KeyPress press;
    for (auto& keys : keys_)
        while (keys->Map.RepeatDue(now / 1'000'000, press))
            if (phase_ == LockPhase::Locked) Typed(press, now);
    if (phase_ == LockPhase::Locked) {
        if (!password_.Empty() && now - lastKeyAt_ >= kIdleWipe) prompt_.Wipe();
        Extras(now);
    }
    if (prompt_.State() == PromptState::Unlocked) Step(LockEvent::Accepted);
}

const OverlayImage& SessionLock::Prompt(double scale, int width, int height) {
    if (phase_ != LockPhase::Locked) return empty_;
    const std::int64_t now = clock_.NowNanoseconds();
    const int maxWidth = std::min(width, PromptPixels(kPromptWidth, scale));
    const int maxHeight = std::min(height, PromptPixels(kPromptHeight, scale));
    // Pictures nobody asked for a while go, and the oldest beyond the count.
    std::erase_if(pictures_, [&](const Picture& p) {
        return now - static_cast<std::int64_t>(p.LastUse) > kPictureLife &&
               !(p.Scale == scale && p.MaxWidth == maxWidth && p.MaxHeight == maxHeight);
    });
    auto it = std::find_if(pictures_.begin(), pictures_.end(), [&](const Picture& p) {
        return p.Scale == scale && p.MaxWidth == maxWidth && p.MaxHeight == maxHeight;
    });
    if (it == pictures_.end()) {
        if (pictures_.size() >= kPictureCount) {
            pictures_.erase(std::min_element(pictures_.begin(), pictures_.end(),
                                             [](const Picture& a, const Picture& b) { return a.LastUse < b.LastUse; }));
        }
        pictures_.push_back(Picture{scale, maxWidth, maxHeight, Generation() - 1, 0, {}});
        it = pictures_.end() - 1;
    }
    it->LastUse = static_cast<std::uint64_t>(now);
    if (it->Generation != Generation()) {
        // Unpainted, the prompt is clear over the saver: the password still
        // unlocks. Said once, not at every key.
        std::string why;
        const bool painted = PaintPrompt(prompt_, texts_, extras_.Shown, scale, maxWidth, maxHeight, it->Image, &why);
        if (!painted && !saidNoPrompt_) {
            saidNoPrompt_ = true;
            SayError("the lock screen's prompt cannot be painted (" + why + "); typing the password still unlocks");
        }
        it->Generation = Generation();
    }
    return it->Image;
}

}  // namespace flurvane::lock
