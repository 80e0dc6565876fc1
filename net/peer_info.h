#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

namespace vimo::net {

// 0 spectator, 1..8 player slot.
using Role = quint8;

// A participant as the transport reports it; the host is peer 0.
struct PeerInfo {
    quint64 id = 0;
    QString nickname;
    QString identity;
    Role role = 0;
    bool connected = false;
};

// {"id": decimal string, "nickname", "identity", "role": number}.
QJsonObject peerInfoToJson(const PeerInfo& peer);
// Lenient: an id that is not a decimal string reads as 0, a role outside
// 0..8 as 0; the nickname is cleaned (cleanNickname); connected is set.
PeerInfo peerInfoFromJson(const QJsonValue& value);

// A decimal u64, or 0 for anything else.
quint64 peerIdFromText(const QJsonValue& value);

} // namespace vimo::net

Q_DECLARE_METATYPE(vimo::net::PeerInfo)
