#pragma once

#include <QByteArray>
#include <QString>

// Whether a client passes its user's command on to the host: a spectator,
// a client before its first snapshot or one without the commands sends
// only the releases of its held inputs.
namespace ClientCommandPolicy {

bool maySend(const QByteArray& command, int localRole, bool allowCommands, bool synced);
// The untranslated notice for a refused command.
QString refusalText();

} // namespace ClientCommandPolicy
