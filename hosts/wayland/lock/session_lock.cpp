#include "session_lock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "error_line.h"
#include "ext-session-lock-client.h"
#include "listeners.h"
#include "lock_role.h"
#include "prompt_painter.h"

namespace flurvane::lock {

struct SessionLock::Keys {
    SessionLock* Owner = nullptr;
    wl_seat* Seat = nullptr;
    std::uint32_t Version = 0;
    wl_keyboard* Keyboard = nullptr;
    lock::Keyboard Map;
};

namespace {

SessionLock* Owner(void* data) { return static_cast<SessionLock*>(data); }
SessionLock::Keys& KeysOf(void* data) { return *static_cast<SessionLock::Keys*>(data); }

void Locked(void* data, ext_session_lock_v1*) { Owner(data)->OnLocked(); }
void Finished(void* data, ext_session_lock_v1*) { Owner(data)->OnFinished(); }
const ext_session_lock_v1_listener kLockListener = {Locked, Finished};

void KeyboardKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    KeysOf(data).Owner->OnKeymap(KeysOf(data), format, fd, size);
}
void KeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void KeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) { KeysOf(data).Map.ReleaseAll(); }
void KeyboardKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
    KeysOf(data).Owner->OnKey(KeysOf(data), key, state);
}
void KeyboardModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                       std::uint32_t locked, std::uint32_t group) {
    KeysOf(data).Map.SetModifiers(depressed, latched, locked, group);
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

SessionLock::SessionLock(wl_display* display, std::string service, PacerClock& clock)
    : display_(display),
      clock_(clock),
      check_(std::move(service), ""),
      prompt_(password_, &PamCheck::StartFor, &check_),
      texts_(TextsFromEnvironment()) {}

SessionLock::~SessionLock() {
    for (auto& keys : keys_) ReleaseKeyboard(*keys);
    keys_.clear();
    // A lock still held stays held: the process ends with the session
    // locked (destroying the object now would be a protocol error).
    if (lock_ != nullptr && phase_ != LockPhase::Locked) ext_session_lock_v1_destroy(lock_);
    if (manager_ != nullptr) ext_session_lock_manager_v1_destroy(manager_);
    password_.Clear();
}

bool SessionLock::OnGlobal(wl_registry* registry, std::uint32_t name, std::string_view interface,
                           std::uint32_t) {
    if (interface != ext_session_lock_manager_v1_interface.name || manager_ != nullptr) return false;
    manager_ = static_cast<ext_session_lock_manager_v1*>(
        wl_registry_bind(registry, name, &ext_session_lock_manager_v1_interface, 1));
    return true;
}

void SessionLock::Lock() {
    if (manager_ != nullptr) Step(LockEvent::Ask);
}

void SessionLock::Step(LockEvent event) {
    const LockStep step = StepLock(phase_, event);
    if (step.Phase == LockPhase::Locked && phase_ != LockPhase::Locked) lockedNews_ = true;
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

bool SessionLock::TakeLockedNews() { return std::exchange(lockedNews_, false); }

std::unique_ptr<wayland::SurfaceRole> SessionLock::MakeRole(wl_surface* surface, wl_output* output,
                                                           wayland::RoleEvents& events) {
    Lock();
    if (lock_ == nullptr || !Active()) return nullptr;
    return MakeLockRole(lock_, surface, output, events);
}

void SessionLock::OnLocked() { Step(LockEvent::Locked); }

void SessionLock::OnFinished() { Step(LockEvent::Finished); }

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
    // be read leaves the last one in use.
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            keys.Map.SetKeymap(static_cast<const char*>(text), size);
            munmap(text, size);
        }
    }
    close(fd);
}

void SessionLock::OnKey(Keys& keys, std::uint32_t key, std::uint32_t state) {
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
        keys.Map.Release(key);
        return;
    }
    // Keys count only once the session is locked: before that the prompt is
    // not shown, and nothing typed may be checked.
    const KeyPress press = keys.Map.Press(key, clock_.NowNanoseconds() / 1'000'000);
    if (phase_ == LockPhase::Locked) Typed(press);
}

void SessionLock::Typed(const KeyPress& press) { prompt_.Key(press); }

std::int64_t SessionLock::NextWake() const {
    std::int64_t next = INT64_MAX;
    for (const auto& keys : keys_) {
        const std::int64_t ms = keys->Map.NextRepeatMs();
        if (ms >= 0) next = std::min(next, ms * 1'000'000);
    }
    return next;
}

void SessionLock::AfterWait(std::int64_t now) {
    if (check_.Running()) {
        if (const auto verdict = check_.Collect()) prompt_.Finish(*verdict);
    }
    KeyPress press;
    for (auto& keys : keys_)
        while (keys->Map.RepeatDue(now / 1'000'000, press))
            if (phase_ == LockPhase::Locked) Typed(press);
    if (prompt_.State() == PromptState::Unlocked) Step(LockEvent::Accepted);
}

const OverlayImage& SessionLock::Prompt(double scale) {
    if (phase_ != LockPhase::Locked) return empty_;
    auto it = std::find_if(pictures_.begin(), pictures_.end(), [&](const Picture& p) { return p.Scale == scale; });
    if (it == pictures_.end()) {
        pictures_.push_back(Picture{scale, prompt_.Generation() - 1, {}});
        it = pictures_.end() - 1;
    }
    if (it->Generation != prompt_.Generation()) {
        std::string why;
        // Unpainted, the prompt is clear over the saver: the password still
        // unlocks. Said once, not at every key.
        if (!PaintPrompt(prompt_, texts_, scale, it->Image, &why) && !promptFailureSaid_) {
            SayError("the lock screen's prompt cannot be painted (" + why + "); typing the password still unlocks");
            promptFailureSaid_ = true;
        }
        it->Generation = prompt_.Generation();
    }
    return it->Image;
}

}  // namespace flurvane::lock
