/*
 * Applies the host's decisions about participants: roles, kicks and bans. A role change reaches
 * the participant record and, for the local peer, the session; the host then publishes the roster
 * before it evaluates the hold and refreshes the lobby. While batchRoleUpdate is set, those
 * closing steps are put off and run once for the whole batch. Ban edits go to the transport while
 * hosting and straight to the ban file otherwise.
 */
#include "netplay/netplay_controller.h"

#include "net/ban_file.h"
#include "netplay/netplay_session_link.h"
#include "netplay/session_values.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

namespace {

quint64 peerIdOf(const QString& text)
{
    return SessionValues::readDecimal(QJsonValue(text)).value_or(0);
}

} // namespace

QString NetplayController::banFilePath() const
{
    // The ban file sits in the same directory as the settings file, so it moves along with it.
    return QFileInfo(settings->fileName()).absoluteDir().filePath(QStringLiteral("netplay-bans.json"));
}

// Outside hosting the ban file is read and rewritten only in the transport's
// own forms and limit, so the list shows exactly the bans a host applies.
QJsonArray NetplayController::banList() const
{
    if (hosting)
        return transport.banList();
    vimo::net::BanTable bans;
    QString error;
    QJsonArray list;
    // A file that cannot be read yields an empty list here; unban is where the error is shown.
    if (!vimo::net::readBanFile(banFilePath(), bans, &error))
        return list;
    for (auto it = bans.cbegin(); it != bans.cend(); ++it) {
        QJsonObject entry;
        entry.insert(QStringLiteral("fingerprint"), it.key());
        entry.insert(QStringLiteral("nickname"), it.value());
        // Entries from the file are persistent by nature, having outlived the session that made
        // them.
        entry.insert(QStringLiteral("persistent"), true);
        list.append(entry);
    }
    return list;
}

void NetplayController::unban(const QString& fingerprint)
{
    if (hosting) {
        transport.unban(fingerprint);
        return;
    }
    vimo::net::BanTable bans;
    QString error;
    const bool read = vimo::net::readBanFile(banFilePath(), bans, &error);
    // Nothing is written if the fingerprint was not listed. After a failed read the write is
    // skipped as well, so an unreadable file is not replaced by an empty table.
    if (read && bans.remove(fingerprint) == 0)
        return;
    if (!read || !vimo::net::writeBanFile(banFilePath(), bans, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        emit notice(error);
    }
}

void NetplayController::onKickRequested(const QString& peerId)
{
    if (hosting)
        transport.kickPeer(peerIdOf(peerId), false, false);
}

void NetplayController::onBanRequested(const QString& peerId, bool permanent)
{
    if (hosting)
        transport.kickPeer(peerIdOf(peerId), permanent, true);
}

void NetplayController::onRoleRequested(const QString& peerIdText, const QString& roleText)
{
    if (!active || !hosting)
        return;
    const std::optional<quint64> peerId = SessionValues::readDecimal(QJsonValue(peerIdText));
    // Unreadable text gives no record instead of falling back to 0, which would select the host.
    ParticipantRecord* record = peerId ? participants.find(*peerId) : nullptr;
    if (!record)
        return;
    const std::optional<int> role = SessionValues::readRoleText(QJsonValue(roleText));
    if (!role || *role > playerLimit()) {
        // The role stays as it was; the refresh puts the lobby back to it.
        refreshLobby();
        return;
    }
    // Ports count from 0 and player roles from 1, so role 2 connects port 1 and role 4 port 3.
    // Role 1 needs no call here.
    if (*role == 0)
        releaseHeldActions(*peerId);
    else if (*role >= 2)
        session->setPortConnected(quint32(*role - 1), true);
    // The host is not a transport peer, so its record and the session are updated directly; for
    // others the transport has to accept the role first.
    if (*peerId == 0) {
        localRole = *role;
        session->setNetworkRole(localRole);
        record->role = *role;
    } else if (!transport.setPeerRole(*peerId, vimo::net::Role(*role))) {
        return;
    }
    publishRoster();
    evaluateHold();
    refreshLobby();
}

void NetplayController::onPeerRoleChanged(PeerId peerId, vimo::net::Role role)
{
    if (!active)
        return;
    if (!hosting && role > playerLimit())
        return;
    if (ParticipantRecord* record = participants.find(peerId))
        record->role = role;
    if (hosting && role == 0) {
        releaseHeldActions(peerId);
        // A player who becomes a spectator while being waited for is no longer expected, so both
        // the wait and the record are dropped.
        if (reconnectWaits.end(peerId))
            participants.remove(peerId);
    }
    if (peerId == localPeerId) {
        localRole = role;
        session->setNetworkRole(localRole);
    }
    // The record is already updated here; enforcePlayerLimit does the rest after its last change,
    // so no roster is published with half of the roles changed.
    if (batchRoleUpdate)
        return;
    if (hosting) {
        publishRoster();
        evaluateHold();
    }
    refreshLobby();
}

void NetplayController::enforcePlayerLimit()
{
    if (!active || !hosting)
        return;
    QList<PeerId> over;
    // Example: with a limit of 2, roles 3 and 4 are collected and become spectators, while roles 1
    // and 2 stay as they are.
    for (const ParticipantRecord& record : participants.records()) {
        if (record.role > playerLimit())
            over.append(record.id);
    }
    if (!over.isEmpty()) {
        batchRoleUpdate = true;
        for (const PeerId id : over) {
            releaseHeldActions(id);
            if (ParticipantRecord* record = participants.find(id))
                record->role = 0;
            if (id != 0) {
                transport.setPeerRole(id, 0);
            } else {
                localRole = 0;
                session->setNetworkRole(0);
            }
        }
        batchRoleUpdate = false;
        publishRoster();
        evaluateHold();
    }
    refreshLobby();
}
