#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// One roster entry with the address the rollback library knows it by:
// entry k of the roster is 10.1.0.1 + k (port 1), an address that never
// reaches a real network.
struct RollbackParticipant {
    quint64 id = 0;
    int role = 0;
    quint32 address = 0;
};

// A checked roster: every participant in roster order, and the library's
// players (entries with a role, and the host), player k + 1 being entry k.
struct RollbackLineup {
    static constexpr int kMaxEntries = 32;
    static constexpr quint32 kFirstAddress = 0x0A010001; // 10.1.0.1
    static constexpr quint16 kPort = 1;

    QList<RollbackParticipant> participants;
    QList<RollbackParticipant> players;

    // The player number (1-based) of an id; 0 when it is no player.
    int playerNumberOf(quint64 id) const;
    const RollbackParticipant* participantWithId(quint64 id) const;
    const RollbackParticipant* participantAt(quint32 address) const;
};

// The number of players the running game's recording description allows:
// 2 with the link cable, else its "playerCount" (2 when missing), which must
// be 1..8. False, with "Invalid RBK controller topology", otherwise.
bool rollbackPlayerLimit(const QJsonObject& description, int& limit, QString& error);

// Reads the session host's roster ({"id": decimal text, "role": 0..limit}
// objects) for the participant localId. inputSize is the bytes per player
// (7, or 39 for a Pico game); the players' bytes must fit the library's 224.
// False with the reason; the lineup then holds the entries read so far.
bool readRollbackRoster(const QJsonArray& roster, int playerLimit, int inputSize, bool picoGame, quint64 localId,
                        RollbackLineup& lineup, QString& error);

// The address as the library's dotted text.
QByteArray rollbackAddressText(quint32 address);
