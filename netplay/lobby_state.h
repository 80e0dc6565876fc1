#pragma once

#include "netplay/participant_record.h"
#include "netplay/session_ops.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The one object the lobby window shows: built afresh from the controller's
// state on every refresh, with its keys in a fixed order.
struct LobbyState {
    struct Rom {
        QString filename;
        bool synced = false;
        bool hasLocalManifest = false;
        // Signatures of the manifests; empty when that manifest is missing.
        QString localSignature;
        QString hostSignature;
        bool downloadActive = false;
        qint64 received = 0;
        qint64 total = 0;
    };

    bool active = false;
    bool hosting = false;
    bool connectionWaiting = false;
    QString status;
    // Which invitations the host can build; the texts themselves, which
    // carry the session's secret, are built when shown.
    bool inviteReady = false;
    bool invitePassword = false;
    bool lanInviteReady = false;
    QString addressStatus;
    bool addressRetry = false;
    bool addressSearching = false;
    QJsonArray connections;
    QString selectedConnectionId;
    QList<ParticipantRecord> participants; // any order
    Rom rom;
    bool allowCommands = false;
    bool allowDownloads = false;
    SessionOps::GameLayout layout;

    // "matched", "verifying", "missing", then "mismatch" on a client holding
    // two different manifests, then "downloading" while a download runs.
    QString romStatus() const;
    QList<ParticipantRecord> sortedParticipants() const;
    // The 20 keys, compact.
    QByteArray compactJson() const;
    QJsonObject toJson() const;

private:
    QByteArray romJson() const;
};

// On the host, any waited-for player; on a client, reconnecting or the
// host's word. Never without a session.
bool connectionWaitingValue(bool active, bool hosting, bool waitingForPeers, bool reconnecting,
                            bool hostSaysWaiting);

// What a refresh passes on: a waiting value only when it changed, the lobby
// op only when its bytes changed since the last one sent.
class LobbyChanges {
public:
    std::optional<bool> connectionWaiting(bool waiting);
    std::optional<bool> readinessWaiting(bool waiting);
    bool readinessWaitingDiffers(bool waiting) const { return waiting != lastReadinessWaiting; }
    bool lobbyOpChanged(const QByteArray& op);
    // Hosting begins or the session ends: the next op goes out whatever it holds.
    void forgetLobbyOp() { lastLobbyOpSent.clear(); }

private:
    bool lastConnectionWaiting = false;
    bool lastReadinessWaiting = false;
    QByteArray lastLobbyOpSent;
};
