/*
 * Serializes the lobby's state to JSON and tells new values from repeated ones. compactJson
 * composes the text from the sorted participants, the effective layout and romJson, which takes
 * its status from romStatus; toJson parses that same text back. Separately, LobbyChanges holds the
 * last value of two waiting flags and of the lobby op, and compares each new value with it.
 */
#include "netplay/lobby_state.h"

#include "netplay/ordered_json.h"

#include <QJsonDocument>

#include <algorithm>

QString LobbyState::romStatus() const
{
    // Later checks override earlier ones: a guest whose signature differs from the host's shows a
    // mismatch even when synced is set, and an active download hides either. An empty signature
    // counts as unknown, not as different.
    QString status = rom.synced ? QStringLiteral("matched")
        : rom.hasLocalManifest  ? QStringLiteral("verifying")
                                : QStringLiteral("missing");
    if (!hosting && !rom.localSignature.isEmpty() && !rom.hostSignature.isEmpty()
        && rom.localSignature != rom.hostSignature)
        status = QStringLiteral("mismatch");
    if (rom.downloadActive)
        status = QStringLiteral("downloading");
    return status;
}

QList<ParticipantRecord> LobbyState::sortedParticipants() const
{
    // Sorts a copy, so the member list keeps its own order.
    QList<ParticipantRecord> sorted = participants;
    std::sort(sorted.begin(), sorted.end(),
              [](const ParticipantRecord& a, const ParticipantRecord& b) { return a.id < b.id; });
    return sorted;
}

QByteArray LobbyState::romJson() const
{
    // A total of 0 gives 0 instead of a division by zero; 50 received of 200 gives 25.
    const double progress = rom.total != 0 ? static_cast<double>(rom.received) * 100.0 / rom.total : 0.0;
    const bool canDownload
        = active && !hosting && allowDownloads && !rom.hostSignature.isEmpty() && !rom.downloadActive;
    return OrderedJson()
        .add(QStringLiteral("filename"), rom.filename)
        .add(QStringLiteral("status"), romStatus())
        .add(QStringLiteral("progress"), progress)
        .add(QStringLiteral("canSelect"), active)
        .add(QStringLiteral("canDownload"), canDownload)
        .add(QStringLiteral("canCancel"), rom.downloadActive)
        .text();
}

QByteArray LobbyState::compactJson() const
{
    // Taken once, so that the layout fields below all describe the same result.
    const SessionOps::GameLayout effective = layout.effective();
    QList<QByteArray> records;
    for (const ParticipantRecord& record : sortedParticipants())
        records.append(record.compactJson());
    QJsonArray kinds;
    for (const int kind : effective.roleKinds)
        kinds.append(kind);
    return OrderedJson()
        .add(QStringLiteral("active"), active)
        .add(QStringLiteral("host"), hosting)
        .add(QStringLiteral("connectionWaiting"), connectionWaiting)
        .add(QStringLiteral("status"), status)
        .add(QStringLiteral("inviteReady"), inviteReady)
        .add(QStringLiteral("invitePassword"), invitePassword)
        .add(QStringLiteral("lanInviteReady"), lanInviteReady)
        .add(QStringLiteral("addressStatus"), addressStatus)
        .add(QStringLiteral("addressRetry"), addressRetry)
        .add(QStringLiteral("addressSearching"), addressSearching)
        .add(QStringLiteral("connections"), connections)
        .add(QStringLiteral("selectedConnectionId"), selectedConnectionId)
        .addRaw(QStringLiteral("participants"), OrderedJson::arrayText(records))
        .addRaw(QStringLiteral("rom"), romJson())
        .add(QStringLiteral("allowCommands"), allowCommands)
        .add(QStringLiteral("allowDownloads"), allowDownloads)
        .add(QStringLiteral("linkCable"), effective.linkCable)
        .add(QStringLiteral("playerCount"), effective.playerCount)
        .add(QStringLiteral("roleKinds"), kinds)
        .add(QStringLiteral("jcart"), effective.jcart)
        .add(QStringLiteral("jcartBase"), effective.jcartBase)
        .text();
}

QJsonObject LobbyState::toJson() const
{
    // Parsing the compact text keeps one list of fields for both forms; a text that fails to parse
    // would give an empty object.
    return QJsonDocument::fromJson(compactJson()).object();
}

bool connectionWaitingValue(bool active, bool hosting, bool waitingForPeers, bool reconnecting,
                            bool hostSaysWaiting)
{
    if (!active)
        return false;
    if (hosting)
        return waitingForPeers;
    return reconnecting || hostSaysWaiting;
}

// Having a value means a change, and the value itself may be false, so a caller must test for
// presence first. From a last value of false, the calls true, true, false return true, nothing,
// false.
static std::optional<bool> changed(bool& last, bool value)
{
    if (value == last)
        return std::nullopt;
    last = value;
    return value;
}

std::optional<bool> LobbyChanges::connectionWaiting(bool waiting)
{
    return changed(lastConnectionWaiting, waiting);
}

std::optional<bool> LobbyChanges::readinessWaiting(bool waiting)
{
    return changed(lastReadinessWaiting, waiting);
}

bool LobbyChanges::lobbyOpChanged(const QByteArray& op)
{
    if (op == lastLobbyOpSent)
        return false;
    // Only the latest op is kept: once A is stored, B and then A again are both changes, while a
    // second A in a row is not.
    lastLobbyOpSent = op;
    return true;
}
