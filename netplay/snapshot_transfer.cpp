/*
 * Builds and parses the header and chunk messages that carry a snapshot, then judges the JSON at
 * the front of the assembled snapshot. Both message forms share one 13-byte prefix, told apart by
 * its first byte. Parsing checks sizes before it touches the fields; whether chunks fit the
 * announced total and epoch is left to the caller.
 */
#include "netplay/snapshot_transfer.h"

#include "netplay/session_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QtEndian>

namespace SnapshotTransfer {

namespace {

// The buffer may start uninitialised because form, number and epoch fill bytes 0, 1..4 and 5..12,
// which is all 13.
QByteArray prefix(char form, quint32 number, quint64 epoch)
{
    QByteArray bytes(headerBytes, Qt::Uninitialized);
    bytes[0] = form;
    qToBigEndian(number, bytes.data() + 1);
    qToBigEndian(epoch, bytes.data() + 5);
    return bytes;
}

quint32 numberOf(const QByteArray& message)
{
    return qFromBigEndian<quint32>(message.constData() + 1);
}

quint64 epochOf(const QByteArray& message)
{
    return qFromBigEndian<quint64>(message.constData() + 5);
}

// Ids must be distinct and include 0, the host's, as well as localId. Role 0 is accepted whatever
// the player limit, so spectators pass.
bool isUsableRoster(const QJsonValue& value, int playerLimit, quint64 localId)
{
    const QJsonArray roster = value.toArray();
    if (!value.isArray() || roster.isEmpty() || roster.size() > maxRosterEntries)
        return false;
    QSet<quint64> ids;
    for (const QJsonValue& entry : roster) {
        const QJsonObject object = entry.toObject();
        const std::optional<quint64> id = SessionValues::readDecimal(object.value(QStringLiteral("id")));
        const std::optional<qint64> role = SessionValues::readInteger(object.value(QStringLiteral("role")), 0, playerLimit);
        if (!entry.isObject() || !id || ids.contains(*id) || !role)
            return false;
        ids.insert(*id);
    }
    return ids.contains(0) && ids.contains(localId);
}

} // namespace

QByteArray header(qint64 total, quint64 epoch)
{
    // The cast keeps the low 32 bits only, so total must already lie within the range readHeader
    // accepts.
    return prefix(0, quint32(total), epoch);
}

QByteArray chunk(qint64 offset, quint64 epoch, const QByteArray& data)
{
    return prefix(1, quint32(offset), epoch) + data;
}

std::optional<Header> readHeader(const QByteArray& message)
{
    // The size test comes first: numberOf and epochOf read fixed offsets without checking bounds
    // themselves.
    if (message.size() != headerBytes || message[0] != 0)
        return std::nullopt;
    const Header header {numberOf(message), epochOf(message)};
    if (header.total < 1 || header.total > maxSnapshotBytes || header.epoch == 0)
        return std::nullopt;
    return header;
}

std::optional<Chunk> readChunk(const QByteArray& message)
{
    // A bare 13-byte prefix is refused as an empty chunk, and the largest message accepted is 13 +
    // 65536 = 65549 bytes.
    if (message.size() <= headerBytes || message.size() > headerBytes + maxChunkData || message[0] != 1)
        return std::nullopt;
    return Chunk {numberOf(message), epochOf(message), message.mid(headerBytes)};
}

QJsonObject readLengthPrefixedJson(const QByteArray& snapshot)
{
    if (snapshot.size() < 8)
        return {};
    const quint32 length = qFromBigEndian<quint32>(snapshot.constData());
    // Widening length before adding 8 avoids 32-bit wraparound. A JSON part of 100 bytes needs a
    // snapshot of at least 108: 4 for the length, 100 of JSON and 4 more after it.
    if (length > maxJsonBytes || snapshot.size() < qsizetype(length) + 8)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(snapshot.mid(4, length));
    return document.isObject() ? document.object() : QJsonObject();
}

bool isUsableSnapshot(const QJsonObject& json, bool linkCable, quint64 localId)
{
    if (json.isEmpty())
        return false;
    const QJsonObject configuration = json.value(QStringLiteral("configuration")).toObject();
    if (configuration.value(QStringLiteral("linkCable")).toBool(false) != linkCable)
        return false;
    const int playerCount = configuration.value(QStringLiteral("playerCount")).toInt(-1);
    // With the link cable the role limit is 2 whatever count was sent; without it, a missing or
    // non-numeric count becomes -1 and fails the range test below.
    const int playerLimit = linkCable ? SessionValues::linkCablePlayers : playerCount;
    if (playerLimit < 1 || playerLimit > SessionValues::maxPlayerSlot
        || !SessionValues::isValidJcartLayout(configuration, playerCount))
        return false;
    return isUsableRoster(json.value(QStringLiteral("roster")), playerLimit, localId);
}

} // namespace SnapshotTransfer
