/*
 * Builds and checks the byte frame around achievement progress. A writer calls frame or frameInto,
 * fills the bytes at progress and calls seal last, because the trailer digest covers everything
 * before it. A reader calls open, which compares the lengths and both identity digests before it
 * hands out a view of the progress.
 */
#include "achievements/achievement_progress_blob.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <cstring>

namespace AchievementProgressBlob {

namespace {

constexpr char kMagic[8] = {'V', 'C', 'A', 'C', 'T', '0', '0', '1'};
constexpr qsizetype kDigestSize = 32;

QByteArray digestOf(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

QByteArray frame(const QByteArray& gameDigest, const QByteArray& userDigest, qsizetype n)
{
    QByteArray blob;
    frameInto(blob, gameDigest, userDigest, n);
    return blob;
}

void frameInto(QByteArray& blob, const QByteArray& gameDigest, const QByteArray& userDigest, qsizetype n)
{
    blob.resize(kFrameSize + n);
    char* at = blob.data();
    // Clears old bytes of a reused allocation, and leaves zeros where a digest is shorter than 32
    // bytes.
    std::memset(at, 0, size_t(blob.size()));
    std::memcpy(at, kMagic, sizeof kMagic);
    std::memcpy(at + 8, gameDigest.constData(), size_t(qMin(gameDigest.size(), kDigestSize)));
    std::memcpy(at + 40, userDigest.constData(), size_t(qMin(userDigest.size(), kDigestSize)));
    qToLittleEndian(quint32(n), at + 72);
}

char* progress(QByteArray& blob)
{
    return blob.data() + kHeaderSize;
}

void seal(QByteArray& blob, bool withDigest)
{
    // With n = 100 the blob has 208 bytes, so body is 176 and the trailer fills bytes 176 to 207.
    const qsizetype body = blob.size() - kTrailerSize;
    if (withDigest) {
        const QByteArray digest = digestOf(QByteArrayView(blob).first(body));
        std::memcpy(blob.data() + body, digest.constData(), kTrailerSize);
    } else {
        std::memset(blob.data() + body, 0, kTrailerSize);
    }
}

bool open(const QByteArray& blob, const QByteArray& gameDigest, const QByteArray& userDigest, bool trusted,
          QByteArrayView* progress)
{
    if (blob.size() < kFrameSize)
        return false;
    const QByteArrayView view(blob);
    // An empty expected digest matches no blob, since 32 bytes are compared with none.
    if (view.first(8) != QByteArrayView(kMagic, 8) || view.sliced(8, kDigestSize) != QByteArrayView(gameDigest)
        || view.sliced(40, kDigestSize) != QByteArrayView(userDigest))
        return false;
    // Held in 64 bits, so adding the frame size to a large stored length cannot overflow.
    const qint64 n = qFromLittleEndian<quint32>(blob.constData() + 72);
    if (n > kProgressLimit || n + kFrameSize != blob.size())
        return false;
    if (!trusted && digestOf(view.first(kHeaderSize + n)) != view.last(kTrailerSize))
        return false;
    // The view points into blob and holds only while blob lives unchanged.
    if (progress)
        *progress = view.sliced(kHeaderSize, n);
    return true;
}

} // namespace AchievementProgressBlob
