/*
 * Saves a debugger project as compact JSON and loads it back under strict rules. Writing validates
 * the project, builds the text, checks its size and replaces the file through QSaveFile. Reading
 * takes a size-limited file, scans the raw bytes for non-whole numbers, parses them, checks
 * format, version, shape and entry counts in that order, converts the entries and ends with the
 * same validateDebugProject that guards writing. The per-entry writers and readers form pairs: a
 * member added to one must be added to the other, along with the member count the reader expects.
 */
#include "debug/debug_project.h"

#include "app/json_decimal.h"
#include "app/outside_file.h"
#include "app/text_lookup.h"
#include "debug/debug_project_check.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <optional>

namespace {

// 2 MiB, applied both to the text about to be written and to the file being read.
constexpr qint64 kMaxProjectBytes = 2097152;
// Compared exactly on reading, so changing it makes existing project files unreadable.
const QString kFormatName = QStringLiteral("VimoCorvisioDebugProject");
// A new number here must also be accepted by readVersion and given its symbol member count in
// hasProjectShape; otherwise the program refuses its own files.
constexpr int kWrittenVersion = 2;

QString message(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

QString message(const char* source, const QString& argument)
{
    // The argument goes in after translation, so a translated text has to keep its %1.
    return translateText(QString::fromUtf8(source)).arg(argument);
}

// ---- Writing ---------------------------------------------------------------------------------

QJsonValue number(quint32 value)
{
    // qint64 holds every quint32, while int would turn values above 2147483647 negative, and
    // wholeNumber refuses those.
    return QJsonValue(qint64(value));
}

QJsonObject breakpointToJson(const DebugBreakpoint& breakpoint)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), number(breakpoint.id));
    object.insert(QStringLiteral("cpu"), number(breakpoint.target));
    object.insert(QStringLiteral("events"), number(breakpoint.events));
    object.insert(QStringLiteral("first"), number(breakpoint.first));
    object.insert(QStringLiteral("last"), number(breakpoint.last));
    object.insert(QStringLiteral("condition"), breakpoint.condition);
    // Written as decimal text: a JSON number read as a double is exact only up to 2^53, and this
    // count has 64 bits.
    object.insert(QStringLiteral("ignoreHits"), QString::number(breakpoint.ignoreHits));
    object.insert(QStringLiteral("enabled"), breakpoint.enabled);
    object.insert(QStringLiteral("oneShot"), breakpoint.oneShot);
    return object;
}

QJsonObject symbolToJson(const DebugProjectSymbol& symbol)
{
    QJsonObject object;
    object.insert(QStringLiteral("cpu"), number(symbol.cpu));
    object.insert(QStringLiteral("address"), number(symbol.address));
    object.insert(QStringLiteral("label"), symbol.label);
    object.insert(QStringLiteral("comment"), symbol.comment);
    object.insert(QStringLiteral("bookmarked"), symbol.bookmarked);
    // Both members are written even when 0, because a version 2 symbol must have exactly seven.
    object.insert(QStringLiteral("source"), number(symbol.source));
    object.insert(QStringLiteral("offset"), number(symbol.offset));
    return object;
}

QJsonObject watchToJson(const DebugWatchEntry& watch)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), number(watch.id));
    object.insert(QStringLiteral("instance"), number(watch.instance));
    object.insert(QStringLiteral("domain"), number(watch.domain));
    object.insert(QStringLiteral("offset"), number(watch.offset));
    object.insert(QStringLiteral("width"), number(watch.width));
    // The fields are signed; writeDebugProject has validated them as 0-3 and 0-2 by now, so the
    // casts keep their values.
    object.insert(QStringLiteral("format"), number(quint32(watch.format)));
    object.insert(QStringLiteral("order"), number(quint32(watch.order)));
    object.insert(QStringLiteral("name"), watch.name);
    return object;
}

// ---- Reading ---------------------------------------------------------------------------------

// False when a number with a fraction or an exponent stands outside strings.
bool hasOnlyWholeNumbers(const QByteArray& text)
{
    // Works on the raw bytes, since after parsing 5, 5.0 and 5e0 can no longer be told apart.
    // Bytes of multi-byte UTF-8 characters never equal the ASCII ones tested here.
    bool inString = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char byte = text.at(i);
        if (inString) {
            // Skips the escaped character, so the \" in "a\"b.c" does not end the string and
            // expose the dot after it.
            if (byte == '\\')
                ++i;
            else if (byte == '"')
                inString = false;
            continue;
        }
        if (byte == '"') {
            inString = true;
        } else if (byte == '.') {
            // The digit before it tells the exponent in 1e5 from the last letter of true and
            // false.
            return false;
        } else if ((byte == 'e' || byte == 'E') && i > 0 && text.at(i - 1) >= '0' && text.at(i - 1) <= '9') {
            return false;
        }
    }
    return true;
}

std::optional<quint32> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // A double holds each 32-bit whole number exactly: 4294967295 passes, 4294967296 does not. The
    // range check has to precede the cast, because converting an out-of-range double to an integer
    // is undefined.
    if (!(number >= 0.0 && number <= 4294967295.0) || std::floor(number) != number)
        return std::nullopt;
    return quint32(number);
}

// Reads the named members as whole numbers into the fields; false at the
// first that is missing or not one.
bool readNumbers(const QJsonObject& object, std::initializer_list<std::pair<const char*, quint32*>> fields)
{
    // Fields ahead of a refused one are already overwritten, so callers discard the whole entry on
    // false.
    for (const auto& [key, field] : fields) {
        const std::optional<quint32> value = wholeNumber(object.value(QLatin1String(key)));
        if (!value)
            return false;
        *field = *value;
    }
    return true;
}

bool readString(const QJsonObject& object, const char* key, QString& field)
{
    // A missing key yields an undefined value and fails the type test like a wrong type does.
    // Nothing is converted: the number 5 is not taken for "5".
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return false;
    field = value.toString();
    return true;
}

bool readBool(const QJsonObject& object, const char* key, bool& field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isBool())
        return false;
    field = value.toBool();
    return true;
}

std::optional<DebugBreakpoint> breakpointFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // Nine keys are required below, so an exact count of nine also rules out unknown members.
    if (object.size() != 9)
        return std::nullopt;
    DebugBreakpoint breakpoint;
    breakpoint.target = 1;
    breakpoint.events = 1;
    if (!readNumbers(object, {{"id", &breakpoint.id},
                              {"cpu", &breakpoint.target},
                              {"events", &breakpoint.events},
                              {"first", &breakpoint.first},
                              {"last", &breakpoint.last}})
        || !readString(object, "condition", breakpoint.condition))
        return std::nullopt;
    // The counterpart of the decimal text that breakpointToJson writes.
    const std::optional<quint64> ignoreHits = decimalFromJson(object.value(QLatin1String("ignoreHits")));
    if (!ignoreHits)
        return std::nullopt;
    breakpoint.ignoreHits = *ignoreHits;
    if (!readBool(object, "enabled", breakpoint.enabled) || !readBool(object, "oneShot", breakpoint.oneShot))
        return std::nullopt;
    return breakpoint;
}

std::optional<DebugProjectSymbol> symbolFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // Five members without source and offset, seven with both. Which of the two a file may use
    // depends on its version and is settled earlier, in hasProjectShape.
    if (object.size() != 5 && object.size() != 7)
        return std::nullopt;
    DebugProjectSymbol symbol;
    // With five members both fields stay 0, which ties the symbol to its logical address.
    if (object.size() == 7 && !readNumbers(object, {{"source", &symbol.source}, {"offset", &symbol.offset}}))
        return std::nullopt;
    if (!readNumbers(object, {{"cpu", &symbol.cpu}, {"address", &symbol.address}})
        || !readString(object, "label", symbol.label) || !readString(object, "comment", symbol.comment)
        || !readBool(object, "bookmarked", symbol.bookmarked))
        return std::nullopt;
    return symbol;
}

std::optional<DebugWatchEntry> watchFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    if (object.size() != 8)
        return std::nullopt;
    DebugWatchEntry watch;
    // readNumbers fills quint32 fields only, while the entry's format and order are qint32, so
    // they pass through locals and are range-checked before the casts.
    quint32 format = 0;
    quint32 order = 0;
    if (!readNumbers(object, {{"id", &watch.id},
                              {"instance", &watch.instance},
                              {"domain", &watch.domain},
                              {"offset", &watch.offset},
                              {"width", &watch.width},
                              {"format", &format},
                              {"order", &order}})
        || !readString(object, "name", watch.name) || format >= 4 || order >= 3)
        return std::nullopt;
    watch.format = qint32(format);
    watch.order = qint32(order);
    return watch;
}

// Every entry of the array read by one reader; on the first refused one,
// the numbered message.
template <typename Entry, typename Reader>
bool readEntries(const QJsonArray& array, Reader reader, const char* failure, QList<Entry>& out, QString& error)
{
    // The array's size has been checked against the project limits by parseProject, so this
    // reservation is bounded.
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        std::optional<Entry> entry = reader(array.at(i));
        if (!entry) {
            // Entries are numbered from 1 for the user: a fault at index 0 is reported as number
            // 1. Those already appended stay in out.
            error = translateText(QString::fromUtf8(failure)).arg(i + 1);
            return false;
        }
        out.append(std::move(*entry));
    }
    return true;
}

QJsonObject parseRoot(const QByteArray& bytes)
{
    // Each failure here returns an empty object. It has no "format" member, so parseProject
    // reports it as a wrong format, without a separate message for broken JSON.
    if (!hasOnlyWholeNumbers(bytes))
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

int readVersion(const QJsonValue& value)
{
    const std::optional<quint32> version = wholeNumber(value);
    // 0 stands for every unsupported case: a missing member, a value that is not a whole number,
    // or a version other than 1 and 2.
    return version && (*version == 1 || *version == 2) ? int(*version) : 0;
}

// Checks the root's shape and the symbols' member counts.
bool hasProjectShape(const QJsonObject& root, int version)
{
    // The six are format, version, game and the three arrays; the first two were checked by the
    // caller, so an exact count excludes extra members.
    if (root.size() != 6 || !root.value(QLatin1String("game")).isString()
        || !root.value(QLatin1String("breakpoints")).isArray() || !root.value(QLatin1String("symbols")).isArray()
        || !root.value(QLatin1String("watches")).isArray())
        return false;
    // Source and offset came with version 2. A version 1 file with a seven-member symbol is
    // refused, as is a version 2 file with a five-member one.
    const qsizetype members = version == 1 ? 5 : 7;
    const QJsonArray symbols = root.value(QLatin1String("symbols")).toArray();
    for (const QJsonValue& symbol : symbols) {
        if (!symbol.isObject() || symbol.toObject().size() != members)
            return false;
    }
    return true;
}

bool parseProject(const QByteArray& bytes, DebugProject& project, QString& error)
{
    const QJsonObject root = parseRoot(bytes);
    if (root.value(QLatin1String("format")) != QJsonValue(kFormatName)) {
        error = message("Некорректный формат проекта отладчика.");
        return false;
    }
    // Checked before the shape, so that a file of an unknown version is reported as such and not
    // as damaged.
    const int version = readVersion(root.value(QLatin1String("version")));
    if (version == 0) {
        error = message("Версия проекта отладчика не поддерживается.");
        return false;
    }
    if (!hasProjectShape(root, version)) {
        error = message("Некорректные параметры проекта отладчика.");
        return false;
    }
    const QJsonArray breakpoints = root.value(QLatin1String("breakpoints")).toArray();
    const QJsonArray symbols = root.value(QLatin1String("symbols")).toArray();
    const QJsonArray watches = root.value(QLatin1String("watches")).toArray();
    // Tested on the raw arrays, before any entry is converted or memory is reserved for it.
    if (watches.size() > kMaxProjectWatches || symbols.size() > kMaxProjectSymbols
        || breakpoints.size() > kMaxProjectBreakpoints) {
        error = message("Слишком много записей в проекте отладчика.");
        return false;
    }
    project.game = root.value(QLatin1String("game")).toString();
    // The chain stops at the first failure, so error describes the earliest fault found. The
    // readers check types and member counts; address ranges, text lengths and duplicates are left
    // to validateDebugProject at the end, which needs the complete lists.
    return readEntries(breakpoints, breakpointFromJson, "Некорректная точка останова №%1.", project.breakpoints, error)
        && readEntries(symbols, symbolFromJson, "Некорректная метка, заметка или закладка №%1.", project.symbols, error)
        && readEntries(watches, watchFromJson, "Некорректное наблюдение №%1.", project.watches, error)
        && validateDebugProject(project, error);
}

} // namespace

bool holdsNothing(const DebugProject& project)
{
    // The game name does not count: a project with a name but no entries still holds nothing.
    return project.breakpoints.isEmpty() && project.symbols.isEmpty() && project.watches.isEmpty();
}

QByteArray debugProjectToJson(const DebugProject& project)
{
    // Arrays keep the order of the project's lists. QJsonObject sorts its keys itself, so the
    // order of the insert calls has no effect on the text.
    QJsonArray breakpoints;
    for (const DebugBreakpoint& breakpoint : project.breakpoints)
        breakpoints.append(breakpointToJson(breakpoint));
    QJsonArray symbols;
    for (const DebugProjectSymbol& symbol : project.symbols)
        symbols.append(symbolToJson(symbol));
    QJsonArray watches;
    for (const DebugWatchEntry& watch : project.watches)
        watches.append(watchToJson(watch));
    QJsonObject root;
    root.insert(QStringLiteral("format"), kFormatName);
    root.insert(QStringLiteral("version"), kWrittenVersion);
    root.insert(QStringLiteral("game"), project.game);
    root.insert(QStringLiteral("breakpoints"), breakpoints);
    root.insert(QStringLiteral("symbols"), symbols);
    root.insert(QStringLiteral("watches"), watches);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool writeDebugProject(const QString& path, const DebugProject& project, QString& error)
{
    error.clear();
    // Comes before the file is opened, so a project that readDebugProject would refuse never
    // replaces a good file.
    if (!validateDebugProject(project, error))
        return false;
    const QByteArray text = debugProjectToJson(project);
    // Counts UTF-8 bytes, not characters: a Cyrillic letter takes two. A project within all entry
    // limits can still be too large.
    if (text.size() > kMaxProjectBytes) {
        error = message("Файл проекта отладчика превышает 2 МиБ.");
        return false;
    }
    QSaveFile file(path);
    // With the fallback on, QSaveFile could write straight into the target when it cannot create
    // its temporary file, and a failed write would then damage the old project.
    file.setDirectWriteFallback(false);
    // Order matters: commit, which puts the temporary file in place of path, is reached only after
    // a complete write.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        // The reason is read before cancelWriting, which can replace the error string with its
        // own.
        error = message("Не удалось сохранить проект отладчика (%1).", file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

bool readDebugProject(const QString& path, DebugProject& project, QString& error)
{
    error.clear();
    QByteArray bytes;
    QString reason;
    // Only the Failed case uses reason; the others have fixed messages.
    switch (readOutsideFile(path, kMaxProjectBytes, bytes, OutsideFileLinks::Follow, &reason)) {
    case OutsideFileRead::Done:
        break;
    case OutsideFileRead::Missing:
    case OutsideFileRead::NotRegular:
        error = message("Файл проекта отладчика недоступен.");
        return false;
    case OutsideFileRead::TooLarge:
        error = message("Файл проекта отладчика превышает 2 МиБ.");
        return false;
    case OutsideFileRead::Failed:
        error = message("Не удалось прочитать проект отладчика (%1).", reason);
        return false;
    }
    // Parsing fills a local project, as a failure midway leaves it partly filled; the caller's
    // project changes only by the move at the end.
    DebugProject read;
    if (!parseProject(bytes, read, error))
        return false;
    project = std::move(read);
    return true;
}
