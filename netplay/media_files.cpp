/*
 * Decides whether a media name or path is acceptable for sharing and computes file digests. The
 * path check compares text first, then looks for links along the way, and last compares the
 * canonical location. Hashing streams the file and enforces the size limits on the bytes actually
 * read.
 */
#include "netplay/media_files.h"

#include "media/paprium_music.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

bool isPlainFile(const QFileInfo& info)
{
    return info.exists() && !info.isSymLink() && info.isFile();
}

} // namespace

bool isSafeMediaName(const QString& name)
{
    // The first character must be a letter or digit, so the pattern does not match "." or "..".
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9_.-]{0,95}$"));
    if (pattern.match(name).hasMatch())
        return true;
    // Names outside the pattern may still be track files, but those with a separator are refused
    // before that lookup.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    return isPapriumTrackFile(name.toLower());
}

bool isMediaFileInside(const QString& path, const QString& root, QString* error)
{
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(cleaned);
    // The slash after root keeps "/media2/a" from counting as inside "/media". Since this compares
    // text, root must be absolute, cleaned and without a trailing slash.
    if (root.isEmpty() || !cleaned.startsWith(root + QLatin1Char('/')) || !info.exists() || !info.isFile()) {
        setError(error, QStringLiteral("Media reference escapes selected directory or is missing: ") + path);
        return false;
    }
    QString walked = root;
    const QStringList parts = cleaned.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Tests each level below root: for root "/m" and "/m/a/b.bin" these are "/m/a" and
    // "/m/a/b.bin".
    for (const QString& part : parts) {
        walked += QLatin1Char('/') + part;
        if (QFileInfo(walked).isSymLink()) {
            setError(error, QStringLiteral("Media symlinks cannot be shared: ") + path);
            return false;
        }
    }
    // The loop does not look at root or the folders above it. A link there makes the canonical
    // path differ and is refused here, so root must itself be canonical.
    if (info.canonicalFilePath() != cleaned) {
        setError(error, QStringLiteral("Media reference changes location: ") + path);
        return false;
    }
    return true;
}

// The size is written only on success. An empty result cannot equal a 32-byte digest, so callers
// may compare it directly.
QByteArray hashMediaFile(const QString& path, qint64* size, QString* error, const std::atomic<bool>* cancelled)
{
    QFile file(path);
    if (!isPlainFile(QFileInfo(path)) || !file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot open media file: ") + path);
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(65536, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (cancelled && cancelled->load()) {
            setError(error, QStringLiteral("Media preparation cancelled"));
            return {};
        }
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0) {
            setError(error, QStringLiteral("Cannot read media file: ") + path);
            return {};
        }
        if (got == 0)
            break;
        total += got;
        // The limit is applied to the running total, so a file that grows during the read is
        // stopped too.
        if (total > kMaxMediaFileSize) {
            setError(error, QStringLiteral("Invalid media file size: ") + path);
            return {};
        }
        hash.addData(QByteArrayView(buffer.constData(), got));
    }
    if (total < 1) {
        setError(error, QStringLiteral("Invalid media file size: ") + path);
        return {};
    }
    if (size)
        *size = total;
    return hash.result();
}
