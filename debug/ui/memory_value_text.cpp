/*
 * Converts memory values between page bytes, numbers and text, with the same width and byte order
 * used for reading and writing back.
 */
#include "debug/ui/memory_value_text.h"

#include "debug/debug_hex_address.h"

#include <QRegularExpression>

quint64 readMemoryValue(const QByteArray& bytes, qsizetype position, int width, bool bigEndian)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        // Takes the most significant byte first: bytes 12 34 read 0x1234 big-endian and 0x3412
        // otherwise.
        const int at = bigEndian ? i : width - 1 - i;
        value = (value << 8) | quint8(bytes.at(position + at));
    }
    return value;
}

QString memoryValueText(quint64 value, int width, bool isSigned)
{
    QString decimal = QString::number(value);
    if (isSigned) {
        const int unusedBits = 64 - 8 * width;
        // Moves the value's sign bit up to bit 63, and the signed shift back copies it down: 0xFF
        // with width 1 becomes -1. A width of 0 would shift by 64, which is undefined.
        decimal = QString::number(qint64(value << unusedBits) >> unusedBits);
    }
    return QStringLiteral("0x%1  (%2)").arg(hexText(value, 2 * width), decimal);
}

std::optional<quint64> parseMemoryEditText(const QString& text, int width)
{
    // Width 4 is handled apart because shifting a 32-bit 1 by 32 is undefined; width 2 gives
    // 0xFFFF.
    const quint32 limit = width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    quint32 value = 0;
    if (!parseDebugHexAddress(text, limit, value))
        return std::nullopt;
    return value;
}

QByteArray memoryValueBytes(quint64 value, int width, bool bigEndian)
{
    QByteArray bytes(width, '\0');
    for (int i = 0; i < width; ++i) {
        const auto byte = char(quint8(value >> (8 * i)));
        bytes[bigEndian ? width - 1 - i : i] = byte;
    }
    return bytes;
}

std::optional<QByteArray> memoryFindNeedle(const QString& text)
{
    QString digits = text;
    digits.remove(u' ');
    // Checked beforehand because fromHex skips characters that are not hex digits instead of
    // failing.
    static const QRegularExpression hexDigits(QStringLiteral("^(?:[0-9a-fA-F]{2})+$"));
    if (!hexDigits.match(digits).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(digits.toLatin1());
}

QString memoryByteList(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
