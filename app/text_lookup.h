#pragma once

#include <QString>

// The one lookup every user-visible text passes through: the text of the
// interface language, else the English text, else the Russian source text.
// Callable from any thread once the language tables are loaded.
QString translateText(const QString& source);
