#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

// The host's snapshot on its way to one client (kind 19): a 13-byte header
// [0][u32 size][u64 epoch], then chunks [1][u32 offset][u64 epoch][data]
// acknowledged one at a time, all big-endian. The readers take peer bytes and
// refuse anything but the exact form.
namespace SnapshotTransfer {

constexpr qint64 maxSnapshotBytes = 134217728;
constexpr qsizetype maxJsonBytes = 4194304;
constexpr qsizetype maxChunkData = 65536;
constexpr qsizetype headerBytes = 13;
constexpr int maxRosterEntries = 32;

struct Header {
    qint64 total = 0;
    quint64 epoch = 0;
};
struct Chunk {
    qint64 offset = 0;
    quint64 epoch = 0;
    QByteArray data;
};

QByteArray header(qint64 total, quint64 epoch);
QByteArray chunk(qint64 offset, quint64 epoch, const QByteArray& data);
// A size of 1..128 MiB and an epoch other than 0.
std::optional<Header> readHeader(const QByteArray& message);
// 1..65536 data bytes; the epoch is the caller's to check.
std::optional<Chunk> readChunk(const QByteArray& message);

// The JSON part of a snapshot: a u32 big-endian length of at most 4 MiB and
// at least that length + 8 bytes in all; an empty object for anything else.
QJsonObject readLengthPrefixedJson(const QByteArray& snapshot);

// Whether a client may hand the complete snapshot to its session: the link
// cable as this side has it, a player limit of 1..8, a valid jcart layout and
// a roster of 1..32 distinct ids with roles within the limit, holding the
// host and localId.
bool isUsableSnapshot(const QJsonObject& json, bool linkCable, quint64 localId);

} // namespace SnapshotTransfer
