#include "debug/ui/memory_value_text.h"

#include "debug/ui/debug_table_cells.h"

#include <QRegularExpression>
#include <QStringList>

quint64 readMemoryValue(const QByteArray& bytes, qsizetype position, int width, bool bigEndian)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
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
        decimal = QString::number(qint64(value << unusedBits) >> unusedBits);
    }
    return QStringLiteral("0x%1  (%2)").arg(hexText(value, 2 * width), decimal);
}

std::optional<quint64> parseMemoryEditText(const QString& text, int width)
{
    QString digits = text.trimmed();
    if (digits.startsWith(u'$'))
        digits.remove(0, 1);
    else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9a-fA-F]{1,8}$"));
    if (!hexDigits.match(digits).hasMatch())
        return std::nullopt;
    const quint64 value = digits.toULongLong(nullptr, 16);
    if (width < 8 && value >> (8 * width) != 0)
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
    static const QRegularExpression hexDigits(QStringLiteral("^(?:[0-9a-fA-F]{2})+$"));
    if (!hexDigits.match(digits).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(digits.toLatin1());
}

QString memoryByteList(const QByteArray& bytes)
{
    QStringList pairs;
    pairs.reserve(bytes.size());
    for (const char byte : bytes)
        pairs.append(hexText(quint8(byte), 2));
    return pairs.join(u' ');
}
