#pragma once

// Lobby states as the controller builds them, for the lobby window's tests
// and bench.
#include "netplay/invitation_texts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace lobby_states {

// The invitations of hostState(), as the controller's source gives them.
inline QString invitation(InvitationKind kind)
{
    switch (kind) {
    case InvitationKind::Plain:
        return QStringLiteral("vimo://join/abc");
    case InvitationKind::WithPassword:
        return QStringLiteral("vimo://join/abc?password=secret");
    case InvitationKind::Lan:
        return QStringLiteral("vimo://join/lan");
    }
    return {};
}

inline QJsonObject participant(const QString& id, const QString& nickname, const QString& role = QStringLiteral("spectator"),
                               const QString& readiness = QStringLiteral("ready"), int pingMs = -1)
{
    return {{"id", id},       {"nickname", nickname}, {"role", role},  {"readiness", readiness},
            {"local", false}, {"host", false},        {"pingMs", pingMs}};
}

// The host's own record: peer 0, local, ping 0.
inline QJsonObject hostRecord(const QString& nickname = QStringLiteral("Хозяин"))
{
    QJsonObject record = participant(QStringLiteral("0"), nickname, QStringLiteral("player1"), QStringLiteral("ready"), 0);
    record[QStringLiteral("host")] = true;
    record[QStringLiteral("local")] = true;
    return record;
}

inline QJsonObject rom(const QString& status, bool canSelect = true, bool canDownload = false, bool canCancel = false,
                       double progress = 0)
{
    return {{"filename", "Sonic.md"}, {"status", status},           {"progress", progress},
            {"canSelect", canSelect}, {"canDownload", canDownload}, {"canCancel", canCancel}};
}

// A host with two guests, every invitation known and downloads allowed.
inline QJsonObject hostState(const QJsonArray& participants = {
                                 hostRecord(), participant(QStringLiteral("1"), QStringLiteral("Боб"),
                                                           QStringLiteral("player2"), QStringLiteral("syncing"), 48),
                                 participant(QStringLiteral("2"), QStringLiteral("Ева"))})
{
    return {{"active", true},
            {"host", true},
            {"connectionWaiting", false},
            {"status", "Лобби создано."},
            {"inviteReady", true},
            {"invitePassword", true},
            {"lanInviteReady", true},
            {"addressStatus", ""},
            {"addressRetry", false},
            {"addressSearching", false},
            {"connections", QJsonArray {}},
            {"selectedConnectionId", ""},
            {"participants", participants},
            {"rom", rom(QStringLiteral("matched"))},
            {"allowCommands", true},
            {"allowDownloads", true},
            {"linkCable", false},
            {"playerCount", 2},
            {"roleKinds", QJsonArray {0, 0}},
            {"jcart", false},
            {"jcartBase", 0}};
}

// The host's lobby with three participants, a guest syncing and a spectator,
// and its network quality.
inline QJsonObject hostWithThreeParticipants()
{
    return hostState({hostRecord(),
                      participant(QStringLiteral("1"), QStringLiteral("Боб"), QStringLiteral("player2"),
                                  QStringLiteral("syncing"), 48),
                      participant(QStringLiteral("2"), QStringLiteral("Ева"), QStringLiteral("spectator"),
                                  QStringLiteral("ready"), 35)});
}

inline QJsonObject hostQuality()
{
    return {{"active", true}, {"pingMs", 48}, {"jitterMs", 6}, {"delayFrames", 2}};
}

// The same session as guest 1 sees it.
inline QJsonObject clientState()
{
    QJsonObject host = hostRecord();
    host[QStringLiteral("local")] = false;
    host[QStringLiteral("pingMs")] = 31;
    QJsonObject self = participant(QStringLiteral("1"), QStringLiteral("Боб"), QStringLiteral("player2"));
    self[QStringLiteral("local")] = true;
    QJsonObject state = hostState({host, self});
    state[QStringLiteral("host")] = false;
    state[QStringLiteral("inviteReady")] = false;
    state[QStringLiteral("invitePassword")] = false;
    state[QStringLiteral("lanInviteReady")] = false;
    state[QStringLiteral("rom")] = rom(QStringLiteral("missing"), true, true);
    return state;
}

// Nicknames as long as they may be: one's own of 32 UTF-16 units, and one
// of 48 from a peer.
inline const QString kLongestOwnNickname = QStringLiteral("Гость_с_самым_длинным_ником_Вася");
inline const QString kLongestPeerNickname = QStringLiteral("Хозяин_лобби_с_самым_длинным_именем_из_48_знаков");

// The guest's side of clientState() with the longest nicknames: the host's
// and another guest's of 48 units, its own of 32.
inline QJsonObject guestWithTheLongestNicknames()
{
    QJsonObject state = clientState();
    QJsonArray participants = state[QStringLiteral("participants")].toArray();
    QJsonObject host = participants[0].toObject();
    host[QStringLiteral("nickname")] = kLongestPeerNickname;
    QJsonObject self = participants[1].toObject();
    self[QStringLiteral("nickname")] = kLongestOwnNickname;
    QJsonObject other = participant(QStringLiteral("2"), QString(kLongestPeerNickname).replace(0, 6, QStringLiteral("Третий")),
                                    QStringLiteral("spectator"), QStringLiteral("ready"), 40);
    state[QStringLiteral("participants")] = QJsonArray {host, self, other};
    return state;
}

// A host with `count` participants: the host and guests 1.. as spectators,
// each with its own lobby ping.
inline QJsonObject crowdedHostState(int count)
{
    QJsonArray participants {hostRecord()};
    for (int id = 1; id < count; ++id)
        participants.append(participant(QString::number(id), QStringLiteral("guest%1").arg(id),
                                        QStringLiteral("spectator"), QStringLiteral("ready"), 20 + id));
    QJsonObject state = hostState(participants);
    state[QStringLiteral("playerCount")] = 8;
    return state;
}

} // namespace lobby_states
