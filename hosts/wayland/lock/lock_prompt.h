#pragma once
// The password prompt's state, apart from how it is drawn.
//
//   Idle ──type──▶ Typing ──Return──▶ Checking ──refused──▶ Refused
//    ▲               │ Escape, Ctrl+U,                         │ type
//    └───────────────┘ the last Backspace                      ▼
//                                                           Typing
//
// Return hands the password to the check and clears the buffer at once, so
// it is wiped after every attempt whatever the verdict; keys are ignored
// while the check runs. An accepted password ends the lock (Unlocked).

#include <cstdint>
#include <string_view>

#include "lock_keys.h"
#include "password_buffer.h"

namespace flurvane::lock {

enum class PromptState { Idle, Typing, Checking, Refused, Unlocked };

enum class Verdict { Accepted, Refused };

// The prompt's words in one language.
struct PromptTexts {
    std::string_view Prompt;    // idle and typing
    std::string_view Checking;  // while the check runs
    std::string_view Refused;   // after a refused password
};

// Japanese where the messages' locale (LC_ALL, else LC_MESSAGES, else LANG,
// the first one set and not empty) is Japanese, or where none is set;
// English under any other locale. Null pointers count as unset.
PromptTexts TextsForLocale(const char* lcAll, const char* lcMessages, const char* lang);
// From the environment.
PromptTexts TextsFromEnvironment();

class LockPrompt {
public:
    // The check to start on Submit: called with the password (NUL-ended)
    // while it is still in the buffer; returns false when no check could be
    // started, which counts as a refusal (the session stays locked).
    using StartCheck = bool (*)(const char* password, void* context);

    LockPrompt(PasswordBuffer& password, StartCheck start, void* context);

    // A key press; returns true when it changed what the prompt shows.
    bool Key(const KeyPress& press);
    // The check's verdict.
    void Finish(Verdict verdict);

    PromptState State() const { return state_; }
    std::size_t Dots() const { return password_.Characters(); }
    bool Full() const { return password_.Full(); }
    // Counts every change of what is shown, so a painter redraws only then.
    std::uint32_t Generation() const { return generation_; }

private:
    void Changed() { ++generation_; }

    PasswordBuffer& password_;
    StartCheck start_;
    void* context_;
    PromptState state_ = PromptState::Idle;
    std::uint32_t generation_ = 0;
};

}  // namespace flurvane::lock
