/*
 * Builds and parses the JSON messages of a netplay session, and tells which of them a host and a
 * client accept. Writers fill an ordered object and return its compact text; readers check ranges
 * and encodings and refuse the message with nullopt when a required field is bad, though a few
 * optional fields fall back to a default. Lobby and configuration messages share one layout
 * format: effective() settles it before writing, and readLayout checks it on reading.
 */
#include "netplay/session_ops.h"

#include "netplay/ordered_json.h"
#include "netplay/peer_nickname.h"
#include "netplay/session_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <limits>

using vimo::net::MessageKind;

namespace SessionOps {

namespace {

QByteArray compact(const OrderedJson& object)
{
    return object.text();
}

// Starts each op message with its name, which opName reads back on the other side.
OrderedJson opObject(const QString& op)
{
    OrderedJson object;
    object.add(QStringLiteral("op"), op);
    return object;
}

// Refuses a value that is not a string and text with an invalid character, instead of skipping the
// character. Empty text decodes to an empty array and counts as success, so a caller that needs a
// certain length checks it itself.
std::optional<QByteArray> readStrictBase64(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QByteArray text = value.toString().toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QJsonArray roleKindArray(const QList<int>& kinds)
{
    QJsonArray array;
    for (const int kind : kinds)
        array.append(kind);
    return array;
}

// playerCount 1..8, roleKinds and the jcart pair valid.
std::optional<GameLayout> readLayout(const QJsonObject& object)
{
    const std::optional<qint64> playerCount
        = SessionValues::readInteger(object.value(QStringLiteral("playerCount")), 1, SessionValues::maxPlayerSlot);
    const QJsonValue kinds = object.value(QStringLiteral("roleKinds"));
    // The order matters: playerCount is dereferenced in the last test, which runs only once the
    // first has shown that it holds a value.
    if (!playerCount || !SessionValues::isValidRoleKinds(kinds)
        || !SessionValues::isValidJcartLayout(object, static_cast<int>(*playerCount)))
        return std::nullopt;
    GameLayout layout;
    layout.playerCount = static_cast<int>(*playerCount);
    for (const QJsonValue& kind : kinds.toArray())
        layout.roleKinds.append(kind.toInt());
    layout.jcart = object.value(QStringLiteral("jcart")).toBool(false);
    // The base has a meaning only with jcart on; otherwise it becomes 0, whatever the message
    // said.
    layout.jcartBase = layout.jcart ? object.value(QStringLiteral("jcartBase")).toInt() : 0;
    layout.linkCable = object.value(QStringLiteral("linkCable")).toBool(false);
    return layout;
}

// One bad entry refuses the whole list. The result is sorted by id, whatever order the sender
// used: ids 7 and 3 with localId 3 give 3, marked local, then 7; ids 7, 3, 7 give nullopt.
std::optional<QList<ParticipantRecord>> readParticipants(const QJsonValue& value, int roleLimit, quint64 localId)
{
    if (!value.isArray() || value.toArray().size() > maxParticipants)
        return std::nullopt;
    QList<ParticipantRecord> records;
    QSet<quint64> seen;
    for (const QJsonValue& entry : value.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        std::optional<ParticipantRecord> record = ParticipantRecord::fromPeer(entry.toObject(), roleLimit);
        if (!record || seen.contains(record->id))
            return std::nullopt;
        seen.insert(record->id);
        // Which participant is local depends on the receiver, so it is worked out here from
        // localId.
        record->local = record->id == localId;
        records.append(*record);
    }
    std::sort(records.begin(), records.end(),
              [](const ParticipantRecord& a, const ParticipantRecord& b) { return a.id < b.id; });
    return records;
}

} // namespace

// Requests go to the host, and session data goes from the host to the clients. SessionOp travels
// both ways, so its direction is settled by takesOp from the op name. A kind not listed is
// refused.
bool takesKind(MessageKind kind, bool hosting)
{
    switch (kind) {
    case MessageKind::CommandRequest:
    case MessageKind::MediaRequest:
        return hosting;
    case MessageKind::RewindPreview:
    case MessageKind::Snapshot:
    case MessageKind::Configuration:
    case MessageKind::MediaChunk:
        return !hosting;
    case MessageKind::SessionOp:
        return true;
    default:
        return false;
    }
}

// The two lists have no name in common, so an op is accepted on one side only. A new op has to be
// added to the list of the side that receives it, or it is refused there.
bool takesOp(const QString& op, bool hosting)
{
    static const QStringList clientOps {QStringLiteral("udp"),    QStringLiteral("step"),
                                        QStringLiteral("slots"),  QStringLiteral("notice"),
                                        QStringLiteral("file-error"), QStringLiteral("lobby"),
                                        QStringLiteral("place-lost")};
    static const QStringList hostOps {QStringLiteral("content-match"), QStringLiteral("snapshot-offset"),
                                      QStringLiteral("snapshot-ready"), QStringLiteral("resync"),
                                      QStringLiteral("sync-failed")};
    return hosting ? hostOps.contains(op) : clientOps.contains(op);
}

// An oversized payload, malformed JSON and a document that is not an object all give an empty
// object, so callers cannot tell them apart from an empty message. The size is checked first,
// which spares parsing a payload over the limit; one of exactly limit bytes is still read.
QJsonObject readObject(const QByteArray& payload, qsizetype limit)
{
    if (payload.size() > limit)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    return document.isObject() ? document.object() : QJsonObject();
}

// A missing op, or one that is not a string, gives an empty name, which is in neither list of
// takesOp.
QString opName(const QJsonObject& object)
{
    return object.value(QStringLiteral("op")).toString();
}

QByteArray udpOp(quint16 port, const vimo::net::SecretBytes& key)
{
    OrderedJson object = opObject(QStringLiteral("udp"));
    object.add(QStringLiteral("port"), port);
    QByteArray encoded = key.view().toByteArray().toBase64();
    object.add(QStringLiteral("key"), QString::fromLatin1(encoded));
    // The Base64 text reveals the key as much as the raw bytes do, so this buffer is wiped once
    // the object has taken its text.
    vimo::net::cleanseArray(encoded);
    return compact(object);
}

QByteArray epochOp(const QString& op, quint64 epoch)
{
    OrderedJson object = opObject(op);
    // Epochs travel as decimal text because a JSON number read as a double is exact only up to
    // 2^53: 9007199254740993 could come back as 9007199254740992.
    object.add(QStringLiteral("epoch"), SessionValues::decimalText(epoch));
    return compact(object);
}

QByteArray slotsOp(int occupied)
{
    OrderedJson object = opObject(QStringLiteral("slots"));
    // Bits outside slotMaskBits are cut here and again in readSlotsMask, so neither side relies on
    // the other for it.
    object.add(QStringLiteral("mask"), occupied & slotMaskBits);
    return compact(object);
}

QByteArray textOp(const QString& op, const QString& text)
{
    OrderedJson object = opObject(op);
    // The limit counts UTF-16 code units, not bytes, and readText applies the same one on arrival.
    object.add(QStringLiteral("text"), text.left(maxNoticeLength));
    return compact(object);
}

QByteArray contentMatchOp(const QString& signature, bool match)
{
    OrderedJson object = opObject(QStringLiteral("content-match"));
    object.add(QStringLiteral("id"), signature);
    object.add(QStringLiteral("match"), match);
    return compact(object);
}

QByteArray snapshotOffsetOp(qint64 offset, quint64 epoch)
{
    OrderedJson object = opObject(QStringLiteral("snapshot-offset"));
    // The offset goes as a plain number, unlike the epoch; readSnapshotOffset limits it to 2^53,
    // up to which a double holds each integer exactly.
    object.add(QStringLiteral("offset"), offset);
    object.add(QStringLiteral("epoch"), SessionValues::decimalText(epoch));
    return compact(object);
}

QByteArray bareOp(const QString& op)
{
    return compact(opObject(op));
}

std::optional<UdpOp> readUdpOp(const QJsonObject& object)
{
    const std::optional<qint64> port = SessionValues::readInteger(object.value(QStringLiteral("port")), 1, 65535);
    std::optional<QByteArray> key = readStrictBase64(object.value(QStringLiteral("key")));
    // The key must decode to exactly 32 bytes. When the port is bad but the key was decoded, or
    // the key has the wrong length, the decoded bytes are wiped before the message is refused.
    if (!port || !key || key->size() != 32) {
        if (key)
            vimo::net::cleanseArray(*key);
        return std::nullopt;
    }
    UdpOp op;
    op.port = static_cast<quint16>(*port);
    op.key = vimo::net::SecretBytes::takeFrom(*key);
    return op;
}

// Unlike the readers that return nullopt, this one turns a missing or out-of-range mask into 0,
// the same result as a mask with no bits set. The upper bound keeps the value within an int.
int readSlotsMask(const QJsonObject& object)
{
    const std::optional<qint64> mask
        = SessionValues::readInteger(object.value(QStringLiteral("mask")), 0, std::numeric_limits<qint32>::max());
    return static_cast<int>(mask.value_or(0) & slotMaskBits);
}

QString readText(const QJsonObject& object)
{
    return object.value(QStringLiteral("text")).toString().left(maxNoticeLength);
}

std::optional<SnapshotOffset> readSnapshotOffset(const QJsonObject& object)
{
    const std::optional<qint64> offset = SessionValues::readInteger(object.value(QStringLiteral("offset")), 0,
                                                                    qint64(1) << 53);
    const std::optional<quint64> epoch = SessionValues::readEpoch(object.value(QStringLiteral("epoch")));
    if (!offset || !epoch)
        return std::nullopt;
    return SnapshotOffset {*offset, *epoch};
}

// A link cable game has a fixed number of players and no jcart, so those fields are overridden:
// playerCount 4 with jcart on and base 2 becomes linkCablePlayers, off and 0. The role kinds stay
// as they are, and without a link cable the copy is unchanged.
GameLayout GameLayout::effective() const
{
    GameLayout layout = *this;
    if (linkCable) {
        layout.playerCount = SessionValues::linkCablePlayers;
        layout.jcart = false;
        layout.jcartBase = 0;
    }
    return layout;
}

QByteArray lobbyOp(const LobbyOp& lobby)
{
    const GameLayout layout = lobby.layout.effective();
    QList<QByteArray> participants;
    for (const ParticipantRecord& record : lobby.participants)
        participants.append(record.compactJson());
    OrderedJson object = opObject(QStringLiteral("lobby"));
    // Each record is already JSON text, so the array goes in raw; added as a string it would
    // arrive quoted.
    object.addRaw(QStringLiteral("participants"), OrderedJson::arrayText(participants));
    object.add(QStringLiteral("allowCommands"), lobby.allowCommands);
    object.add(QStringLiteral("linkCable"), layout.linkCable);
    object.add(QStringLiteral("playerCount"), layout.playerCount);
    object.add(QStringLiteral("roleKinds"), roleKindArray(layout.roleKinds));
    object.add(QStringLiteral("jcart"), layout.jcart);
    object.add(QStringLiteral("jcartBase"), layout.jcartBase);
    object.add(QStringLiteral("connectionWaiting"), lobby.connectionWaiting);
    object.add(QStringLiteral("readinessWaiting"), lobby.readinessWaiting);
    return compact(object);
}

std::optional<LobbyOp> readLobbyOp(const QJsonObject& object, quint64 localId)
{
    const std::optional<GameLayout> layout = readLayout(object);
    if (!layout)
        return std::nullopt;
    // The layout is read before the participants because it gives the limit their roles are
    // checked against.
    const int roleLimit = layout->linkCable ? SessionValues::linkCablePlayers : layout->playerCount;
    std::optional<QList<ParticipantRecord>> participants
        = readParticipants(object.value(QStringLiteral("participants")), roleLimit, localId);
    if (!participants)
        return std::nullopt;
    LobbyOp lobby;
    lobby.participants = std::move(*participants);
    lobby.layout = *layout;
    // A missing flag, or one that is not a boolean, reads as false and does not refuse the lobby.
    lobby.allowCommands = object.value(QStringLiteral("allowCommands")).toBool(false);
    lobby.connectionWaiting = object.value(QStringLiteral("connectionWaiting")).toBool(false);
    lobby.readinessWaiting = object.value(QStringLiteral("readinessWaiting")).toBool(false);
    return lobby;
}

// Carries no op name, since Configuration is a message kind of its own; the manifest bytes go as
// Base64 text.
QByteArray configuration(const SessionConfiguration& configuration)
{
    const GameLayout layout = configuration.layout.effective();
    OrderedJson object;
    object.add(QStringLiteral("name"), configuration.name);
    object.add(QStringLiteral("open"), configuration.open);
    object.add(QStringLiteral("manifest"), QString::fromLatin1(configuration.manifest.toBase64()));
    object.add(QStringLiteral("downloads"), configuration.downloads);
    object.add(QStringLiteral("linkCable"), layout.linkCable);
    object.add(QStringLiteral("playerCount"), layout.playerCount);
    object.add(QStringLiteral("roleKinds"), roleKindArray(layout.roleKinds));
    object.add(QStringLiteral("jcart"), layout.jcart);
    object.add(QStringLiteral("jcartBase"), layout.jcartBase);
    return compact(object);
}

std::optional<SessionConfiguration> readConfiguration(const QByteArray& payload)
{
    const QJsonObject object = readObject(payload, vimo::net::kMaxPayload);
    const std::optional<GameLayout> layout = readLayout(object);
    const QJsonValue manifestText = object.value(QStringLiteral("manifest"));
    // A message without a manifest is accepted with an empty one. A manifest that is present must
    // be valid Base64 text, so a JSON null is refused.
    std::optional<QByteArray> manifest = QByteArray();
    if (!manifestText.isUndefined())
        manifest = readStrictBase64(manifestText);
    if (!layout || !manifest)
        return std::nullopt;
    SessionConfiguration configuration;
    // The name is shortened, not refused, when it is too long; a missing one becomes empty.
    configuration.name = cutAtCodePoint(object.value(QStringLiteral("name")).toString(),
                                                      maxContentNameLength);
    configuration.open = object.value(QStringLiteral("open")).toBool(false);
    configuration.manifest = *manifest;
    configuration.downloads = object.value(QStringLiteral("downloads")).toBool(false);
    configuration.layout = *layout;
    return configuration;
}

} // namespace SessionOps
