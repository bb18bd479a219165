#pragma once
// The lock screen's keys: the compositor's keymap through xkbcommon (any
// layout, a new keymap whenever the compositor or a virtual keyboard sends
// one), dead keys and compose sequences through the compose table of the
// user's locale, what each key does at the password prompt, and key repeat
// at the rate and delay the compositor gives.

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace flurvane::lock {

enum class KeyAction {
    None,       // nothing for the prompt (modifiers, function keys, Ctrl+other)
    Type,       // the key's text joins the password
    Backspace,  // one character less
    Clear,      // Escape or Ctrl+U: the whole password goes
    Submit,     // Return or keypad Enter: check it
    Compose,    // a dead key or a compose sequence goes on: nothing typed yet
    Cancelled,  // a dead key or compose sequence that makes no character:
                // nothing is typed, and the prompt says so
};

// The table: a keysym, whether Control is held, and whether the key gives
// printable text, to the action.
KeyAction ActionForKey(xkb_keysym_t sym, bool control, bool printable);

// One key press as the prompt sees it: the action and, for Type, its text.
struct KeyPress {
    KeyAction Action = KeyAction::None;
    char Text[64] = {};  // UTF-8, NUL-terminated
    // A dead key or compose sequence is under way after this key.
    bool Composing = false;
    std::string_view View() const { return Text; }
};

// The keymap's text from wl_keyboard.keymap's descriptor: refused (empty)
// when the file is smaller than `size` (mapping past its end would fault),
// when it cannot be mapped, or when `size` is 0. The descriptor stays open.
std::string ReadKeymap(int fd, std::uint32_t size);

// The locale whose compose table applies: LC_ALL, else LC_CTYPE, else LANG
// (the first set and not empty), else "C". Null pointers count as unset.
const char* ComposeLocale(const char* lcAll, const char* lcCtype, const char* lang);

class Keyboard {
public:
    // `locale`: the compose table's locale (null: from the environment).
    explicit Keyboard(const char* locale = nullptr);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // A keymap in xkbcommon's text format (from wl_keyboard.keymap). The
    // one in use stays when the new one does not compile.
    bool SetKeymap(const char* text, std::size_t size);
    bool HasKeymap() const { return state_ != nullptr; }
    // The compose table of the locale loaded (dead keys compose).
    bool HasCompose() const { return compose_ != nullptr; }
    // wl_keyboard.modifiers.
    void SetModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                      std::uint32_t group);
    // wl_keyboard.repeat_info: `rate` keys per second (0: no repeat) after
    // `delay` milliseconds.
    void SetRepeat(std::int32_t rate, std::int32_t delay);

    // A key (evdev code, as wl_keyboard.key gives it) pressed at `nowMs`
    // (a monotonic clock in milliseconds). It starts repeating when the
    // keymap says the key repeats.
    KeyPress Press(std::uint32_t key, std::int64_t nowMs);
    // A key released. True, with the press it stands for in `late`, for a
    // key that was already down when the keyboard entered our surface and
    // was not pressed since: the compositor sends a key pressed just as the
    // keyboard comes (a new virtual keyboard's first key, or any first key
    // where the seat had no keyboard before) only in the enter's array, so
    // its release is the only sign of it. It counts then, with the
    // modifiers of that moment.
    bool Release(std::uint32_t key, KeyPress* late = nullptr);
    // wl_keyboard.enter: the keys down at that moment.
    void Enter(const std::uint32_t* keys, std::size_t count);
    // The keyboard left our surfaces: no key repeats any more, and nothing
    // held at the enter counts.
    void Leave() {
        ReleaseAll();
        heldCount_ = 0;
    }
    void ReleaseAll() { repeatKey_ = 0; repeating_ = false; }

    // Caps Lock is on (locked or held), as the last modifiers gave it.
    bool CapsLock() const;
    // The name of the layout in use when the keymap has more than one
    // ("English (US)", "Russian"), else empty.
    std::string LayoutName() const;
    // A dead key or compose sequence is under way.
    bool Composing() const;

    // The moment of the next repeat, or -1 when no key repeats.
    std::int64_t NextRepeatMs() const { return repeating_ ? nextRepeat_ : -1; }
    // The repeats due by `nowMs`, one at a time: true and the press while
    // one is due.
    bool RepeatDue(std::int64_t nowMs, KeyPress& press);

private:
    KeyPress Translate(std::uint32_t key, bool compose);

    xkb_context* context_ = nullptr;
    xkb_compose_table* composeTable_ = nullptr;
    xkb_compose_state* compose_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    std::int32_t rate_ = 25;
    std::int32_t delay_ = 600;
    std::uint32_t repeatKey_ = 0;
    bool repeating_ = false;
    std::int64_t nextRepeat_ = 0;
    // Keys down at the last enter and not pressed since (a few at most
    // matter: the rest are ignored).
    static constexpr std::size_t kHeldKeys = 16;
    std::uint32_t held_[kHeldKeys] = {};
    std::size_t heldCount_ = 0;
};

}  // namespace flurvane::lock
