#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <optional>

// Which network commands run on the host. A held input (fast-forward,
// suspend, rewind held) is pressed once by its first holder and released
// when its last holder lets go or leaves; other commands of one peer with a
// non-zero value run at most once per 25 ms. Peers other than the host run
// nothing unless they are allowed (commands on, ready, a player slot), but
// the releases of their own holds always count.
class CommandGate {
public:
    static constexpr qint64 minCommandIntervalMs = 25;
    static constexpr qsizetype maxCommandBytes = 2 * 1024 * 1024;
    static constexpr qsizetype maxHeldCommandBytes = 65536;

    // A JSON object of at most 65536 bytes whose "type" is 38, 39 or 41
    // and whose "value" is the number 0 or 1.
    static bool isHeldInputCommand(const QByteArray& command);
    static bool isHeldInputRelease(const QByteArray& command);

    // The command to run for sender's request at nowMs, if any. Sender 0 is
    // the host itself; allowed is ignored for it.
    std::optional<QByteArray> request(quint64 sender, const QByteArray& command, bool allowed, qint64 nowMs);
    // The releases to run when peer leaves, becomes a spectator or loses
    // the commands.
    QList<QByteArray> releaseHolds(quint64 peer);
    void clear();
    // The session ends: nobody holds anything, the command times stay.
    void dropHolds() { heldInputHolders.clear(); }

private:
    std::optional<QByteArray> press(quint64 sender, int type, const QByteArray& command);
    std::optional<QByteArray> release(quint64 sender, int type, const QByteArray& command);

    QHash<int, QSet<quint64>> heldInputHolders;
    QHash<quint64, qint64> commandTimes;
};
