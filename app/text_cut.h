#pragma once

#include <QString>

// The first units of text up to limit, one fewer when the cut would leave
// half of a surrogate pair.
QString cutAtCodePoint(const QString& text, qsizetype limit);
