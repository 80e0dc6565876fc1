/*
 * Converts between hex text and numbers; a parse writes out only after every digit and the limit
 * have passed.
 */
#include "debug/debug_hex_address.h"

namespace {

// Eight digits fill a quint32, so the shift below never drops bits. Leading zeros count:
// "000000010" is refused.
constexpr qsizetype kMaxDigits = 8;

// The digit's value, or -1 for anything but 0-9, a-f and A-F.
int hexDigitValue(QChar unit)
{
    const char16_t c = unit.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

bool parseDebugHexAddress(const QString& text, quint32 limit, quint32& out)
{
    QStringView digits = QStringView(text).trimmed();
    // A single prefix is dropped: "$0x10" fails at the x, a bare "0x" is empty.
    if (digits.startsWith(u'$'))
        digits = digits.mid(1);
    else if (digits.startsWith(u"0x", Qt::CaseInsensitive))
        digits = digits.mid(2);
    if (digits.isEmpty() || digits.size() > kMaxDigits)
        return false;
    quint32 value = 0;
    for (QChar unit : digits) {
        const int digit = hexDigitValue(unit);
        if (digit < 0)
            return false;
        value = value << 4 | quint32(digit);
    }
    if (value > limit)
        return false;
    out = value;
    return true;
}

QString hexText(quint64 value, int width)
{
    // 31 at width 4 gives "001F"; a negative width counts as 0.
    return QString::number(value, 16).toUpper().rightJustified(qMax(width, 0), QLatin1Char('0'));
}
