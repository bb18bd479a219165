/*
 * Turns the compositor's key events into actions for a password prompt. SetKeymap and SetModifiers
 * keep the xkbcommon state that Translate reads; Press sends a key through it, and through the
 * compose state if the locale has a table, then starts or stops the repeat. RepeatDue replays the
 * repeating key without touching the compose state. Enter notes the keys already down, and Release
 * reports such a key as a late press. Without a keymap, translation gives None.
 */
#include "lock_keys.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <cstring>

namespace flurvane::lock {
namespace {

// evdev codes are offset by 8 in X11-style keymaps, as wl_keyboard says.
constexpr std::uint32_t kEvdevOffset = 8;

// Empty text and any ASCII control byte (below 0x20, or 0x7f) fail; bytes from 0x80 up pass, so
// multi-byte UTF-8 counts as printable.
bool Printable(const char* text) {
    if (text[0] == '\0') return false;
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

// Takes `key` out of the first `count` entries of `keys`; true when it was
// there.
bool TakeOut(std::uint32_t* keys, std::size_t& count, std::uint32_t key) {
    for (std::size_t i = 0; i < count; ++i) {
        if (keys[i] != key) continue;
        // The last entry fills the gap, so the order is lost: {30, 31, 32} without 30 becomes {32,
        // 31} with a count of 2.
        keys[i] = keys[--count];
        return true;
    }
    return false;
}

}  // namespace

std::string ReadKeymap(int fd, std::uint32_t size) {
    if (fd < 0 || size == 0) return {};
    struct stat file{};
    if (fstat(fd, &file) != 0 || file.st_size < 0 || static_cast<std::uint64_t>(file.st_size) < size) return {};
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text == MAP_FAILED) return {};
    // The compositor's text ends with a NUL that is counted in the size.
    std::string copy(static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size));
    munmap(text, size);
    return copy;
}

const char* ComposeLocale(const char* lcAll, const char* lcCtype, const char* lang) {
    return Set(lcAll) ? lcAll : Set(lcCtype) ? lcCtype : Set(lang) ? lang : "C";
}

// The editing keys are settled before Control is looked at, so Ctrl+Return still submits. With
// Control held no other key types, and only U does anything.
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

// An xkbcommon object that cannot be made stays null, and the other methods check for that:
// without a compose table for the locale dead keys do not combine, while plain keys still work.
Keyboard::Keyboard(const char* locale) : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    if (context_ == nullptr) return;
    if (locale == nullptr)
        locale = ComposeLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    composeTable_ = xkb_compose_table_new_from_locale(context_, locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (composeTable_ != nullptr) compose_ = xkb_compose_state_new(composeTable_, XKB_COMPOSE_STATE_NO_FLAGS);
}

Keyboard::~Keyboard() {
    if (compose_ != nullptr) xkb_compose_state_unref(compose_);
    if (composeTable_ != nullptr) xkb_compose_table_unref(composeTable_);
    if (state_ != nullptr) xkb_state_unref(state_);
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    if (context_ != nullptr) xkb_context_unref(context_);
}

bool Keyboard::SetKeymap(const char* text, std::size_t size) {
    if (context_ == nullptr || text == nullptr) return false;
    // The compositor's text ends with a NUL that is counted in the size.
    const std::size_t length = strnlen(text, size);
    // The new keymap and its state are both built before the old pair is let go, so a failure of
    // either keeps the old pair in use, and keymap_ and state_ are set or null together.
    xkb_keymap* keymap =
        xkb_keymap_new_from_buffer(context_, text, length, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) return false;
    xkb_state* state = xkb_state_new(keymap);
    if (state == nullptr) {
        xkb_keymap_unref(keymap);
        return false;
    }
    if (state_ != nullptr) xkb_state_unref(state_);
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    // A half-finished sequence and a running repeat belong to the old keymap: the same key code
    // may mean another symbol in the new one.
    if (compose_ != nullptr) xkb_compose_state_reset(compose_);
    ReleaseAll();
    return true;
}

void Keyboard::SetModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                            std::uint32_t group) {
    if (state_ != nullptr) xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

void Keyboard::SetRepeat(std::int32_t rate, std::int32_t delay) {
    rate_ = rate < 0 ? 0 : rate;
    delay_ = delay < 0 ? 0 : delay;
    if (rate_ == 0) ReleaseAll();
}

// With `compose` false the key bypasses the compose state, so a repeat can neither advance nor
// cancel a sequence. Evdev key 30, for example, is looked up as keycode 38. Composing in the
// result is left for the caller to set.
KeyPress Keyboard::Translate(std::uint32_t key, bool compose) {
    KeyPress press;
    if (state_ == nullptr) return press;
    const xkb_keycode_t code = key + kEvdevOffset;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, code);
    // The call gives -1 for a modifier the keymap lacks, hence the comparison with 0.
    const bool control = xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
    if (compose && compose_ != nullptr && sym != XKB_KEY_NoSymbol && !control) {
        const bool wasComposing = Composing();
        if (wasComposing && (sym == XKB_KEY_BackSpace || sym == XKB_KEY_Escape || sym == XKB_KEY_Return ||
                             sym == XKB_KEY_KP_Enter || sym == XKB_KEY_ISO_Enter)) {
            // Backspace takes back the pending dead key; Escape clears as
            // always; Return does not submit a password whose last
            // character never came, and says so.
            xkb_compose_state_reset(compose_);
            press.Action = sym == XKB_KEY_BackSpace ? KeyAction::Compose
                           : sym == XKB_KEY_Escape  ? KeyAction::Clear
                                                    : KeyAction::Cancelled;
            return press;
        }
        // The feed ignores modifier keysyms, so Shift pressed in the middle of a sequence neither
        // ends nor advances it and falls through to the plain lookup below.
        if (xkb_compose_state_feed(compose_, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
            switch (xkb_compose_state_get_status(compose_)) {
            case XKB_COMPOSE_COMPOSING:
                press.Action = KeyAction::Compose;
                return press;
            case XKB_COMPOSE_COMPOSED: {
                xkb_compose_state_get_utf8(compose_, press.Text, sizeof press.Text);
                // The composed text and keysym are read before the reset, which drops them.
                const xkb_keysym_t composed = xkb_compose_state_get_one_sym(compose_);
                xkb_compose_state_reset(compose_);
                press.Action = ActionForKey(composed, false, Printable(press.Text));
                if (press.Action != KeyAction::Type) std::memset(press.Text, 0, sizeof press.Text);
                return press;
            }
            case XKB_COMPOSE_CANCELLED:
                xkb_compose_state_reset(compose_);
                press.Action = KeyAction::Cancelled;
                return press;
            case XKB_COMPOSE_NOTHING:
                break;
            }
        }
    }
    // The text as xkbcommon gives it; with Control held it would be a
    // control character, which Printable turns away.
    xkb_state_key_get_utf8(state_, code, press.Text, sizeof press.Text);
    press.Action = ActionForKey(sym, control, Printable(press.Text));
    // Only a Type result carries text: Return, for one, yields a control character that must not
    // reach the caller.
    if (press.Action != KeyAction::Type) std::memset(press.Text, 0, sizeof press.Text);
    return press;
}

KeyPress Keyboard::Press(std::uint32_t key, std::int64_t nowMs) {
    // Pressed anew, the key no longer counts as held since the enter, so its release will not
    // report it a second time.
    TakeOut(held_, heldCount_, key);
    KeyPress press = Translate(key, true);
    press.Composing = Composing();
    // Only typing and Backspace repeat: a held Return submits once.
    const bool repeats = press.Action == KeyAction::Type || press.Action == KeyAction::Backspace;
    if (keymap_ != nullptr && rate_ > 0 && repeats && xkb_keymap_key_repeats(keymap_, key + kEvdevOffset)) {
        repeatKey_ = key;
        repeating_ = true;
        nextRepeat_ = nowMs + delay_;
    } else {
        // A key that does not repeat, a modifier included, ends the repeat of the key before it.
        ReleaseAll();
    }
    return press;
}

bool Keyboard::CapsLock() const {
    if (state_ == nullptr) return false;
    return xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_CAPS,
                                        static_cast<xkb_state_component>(XKB_STATE_MODS_DEPRESSED |
                                                                         XKB_STATE_MODS_LOCKED)) > 0;
}

std::string Keyboard::LayoutName() const {
    if (state_ == nullptr || xkb_keymap_num_layouts(keymap_) < 2) return {};
    const xkb_layout_index_t layout = xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE);
    const char* name = xkb_keymap_layout_get_name(keymap_, layout);
    return name != nullptr ? name : "";
}

bool Keyboard::Composing() const {
    return compose_ != nullptr && xkb_compose_state_get_status(compose_) == XKB_COMPOSE_COMPOSING;
}


// The late press goes through the compose state like any other, so a late dead key starts a
// sequence, but it starts no repeat: the key is already up.
bool Keyboard::Release(std::uint32_t key, KeyPress* late) {
    if (repeating_ && key == repeatKey_) ReleaseAll();
    if (!TakeOut(held_, heldCount_, key)) return false;
    if (late != nullptr) {
        *late = Translate(key, true);
        late->Composing = Composing();
    }
    return true;
}

void Keyboard::Enter(const std::uint32_t* keys, std::size_t count) {
    heldCount_ = 0;
    for (std::size_t i = 0; i < count && heldCount_ < kHeldKeys; ++i) held_[heldCount_++] = keys[i];
}

bool Keyboard::RepeatDue(std::int64_t nowMs, KeyPress& press) {
    if (!repeating_ || rate_ <= 0 || nowMs < nextRepeat_) return false;
    press = Translate(repeatKey_, false);
    // At 25 keys a second the interval is 40 ms; a rate above 1000 would divide to 0, so 1 ms is
    // the least.
    const std::int64_t interval = 1000 / rate_ > 0 ? 1000 / rate_ : 1;
    // Counting from the due time and not from now keeps the rate even when calls come a little
    // late. Due at 1000 with a 40 ms interval, a call at 1010 sets 1040 and one at 1500 sets 1540.
    nextRepeat_ += interval;
    // After a stall the repeats do not pile up: the next one comes one
    // interval from now at the latest.
    if (nextRepeat_ <= nowMs) nextRepeat_ = nowMs + interval;
    return true;
}

}  // namespace flurvane::lock
