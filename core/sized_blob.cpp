/*
 * Checks the blob's length and its big-endian size prefix, then passes the whole blob, prefix
 * included, to rewindInflate with the same upper limit.
 */
#include "core/sized_blob.h"

#include "session/rewind_codec.h"

#include <QtEndian>

namespace {

constexpr qint64 kSizedBlobLimit = 134217728; // 128 MiB
constexpr quint32 kMinimumInflatedSize = 128;

} // namespace

QByteArray inflateSizedBlob(const QByteArray& blob)
{
    if (blob.size() < 5 || blob.size() > kSizedBlobLimit)
        return {};
    const quint32 size = qFromBigEndian<quint32>(blob.constData());
    if (size < kMinimumInflatedSize || size > kSizedBlobLimit)
        return {};
    return rewindInflate(blob, kSizedBlobLimit);
}
