// The JSON form of the commands that travel between netplay peers: written
// for the kinds a network mode forwards, and checked on the host before a
// peer's command is queued.
#include "session/emulation_session.h"

#include "netplay/command_gate.h"
#include "platform/monotonic_clock.h"
#include "session/netplay_payloads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr qint64 kSlotSaveInterval = 1000000000;
constexpr qint64 kResetInterval = 200000000;

} // namespace

QByteArray EmulationSession::encodeNetworkCommand(const SessionCommand& command)
{
    QJsonObject object {
        {QStringLiteral("type"), command.kind},
        {QStringLiteral("value"), command.intArg},
    };
    if (command.kind == CommandKind::Cheats) {
        QJsonArray cheats;
        for (const CheatEntry& entry : command.cheats) {
            cheats.append(QJsonObject {
                {QStringLiteral("code"), entry.code},
                {QStringLiteral("description"), entry.description},
                {QStringLiteral("enabled"), entry.enabled},
            });
        }
        object.insert(QStringLiteral("cheats"), cheats);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Slot saves may come once a second, loads, resets and power cycles five
// times a second between them; more is dropped.
void EmulationSession::runNetworkCommand(const QByteArray& command)
{
    if (networkMode.load() != 1 || command.size() > kNetworkCommandLimit)
        return;
    std::optional<SessionCommand> record = readNetworkCommand(command);
    if (!record)
        return;
    std::atomic<qint64>* last = nullptr;
    qint64 interval = 0;
    if (record->kind == CommandKind::QuickSave) {
        last = &lastNetworkSlotSave;
        interval = kSlotSaveInterval;
    } else if (record->kind == CommandKind::Reset || record->kind == CommandKind::PowerCycle
               || record->kind == CommandKind::QuickLoad) {
        last = &lastNetworkReset;
        interval = kResetInterval;
    }
    if (last) {
        const qint64 now = vc::platform::monotonicNanoseconds();
        if (now - last->load() < interval)
            return;
        last->store(now);
    }
    postCommand(std::move(*record));
}

bool EmulationSession::isHeldInputCommand(const QByteArray& command)
{
    return CommandGate::isHeldInputCommand(command);
}

bool EmulationSession::isHeldInputRelease(const QByteArray& command)
{
    return CommandGate::isHeldInputRelease(command);
}
