#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// The memory window's values: width bytes (1, 2 or 4) of a page read as a
// number in a byte order, their text, the typed replacement and its bytes.

// The width bytes at position in the given order; the caller checks that
// they exist.
quint64 readMemoryValue(const QByteArray& bytes, qsizetype position, int width, bool bigEndian);

// "0x%1  (%2)": the value as 2 × width hex digits and in decimal, read as a
// two's complement number of width bytes when isSigned.
QString memoryValueText(quint64 value, int width, bool isSigned);

// The typed value: trimmed, one leading "$" or "0x" (any case) dropped, then
// 1 to 8 hex digits whose value fits in width bytes; empty otherwise.
std::optional<quint64> parseMemoryEditText(const QString& text, int width);

// The value as width bytes in the given order (big-endian: most significant
// first).
QByteArray memoryValueBytes(quint64 value, int width, bool bigEndian);

// The bytes a find text names: the hex digits with every space removed, an
// even non-zero number of them; empty otherwise.
std::optional<QByteArray> memoryFindNeedle(const QString& text);

// The bytes as uppercase hex pairs separated by single spaces.
QString memoryByteList(const QByteArray& bytes);
