/*
 * Derives a SHA-256 identity for a MegaLD image from its metadata, size and outer parts.
 * megaLdImageIdentity feeds one running hash piece by piece, so the order of the pieces is part of
 * the result and changing it changes every identity. The caller's identity is written only after
 * all reads have succeeded.
 */
#include "media/megald_identity.h"

#include "app/failure.h"
#include "app/text_lookup.h"

#include <QCryptographicHash>
#include <QFile>

#include <cstring>

namespace {

constexpr qint64 kIdentityWindow = 65536;

} // namespace

QByteArray mmiFieldBytes(const char* field, size_t capacity)
{
    // A text that fills its field has no NUL, so the search must stop at capacity. Bytes after a
    // NUL stay out of the identity.
    return QByteArray(field, qsizetype(strnlen(field, capacity)));
}

bool megaLdImageIdentity(const MmiMetadata& info, const QString& path, QByteArray* identity, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() < 1)
        return fail(error, translateText(QStringLiteral("Не удалось открыть игру: %1")).arg(file.errorString()));
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("VCMOV-MEGALD1"));
    hash.addData(mmiFieldBytes(info.name, sizeof info.name));
    hash.addData(mmiFieldBytes(info.regionCode, sizeof info.regionCode));
    hash.addData(mmiFieldBytes(info.catalogId, sizeof info.catalogId));
    hash.addData(QByteArray::number(size));
    const qint64 headLength = qMin(size, kIdentityWindow);
    const QByteArray head = file.read(headLength);
    if (head.size() != headLength)
        return failText(error, "Не удалось прочитать заголовок MegaLD.");
    hash.addData(head);
    // Between 64 and 128 KiB the two parts overlap: with 100000 bytes the tail starts at 34464, so
    // 31072 bytes are hashed twice.
    if (size > kIdentityWindow) {
        if (!file.seek(size - kIdentityWindow))
            return fail(error, file.errorString());
        const QByteArray tail = file.read(kIdentityWindow);
        if (tail.size() != kIdentityWindow)
            return fail(error, file.errorString());
        hash.addData(tail);
    }
    *identity = hash.result();
    return true;
}
