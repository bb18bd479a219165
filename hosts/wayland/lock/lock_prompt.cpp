#include "lock_prompt.h"

#include <cstdlib>
#include <cstring>

#include "base/message_language.h"

namespace flurvane::lock {
namespace {

constexpr PromptTexts kJapanese{"パスワード", "確認中", "パスワードが違います"};
constexpr PromptTexts kEnglish{"Password", "Checking", "Wrong password"};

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
    if (state_ == PromptState::Checking || state_ == PromptState::Unlocked) return false;
    const std::size_t before = password_.Characters();
    const bool wasFull = password_.Full();
    const PromptState wasState = state_;
    switch (press.Action) {
    case KeyAction::None:
        return false;
    case KeyAction::Type:
        password_.Append(press.View());
        state_ = PromptState::Typing;
        break;
    case KeyAction::Backspace:
        password_.Backspace();
        if (password_.Empty() && state_ == PromptState::Typing) state_ = PromptState::Idle;
        break;
    case KeyAction::Clear:
        password_.Clear();
        if (state_ == PromptState::Typing) state_ = PromptState::Idle;
        break;
    case KeyAction::Submit: {
        state_ = PromptState::Checking;
        const bool started = start_ != nullptr && start_(password_.Text(), context_);
        password_.Clear();
        if (!started) state_ = PromptState::Refused;
        Changed();
        return true;
    }
    }
    const bool changed = state_ != wasState || password_.Characters() != before || password_.Full() != wasFull;
    if (changed) Changed();
    return changed;
}

void LockPrompt::Finish(Verdict verdict) {
    if (state_ != PromptState::Checking) return;
    state_ = verdict == Verdict::Accepted ? PromptState::Unlocked : PromptState::Refused;
    Changed();
}

}  // namespace flurvane::lock
