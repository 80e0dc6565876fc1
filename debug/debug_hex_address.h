#pragma once

#include <QString>
#include <QtGlobal>

// Reads a hex address as the debugger windows accept it: blanks around it
// trimmed, an optional "$" or "0x"/"0X" prefix, one to eight hex digits, no
// greater than limit. On failure out is left alone.
bool parseDebugHexAddress(const QString& text, quint32 limit, quint32& out);

// A number as uppercase hex digits, left-padded with "0" to at least width
// digits (0: no padding) and never cut.
QString hexText(quint64 value, int width);
