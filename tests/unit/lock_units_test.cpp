// The lock screen's pieces that need no compositor: the password buffer,
// the key table and xkbcommon's translation, the prompt's states, and the
// prompt laid over a frame.

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "lock_keys.h"
#include "lock_prompt.h"
#include "password_buffer.h"
#include "prompt_overlay.h"
#include "prompt_painter.h"
#include "render/surface.h"
#include "saver/saver_run.h"
#include "settings/settings_store.h"

namespace flurvane::lock {
namespace {

bool AllZero(const PasswordBuffer& b) {
    for (std::size_t i = 0; i < PasswordBuffer::StorageBytes(); ++i)
        if (b.Text()[i] != 0) return false;
    return true;
}

TEST(PasswordBuffer, HoldsTextAndCountsCharacters) {
    PasswordBuffer b;
    EXPECT_TRUE(b.Append("ab"));
    EXPECT_TRUE(b.Append("é"));   // two bytes
    EXPECT_TRUE(b.Append("パ"));  // three bytes
    EXPECT_TRUE(b.Append("😀"));  // four bytes
    EXPECT_STREQ(b.Text(), "abéパ😀");
    // The storage holds UTF-8, so bytes and characters differ: 2 + 2 + 3 + 4 = 11 bytes make 5
    // characters.
    EXPECT_EQ(b.Bytes(), 2u + 2 + 3 + 4);
    EXPECT_EQ(b.Characters(), 5u);
    // Control characters never join it.
    EXPECT_FALSE(b.Append("\n"));
    // One control byte refuses the whole text: the printable x in front of it is not kept, so the
    // count stays at 5.
    EXPECT_FALSE(b.Append("x\x7f"));
    EXPECT_EQ(b.Characters(), 5u);
}

TEST(PasswordBuffer, BackspaceRemovesOneWholeCharacterAndWipesIt) {
    PasswordBuffer b;
    b.Append("aパ😀");
    const std::vector<std::pair<const char*, std::size_t>> steps = {{"aパ", 1 + 3}, {"a", 1}, {"", 0}, {"", 0}};
    for (const auto& [text, bytes] : steps) {
        b.Backspace();
        EXPECT_STREQ(b.Text(), text);
        EXPECT_EQ(b.Bytes(), bytes);
        // Nothing of the removed characters stays behind the text.
        for (std::size_t i = bytes; i < PasswordBuffer::StorageBytes(); ++i) ASSERT_EQ(b.Text()[i], 0) << i;
    }
    EXPECT_EQ(b.Characters(), 0u);
}

TEST(PasswordBuffer, IsBoundedAndSaysWhenFull) {
    PasswordBuffer b;
    std::size_t taken = 0;
    for (int i = 0; i < 10000; ++i) taken += b.Append("x") ? 1 : 0;
    // Each x is one byte, so exactly kCapacity appends succeed and the rest are refused without
    // changing the text.
    EXPECT_EQ(taken, PasswordBuffer::kCapacity);
    EXPECT_EQ(b.Bytes(), PasswordBuffer::kCapacity);
    EXPECT_TRUE(b.Full());
    // The terminator sits at index kCapacity, so the storage needs at least one byte beyond the
    // capacity.
    EXPECT_EQ(b.Text()[PasswordBuffer::kCapacity], '\0');
    // A character that does not fit whole is not cut.
    b.Backspace();
    EXPECT_FALSE(b.Full());
    // One byte is free and the character needs three, so it is refused whole. Full then reports
    // true at kCapacity - 1 bytes: it tells that an append found no room, not that the last byte
    // is used. The single-byte y still fits afterwards.
    EXPECT_FALSE(b.Append("パ"));
    EXPECT_TRUE(b.Full());
    EXPECT_EQ(b.Bytes(), PasswordBuffer::kCapacity - 1);
    EXPECT_TRUE(b.Append("y"));
    b.Clear();
    EXPECT_FALSE(b.Full());
    EXPECT_TRUE(AllZero(b));
}

TEST(PasswordBuffer, IsLockedInMemoryWhereTheLimitAllows) {
    // RLIMIT_MEMLOCK is 8 MiB on Debian; a container may allow nothing.
    PasswordBuffer b;
    if (!b.MemoryLocked()) GTEST_SKIP() << "mlock refused here (RLIMIT_MEMLOCK)";
    EXPECT_TRUE(b.MemoryLocked());
}

TEST(LockKeys, TableMapsKeysymsToActions) {
    struct Case {
        xkb_keysym_t sym;
        bool control;
        bool printable;
        KeyAction action;
    };
    // The same key can mean two things: u types on its own but clears with Control held. Return
    // submits with or without Control, and Delete does nothing although BackSpace removes a
    // character.
    const Case cases[] = {
        {XKB_KEY_a, false, true, KeyAction::Type},
        {XKB_KEY_space, false, true, KeyAction::Type},
        {XKB_KEY_Return, false, false, KeyAction::Submit},
        {XKB_KEY_KP_Enter, false, false, KeyAction::Submit},
        {XKB_KEY_Return, true, false, KeyAction::Submit},
        {XKB_KEY_BackSpace, false, false, KeyAction::Backspace},
        {XKB_KEY_Escape, false, false, KeyAction::Clear},
        {XKB_KEY_u, true, false, KeyAction::Clear},
        {XKB_KEY_U, true, false, KeyAction::Clear},
        {XKB_KEY_u, false, true, KeyAction::Type},
        {XKB_KEY_a, true, false, KeyAction::None},  // Ctrl+A types nothing
        {XKB_KEY_Shift_L, false, false, KeyAction::None},
        {XKB_KEY_F1, false, false, KeyAction::None},
        {XKB_KEY_Delete, false, false, KeyAction::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionForKey(c.sym, c.control, c.printable), c.action) << std::hex << c.sym << " " << c.control;
}

// A keymap as a compositor sends it: xkbcommon's text of a layout.
std::string KeymapText(const char* layout) {
    // Returns an empty string when the layout cannot be compiled, which the callers take as a
    // reason to skip the test.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    std::string text;
    if (keymap != nullptr) {
        char* s = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        text = s;
        // xkbcommon allocates this string for the caller, who has to free it; the std::string
        // already holds its own copy.
        std::free(s);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return text;
}

// evdev codes (linux/input-event-codes.h).
constexpr std::uint32_t kKeyEsc = 1, kKeyBackspace = 14, kKeyY = 21, kKeyU = 22, kKeyEnter = 28, kKeyA = 30,
                        kKeyLeftShift = 42;

TEST(LockKeys, KeyboardFollowsTheCompositorsKeymapAndModifiers) {
    const std::string us = KeymapText("us");
    const std::string de = KeymapText("de");
    if (us.empty() || de.empty()) GTEST_SKIP() << "no XKB data (xkb-data)";
    Keyboard k;
    // Without a keymap a key code has no meaning, so the press must come back as None and not as a
    // guess.
    EXPECT_EQ(k.Press(kKeyA, 0).Action, KeyAction::None);  // no keymap yet
    // The size counts the terminating zero, as it does in the keymap a Wayland compositor shares.
    ASSERT_TRUE(k.SetKeymap(us.c_str(), us.size() + 1));
    // Press takes the raw evdev code, here 21. XKB numbers the same key 21 + 8 = 29, so that
    // offset belongs inside Keyboard and callers must not add it.
    KeyPress p = k.Press(kKeyY, 0);
    EXPECT_EQ(p.Action, KeyAction::Type);
    EXPECT_EQ(p.View(), "y");
    EXPECT_EQ(k.Press(kKeyEnter, 0).Action, KeyAction::Submit);
    EXPECT_EQ(k.Press(kKeyBackspace, 0).Action, KeyAction::Backspace);
    EXPECT_EQ(k.Press(kKeyEsc, 0).Action, KeyAction::Clear);
    EXPECT_EQ(k.Press(kKeyLeftShift, 0).Action, KeyAction::None);

    // Modifiers as wl_keyboard.modifiers sends them: the keymap's masks.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // Modifier bits are positions within a keymap, so the masks are looked up in the same text
    // that Keyboard was given. An index of 2, for example, gives the mask 1 << 2 = 4.
    xkb_keymap* keymap = xkb_keymap_new_from_string(context, us.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    const std::uint32_t shift = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    const std::uint32_t control = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
    // The masks are plain numbers by now and do not need the keymap any longer.
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    k.SetModifiers(shift, 0, 0, 0);
    EXPECT_EQ(k.Press(kKeyA, 0).View(), "A");
    k.SetModifiers(control, 0, 0, 0);
    EXPECT_EQ(k.Press(kKeyU, 0).Action, KeyAction::Clear);
    p = k.Press(kKeyA, 0);
    EXPECT_EQ(p.Action, KeyAction::None);
    // The text has to be empty as well as the action None, or the control character that Ctrl+A
    // stands for could slip into a password.
    EXPECT_EQ(p.View(), "");
    // With Control still set, the next presses of Y would type nothing and the layout checks below
    // would fail.
    k.SetModifiers(0, 0, 0, 0);

    // A new keymap (a virtual keyboard's own) replaces the old one: the key
    // labelled Y types z on a German layout.
    ASSERT_TRUE(k.SetKeymap(de.c_str(), de.size() + 1));
    EXPECT_EQ(k.Press(kKeyY, 0).View(), "z");
    // One that does not compile leaves the last one in use.
    EXPECT_FALSE(k.SetKeymap("nonsense", 9));
    EXPECT_EQ(k.Press(kKeyY, 0).View(), "z");
}

TEST(LockKeys, RepeatFollowsTheCompositorsRateAndDelay) {
    const std::string us = KeymapText("us");
    if (us.empty()) GTEST_SKIP() << "no XKB data (xkb-data)";
    Keyboard k;
    ASSERT_TRUE(k.SetKeymap(us.c_str(), us.size() + 1));
    k.SetRepeat(10, 500);  // every 100 ms after 500 ms
    EXPECT_EQ(k.Press(kKeyA, 1000).View(), "a");
    // The press came at 1000 and the delay is 500, so the first repeat is due at 1500: not yet at
    // 1499, and then 100 ms later at 1600.
    EXPECT_EQ(k.NextRepeatMs(), 1500);
    KeyPress p;
    EXPECT_FALSE(k.RepeatDue(1499, p));
    EXPECT_TRUE(k.RepeatDue(1500, p));
    EXPECT_EQ(p.View(), "a");
    EXPECT_EQ(k.NextRepeatMs(), 1600);
    // A stall does not pile repeats up.
    EXPECT_TRUE(k.RepeatDue(5000, p));
    EXPECT_FALSE(k.RepeatDue(5000, p));
    k.Release(kKeyA);
    // The value -1 means that no repeat is pending.
    EXPECT_EQ(k.NextRepeatMs(), -1);
    // Modifiers alone do not repeat; a rate of 0 turns repeat off.
    k.Press(kKeyLeftShift, 0);
    EXPECT_EQ(k.NextRepeatMs(), -1);
    k.Press(kKeyA, 0);
    // The key is still held and was due at 0 + 500, so a rate of 0 must also cancel a repeat that
    // is already waiting.
    k.SetRepeat(0, 500);
    EXPECT_EQ(k.NextRepeatMs(), -1);
}

// A keymap of `layout` with `variant`.
std::string KeymapText(const char* layout, const char* variant) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layout, variant, ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    std::string text;
    if (keymap != nullptr) {
        char* s = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        text = s;
        std::free(s);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return text;
}

// The mask of modifier `name` in `text`'s keymap, as wl_keyboard.modifiers
// gives it.
std::uint32_t ModMask(const std::string& text, const char* name) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = xkb_keymap_new_from_string(context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    const std::uint32_t mask = 1u << xkb_keymap_mod_get_index(keymap, name);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return mask;
}

constexpr std::uint32_t kKeyE = 18, kKeyX = 45, kKeyApostrophe = 40;

// Types `keys` (evdev codes) into a prompt and returns what it holds.
std::string TypeInto(Keyboard& k, std::initializer_list<std::uint32_t> keys, std::vector<KeyAction>* actions = nullptr) {
    PasswordBuffer b;
    LockPrompt prompt(b, nullptr, nullptr);
    for (const std::uint32_t key : keys) {
        const KeyPress p = k.Press(key, 0);
        k.Release(key);
        if (actions != nullptr) actions->push_back(p.Action);
        prompt.Key(p);
    }
    return b.Text();
}

TEST(LockKeys, DeadKeysComposeThroughTheLocalesTableAndNeverVanishSilently) {
    const std::string intl = KeymapText("us", "intl");  // ' is dead_acute
    if (intl.empty()) GTEST_SKIP() << "no XKB data (xkb-data)";
    Keyboard k("en_US.UTF-8");
    if (!k.HasCompose()) GTEST_SKIP() << "no compose table for en_US.UTF-8 (libx11-data)";
    ASSERT_TRUE(k.SetKeymap(intl.c_str(), intl.size() + 1));
    // dead_acute e: é, never a bare e (which made "cafe" of "café").
    std::vector<KeyAction> actions;
    EXPECT_EQ(TypeInto(k, {kKeyApostrophe, kKeyE}, &actions), "é");
    EXPECT_EQ(actions, (std::vector<KeyAction>{KeyAction::Compose, KeyAction::Type}));
    // While the dead key waits, the press says so (the prompt shows it).
    EXPECT_TRUE(k.Press(kKeyApostrophe, 0).Composing);
    EXPECT_TRUE(k.Composing());
    // Backspace takes the pending dead key back, not a typed character.
    EXPECT_EQ(k.Press(kKeyBackspace, 0).Action, KeyAction::Compose);
    EXPECT_FALSE(k.Composing());
    // A sequence that makes no character is said, and types nothing.
    actions.clear();
    EXPECT_EQ(TypeInto(k, {kKeyApostrophe, kKeyX}, &actions), "");
    EXPECT_EQ(actions.back(), KeyAction::Cancelled);
    // Return with a dead key pending submits nothing.
    k.Press(kKeyApostrophe, 0);
    EXPECT_EQ(k.Press(kKeyEnter, 0).Action, KeyAction::Cancelled);
    EXPECT_EQ(k.Press(kKeyEnter, 0).Action, KeyAction::Submit);
    // A new keymap starts with no sequence under way.
    k.Press(kKeyApostrophe, 0);
    ASSERT_TRUE(k.SetKeymap(intl.c_str(), intl.size() + 1));
    EXPECT_FALSE(k.Composing());
    EXPECT_EQ(k.Press(kKeyE, 0).View(), "e");
}

TEST(LockKeys, CapsLockAndTheLayoutComeFromTheModifiersAlone) {
    const std::string us = KeymapText("us");
    const std::string two = KeymapText("us,ru");
    if (us.empty() || two.empty()) GTEST_SKIP() << "no XKB data (xkb-data)";
    Keyboard k;
    ASSERT_TRUE(k.SetKeymap(us.c_str(), us.size() + 1));
    const std::uint32_t lock = ModMask(us, XKB_MOD_NAME_CAPS);
    EXPECT_FALSE(k.CapsLock());
    struct Case {
        std::uint32_t depressed, latched, locked;
        bool caps;
    };
    for (const Case& c : {Case{0, 0, lock, true}, Case{lock, 0, 0, true}, Case{0, 0, 0, false},
                          Case{ModMask(us, XKB_MOD_NAME_SHIFT), 0, 0, false}}) {
        k.SetModifiers(c.depressed, c.latched, c.locked, 0);
        EXPECT_EQ(k.CapsLock(), c.caps) << c.depressed << " " << c.locked;
    }
    // One layout: no name shown; two: the one in use.
    EXPECT_EQ(k.LayoutName(), "");
    ASSERT_TRUE(k.SetKeymap(two.c_str(), two.size() + 1));
    k.SetModifiers(0, 0, 0, 0);
    EXPECT_EQ(k.LayoutName(), "English (US)");
    k.SetModifiers(0, 0, 0, 1);
    EXPECT_EQ(k.LayoutName(), "Russian");
}

TEST(LockKeys, AKeyDownAtTheEnterCountsAtItsReleaseOnce) {
    const std::string us = KeymapText("us");
    if (us.empty()) GTEST_SKIP() << "no XKB data (xkb-data)";
    Keyboard k;
    ASSERT_TRUE(k.SetKeymap(us.c_str(), us.size() + 1));
    // A first key that came with the keyboard: only in the enter's array,
    // then its release. It types, with the modifiers of the release.
    const std::uint32_t down[] = {kKeyA, kKeyY};
    k.Enter(down, 2);
    k.SetModifiers(ModMask(us, XKB_MOD_NAME_SHIFT), 0, 0, 0);
    KeyPress late;
    ASSERT_TRUE(k.Release(kKeyA, &late));
    EXPECT_EQ(late.Action, KeyAction::Type);
    EXPECT_EQ(late.View(), "A");
    EXPECT_FALSE(k.Release(kKeyA, &late));  // once
    k.SetModifiers(0, 0, 0, 0);
    // Pressed again after the enter: an ordinary key, its release nothing.
    EXPECT_EQ(k.Press(kKeyY, 0).View(), "y");
    EXPECT_FALSE(k.Release(kKeyY, &late));
    // A key released that was never down at the enter is nothing either,
    // and a leave forgets what was down.
    EXPECT_FALSE(k.Release(kKeyU, &late));
    k.Enter(down, 2);
    k.Leave();
    EXPECT_FALSE(k.Release(kKeyA, &late));
}

TEST(LockKeys, ReturnAndEscapeDoNotRepeat) {
    const std::string us = KeymapText("us");
    if (us.empty()) GTEST_SKIP() << "no XKB data (xkb-data)";
    Keyboard k;
    ASSERT_TRUE(k.SetKeymap(us.c_str(), us.size() + 1));
    k.SetRepeat(25, 100);
    for (const std::uint32_t key : {kKeyEnter, kKeyEsc}) {
        k.Press(key, 0);
        EXPECT_EQ(k.NextRepeatMs(), -1) << key;
    }
    k.Press(kKeyBackspace, 0);
    EXPECT_EQ(k.NextRepeatMs(), 100);
}

// A file of `bytes` bytes of keymap text, as a compositor's descriptor.
int KeymapFile(const std::string& bytes) {
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd >= 0 && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(LockKeys, AKeymapLargerThanItsFileIsRefusedNeverMappedPastItsEnd) {
    const std::string us = KeymapText("us");
    if (us.empty()) GTEST_SKIP() << "no XKB data (xkb-data)";
    const std::string sent = us + '\0';
    const int fd = KeymapFile(sent);
    ASSERT_GE(fd, 0);
    const auto size = static_cast<std::uint32_t>(sent.size());
    EXPECT_EQ(ReadKeymap(fd, size), us);
    // Pages past the file's end would fault when read: refused.
    EXPECT_EQ(ReadKeymap(fd, size + 1), "");
    EXPECT_EQ(ReadKeymap(fd, size + 1'000'000), "");
    EXPECT_EQ(ReadKeymap(fd, 0), "");
    EXPECT_EQ(ReadKeymap(-1, size), "");
    close(fd);
}

TEST(LockKeys, TheComposeLocaleIsTheCharacterTypesOne) {
    EXPECT_STREQ(ComposeLocale("de_DE.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8"), "de_DE.UTF-8");
    EXPECT_STREQ(ComposeLocale("", "fr_FR.UTF-8", "ja_JP.UTF-8"), "fr_FR.UTF-8");
    EXPECT_STREQ(ComposeLocale(nullptr, nullptr, "ja_JP.UTF-8"), "ja_JP.UTF-8");
    EXPECT_STREQ(ComposeLocale(nullptr, "", nullptr), "C");
}

TEST(LockPrompt, TextsFollowTheLocale) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool japanese;
    };
    // The first value that is neither null nor empty decides, in the order of the three columns.
    // In the last case the empty first column is passed over and fr_FR wins, so the texts are
    // English although the third says Japanese. With nothing set the texts are Japanese; any other
    // language gets English.
    const Case cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", true},
        {nullptr, nullptr, nullptr, true},
        {"", "", "", true},
        {nullptr, nullptr, "en_GB.UTF-8", false},
        {nullptr, nullptr, "C.UTF-8", false},
        {"C", nullptr, "ja_JP.UTF-8", false},
        {nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", true},
        {"", "fr_FR.UTF-8", "ja_JP.UTF-8", false},
    };
    for (const Case& c : cases) {
        const PromptTexts t = TextsForLocale(c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(t.Prompt, c.japanese ? "パスワード" : "Password") << (c.lang ? c.lang : "-");
        EXPECT_EQ(t.Checking, c.japanese ? "確認中" : "Checking");
        EXPECT_EQ(t.Refused, c.japanese ? "パスワードが違います" : "Wrong password");
    }
}

KeyPress Typed(const char* text) {
    KeyPress p;
    p.Action = KeyAction::Type;
    // Text longer than the array less one byte is cut, and shorter text is padded with zeros.
    std::strncpy(p.Text, text, sizeof p.Text - 1);
    return p;
}
KeyPress Act(KeyAction action) {
    KeyPress p;
    p.Action = action;
    return p;
}

// Setting Starts to false makes the callback report that no check could begin; the password is
// recorded either way.
struct CheckRecord {
    std::vector<std::string> Seen;
    bool Starts = true;
};
bool RecordCheck(const char* password, void* context) {
    auto* record = static_cast<CheckRecord*>(context);
    // The password must be copied here: the pointer leads to text that the prompt wipes once the
    // check has been handed over.
    record->Seen.emplace_back(password);
    return record->Starts;
}

TEST(LockPrompt, GoesThroughItsStates) {
    PasswordBuffer b;
    CheckRecord record;
    LockPrompt prompt(b, &RecordCheck, &record);
    EXPECT_EQ(prompt.State(), PromptState::Idle);
    std::uint32_t generation = prompt.Generation();
    // Key returns whether anything changed. A key without effect returns false and leaves the
    // generation as it was, while typing raises it.
    EXPECT_FALSE(prompt.Key(Act(KeyAction::None)));
    EXPECT_FALSE(prompt.Key(Act(KeyAction::Backspace)));  // nothing to remove
    EXPECT_EQ(prompt.Generation(), generation);

    EXPECT_TRUE(prompt.Key(Typed("a")));
    EXPECT_TRUE(prompt.Key(Typed("b")));
    EXPECT_EQ(prompt.State(), PromptState::Typing);
    EXPECT_EQ(prompt.Dots(), 2u);
    EXPECT_GT(prompt.Generation(), generation);
    EXPECT_TRUE(prompt.Key(Act(KeyAction::Backspace)));
    EXPECT_TRUE(prompt.Key(Act(KeyAction::Backspace)));
    // The second backspace removes the last character, and an empty buffer means Idle again, not
    // Typing.
    EXPECT_EQ(prompt.State(), PromptState::Idle);
    prompt.Key(Typed("x"));
    EXPECT_TRUE(prompt.Key(Act(KeyAction::Clear)));
    EXPECT_EQ(prompt.State(), PromptState::Idle);
    EXPECT_EQ(prompt.Dots(), 0u);

    // Submit hands the password over and wipes the buffer at once.
    prompt.Key(Typed("p"));
    prompt.Key(Typed("w"));
    EXPECT_TRUE(prompt.Key(Act(KeyAction::Submit)));
    EXPECT_EQ(prompt.State(), PromptState::Checking);
    ASSERT_EQ(record.Seen.size(), 1u);
    EXPECT_EQ(record.Seen[0], "pw");
    EXPECT_TRUE(AllZero(b));
    // Keys wait while the check runs.
    EXPECT_FALSE(prompt.Key(Typed("z")));
    EXPECT_FALSE(prompt.Key(Act(KeyAction::Submit)));
    EXPECT_EQ(record.Seen.size(), 1u);
    EXPECT_EQ(prompt.Dots(), 0u);

    prompt.Finish(Verdict::Refused);
    EXPECT_EQ(prompt.State(), PromptState::Refused);
    // The refusal stays shown through a clear, until typing starts again.
    prompt.Key(Act(KeyAction::Clear));
    EXPECT_EQ(prompt.State(), PromptState::Refused);
    prompt.Key(Typed("o"));
    EXPECT_EQ(prompt.State(), PromptState::Typing);
    prompt.Key(Act(KeyAction::Submit));
    // Unlocked is final. Later keys return false, and a late refusal cannot lock the prompt again.
    prompt.Finish(Verdict::Accepted);
    EXPECT_EQ(prompt.State(), PromptState::Unlocked);
    EXPECT_FALSE(prompt.Key(Typed("a")));
    // A verdict with no check running changes nothing.
    prompt.Finish(Verdict::Refused);
    EXPECT_EQ(prompt.State(), PromptState::Unlocked);
}

TEST(LockPrompt, ACheckThatCannotStartSaysSoAndCountsNoAttempt) {
    PasswordBuffer b;
    CheckRecord record;
    record.Starts = false;
    LockPrompt prompt(b, &RecordCheck, &record);
    prompt.Key(Typed("secret"));
    prompt.Key(Act(KeyAction::Submit));
    EXPECT_EQ(prompt.State(), PromptState::Idle);
    EXPECT_EQ(prompt.Notice(), PromptNotice::NoCheck);
    EXPECT_EQ(prompt.Attempts(), 0u);
    EXPECT_TRUE(AllZero(b));
}

TEST(LockPrompt, EmptyIsNeverSubmittedAndEscapeAbandonsACheck) {
    PasswordBuffer b;
    CheckRecord record;
    LockPrompt prompt(b, &RecordCheck, &record);
    // Return on nothing, and after everything typed was taken back.
    EXPECT_FALSE(prompt.Key(Act(KeyAction::Submit)));
    prompt.Key(Typed("a"));
    prompt.Key(Act(KeyAction::Backspace));
    EXPECT_FALSE(prompt.Key(Act(KeyAction::Submit)));
    EXPECT_TRUE(record.Seen.empty());
    EXPECT_EQ(prompt.State(), PromptState::Idle);

    // Escape while the check runs: the caller is told once, the prompt takes
    // a new attempt at once, and a late verdict changes nothing.
    prompt.Key(Typed("p"));
    prompt.Key(Act(KeyAction::Submit));
    EXPECT_FALSE(prompt.TakeAbandon());
    EXPECT_TRUE(prompt.Key(Act(KeyAction::Clear)));
    EXPECT_TRUE(prompt.TakeAbandon());
    EXPECT_FALSE(prompt.TakeAbandon());
    EXPECT_EQ(prompt.State(), PromptState::Idle);
    EXPECT_EQ(prompt.Notice(), PromptNotice::Abandoned);
    prompt.Finish(Verdict::Accepted);
    EXPECT_EQ(prompt.State(), PromptState::Idle);
    prompt.Key(Typed("q"));
    EXPECT_EQ(prompt.Notice(), PromptNotice::None);
    prompt.Key(Act(KeyAction::Submit));
    EXPECT_EQ(record.Seen, (std::vector<std::string>{"p", "q"}));

    // A check that timed out: a notice, the next attempt taken.
    prompt.TimedOut();
    EXPECT_EQ(prompt.State(), PromptState::Idle);
    EXPECT_EQ(prompt.Notice(), PromptNotice::TimedOut);
    EXPECT_FALSE(prompt.TakeAbandon());  // the caller abandoned it already
}

TEST(LockPrompt, CountsRefusedAttemptsOnly) {
    PasswordBuffer b;
    CheckRecord record;
    LockPrompt prompt(b, &RecordCheck, &record);
    const auto attempt = [&](void (*end)(LockPrompt&)) {
        prompt.Key(Typed("x"));
        prompt.Key(Act(KeyAction::Submit));
        end(prompt);
    };
    attempt([](LockPrompt& p) { p.Finish(Verdict::Refused); });
    attempt([](LockPrompt& p) { p.Finish(Verdict::Refused); });
    attempt([](LockPrompt& p) { p.TimedOut(); });                 // no verdict: not counted
    attempt([](LockPrompt& p) { p.Key(Act(KeyAction::Clear)); });  // abandoned: not counted
    attempt([](LockPrompt& p) { p.Finish(Verdict::Refused); });
    EXPECT_EQ(prompt.Attempts(), 3u);
    EXPECT_EQ(record.Seen.size(), 5u);
}

TEST(LockPrompt, WipeClearsWhatWasTyped) {
    PasswordBuffer b;
    CheckRecord record;
    LockPrompt prompt(b, &RecordCheck, &record);
    const std::uint32_t before = prompt.Generation();
    prompt.Wipe();  // nothing typed: nothing changes
    EXPECT_EQ(prompt.Generation(), before);
    prompt.Key(Typed("half"));
    prompt.Wipe();
    EXPECT_EQ(prompt.State(), PromptState::Idle);
    EXPECT_EQ(prompt.Dots(), 0u);
    EXPECT_TRUE(AllZero(b));
}

TEST(LockPrompt, TenThousandCharactersThenThePassword) {
    PasswordBuffer b;
    CheckRecord record;
    LockPrompt prompt(b, &RecordCheck, &record);
    // The presses beyond kCapacity are dropped, and since each q is one byte the dots stop at
    // exactly kCapacity.
    for (int i = 0; i < 10000; ++i) prompt.Key(Typed("q"));
    EXPECT_TRUE(prompt.Full());
    EXPECT_EQ(prompt.Dots(), PasswordBuffer::kCapacity);
    prompt.Key(Act(KeyAction::Clear));
    EXPECT_FALSE(prompt.Full());
    for (const char* c : {"r", "i", "g", "h", "t"}) prompt.Key(Typed(c));
    prompt.Key(Act(KeyAction::Submit));
    ASSERT_EQ(record.Seen.size(), 1u);
    // No q may survive the clear, or the check would be given a longer password than the one typed
    // after it.
    EXPECT_EQ(record.Seen[0], "right");
}

// A saver frame of 64 x 48 with every pixel distinct, bottom-up rows.
struct Frame {
    Frame() : pixels(static_cast<std::size_t>(kW) * kH * 4) {
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + 3);
        // The rows are packed, so the stride is 64 * 4 = 256 bytes.
        surface.Attach(pixels.data(), kW, kH, kW * 4);
    }
    static constexpr int kW = 64, kH = 48;
    std::vector<std::uint8_t> pixels;
    Surface surface;
    FrameDamage damage;  // nothing to send: the overlay reads only the pixels
};

TEST(PromptOverlay, BlendsOverTheFrameInsideItsPlaceOnly) {
    Frame frame;
    const FrameChanges changes(frame.surface, frame.damage);
    OverlayImage image;
    image.Width = 20;
    image.Height = 10;
    image.Pixels.assign(200, 0);
    image.Pixels[0] = 0xff102030;           // opaque: the image's colour
    image.Pixels[1] = 0x80402010;           // half: premultiplied over the frame
    image.Pixels[2] = 0x00000000;           // clear: the frame's own pixel
    // The place is centred: (64 - 20) / 2 = 22 across and (48 - 10) / 2 = 19 down.
    const PixelRect place = OverlayPlace(Frame::kW, Frame::kH, image);
    EXPECT_EQ(place.X, 22);
    EXPECT_EQ(place.Y, 19);
    EXPECT_EQ(place.Width, 20);
    EXPECT_EQ(place.Height, 10);

    // The filler 0xee marks bytes that were not written, which shows later whether anything was
    // drawn outside the place.
    std::vector<std::uint8_t> buffer(frame.pixels.size(), 0xee);
    ComposeOverlay(changes, image, place, buffer.data(), Frame::kW * 4);
    const auto framePixel = [&](int x, int y, int c) {
        // The frame is stored bottom-up and the output top-down, so screen row 19 is the frame's
        // row 48 - 1 - 19 = 28.
        return frame.pixels[static_cast<std::size_t>(Frame::kH - 1 - y) * Frame::kW * 4 + x * 4 + c];
    };
    const auto bufferPixel = [&](int x, int y, int c) {
        return buffer[static_cast<std::size_t>(y) * Frame::kW * 4 + x * 4 + c];
    };
    // The image's pixels are 0xAARRGGBB and the buffer's bytes run blue, green, red, so 0xff102030
    // lands as 0x30, 0x20, 0x10.
    EXPECT_EQ(bufferPixel(22, 19, 0), 0x30);
    EXPECT_EQ(bufferPixel(22, 19, 1), 0x20);
    EXPECT_EQ(bufferPixel(22, 19, 2), 0x10);
    for (int c = 0; c < 3; ++c) {
        const unsigned top = (0x80402010u >> (8 * c)) & 0xff;
        // An alpha of 0x80 = 128 leaves 255 - 128 = 127 parts of the frame. For blue the frame
        // holds 135: (135 * 127 + 127) / 255 = 67, plus the image's 0x10 = 16 gives 83. The
        // image's share is added unscaled because it is already premultiplied.
        EXPECT_EQ(bufferPixel(23, 19, c), (framePixel(23, 19, c) * 127u + 127) / 255 + top);
        EXPECT_EQ(bufferPixel(24, 19, c), framePixel(24, 19, c));
    }
    for (int y = 0; y < Frame::kH; ++y) {
        for (int x = 0; x < Frame::kW; ++x) {
            const bool inside = x >= 22 && x < 42 && y >= 19 && y < 29;
            if (inside) {
                // Pixels inside the place come out opaque, even where the image is clear and the
                // frame shows through.
                ASSERT_EQ(bufferPixel(x, y, 3), 0xff);
            } else {
                ASSERT_EQ(bufferPixel(x, y, 0), 0xee) << x << "," << y;
            }
        }
    }
    // The frame itself is untouched.
    Frame fresh;
    EXPECT_EQ(frame.pixels, fresh.pixels);
}

TEST(PromptOverlay, ALargerImageIsClippedToTheOutput) {
    Frame frame;
    OverlayImage image;
    image.Width = 100;
    image.Height = 30;
    image.Pixels.assign(3000, 0xff000000);
    // The image is 100 wide and the output 64, so the place starts at 0 and takes the full width
    // instead of going negative.
    const PixelRect place = OverlayPlace(Frame::kW, Frame::kH, image);
    EXPECT_EQ(place.X, 0);
    EXPECT_EQ(place.Width, Frame::kW);
    std::vector<std::uint8_t> buffer(frame.pixels.size(), 0xee);
    ComposeOverlay(FrameChanges(frame.surface, frame.damage), image, place, buffer.data(), Frame::kW * 4);
    EXPECT_EQ(buffer[static_cast<std::size_t>(place.Y) * Frame::kW * 4], 0);
    // A place that does not fit the frame draws nothing.
    std::vector<std::uint8_t> untouched(frame.pixels.size(), 0xee);
    // The place would end at 10 + 60 = 70, past the frame's width of 64. It is refused whole, not
    // trimmed to fit.
    ComposeOverlay(FrameChanges(frame.surface, frame.damage), image, PixelRect{10, 0, 60, 10}, untouched.data(), Frame::kW * 4);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(frame.pixels.size(), 0xee));
}

// The blend of one pixel as written first, per channel with a division.
void ReferenceBlend(const std::uint8_t* from, std::uint32_t o, std::uint8_t* to) {
    const unsigned alpha = o >> 24;
    for (int c = 0; c < 3; ++c) {
        const unsigned top = (o >> (8 * c)) & 0xff;
        const unsigned value = alpha == 0 ? from[c] : (from[c] * (255 - alpha) + 127) / 255 + top;
        to[c] = static_cast<std::uint8_t>(value > 255 ? 255 : value);
    }
    to[3] = 0xff;
}

TEST(PromptOverlay, TheRowBlendIsTheReferenceForEveryFrameByteImageByteAndAlpha) {
    // Rows of 259 pixels: the vector path's blocks and a tail. Every frame
    // byte meets every alpha with every image byte (premultiplied or not).
    constexpr int kCount = 259;
    std::vector<std::uint8_t> frame(kCount * 4);
    for (int x = 0; x < kCount; ++x) {
        frame[x * 4 + 0] = static_cast<std::uint8_t>(x);
        frame[x * 4 + 1] = static_cast<std::uint8_t>(255 - x);
        frame[x * 4 + 2] = static_cast<std::uint8_t>(x * 37);
        frame[x * 4 + 3] = static_cast<std::uint8_t>(x * 11);
    }
    std::vector<std::uint32_t> over(kCount);
    std::vector<std::uint8_t> got(kCount * 4), want(kCount * 4);
    for (unsigned alpha = 0; alpha < 256; ++alpha)
        for (unsigned top = 0; top < 256; ++top) {
            for (int x = 0; x < kCount; ++x)
                over[x] = alpha << 24 | top << 16 | ((top + x) & 0xff) << 8 | ((top * 3 + x) & 0xff);
            BlendRow(frame.data(), over.data(), got.data(), kCount);
            for (int x = 0; x < kCount; ++x) ReferenceBlend(&frame[x * 4], over[x], &want[x * 4]);
            ASSERT_EQ(got, want) << "alpha " << alpha << ", image byte " << top;
        }
}

// A saver's frames presented into two buffers that take turns, with the
// prompt over them, changing now and then: every buffer sent holds what
// the whole-prompt composition over the whole frame gives, and the prompt
// reaches the screen at the next present even when no spark changed.
TEST(PromptOverlay, ComposingWhereItChangedGivesTheBytesOfTheWholeComposition) {
    constexpr int kW = 150, kH = 110;
    std::vector<std::uint8_t> surface(static_cast<std::size_t>(kW) * kH * 4, 0);
    const auto image = [](std::uint32_t generation) {
        OverlayImage i;
        i.Width = 60 + static_cast<int>(generation % 2) * 10;  // the place moves too
        i.Height = 40;
        for (int p = 0; p < i.Width * i.Height; ++p) {
            const std::uint32_t a = (p * 7 + generation * 50) % 256;
            const std::uint32_t c = a * ((p + generation) % 5) / 4;  // premultiplied
            i.Pixels.push_back(a << 24 | c << 16 | (a - c) << 8 | c / 2);
        }
        return i;
    };
    struct Presenter final : FramePresenter {
        explicit Presenter(decltype(image)& make) : make_(make) {
            copy.Reset(kW, kH);
            for (auto& b : buffers) b.assign(static_cast<std::size_t>(kW) * kH * 4, 0x5a);
        }
        bool Present(const FrameChanges& changes) override {
            ++frame;
            if (frame % 37 == 0) ++generation;
            const OverlayImage prompt = make_(generation);
            const PixelRect place = OverlayPlace(kW, kH, prompt);
            const int b = frame % 3 == 0 ? 1 : 0;  // turns now and then
            const PixelRect extra = turns.Extra(generation, place);
            const auto damage = copy.Present(b, changes, buffers[b].data(), kW * 4, extra);
            if (damage.empty()) {
                EXPECT_TRUE(extra.Empty()) << "a changed prompt must be presented, frame " << frame;
                return true;
            }
            turns.Compose(b, changes, prompt, generation, place, copy.Copied(), buffers[b].data(), kW * 4);
            // The old way: the whole frame, then the whole prompt over it.
            std::vector<std::uint8_t> want(buffers[b].size());
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    std::memcpy(&want[(static_cast<std::size_t>(y) * kW + x) * 4],
                                changes.Pixels() + static_cast<std::size_t>(kH - 1 - y) * kW * 4 + x * 4, 3);
                    want[(static_cast<std::size_t>(y) * kW + x) * 4 + 3] = 0xff;
                }
            ComposeOverlay(changes, prompt, place, want.data(), kW * 4);
            EXPECT_EQ(buffers[b], want) << "buffer " << b << ", frame " << frame;
            if (!extra.Empty() && frame > 1) {  // the first damages the whole picture
                EXPECT_EQ(damage.back(), extra);
            }
            return true;
        }
        decltype(image)& make_;
        wayland::BufferCopy copy;
        OverlayTurns turns;
        std::vector<std::uint8_t> buffers[2];
        std::uint32_t generation = 0;
        int frame = 0;
    };
    Random random;
    SaverRun run(random);
    run.Resize(surface.data(), kW, kH, kW * 4);
    run.Start(DefaultSettings(), DeriveLags(0.0325f));
    Presenter presenter(image);
    for (int frame = 0; frame < 300 && !::testing::Test::HasFailure(); ++frame) run.Frame(presenter);

    // A frame without sparks: the changed prompt is presented all the same,
    // and an unchanged one is not.
    std::vector<std::uint8_t> black(surface.size(), 0);
    Surface still;
    still.Attach(black.data(), kW, kH, kW * 4);
    const FrameDamage nothing;
    const FrameChanges changes(still, nothing);
    wayland::BufferCopy copy;
    copy.Reset(kW, kH);
    std::vector<std::uint8_t> buffer(black.size());
    OverlayTurns turns;
    const OverlayImage first = image(0);
    const PixelRect place = OverlayPlace(kW, kH, first);
    ASSERT_FALSE(copy.Present(0, changes, buffer.data(), kW * 4, turns.Extra(0, place)).empty());
    turns.Compose(0, changes, first, 0, place, copy.Copied(), buffer.data(), kW * 4);
    EXPECT_TRUE(turns.Extra(0, place).Empty());
    EXPECT_TRUE(copy.Present(1, changes, buffer.data(), kW * 4, turns.Extra(0, place)).empty());
    const OverlayImage typed = image(2);
    EXPECT_EQ(turns.Extra(2, place), place);
    EXPECT_FALSE(copy.Present(1, changes, buffer.data(), kW * 4, turns.Extra(2, place)).empty());
}

// Counts the image's pixels of roughly one colour.
int CountNear(const OverlayImage& image, std::uint32_t rgb) {
    int n = 0;
    for (const std::uint32_t p : image.Pixels) {
        const unsigned a = p >> 24;
        // Fainter pixels, such as soft edges, are left out. This also keeps the division by alpha
        // below away from zero.
        if (a < 200) continue;
        bool near = true;
        for (int c = 0; c < 3; ++c) {
            // Undoes the premultiplication before comparing: a channel of 51 at alpha 204 is 51 *
            // 255 / 204 = 63. A channel matches when it differs from the wanted one by at most 23.
            const int got = static_cast<int>((p >> (8 * c)) & 0xff) * 255 / static_cast<int>(a);
            const int want = static_cast<int>((rgb >> (8 * c)) & 0xff);
            near = near && std::abs(got - want) < 24;
        }
        n += near ? 1 : 0;
    }
    return n;
}

constexpr int kAnySize = 1 << 15;

TEST(PromptPainter, EachStateLooksItsOwnAndDotsCount) {
    PasswordBuffer b;
    CheckRecord record;
    LockPrompt prompt(b, &RecordCheck, &record);
    const PromptTexts texts = TextsForLocale(nullptr, nullptr, "en_US.UTF-8");
    OverlayImage image;
    ASSERT_TRUE(PaintPrompt(prompt, texts, {}, 1.0, kAnySize, kAnySize, image));
    EXPECT_EQ(image.Width, kPromptWidth);
    EXPECT_EQ(image.Height, kPromptHeight);
    const std::uint32_t blue = 0x408cff, amber = 0xffb326, red = 0xf23333, grey = 0x8c8c99;
    EXPECT_GT(CountNear(image, grey), 500);
    EXPECT_EQ(CountNear(image, blue), 0);

    const auto white = [&] {
        int n = 0;
        for (const std::uint32_t p : image.Pixels) n += (p >> 24) > 200 && (p & 0xff) > 200 && ((p >> 8) & 0xff) > 200;
        return n;
    };
    const int whiteIdle = white();
    prompt.Key(Typed("a"));
    PaintPrompt(prompt, texts, {}, 1.0, kAnySize, kAnySize, image);
    EXPECT_GT(CountNear(image, blue), 500);
    const int oneDot = white();
    for (int i = 0; i < 9; ++i) prompt.Key(Typed("a"));
    PaintPrompt(prompt, texts, {}, 1.0, kAnySize, kAnySize, image);
    const int tenDots = white();
    EXPECT_GT(oneDot, whiteIdle);
    EXPECT_GT(tenDots - whiteIdle, 8 * (oneDot - whiteIdle));

    prompt.Key(Act(KeyAction::Submit));
    PaintPrompt(prompt, texts, {}, 1.0, kAnySize, kAnySize, image);
    EXPECT_GT(CountNear(image, amber), 300);
    EXPECT_EQ(CountNear(image, blue), 0);
    prompt.Finish(Verdict::Refused);
    PaintPrompt(prompt, texts, {}, 1.0, kAnySize, kAnySize, image);
    EXPECT_GT(CountNear(image, red), 500);

    // At twice the scale the image doubles; Japanese texts draw without
    // failing whatever fonts there are.
    ASSERT_TRUE(PaintPrompt(prompt, TextsForLocale(nullptr, nullptr, "ja_JP.UTF-8"), {}, 2.0, kAnySize, kAnySize, image));
    EXPECT_EQ(image.Width, 2 * kPromptWidth);
    EXPECT_EQ(image.Height, 2 * kPromptHeight);
    EXPECT_GT(CountNear(image, red), 2000);
}

TEST(PromptPainter, TheCapsLockWarningTheLayoutAndTheClockShowOnlyWhenSet) {
    PasswordBuffer b;
    LockPrompt prompt(b, nullptr, nullptr);
    const PromptTexts texts = TextsForLocale(nullptr, nullptr, "en_US.UTF-8");
    const std::uint32_t amber = 0xffb326;
    OverlayImage plain, caps, layout, clock;
    ASSERT_TRUE(PaintPrompt(prompt, texts, {}, 1.0, kAnySize, kAnySize, plain));
    PromptExtras extras;
    extras.CapsLock = true;
    ASSERT_TRUE(PaintPrompt(prompt, texts, extras, 1.0, kAnySize, kAnySize, caps));
    // The warning is amber text; idle has no amber at all.
    EXPECT_EQ(CountNear(plain, amber), 0);
    EXPECT_GT(CountNear(caps, amber), 40);
    extras = {};
    extras.Layout = "Russian";
    ASSERT_TRUE(PaintPrompt(prompt, texts, extras, 1.0, kAnySize, kAnySize, layout));
    EXPECT_NE(layout.Pixels, plain.Pixels);
    extras = {};
    extras.Time = "12:34";
    extras.Date = "Saturday 01/02/27";
    ASSERT_TRUE(PaintPrompt(prompt, texts, extras, 1.0, kAnySize, kAnySize, clock));
    // The clock sits above the ring: the top rows differ, the ring's do not.
    const auto rows = [](const OverlayImage& image, int from, int to) {
        return std::vector<std::uint32_t>(image.Pixels.begin() + from * image.Width,
                                          image.Pixels.begin() + to * image.Width);
    };
    EXPECT_NE(rows(clock, 0, 90), rows(plain, 0, 90));
    EXPECT_EQ(rows(clock, 100, 230), rows(plain, 100, 230));
}

TEST(PromptPainter, NeverLargerThanTheOutputWhateverTheScale) {
    PasswordBuffer b;
    LockPrompt prompt(b, nullptr, nullptr);
    const PromptTexts texts = TextsForLocale(nullptr, nullptr, "en_US.UTF-8");
    OverlayImage image;
    // Scale 8 on a 1920x1080 output: 3200 x 3440 pixels unbounded; the
    // output's size at most (the Debian 13 suite takes sway to scale 80).
    ASSERT_TRUE(PaintPrompt(prompt, texts, {}, 8.0, 1920, 1080, image));
    EXPECT_EQ(image.Width, 1920);
    EXPECT_EQ(image.Height, 1080);
    EXPECT_EQ(image.Pixels.size(), 1920u * 1080u);
    // An output smaller than the prompt at scale 1 clips it to its middle:
    // the ring's grey is there.
    ASSERT_TRUE(PaintPrompt(prompt, texts, {}, 1.0, 200, 150, image));
    EXPECT_EQ(image.Width, 200);
    EXPECT_EQ(image.Height, 150);
    EXPECT_GT(CountNear(image, 0x8c8c99), 200);
    // Nothing to draw on: no image, and it says so.
    EXPECT_FALSE(PaintPrompt(prompt, texts, {}, 1.0, 0, 0, image));
    EXPECT_TRUE(image.Pixels.empty());
}

}  // namespace
}  // namespace flurvane::lock
