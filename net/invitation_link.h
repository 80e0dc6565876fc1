#pragma once

#include "net/secret_bytes.h"

#include <QByteArray>
#include <QString>

namespace vimo::net {

// The invitation link vimocorvisio://join?host=…&port=…&key=…[&hostKey=…]:
// where the host listens, the run's 32-byte secret and, from hosts that bind
// the secret to a per-run key, that key's 32-byte public half.

// The link, or an empty text when the host is blank, the port 0, the secret
// not 32 bytes or the host key neither empty nor 32 bytes. An empty host key
// writes the link without "hostKey".
QString makeInvitationLink(const QString& host, quint16 port, const SecretBytes& secret,
                           const QByteArray& hostKey = {});

// Every output may be null. On success the normalised host, the port, the
// secret and the host key (empty when the link has none); on failure
// "Invalid invitation link" and the outputs untouched. Other items
// ("password") are left to the caller.
bool parseInvitationLink(const QString& link, QString* host, quint16* port, SecretBytes* secret,
                         QByteArray* hostKey, QString* error);

} // namespace vimo::net
