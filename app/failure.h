#pragma once

#include "app/text_lookup.h"

#include <QString>

// For `return fail(error, …)`: gives the message to a caller that asked for
// one and returns false.
inline bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// The same with a text looked up through translateText.
inline bool failText(QString* error, const char* text)
{
    if (error)
        *error = translateText(QString::fromUtf8(text));
    return false;
}

// Gives the message to a caller that asked for one.
inline void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

// Adds a line to the caller's list of messages, when it asked for one.
inline void appendError(QString* errors, const QString& text)
{
    if (!errors)
        return;
    if (!errors->isEmpty())
        errors->append(QLatin1Char('\n'));
    errors->append(text);
}
