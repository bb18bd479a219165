#pragma once
// The password prompt's state, apart from how it is drawn.
//
//   Idle ──type──▶ Typing ──Return──▶ Checking ──refused──▶ Refused
//    ▲               │ Escape, Ctrl+U,                         │ type
//    └───────────────┘ the last Backspace                      ▼
//                                                           Typing
//
// Return hands the password to the check and clears the buffer at once, so
// it is wiped after every attempt whatever the verdict; an empty password is
// never handed over. Keys are ignored while the check runs, except Escape,
// which abandons it (the caller kills the check: TakeAbandon). A check that
// does not answer in time is abandoned too (TimedOut). An accepted password
// ends the lock (Unlocked). A typed password left alone for a while is wiped
// (Idle).

#include <cstdint>
#include <string_view>

#include "lock_keys.h"
#include "password_buffer.h"

namespace flurvane::lock {

enum class PromptState { Idle, Typing, Checking, Refused, Unlocked };

enum class Verdict { Accepted, Refused };

// A short word beside the state, until the next key.
enum class PromptNotice {
    None,
    TimedOut,   // the last check did not answer in time and was abandoned
    Abandoned,  // Escape abandoned the last check
    Cancelled,  // a dead key or compose sequence made no character
    NoCheck,    // the check could not be started
};

// The prompt's words in one language.
struct PromptTexts {
    std::string_view Prompt;    // idle and typing
    std::string_view Checking;  // while the check runs
    std::string_view Refused;   // after a refused password
    std::string_view TimedOut;  // PromptNotice::TimedOut
    std::string_view Abandoned; // PromptNotice::Abandoned
    std::string_view Cancelled; // PromptNotice::Cancelled
    std::string_view NoCheck;   // PromptNotice::NoCheck
    std::string_view CapsLock;  // while Caps Lock is on
    std::string_view Attempts;  // before the number of failed attempts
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
    // The running check was abandoned for want of an answer.
    void TimedOut();
    // A typed password left alone: wiped, back to Idle.
    void Wipe();
    // Escape during a check asked for it to be abandoned (once).
    bool TakeAbandon();

    PromptState State() const { return state_; }
    PromptNotice Notice() const { return notice_; }
    // Refused checks since the lock began.
    unsigned Attempts() const { return attempts_; }
    // A dead key waits for the key it composes with.
    bool Composing() const { return composing_; }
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
    PromptNotice notice_ = PromptNotice::None;
    unsigned attempts_ = 0;
    bool composing_ = false;
    bool abandon_ = false;
    std::uint32_t generation_ = 0;
};

}  // namespace flurvane::lock
