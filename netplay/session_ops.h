#pragma once

#include "net/secret_bytes.h"
#include "net/transport_frame.h"
#include "netplay/participant_record.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The netplay messages on the transport: which side takes which kind, the
// session ops of kind 23 and the configuration of kind 20. Every writer gives
// compact JSON with its keys in a fixed order; every reader takes peer bytes
// and refuses a message whole when any part of it is malformed.
namespace SessionOps {

constexpr int maxParticipants = 32;
constexpr int maxNoticeLength = 1024;
constexpr int maxContentNameLength = 512;
constexpr int slotMaskBits = 0x3ff;

// Kinds 17, 19, 20, 22 go to clients; 18, 21 to the host; 23 to both. 16
// and anything else is taken by neither.
bool takesKind(vimo::net::MessageKind kind, bool hosting);
// Ops the host sends ("udp", "step", "slots", "notice", "file-error",
// "lobby", "place-lost") are taken by clients, the others only by the host.
bool takesOp(const QString& op, bool hosting);

// A payload of at most limit bytes holding a JSON object; anything else
// reads as an empty object.
QJsonObject readObject(const QByteArray& payload, qsizetype limit);
QString opName(const QJsonObject& object);

QByteArray udpOp(quint16 port, const vimo::net::SecretBytes& key);
QByteArray epochOp(const QString& op, quint64 epoch); // "step", "snapshot-ready"
QByteArray slotsOp(int occupied);
QByteArray textOp(const QString& op, const QString& text); // "notice", "file-error"
QByteArray contentMatchOp(const QString& signature, bool match);
QByteArray snapshotOffsetOp(qint64 offset, quint64 epoch);
QByteArray bareOp(const QString& op); // "resync", "sync-failed"

struct UdpOp {
    quint16 port = 0;
    vimo::net::SecretBytes key;
};
// Port 1..65535 and a key of exactly 32 bytes in strict Base64.
std::optional<UdpOp> readUdpOp(const QJsonObject& object);
int readSlotsMask(const QJsonObject& object);
QString readText(const QJsonObject& object);
struct SnapshotOffset {
    qint64 offset = 0;
    quint64 epoch = 0;
};
std::optional<SnapshotOffset> readSnapshotOffset(const QJsonObject& object);

// The game settings the configuration and the lobby op share.
struct GameLayout {
    bool linkCable = false;
    int playerCount = 1;
    QList<int> roleKinds;
    bool jcart = false;
    int jcartBase = 0;

    // 2 players, no jcart with the link cable.
    GameLayout effective() const;
};

struct LobbyOp {
    QList<ParticipantRecord> participants; // sorted by id
    bool allowCommands = false;
    GameLayout layout;
    bool connectionWaiting = false;
    bool readinessWaiting = false;
};
// The layout written as its effective values.
QByteArray lobbyOp(const LobbyOp& lobby);
// localId marks the viewer's own record "local".
std::optional<LobbyOp> readLobbyOp(const QJsonObject& object, quint64 localId);

struct SessionConfiguration {
    QString name;
    bool open = false;
    QByteArray manifest;
    bool downloads = false;
    GameLayout layout;
};
QByteArray configuration(const SessionConfiguration& configuration);
// The name is cut to 512 characters; a manifest that is not strict Base64
// refuses the whole message.
std::optional<SessionConfiguration> readConfiguration(const QByteArray& payload);

} // namespace SessionOps
