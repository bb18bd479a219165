/*
 * Turns the key codes of wl_keyboard into editing actions with their text, and times the repeat of
 * a held key. SetKeymap has to succeed first, since without a keymap state Translate returns an
 * empty press. SetModifiers keeps that state current, and Press and RepeatDue both translate
 * through it. Press arms the repeat and RepeatDue is polled for it, so both need times from the
 * same clock.
 */
#include "lock_keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstring>

namespace flurvane::lock {
namespace {

// evdev codes are offset by 8 in X11-style keymaps, as wl_keyboard says.
constexpr std::uint32_t kEvdevOffset = 8;

// Bytes from 0x80 up pass, so UTF-8 text such as "é" (C3 A9) counts as printable; empty text does
// not.
bool Printable(const char* text) {
    if (text[0] == '\0') return false;
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

}  // namespace

// The editing keys are matched before Control is looked at, so Control with Return still submits.
// Of the other keys held with Control only U does anything, even if the key has printable text.
KeyAction ActionForKey(xkb_keysym_t sym, bool control, bool printable) {
    switch (sym) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
    case XKB_KEY_ISO_Enter:
        return KeyAction::Submit;
    case XKB_KEY_BackSpace:
        return KeyAction::Backspace;
    case XKB_KEY_Escape:
        return KeyAction::Clear;
    default:
        break;
    }
    if (control) return sym == XKB_KEY_u || sym == XKB_KEY_U ? KeyAction::Clear : KeyAction::None;
    return printable ? KeyAction::Type : KeyAction::None;
}

Keyboard::Keyboard() : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

Keyboard::~Keyboard() {
    if (state_ != nullptr) xkb_state_unref(state_);
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    if (context_ != nullptr) xkb_context_unref(context_);
}

bool Keyboard::SetKeymap(const char* text, std::size_t size) {
    if (context_ == nullptr || text == nullptr) return false;
    // The compositor's text ends with a NUL that is counted in the size.
    const std::size_t length = strnlen(text, size);
    xkb_keymap* keymap =
        xkb_keymap_new_from_buffer(context_, text, length, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) return false;
    // The new keymap and state are both complete before the old ones are released, so after a
    // failure the keyboard goes on with the keymap it had.
    xkb_state* state = xkb_state_new(keymap);
    if (state == nullptr) {
        xkb_keymap_unref(keymap);
        return false;
    }
    if (state_ != nullptr) xkb_state_unref(state_);
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    // The held key's code may mean another key in the new keymap, so its repeat does not carry
    // over.
    ReleaseAll();
    return true;
}

void Keyboard::SetModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                            std::uint32_t group) {
    // `group` goes in as the locked layout; the depressed and latched layouts are 0.
    if (state_ != nullptr) xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

void Keyboard::SetRepeat(std::int32_t rate, std::int32_t delay) {
    rate_ = rate < 0 ? 0 : rate;
    delay_ = delay < 0 ? 0 : delay;
    if (rate_ == 0) ReleaseAll();
}

KeyPress Keyboard::Translate(std::uint32_t key) const {
    KeyPress press;
    if (state_ == nullptr) return press;
    const xkb_keycode_t code = key + kEvdevOffset;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, code);
    const bool control = xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
    // The text as xkbcommon gives it; with Control held it would be a
    // control character, which Printable turns away.
    xkb_state_key_get_utf8(state_, code, press.Text, sizeof press.Text);
    press.Action = ActionForKey(sym, control, Printable(press.Text));
    // Keys that are not typed can have text too, Return a "\r" for one; it is wiped so that Text
    // is filled only for Type.
    if (press.Action != KeyAction::Type) std::memset(press.Text, 0, sizeof press.Text);
    return press;
}

KeyPress Keyboard::Press(std::uint32_t key, std::int64_t nowMs) {
    const KeyPress press = Translate(key);
    // A key that does not repeat or has no action also ends the repeat of the key held before it.
    if (keymap_ != nullptr && rate_ > 0 && xkb_keymap_key_repeats(keymap_, key + kEvdevOffset) &&
        press.Action != KeyAction::None) {
        repeatKey_ = key;
        repeating_ = true;
        nextRepeat_ = nowMs + delay_;
    } else {
        ReleaseAll();
    }
    return press;
}

void Keyboard::Release(std::uint32_t key) {
    // With A held and then B, B is the repeating key, so letting go of A changes nothing.
    if (repeating_ && key == repeatKey_) ReleaseAll();
}

bool Keyboard::RepeatDue(std::int64_t nowMs, KeyPress& press) {
    if (!repeating_ || rate_ <= 0 || nowMs < nextRepeat_) return false;
    // Translated anew each time, so a Shift pressed or released since then shows in the repeated
    // text.
    press = Translate(repeatKey_);
    // A rate of 25 gives 40 ms; above 1000 the division gives 0, and 1 ms keeps the time moving
    // forward.
    const std::int64_t interval = 1000 / rate_ > 0 ? 1000 / rate_ : 1;
    // Counted from the planned time, not from now, so late polls do not slow the rhythm: due at
    // 600 and polled at 610, the next comes at 640.
    nextRepeat_ += interval;
    // After a stall the repeats do not pile up: the next one comes one
    // interval from now at the latest.
    if (nextRepeat_ <= nowMs) nextRepeat_ = nowMs + interval;
    return true;
}

}  // namespace flurvane::lock
