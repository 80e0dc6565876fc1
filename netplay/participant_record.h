#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One participant of the lobby as the host keeps it and as every client
// mirrors it from the host's lobby op.
struct ParticipantRecord {
    quint64 id = 0;
    QString nickname;
    int role = 0; // 0 spectator, 1..8 player slot
    QString readiness;
    bool local = false;
    bool host = false;
    int pingMs = -1;
    std::optional<bool> matched;

    // {"id","nickname","role","readiness","local","host","pingMs"[,"matched"]}
    QJsonObject toJson() const;
    // The same, compact with the keys in that order.
    QByteArray compactJson() const;
    // A record from a peer's lobby op: "id" unsigned decimal text and "role"
    // a canonical role text not above roleLimit, else nothing. The nickname is
    // cleaned as a peer's, the readiness cut to 32 units, "local" is not read.
    static std::optional<ParticipantRecord> fromPeer(const QJsonObject& object, int roleLimit);
};

// The role of the record with id localId; 0 when there is none.
int localRoleOf(const QList<ParticipantRecord>& participants, quint64 localId);
