#pragma once

#include <locale.h>

// Runs the calling thread with the "C" number format and collation, whatever
// the process locale: Lua's number texts and string comparison follow them.
class ScriptLocaleScope {
public:
    ScriptLocaleScope();
    ~ScriptLocaleScope();

    ScriptLocaleScope(const ScriptLocaleScope&) = delete;
    ScriptLocaleScope& operator=(const ScriptLocaleScope&) = delete;

private:
    locale_t m_locale = nullptr;
    locale_t m_previous = nullptr;
};
