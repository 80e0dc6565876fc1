/*
 * Checks and normalises cheat lists typed by the user, and builds raw codes for writes to RAM.
 * validateCheatList() picks one of two patterns by system and sends each code through
 * normalizedCode(), which also gathers the enabled parts of the whole list in one set. Rows are
 * collected in a separate list that reaches the caller only when all of them pass.
 * makeRamCheatCode() works on its own, but its output has the upper-case address:value form that
 * those patterns accept.
 */
#include "cheats/cheat_codes.h"

#include "app/text_lookup.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// Built once, on first use, and only read afterwards; optimize() compiles the
// pattern inside the one-time initialisation.
QRegularExpression compiledPattern(const QString& pattern)
{
    QRegularExpression expression(pattern);
    expression.optimize();
    return expression;
}

const QRegularExpression& codePartPattern(int system)
{
    // The anchors make the whole part match, and \z, unlike $, does not tolerate a trailing
    // newline. The first form leaves out the letters I, O, Q and U. Only upper case matches, so
    // the code must be upper-cased beforehand.
    static const QRegularExpression megaDrive = compiledPattern(QStringLiteral(
        "\\A(?:[ABCDEFGHJKLMNPRSTVWXYZ0-9]{4}-[ABCDEFGHJKLMNPRSTVWXYZ0-9]{4}|[0-9A-F]{6}:[0-9A-F]{4})\\z"));
    static const QRegularExpression eightBit = compiledPattern(QStringLiteral(
        "\\A(?:[0-9A-F]{3}-[0-9A-F]{3}(?:-[0-9A-F]{3})?|[0-9A-F]{4}-[0-9A-F]{4}"
        "|[0-9A-F]{4}:[0-9A-F]{2}|[0-9A-F]{6}:[0-9A-F]{2})\\z"));
    return system == kCheatSystem8Bit ? eightBit : megaDrive;
}

bool isValidCodePart(const QString& part, const QRegularExpression& pattern)
{
    // The length test comes first, so overlong text does not reach the pattern. The longest
    // accepted forms, such as XXX-XXX-XXX, have exactly 11 characters.
    return part.size() <= kMaxCheatPartLength && pattern.match(part).hasMatch();
}

bool isOneLineDescription(const QString& description)
{
    if (description.size() > kMaxCheatDescriptionLength)
        return false;
    for (const QChar c : description) {
        if (c == QChar(u'\0') || c == QChar(u'\n') || c == QChar(u'\r'))
            return false;
    }
    return true;
}

QString badFormatMessage(int row)
{
    return translateText(QStringLiteral("Строка %1: неверный формат кода.")).arg(row);
}

// Normalises one code; adds its parts to enabledParts when enabled is set.
// Returns a null string when a part is malformed.
QString normalizedCode(const QString& code, bool enabled, const QRegularExpression& pattern,
                       QSet<QString>& enabledParts)
{
    if (code.isEmpty() || code.size() > kMaxCheatCodeLength)
        return QString();
    // Empty parts are kept so that "A++B" or a trailing "+" fails the pattern instead of being
    // silently repaired.
    QStringList parts = code.split(u'+', Qt::KeepEmptyParts);
    for (QString& part : parts) {
        part = part.trimmed();
        if (!isValidCodePart(part, pattern))
            return QString();
        // As a set, it counts a part shared by several enabled codes once. Parts added before a
        // malformed one stay in it, which does no harm because the caller then gives up on the
        // list.
        if (enabled)
            enabledParts.insert(part);
    }
    return parts.join(u'+');
}

} // namespace

QString cheatSyntaxHelp(int system)
{
    if (system == kCheatSystem8Bit) {
        return translateText(QStringLiteral(
            "SMS / Game Gear / SG-1000: Game Genie XXX-XXX или XXX-XXX-XXX; Action Replay XXXX-XXXX; "
            "Tarvex AAAA:DD или RRAAAA:DD."));
    }
    QString help = translateText(QStringLiteral("Game Genie XXXX-XXXX; Action Replay / прямой код AAAAAA:DDDD."));
    if (system == kCheatSystemSegaCd || system == kCheatSystemSegaCd32x) {
        help += translateText(
            QStringLiteral("\nSega CD: Work RAM FFxxxx, PRG-RAM 000000–07FFFF, Word-RAM (2M) 200000–23FFFF."));
    }
    if (system == kCheatSystem32x)
        help += translateText(QStringLiteral("\n32X: коды 68000 для ROM и Work RAM. Память SH-2 не поддерживается."));
    if (system == kCheatSystemSegaCd32x)
        help += translateText(QStringLiteral("\nCD32X: память SH-2 не поддерживается."));
    return help;
}

bool validateCheatList(const CheatList& cheats, int system, CheatList& normalized, QString& error)
{
    error.clear();
    if (cheats.size() > kMaxCheatEntries) {
        error = translateText(QStringLiteral("Можно сохранить не больше %1 кодов.")).arg(kMaxCheatEntries);
        return false;
    }
    const QRegularExpression& pattern = codePartPattern(system);
    CheatList result;
    result.reserve(cheats.size());
    QSet<QString> codes;
    QSet<QString> enabledParts;
    for (qsizetype index = 0; index < cheats.size(); ++index) {
        const CheatEntry& entry = cheats.at(index);
        const int row = static_cast<int>(index) + 1;
        const QString code = normalizedCode(entry.code.trimmed().toUpper(), entry.enabled, pattern, enabledParts);
        if (code.isNull()) {
            error = badFormatMessage(row);
            return false;
        }
        // Tested after each row, so the list is refused at the row that brings the 101st distinct
        // enabled part.
        if (enabledParts.size() > kMaxEnabledCheatParts) {
            error = translateText(
                        QStringLiteral("Одновременно можно включить не больше %1 кодов с учётом составных читов."))
                        .arg(kMaxEnabledCheatParts);
            return false;
        }
        const QString description = entry.description.trimmed();
        if (!isOneLineDescription(description)) {
            error = translateText(QStringLiteral("Строка %1: описание должно занимать одну строку, до %2 символов."))
                        .arg(row)
                        .arg(kMaxCheatDescriptionLength);
            return false;
        }
        // Compares normalised codes, so "ff0000:1234" and " FF0000:1234" are duplicates, whether
        // enabled or not. The order of parts counts: "A+B" and "B+A" are different codes.
        if (codes.contains(code)) {
            error = translateText(QStringLiteral("Строка %1: этот код уже есть в списке.")).arg(row);
            return false;
        }
        codes.insert(code);
        result.append(CheatEntry{code, description, entry.enabled});
    }
    // The only write to the output, made after the last read of cheats, so a caller may pass the
    // same list for both.
    normalized = result;
    return true;
}

QString makeRamCheatCode(quint32 address, int width, bool bigEndian, quint32 value)
{
    if (width != 1 && width != 2 && width != 4)
        return QString();
    // Width 4 is left out because any 32-bit value fits and a shift by 32 would be undefined. For
    // width 1, 255 passes and 256 is refused.
    if (width < 4 && value >= (quint32(1) << (8 * width)))
        return QString();
    // 64-bit arithmetic keeps the end from wrapping. In 32 bits, address FFFFFFFF with width 4
    // would end at 3 and slip through the window test.
    const quint64 first = address;
    const quint64 end = first + static_cast<quint64>(width);
    const quint64 windowStart = bigEndian ? 0xFF0000 : 0xC000;
    const quint64 windowEnd = bigEndian ? 0x1000000 : 0xE000;
    if (first < windowStart || end > windowEnd)
        return QString();

    QStringList parts;
    for (int i = 0; i < width; ++i) {
        const quint32 byteAddress = address + static_cast<quint32>(i);
        if (bigEndian) {
            // Takes the most significant byte first and flips the lowest address bit, which swaps
            // the two bytes of each word. Value 1234 at FF0000 gives "FF0001:0012+FF0000:0034";
            // the byte is padded to four digits because the pattern requires them.
            const quint32 byte = (value >> (8 * (width - 1 - i))) & 0xFF;
            parts.append(QStringLiteral("%1:%2")
                             .arg(byteAddress ^ 1, 6, 16, QChar(u'0'))
                             .arg(byte, 4, 16, QChar(u'0'))
                             .toUpper());
        } else {
            // Least significant byte first, at plain addresses: value 1234 at C000 gives
            // "C000:34+C001:12". The upper-casing is needed because arg() writes hexadecimal
            // letters in lower case.
            const quint32 byte = (value >> (8 * i)) & 0xFF;
            parts.append(QStringLiteral("%1:%2")
                             .arg(byteAddress, 4, 16, QChar(u'0'))
                             .arg(byte, 2, 16, QChar(u'0'))
                             .toUpper());
        }
    }
    return parts.join(u'+');
}
