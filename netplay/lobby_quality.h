#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

// The game connection's ping of one peer, in milliseconds, both 0 or more.
struct PeerGamePing {
    int pingMs = 0;
    int jitterMs = 0;
};

// What the lobby reads from the rollback session's network quality object.
namespace LobbyQuality {

// The pings of the first 32 "peers" of an active quality object, by id;
// entries without an id or with a negative ping are left out, a later entry
// replaces an earlier one with the same id.
QHash<QString, PeerGamePing> gamePings(const QJsonObject& quality);

struct Summary {
    QString text;
    QString toolTip;
};

// The two lines of the quality label, or the note that the figures come
// once the game runs when the object is not active.
Summary summary(const QJsonObject& quality);

} // namespace LobbyQuality
