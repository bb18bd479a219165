/*
 * Runs the password prompt as a small state machine and picks its texts by locale. Key edits the
 * password and, on Submit, hands it to start_ and waits in Checking; Finish or TimedOut ends that
 * wait, and so does Escape, which TakeAbandon then reports. A change to what the prompt shows is
 * announced through Changed. Unlocked is final: no method here leaves it.
 */
#include "lock_prompt.h"

#include <cstdlib>
#include <cstring>

#include "base/message_language.h"

namespace flurvane::lock {
namespace {

// The strings are matched to members by position, so this table and the English one must keep the
// same order.
constexpr PromptTexts kJapanese{"パスワード",
                                "確認中",
                                "パスワードが違います",
                                "確認が応答しません。もう一度入力してください",
                                "確認を取り消しました",
                                "デッドキーの組み合わせが文字になりません",
                                "確認を始められません",
                                "Caps Lock がオンです",
                                "失敗した回数: "};
constexpr PromptTexts kEnglish{"Password",
                               "Checking",
                               "Wrong password",
                               "The check did not answer; type the password again",
                               "Check abandoned",
                               "That dead key sequence makes no character",
                               "The check could not start",
                               "Caps Lock is on",
                               "Failed attempts: "};

}  // namespace

PromptTexts TextsForLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    return LanguageForLocale(lcAll, lcMessages, lang) == MessageLanguage::Japanese ? kJapanese : kEnglish;
}

PromptTexts TextsFromEnvironment() {
    return TextsForLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

LockPrompt::LockPrompt(PasswordBuffer& password, StartCheck start, void* context)
    : password_(password), start_(start), context_(context) {}

bool LockPrompt::Key(const KeyPress& press) {
    if (state_ == PromptState::Unlocked) return false;
    if (state_ == PromptState::Checking) {
        // Escape gives up on a check that takes too long.
        if (press.Action != KeyAction::Clear) return false;
        state_ = PromptState::Idle;
        notice_ = PromptNotice::Abandoned;
        // Key only raises this flag; TakeAbandon hands it over once and lowers it.
        abandon_ = true;
        Changed();
        return true;
    }
    const std::size_t before = password_.Characters();
    const bool wasFull = password_.Full();
    const PromptState wasState = state_;
    const PromptNotice wasNotice = notice_;
    const bool wasComposing = composing_;
    composing_ = press.Composing;
    // An old notice goes with the first key that has an action, so Shift alone leaves it readable.
    if (press.Action != KeyAction::None) notice_ = PromptNotice::None;
    switch (press.Action) {
    case KeyAction::None:
    case KeyAction::Compose:
        break;
    case KeyAction::Cancelled:
        notice_ = PromptNotice::Cancelled;
        break;
    case KeyAction::Type:
        password_.Append(press.View());
        state_ = PromptState::Typing;
        break;
    case KeyAction::Backspace:
        password_.Backspace();
        // Only Typing falls back to Idle: after a wrong password, Refused stays until a character
        // is typed.
        if (password_.Empty() && state_ == PromptState::Typing) state_ = PromptState::Idle;
        break;
    case KeyAction::Clear:
        password_.Clear();
        if (state_ == PromptState::Typing) state_ = PromptState::Idle;
        break;
    case KeyAction::Submit: {
        // Nothing typed: nothing to check (and no attempt counted).
        if (password_.Empty()) break;
        state_ = PromptState::Checking;
        const bool started = start_ != nullptr && start_(password_.Text(), context_);
        // The password is wiped whether or not the check started, so start_ must take what it
        // needs of the text before it returns.
        password_.Clear();
        if (!started) {
            state_ = PromptState::Idle;
            notice_ = PromptNotice::NoCheck;
        }
        Changed();
        return true;
    }
    }
    // A key that alters none of these, such as Backspace on an empty password with no notice up,
    // skips Changed and returns false.
    const bool changed = state_ != wasState || password_.Characters() != before || password_.Full() != wasFull ||
                         notice_ != wasNotice || composing_ != wasComposing;
    if (changed) Changed();
    return changed;
}

// A verdict outside Checking, as after Escape or a timeout, changes nothing. Any verdict but
// Accepted leads to the Refused state, and only a Refused one adds to attempts_.
void LockPrompt::Finish(Verdict verdict) {
    if (state_ != PromptState::Checking) return;
    state_ = verdict == Verdict::Accepted ? PromptState::Unlocked : PromptState::Refused;
    if (verdict == Verdict::Refused) ++attempts_;
    Changed();
}

// No attempt is counted, and the password went at Submit, so typing starts again from nothing.
void LockPrompt::TimedOut() {
    if (state_ != PromptState::Checking) return;
    state_ = PromptState::Idle;
    notice_ = PromptNotice::TimedOut;
    Changed();
}

void LockPrompt::Wipe() {
    if (password_.Empty() && !composing_) return;
    password_.Clear();
    composing_ = false;
    // Checking and Refused stay as they are: only unfinished typing is undone.
    if (state_ == PromptState::Typing) state_ = PromptState::Idle;
    Changed();
}

bool LockPrompt::TakeAbandon() {
    const bool abandon = abandon_;
    abandon_ = false;
    return abandon;
}

}  // namespace flurvane::lock
