/*
 * Converts chunk requests and replies between structs and their fixed binary layout. Both messages
 * begin with a four-byte magic, a 32-byte manifest identity, a file index and an offset, so those
 * fields sit at the same positions in each. Decoders check the size and magic before slicing, and
 * return nothing on a mismatch.
 */
#include "netplay/media_chunks.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace {

constexpr char kRequestMagic[] = "VFRQ";
constexpr char kReplyMagic[] = "VFCH";

template <typename T>
void appendBigEndian(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template <typename T>
T readBigEndian(QByteArrayView bytes, qsizetype at)
{
    return qFromBigEndian<T>(bytes.data() + at);
}

bool startsWith(QByteArrayView bytes, const char* magic)
{
    return bytes.size() >= 4 && bytes.first(4) == QByteArrayView(magic, 4);
}

} // namespace

QByteArray encodeChunkRequest(const MediaChunkRequest& request)
{
    QByteArray out;
    out.reserve(kChunkRequestSize);
    out.append(kRequestMagic, 4);
    // The identity is appended as it stands, so it must be 32 bytes long or the fields after it
    // shift.
    out.append(request.manifestId);
    appendBigEndian<qint32>(out, request.fileIndex);
    appendBigEndian<qint64>(out, request.offset);
    return out;
}

std::optional<MediaChunkRequest> decodeChunkRequest(QByteArrayView bytes)
{
    // The exact size, 4 + 32 + 4 + 8 = 48, keeps the fixed slices below within the buffer.
    if (bytes.size() != kChunkRequestSize || !startsWith(bytes, kRequestMagic))
        return std::nullopt;
    MediaChunkRequest request;
    request.manifestId = bytes.sliced(4, 32).toByteArray();
    request.fileIndex = readBigEndian<qint32>(bytes, 36);
    request.offset = readBigEndian<qint64>(bytes, 40);
    return request;
}

QByteArray encodeChunkReply(const QByteArray& manifestId, qint32 fileIndex, qint64 offset, QByteArrayView data)
{
    QByteArray out;
    out.reserve(kChunkReplyHeaderSize + data.size());
    out.append(kReplyMagic, 4);
    out.append(manifestId);
    appendBigEndian<qint32>(out, fileIndex);
    appendBigEndian<qint64>(out, offset);
    // The digest covers the data alone, not the header fields.
    out.append(QCryptographicHash::hash(data, QCryptographicHash::Sha256));
    out.append(data.data(), data.size());
    return out;
}

// The digest is extracted but not compared with the data here; MediaDownload::storeChunk does
// that.
std::optional<MediaChunkReply> decodeChunkReply(QByteArrayView bytes)
{
    // A header without data is refused too, so accepted sizes run from 81 to 65616 bytes.
    if (bytes.size() <= kChunkReplyHeaderSize || bytes.size() > kChunkReplyHeaderSize + kMediaChunkSize
        || !startsWith(bytes, kReplyMagic))
        return std::nullopt;
    MediaChunkReply reply;
    reply.manifestId = bytes.sliced(4, 32).toByteArray();
    reply.fileIndex = readBigEndian<qint32>(bytes, 36);
    reply.offset = readBigEndian<qint64>(bytes, 40);
    reply.sha256 = bytes.sliced(48, 32).toByteArray();
    reply.data = bytes.sliced(kChunkReplyHeaderSize).toByteArray();
    return reply;
}
