/*
 * Turns names and paths into the forms that the file system and the core need.
 * sanitizedGameFileName is a pipeline: it drops the folder and extension, cuts the length,
 * replaces reserved characters, strips the end and lastly guards device names. The order matters,
 * since a cut can expose a trailing dot or blank and only the finished name can be compared with
 * the device names. The BIOS lookup, the path conversion and the suffix helper stand alone and
 * keep no state.
 */
#include "core/game_file_names.h"

#include "core/bios_manager.h"

#include <QDir>
#include <QStringView>

namespace {

constexpr qsizetype kMaxNameUnits = 256;
constexpr int kMaxNameBytes = 180;

const QString kFallbackName = QStringLiteral("game");

// Takes a whole code point, so the caller must join surrogate pairs first. Besides the listed
// characters it rejects the control codes below 0x20 and 0x7F.
bool isReservedCharacter(char32_t c)
{
    switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
        return true;
    default:
        return c < 0x20 || c == 0x7F;
    }
}

int utf8Length(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return 4;
}

// Turns backslashes into slashes first, so that both kinds of separator end the folder part. Only
// the last dot starts the extension: "roms\a.b.md" gives "a.b", and ".md" gives an empty name.
QString completeBaseName(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// The first 256 UTF-16 units, without splitting a surrogate pair.
QString firstUnits(const QString& name)
{
    if (name.size() <= kMaxNameUnits)
        return name;
    // Unit 255 is the last one kept. If it is a high surrogate, its partner would fall outside the
    // cut, so the result is 255 units long.
    const bool splitsPair = name.at(kMaxNameUnits - 1).isHighSurrogate();
    return name.left(splitsPair ? kMaxNameUnits - 1 : kMaxNameUnits);
}

// Replaces reserved characters and stops before the byte limit; a lone
// surrogate cannot be written as UTF-8 and is replaced too.
QString replacedWithinLimit(const QString& name)
{
    QString result;
    int bytes = 0;
    for (qsizetype i = 0; i < name.size();) {
        char32_t c = name.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            units = 2;
        }
        const bool replace = isReservedCharacter(c) || QChar::isSurrogate(c);
        const int length = replace ? 1 : utf8Length(c);
        // Stops at the first character that does not fit rather than trying shorter ones after it,
        // so the result is a prefix of the name. Sixty characters of three bytes fill the 180
        // bytes exactly, and a sixty-first is dropped whole.
        if (bytes + length > kMaxNameBytes)
            break;
        bytes += length;
        if (replace)
            result.append(QLatin1Char('_'));
        else
            result.append(QStringView(name).mid(i, units));
        i += units;
    }
    return result;
}

QString withoutTrailingDotsAndSpaces(QString name)
{
    name = name.trimmed();
    qsizetype end = name.size();
    // Dots and blanks can alternate at the end, so both are taken in one loop: "Game . ." becomes
    // "Game".
    while (end > 0 && (name.at(end - 1) == QLatin1Char('.') || name.at(end - 1).isSpace()))
        --end;
    name.truncate(end);
    return name;
}

bool isReservedDeviceName(const QString& name)
{
    // Only the part before the first dot counts, in any case, so "con.v2" is reserved. Without a
    // dot indexOf gives -1, and left(-1) returns the whole name.
    const QString stem = name.left(name.indexOf(QLatin1Char('.'))).toUpper();
    static const QString kDevices[] = {QStringLiteral("CON"),     QStringLiteral("PRN"),     QStringLiteral("AUX"),
                                       QStringLiteral("NUL"),     QStringLiteral("CONIN$"), QStringLiteral("CONOUT$"),
                                       QStringLiteral("CLOCK$")};
    for (const QString& device : kDevices) {
        if (stem == device)
            return true;
    }
    if (stem.size() != 4 || !(stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))))
        return false;
    const char16_t digit = stem.at(3).unicode();
    // The superscript digits one, two and three count like plain digits after COM and LPT; zero
    // does not.
    return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

} // namespace

QString sanitizedGameFileName(const QString& fileName)
{
    QString name = withoutTrailingDotsAndSpaces(replacedWithinLimit(firstUnits(completeBaseName(fileName))));
    if (name.isEmpty())
        return kFallbackName;
    if (isReservedDeviceName(name))
        name.prepend(QLatin1Char('_'));
    return name;
}

QString biosFileName(const QString& biosFolder, const QString& requestedName,
                     const std::array<QString, 3>& segaCdChoices)
{
    struct Entry {
        const char* name;
        int kind; // 0 Sega CD, 1 MegaLD, 2 32X
        int argument;
    };
    // The argument is the region for kinds 0 and 1 and the part for kind 2. Sega CD regions count
    // from 1 and the choices from 0, so "bios_CD_U.bin" is region 2 and uses segaCdChoices[1].
    static const Entry kEntries[] = {
        {"bios_CD_J.bin", 0, 1}, {"bios_CD_U.bin", 0, 2}, {"bios_CD_E.bin", 0, 3},  {"bios_LD_J.bin", 1, 1},
        {"bios_LD_U.bin", 1, 2}, {"32X_G_BIOS.BIN", 2, 0}, {"32X_M_BIOS.BIN", 2, 1}, {"32X_S_BIOS.BIN", 2, 2},
    };
    // The resolver's error text is dropped: the caller learns of a failure, as of an unknown name,
    // from the empty result.
    QString ignored;
    for (const Entry& entry : kEntries) {
        if (requestedName != QLatin1String(entry.name))
            continue;
        switch (entry.kind) {
        case 0:
            return BiosManager::resolveSegaCdBios(biosFolder, entry.argument, &ignored,
                                                  segaCdChoices[size_t(entry.argument - 1)]);
        case 1:
            return BiosManager::resolveMegaLdBios(biosFolder, entry.argument, &ignored);
        default:
            return BiosManager::resolve32xBios(biosFolder, entry.argument, &ignored);
        }
    }
    return QString();
}

QByteArray nativePathUtf8(const QString& path)
{
    return QDir::toNativeSeparators(path).toUtf8();
}

QStringView fileSuffixOf(QStringView path)
{
    // Only '/' separates parts here. Without one lastIndexOf gives -1 and the slice starts at 0.
    // The result points into the caller's text, which must outlive it.
    const QStringView name = path.sliced(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QStringView() : name.sliced(dot + 1);
}
