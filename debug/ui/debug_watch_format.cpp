/*
 * Turns watch bytes, addresses and names into text and reads typed addresses back, without keeping
 * any state. A value passes through three steps: the byte order is settled from the watch and its
 * domain, the bytes are joined into one 32-bit number, and that number is printed in the chosen
 * format. Address text and placement are counterparts: one adds the domain's base to an offset,
 * the other takes it off again.
 */
#include "debug/ui/debug_watch_format.h"

#include "debug/debug_project_check.h"

#include <cstring>

namespace {

// Takes the most significant byte first: bytes 12 34 give 0x1234 big-endian and 0x3412
// little-endian. More than four bytes would push the first ones out, so the caller cuts them.
quint32 readValue(const QByteArray& bytes, bool bigEndian)
{
    quint32 value = 0;
    const qsizetype count = bytes.size();
    for (qsizetype i = 0; i < count; ++i) {
        const quint8 byte = quint8(bytes.at(bigEndian ? i : count - 1 - i));
        value = (value << 8) | byte;
    }
    return value;
}

// Only order 0 looks at the domain; values other than 0 and 1 read as little-endian.
bool readsBigEndian(bool domainBigEndian, qint32 order)
{
    if (order == 1)
        return true;
    if (order == 0)
        return domainBigEndian;
    return false;
}

// Sign-extends by hand: one byte 0xFF has its top bit set and gives 255 - 256 = -1, while 0x7F
// stays 127. The width must be at least 1 for the shift to be valid, which the empty check in
// formatWatchValue() ensures.
QString signedText(quint32 value, qsizetype width)
{
    const int bits = int(width) * 8;
    qint64 signedValue = value;
    if (bits < 32 && (value & (1u << (bits - 1))))
        signedValue -= qint64(1) << bits;
    else if (bits == 32)
        signedValue = qint32(value);
    return QString::number(signedValue);
}

} // namespace

QString formatWatchValue(const QByteArray& bytes, bool bigEndian, qint32 format, qint32 order)
{
    if (bytes.isEmpty())
        return QStringLiteral("\u2014");
    // Only the first four bytes are used when more arrive.
    const qsizetype width = qMin<qsizetype>(bytes.size(), 4);
    const quint32 value = readValue(bytes.left(width), readsBigEndian(bigEndian, order));
    switch (format) {
    case 0:
        // toUpper() applies to the digits alone, so the prefix keeps its small x: two bytes
        // holding 10 give 0x000A.
        return QStringLiteral("0x") + QStringLiteral("%1").arg(value, int(width) * 2, 16, QLatin1Char('0')).toUpper();
    case 1:
        return QString::number(value);
    case 2:
        return signedText(value, width);
    case 3:
        return QStringLiteral("0b%1").arg(value, int(width) * 8, 2, QLatin1Char('0'));
    default:
        return QString();
    }
}

QString formatWatchAddress(quint32 base, quint32 offset)
{
    // Summed in 64 bits so that a high base does not wrap: 0xFFFFFFF0 + 0x20 shows as 0x100000010.
    const quint64 address = quint64(base) + offset;
    return QStringLiteral("0x") + QString::number(address, 16).toUpper();
}

QString formatWatchOffset(quint32 offset)
{
    return QStringLiteral("+0x") + QString::number(offset, 16).toUpper();
}

// The pointer refers to an element of the given list and is good only while that list lives
// unchanged.
const DebugDomainEntry* findWatchDomain(const QList<DebugDomainEntry>& domains, quint32 console, quint32 id)
{
    for (const DebugDomainEntry& entry : domains) {
        if (entry.console == console && entry.domain.id == id)
            return &entry;
    }
    return nullptr;
}

QString watchDomainName(const InspectDomainDescriptor& domain)
{
    const char* name = domain.name;
    // The search is bounded by the array, so a name that fills it without a NUL is taken whole.
    const void* end = std::memchr(name, 0, sizeof domain.name);
    const qsizetype length = end ? static_cast<const char*>(end) - name : qsizetype(sizeof domain.name);
    return QString::fromUtf8(name, length);
}

QString cutWatchName(const QString& name)
{
    QString cut;
    cut.reserve(qMin(name.size(), kMaxWatchNameUnits));
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar unit = name.at(i);
        if (unit.isHighSurrogate()) {
            if (i + 1 >= size || !name.at(i + 1).isLowSurrogate())
                continue;
            // A pair is kept or left out as a whole: after 127 units it would make 129, so the
            // name ends at 127.
            if (cut.size() + 2 > kMaxWatchNameUnits)
                break;
            cut.append(unit);
            cut.append(name.at(++i));
        } else if (!unit.isLowSurrogate()) {
            if (cut.size() + 1 > kMaxWatchNameUnits)
                break;
            cut.append(unit);
        }
    }
    return cut;
}

// The project file's own rule decides; it also wants an id and a name that
// fits, which the window gives every entry it keeps.
bool isWellFormedWatch(const DebugWatchEntry& entry)
{
    DebugWatchEntry stored = entry;
    stored.id = 1;
    stored.name.clear();
    return isValidWatchEntry(stored);
}

std::optional<quint32> parseWatchAddress(const QString& text)
{
    QStringView digits(text);
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    // Refuses a bare "0x" too. At most eight digits means the shifts below never lose a bit.
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    quint32 value = 0;
    for (const QChar unit : digits) {
        // isDigit() also accepts digits of other scripts, for which subtracting '0' would give
        // nonsense; the limit to ASCII keeps them out.
        const int digit = unit.isDigit() && unit.unicode() < 0x80 ? unit.unicode() - '0'
            : (unit.toLower() >= QLatin1Char('a') && unit.toLower() <= QLatin1Char('f'))
            ? unit.toLower().unicode() - 'a' + 10
            : -1;
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | quint32(digit);
    }
    return value;
}

WatchPlacement placeWatch(quint32 value, quint32 width, const InspectDomainDescriptor* domain)
{
    if (!domain)
        return WatchPlacement {value, false};
    // With base 0x8000, size 0x100 and width 2, 0x80FE gives offset 0xFE and just fits, 0x80FF
    // ends one byte too far, and 0x10 is taken as an offset. The end is computed in 64 bits so
    // that an offset near 2^32 cannot wrap into range.
    const quint32 offset = value >= domain->base ? value - domain->base : value;
    return WatchPlacement {offset, quint64(offset) + width <= domain->size};
}
