#pragma once

#include <QAbstractSocket>
#include <QString>

// What a refused create or join tells the user, translated: the cause as
// the user meets it (a port in use, an address not found, a malformed
// invitation) with the port or address they gave. `detail` is the socket's
// own text, shown only where no cause of ours fits.
namespace RequestRefusals {

QString hosting(QAbstractSocket::SocketError error, quint16 port, const QString& detail);
QString joining(QAbstractSocket::SocketError error, const QString& host, quint16 port, const QString& detail);
QString malformedInvitation();

} // namespace RequestRefusals
