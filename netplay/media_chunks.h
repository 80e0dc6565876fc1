#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The two chunk messages of a media transfer, big-endian: a request
// ("VFRQ", identity, file index, offset; exactly 48 bytes) and a reply
// ("VFCH", identity, file index, offset, SHA-256 of the data, 1 to 65536 data
// bytes). Decoding checks the magic and every length of outside bytes.

inline constexpr qint64 kMediaChunkSize = 65536;
inline constexpr qsizetype kChunkRequestSize = 48;
inline constexpr qsizetype kChunkReplyHeaderSize = 80;

struct MediaChunkRequest {
    QByteArray manifestId;
    qint32 fileIndex = 0;
    qint64 offset = 0;
};

struct MediaChunkReply {
    QByteArray manifestId;
    qint32 fileIndex = 0;
    qint64 offset = 0;
    QByteArray sha256;
    QByteArray data;
};

QByteArray encodeChunkRequest(const MediaChunkRequest& request);
std::optional<MediaChunkRequest> decodeChunkRequest(QByteArrayView bytes);

// Computes the data's digest itself.
QByteArray encodeChunkReply(const QByteArray& manifestId, qint32 fileIndex, qint64 offset, QByteArrayView data);
std::optional<MediaChunkReply> decodeChunkReply(QByteArrayView bytes);
