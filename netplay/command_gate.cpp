/*
 * Decides which requested commands run, merging the holds of several senders into one press and
 * one release. request handles releases first, then checks permission and pace, notes the time,
 * and either records a press or passes the command on. Holders are kept by input type and times by
 * sender.
 */
#include "netplay/command_gate.h"

#include "netplay/ordered_json.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Oversized, broken or non-object input gives an empty object, whose missing fields then fail the
// callers' type tests.
QJsonObject commandObject(const QByteArray& command, qsizetype limit)
{
    if (command.size() > limit)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(command);
    return document.isObject() ? document.object() : QJsonObject();
}

bool isHeldType(int type)
{
    return type == 38 || type == 39 || type == 41;
}

QByteArray releaseCommand(int type)
{
    return OrderedJson().add(QStringLiteral("type"), type).add(QStringLiteral("value"), 0).text();
}

} // namespace

bool CommandGate::isHeldInputCommand(const QByteArray& command)
{
    const QJsonObject object = commandObject(command, maxHeldCommandBytes);
    const QJsonValue type = object.value(QStringLiteral("type"));
    const QJsonValue value = object.value(QStringLiteral("value"));
    // A type of 38.5 makes toInt return -1, and a value of true is not a number, so both are
    // refused.
    return type.isDouble() && isHeldType(type.toInt(-1)) && type.toDouble() == type.toInt(-1) && value.isDouble()
        && (value.toDouble() == 0 || value.toDouble() == 1);
}

bool CommandGate::isHeldInputRelease(const QByteArray& command)
{
    return isHeldInputCommand(command) && commandObject(command, maxHeldCommandBytes).value(QStringLiteral("value")).toDouble() == 0;
}

std::optional<QByteArray> CommandGate::request(quint64 sender, const QByteArray& command, bool allowed, qint64 nowMs)
{
    if (command.size() > maxCommandBytes)
        return std::nullopt;
    const QJsonObject object = commandObject(command, maxCommandBytes);
    const int type = object.value(QStringLiteral("type")).toInt(-1);
    const bool held = isHeldInputCommand(command);
    // Must precede the permission check: a sender that lost its permission would otherwise remain
    // a holder and keep the input pressed.
    if (held && isHeldInputRelease(command))
        return release(sender, type, command);
    if (sender != 0) {
        if (!allowed)
            return std::nullopt;
        if (!held) {
            const auto last = commandTimes.constFind(sender);
            // After a command at 1000, a non-zero one at 1020 is dropped and one at 1025 runs.
            const bool recent = last != commandTimes.constEnd() && nowMs - *last < minCommandIntervalMs;
            if (recent && object.value(QStringLiteral("value")).toDouble(0) != 0)
                return std::nullopt;
        }
    }
    // Dropped commands do not get here, so they do not prolong the wait.
    commandTimes.insert(sender, nowMs);
    if (held)
        return press(sender, type, command);
    return command;
}

std::optional<QByteArray> CommandGate::press(quint64 sender, int type, const QByteArray& command)
{
    QSet<quint64>& holders = heldInputHolders[type];
    // Read before the insert, which would make the set non-empty. A repeated press by the same
    // holder also yields nothing.
    const bool first = holders.isEmpty();
    holders.insert(sender);
    if (!first)
        return std::nullopt;
    return command;
}

std::optional<QByteArray> CommandGate::release(quint64 sender, int type, const QByteArray& command)
{
    const auto holders = heldInputHolders.find(type);
    // If senders 3 and 5 hold type 38, the release of 3 is swallowed and that of 5 runs. A release
    // from a sender that holds nothing is dropped too.
    if (holders == heldInputHolders.end() || !holders->remove(sender) || !holders->isEmpty())
        return std::nullopt;
    return command;
}

QList<QByteArray> CommandGate::releaseHolds(quint64 peer)
{
    QList<QByteArray> releases;
    for (auto it = heldInputHolders.begin(); it != heldInputHolders.end(); ++it) {
        // Emptied sets stay in the hash, so the successful remove is what proves that this peer
        // was the last holder.
        if (it->remove(peer) && it->isEmpty())
            releases.append(releaseCommand(it.key()));
    }
    return releases;
}

void CommandGate::clear()
{
    heldInputHolders.clear();
    commandTimes.clear();
}
