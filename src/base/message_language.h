#pragma once
// Which language a program's own words take on Linux: the settings dialog's
// captions and the lock's prompt. The dialog was designed in Japanese, so its
// captions are the source texts; a reader under another locale gets English.

#include <cstring>

namespace flurvane {

enum class MessageLanguage { Japanese, English };

// Japanese where the messages' locale (LC_ALL, else LC_MESSAGES, else LANG,
// the first one set and not empty) is Japanese, or where none is set, as on a
// system with no locale configured; English under any other locale. Null
// pointers count as unset.
inline MessageLanguage LanguageForLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    auto set = [](const char* value) { return value != nullptr && value[0] != '\0'; };
    const char* locale = set(lcAll) ? lcAll : set(lcMessages) ? lcMessages : set(lang) ? lang : nullptr;
    if (locale == nullptr || std::strncmp(locale, "ja", 2) == 0) return MessageLanguage::Japanese;
    return MessageLanguage::English;
}

}  // namespace flurvane
