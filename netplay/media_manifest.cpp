/*
 * Reads, writes and validates transfer manifests, whose identity is the SHA-256 of their canonical
 * JSON. Parsing checks the outer structure, then each file, and finally passes the result to
 * validateManifest, which recomputes the identity. The writers and the identity share
 * canonicalObject, so a change to its keys or formatting changes the identity of each manifest.
 */
#include "netplay/media_manifest.h"

#include "netplay/media_files.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace {

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

// Returns what follows the last dot: "a.tar.gz" gives "gz", and a name without a dot gives an
// empty string.
QString suffixOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// A partial file or journal name would collide with another file's download.
bool isTransferFileName(const QString& name)
{
    // A listed "a.bin.part" would be the same path as the partial file of "a.bin", and likewise
    // for ".chunks".
    return isSafeMediaName(name) && suffixOf(name) != QStringLiteral("mmi")
        && !name.endsWith(QStringLiteral(".part")) && !name.endsWith(QStringLiteral(".chunks"));
}

// The identity is absent because it is the hash of this object, and totalSize because it follows
// from the files. The files keep their list order, so reordering them gives a different identity.
QJsonObject canonicalObject(const MediaManifest& manifest)
{
    QJsonArray files;
    for (const MediaManifestFile& file : manifest.files) {
        files.append(QJsonObject{{QStringLiteral("name"), file.name},
                                 {QStringLiteral("sha256"), QString::fromLatin1(file.sha256.toHex())},
                                 {QStringLiteral("size"), file.size}});
    }
    // QJsonObject keeps its keys in ascending order, which the canonical form needs.
    return QJsonObject{{QStringLiteral("entry"), manifest.entry},
                       {QStringLiteral("files"), files},
                       {QStringLiteral("version"), 1}};
}

std::optional<MediaManifestFile> parseFile(const QJsonValue& value, qint64 sizeSoFar, QString* error)
{
    if (!value.isObject()) {
        setError(error, QStringLiteral("Invalid transfer file"));
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    // A missing or non-numeric size becomes -1 and fails the next test.
    const double size = object.value(QStringLiteral("size")).toDouble(-1);
    // The upper bound is tested before the conversion to qint64, and the floor comparison refuses
    // fractions such as 1.5.
    if (!(size > 0) || size > double(kMaxMediaFileSize) || std::floor(size) != size) {
        setError(error, QStringLiteral("Invalid transfer file size"));
        return std::nullopt;
    }
    MediaManifestFile file;
    file.size = qint64(size);
    file.name = object.value(QStringLiteral("name")).toString();
    // A missing or malformed digest is not refused here; it shows up as a wrong length in
    // validateFiles.
    file.sha256 = QByteArray::fromHex(object.value(QStringLiteral("sha256")).toString().toLatin1());
    // Tested before the caller adds the size, so the running total does not pass the limit.
    if (sizeSoFar + file.size > kMaxTransferSize) {
        setError(error, QStringLiteral("Transfer exceeds size limit"));
        return std::nullopt;
    }
    return file;
}

// Repeats the size limits of parseFile because validateManifest can also be given a manifest that
// was not parsed from JSON. Duplicate names are refused since both files would be downloaded to
// the same path.
bool validateFiles(const MediaManifest& manifest)
{
    QSet<QString> names;
    qint64 sum = 0;
    for (const MediaManifestFile& file : manifest.files) {
        if (!isTransferFileName(file.name) || names.contains(file.name) || file.size < 1
            || file.size > kMaxMediaFileSize || file.sha256.size() != 32 || sum + file.size > kMaxTransferSize)
            return false;
        names.insert(file.name);
        sum += file.size;
    }
    return true;
}

} // namespace

QByteArray writeCanonicalManifest(const MediaManifest& manifest)
{
    return QJsonDocument(canonicalObject(manifest)).toJson(QJsonDocument::Compact);
}

QByteArray writeManifestWithId(const MediaManifest& manifest)
{
    QJsonObject object = canonicalObject(manifest);
    // The identity is added after the canonical object is built. parseManifest reads it back and
    // compares it with a hash computed without it.
    object.insert(QStringLiteral("id"), QString::fromLatin1(manifest.id.toHex()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray manifestIdentity(const MediaManifest& manifest)
{
    return QCryptographicHash::hash(writeCanonicalManifest(manifest), QCryptographicHash::Sha256);
}

std::optional<MediaManifest> parseManifest(const QByteArray& bytes, QString* error)
{
    if (bytes.isEmpty() || bytes.size() > kMaxManifestBytes) {
        setError(error, QStringLiteral("Transfer manifest is too large"));
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        setError(error, QStringLiteral("Invalid transfer manifest JSON"));
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // A missing or non-integer version reads as 0 and is refused like an unknown one.
    if (object.value(QStringLiteral("version")).toInteger(0) != 1 || !object.value(QStringLiteral("files")).isArray()) {
        setError(error, QStringLiteral("Unsupported transfer manifest"));
        return std::nullopt;
    }
    MediaManifest manifest;
    manifest.entry = object.value(QStringLiteral("entry")).toString();
    manifest.id = QByteArray::fromHex(object.value(QStringLiteral("id")).toString().toLatin1());
    const QJsonArray files = object.value(QStringLiteral("files")).toArray();
    // The count is limited before the first entry is parsed, which bounds the work below.
    if (files.size() > kMaxManifestFiles) {
        setError(error, QStringLiteral("Too many transfer files"));
        return std::nullopt;
    }
    for (const QJsonValue& value : files) {
        auto file = parseFile(value, manifest.totalSize, error);
        if (!file)
            return std::nullopt;
        // The total is summed here and not read from the JSON, and the next call to parseFile
        // needs it for the overall limit.
        manifest.totalSize += file->size;
        manifest.files.append(*file);
    }
    if (!validateManifest(manifest, error))
        return std::nullopt;
    return manifest;
}

bool validateManifest(const MediaManifest& manifest, QString* error)
{
    // The entry's name gets its own check here; that it is also one of the listed files is tested
    // further down.
    if (manifest.files.isEmpty() || manifest.files.size() > kMaxManifestFiles || !isSafeMediaName(manifest.entry)
        || suffixOf(manifest.entry) == QStringLiteral("mmi") || manifest.id.size() != 32) {
        setError(error, QStringLiteral("Invalid transfer manifest"));
        return false;
    }
    if (!validateFiles(manifest)) {
        setError(error, QStringLiteral("Invalid transfer file list"));
        return false;
    }
    qint64 sum = 0;
    bool entryListed = false;
    for (const MediaManifestFile& file : manifest.files) {
        sum += file.size;
        entryListed = entryListed || file.name == manifest.entry;
    }
    // The identity comes last, so hashing is skipped when the entry or sum is already wrong. It is
    // recomputed from the parsed fields: changing one file's size from 10 to 11 without a new id
    // fails here.
    if (!entryListed || sum != manifest.totalSize || manifestIdentity(manifest) != manifest.id) {
        setError(error, QStringLiteral("Transfer manifest checksum mismatch"));
        return false;
    }
    return true;
}

// Gives the identity as 64 lowercase hex digits, and only after full validation. Extra JSON keys
// or different spacing do not change it, since the identity is computed from the canonical form.
QString manifestSignature(const QByteArray& bytes)
{
    const auto manifest = parseManifest(bytes);
    return manifest ? QString::fromLatin1(manifest->id.toHex()) : QString();
}
