// Invitation links as users paste them: a refused link says so and leaves the
// outputs alone; an accepted one, written again, reads back the same.
#include "fuzz_input.h"
#include "net/invitation_link.h"
#include "net/session_secret.h"

#include <cstdint>

using namespace vimo::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString link = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString host = QStringLiteral("untouched");
    quint16 port = 7;
    SecretBytes secret;
    QByteArray hostKey = "untouched";
    QString error;
    if (!parseInvitationLink(link, &host, &port, &secret, &hostKey, &error)) {
        require(error == QLatin1String("Invalid invitation link") && host == QLatin1String("untouched") && port == 7
                && secret.isEmpty() && hostKey == "untouched");
        return 0;
    }
    require(!host.isEmpty() && port != 0 && secret.size() == 32 && (hostKey.isEmpty() || hostKey.size() == 32));
    const QString written = makeInvitationLink(host, port, secret, hostKey);
    QString host2;
    quint16 port2 = 0;
    SecretBytes secret2;
    QByteArray hostKey2;
    require(parseInvitationLink(written, &host2, &port2, &secret2, &hostKey2, &error));
    require(host2 == normalizeHost(host) && port2 == port && secret2.equals(secret) && hostKey2 == hostKey);
    return 0;
}
