/*
 * Reads, writes and backs up the JSON cheat file. Reading goes through a size-bounded read and a
 * strict parse, and the caller's list changes only once the whole document has been accepted.
 * Building the bytes and writing them are separate steps, so that a caller can check the size
 * before anything is saved. Saves and backups go through QSaveFile, which puts new contents in
 * place only at its commit. The bounded read and the atomic save know nothing of JSON and serve
 * other file formats as well.
 */
#include "cheats/cheat_file.h"

#include "app/text_lookup.h"
#include "cheats/cheat_codes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>

namespace {

const QString kCodesKey = QStringLiteral("codes");
const QString kVersionKey = QStringLiteral("version");
const QString kCodeKey = QStringLiteral("code");
const QString kDescriptionKey = QStringLiteral("description");
const QString kEnabledKey = QStringLiteral("enabled");
constexpr int kCheatFileVersion = 1;
constexpr qint64 kBackupChunkBytes = 64 * 1024;

// QFileInfo::exists() follows links and is false for a link whose target is gone; isSymLink()
// still finds such a link.
bool existsOrIsLink(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Reads at most one byte more than the limit and refuses a file that
// delivered more, fell short or reported an error.
bool readLimitedBytes(const QString& path, QByteArray& bytes, bool& missing, QString& error)
{
    missing = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Only a path with nothing at it counts as missing. A file without read permission or a
        // dangling link is an error, so it is not mistaken for an empty list.
        if (!existsOrIsLink(path)) {
            missing = true;
            return true;
        }
        error = translateText(QStringLiteral("Не удалось прочитать читы: %1")).arg(file.errorString());
        return false;
    }
    switch (readBoundedBytes(file, kCheatFileMaxBytes, bytes)) {
    case BoundedRead::Done:
        break;
    case BoundedRead::TooLarge:
        error = translateText(QStringLiteral("Файл читов слишком большой (максимум 2 МиБ)."));
        return false;
    // The reported size was within the limit here, but the read itself gave too much, stopped
    // early or failed.
    case BoundedRead::Overlong:
    case BoundedRead::Incomplete:
        error = translateText(QStringLiteral("Файл читов прочитан не полностью или превышает 2 МиБ."));
        return false;
    }
    return true;
}

// JSON numbers compare as doubles, so 1 and 1.0 both pass, while the string "1" and a missing key
// do not.
bool isVersionOne(const QJsonValue& version)
{
    return version.isDouble() && version.toDouble() == kCheatFileVersion;
}

// A missing key yields an undefined value, which fails its type test; extra keys are ignored.
// entry is assigned only once all three fields fit.
bool parseEntry(const QJsonValue& value, CheatEntry& entry)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    const QJsonValue code = object.value(kCodeKey);
    const QJsonValue description = object.value(kDescriptionKey);
    const QJsonValue enabled = object.value(kEnabledKey);
    if (!code.isString() || !description.isString() || !enabled.isBool())
        return false;
    entry = CheatEntry{code.toString(), description.toString(), enabled.toBool()};
    return true;
}

bool parseCheatDocument(const QByteArray& bytes, const QString& path, CheatList& entries, QString& error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // For a failed parse or a top-level array this is an empty object, so root can be queried
    // before the checks decide.
    const QJsonObject root = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !isVersionOne(root.value(kVersionKey))
        || !root.value(kCodesKey).isArray()) {
        error = translateText(QStringLiteral("Неверный формат файла читов: %1")).arg(path);
        return false;
    }
    const QJsonArray codes = root.value(kCodesKey).toArray();
    if (codes.size() > kMaxCheatEntries) {
        error = translateText(QStringLiteral("В файле больше %1 кодов.")).arg(kMaxCheatEntries);
        return false;
    }
    // Entries are gathered apart, so that a bad one halfway through leaves the caller's list
    // untouched.
    CheatList parsed;
    parsed.reserve(codes.size());
    for (const QJsonValue& value : codes) {
        CheatEntry entry;
        if (!parseEntry(value, entry)) {
            error = translateText(QStringLiteral("Неверная запись в файле читов."));
            return false;
        }
        parsed.append(entry);
    }
    entries = parsed;
    return true;
}

QString backupFailure(const QString& backupPath, const QString& reason)
{
    return translateText(QStringLiteral("Не удалось создать резервную копию %1: %2")).arg(backupPath, reason);
}

// Copies in chunks, so memory use does not grow with the file. It does not say which side failed;
// the caller asks both files for their errors.
bool copyWhole(QFile& source, QSaveFile& target)
{
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kBackupChunkBytes);
        // An empty chunk before the end of the file is a failed read; treating it as a failure
        // also keeps the loop from running forever.
        if (chunk.isEmpty() || target.write(chunk) != chunk.size())
            return false;
    }
    return source.error() == QFileDevice::NoError;
}

} // namespace

bool readCheatFile(const QString& path, CheatList& entries, QString& error)
{
    error.clear();
    QByteArray bytes;
    bool missing = false;
    if (!readLimitedBytes(path, bytes, missing, error))
        return false;
    if (missing) {
        entries.clear();
        return true;
    }
    return parseCheatDocument(bytes, path, entries, error);
}

QByteArray cheatFileBytes(const CheatList& entries)
{
    QJsonArray codes;
    for (const CheatEntry& entry : entries) {
        codes.append(QJsonObject{
            {kCodeKey, entry.code},
            {kDescriptionKey, entry.description},
            {kEnabledKey, entry.enabled},
        });
    }
    // QJsonObject keeps its keys sorted, which gives the file's key order.
    const QJsonObject root{{kCodesKey, codes}, {kVersionKey, kCheatFileVersion}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool writeCheatFile(const QString& path, const QByteArray& bytes, QString& error)
{
    return saveFileAtomically(path, bytes, translateText(QStringLiteral("Не удалось создать папку читов.")),
                              translateText(QStringLiteral("Не удалось сохранить читы: %1")), error);
}

BoundedRead readBoundedBytes(QFile& file, qint64 limit, QByteArray& bytes)
{
    // The size test avoids reading a file already known to be too large. Asking for one byte
    // beyond the limit then catches a file that delivers more than it reported: with a limit of
    // 10, 11 bytes back mean Overlong.
    if (file.size() > limit)
        return BoundedRead::TooLarge;
    bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        return BoundedRead::Overlong;
    if (!file.atEnd() || file.error() != QFileDevice::NoError)
        return BoundedRead::Incomplete;
    return BoundedRead::Done;
}

bool saveFileAtomically(const QString& path, const QByteArray& bytes, const QString& folderError,
                        const QString& saveError, QString& error)
{
    error.clear();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = folderError;
        return false;
    }
    QSaveFile file(path);
    // Each step runs only if the one before it succeeded. Without a commit, the QSaveFile drops
    // its temporary file when destroyed and the old file stays in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = saveError.arg(file.errorString());
        return false;
    }
    return true;
}

// The suffix follows the full name, so "a.json" becomes "a.json.bak" in the same folder.
QString cheatBackupPath(const QString& path)
{
    return path + QStringLiteral(".bak");
}

bool backUpCheatFile(const QString& path, QString& error)
{
    error.clear();
    QFile source(path);
    if (!source.exists())
        return true;
    const QString backupPath = cheatBackupPath(path);
    if (!source.open(QIODevice::ReadOnly)) {
        error = backupFailure(backupPath, source.errorString());
        return false;
    }
    QSaveFile target(backupPath);
    if (!target.open(QIODevice::WriteOnly)) {
        error = backupFailure(backupPath, target.errorString());
        return false;
    }
    // Returning before the commit discards the partial copy, so a backup made earlier survives a
    // failed attempt.
    if (!copyWhole(source, target)) {
        // The source is asked first; if it reports no error, the reason must come from the target.
        const QString reason = source.error() != QFileDevice::NoError ? source.errorString() : target.errorString();
        error = backupFailure(backupPath, reason);
        return false;
    }
    if (!target.commit()) {
        error = backupFailure(backupPath, target.errorString());
        return false;
    }
    return true;
}
