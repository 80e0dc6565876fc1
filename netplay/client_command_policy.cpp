/*
 * Passes any command of a synced client with a non-zero role and commands allowed; otherwise only
 * releases go, so that holds can end.
 */
#include "netplay/client_command_policy.h"

#include "netplay/command_gate.h"

namespace ClientCommandPolicy {

bool maySend(const QByteArray& command, int localRole, bool allowCommands, bool synced)
{
    if (localRole != 0 && allowCommands && synced)
        return true;
    return CommandGate::isHeldInputRelease(command);
}

QString refusalText()
{
    return QStringLiteral("Это действие доступно хосту и назначенным игрокам.");
}

} // namespace ClientCommandPolicy
