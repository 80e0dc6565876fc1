// SSDP answers as any device on the local network may send them: a kept
// Location is a plain http URL on the sender's own private address.
#include "fuzz_input.h"
#include "net/gateway_answers.h"

#include <cstdint>

using namespace vimo::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray payload(reinterpret_cast<const char*>(data), qsizetype(qMin(size, size_t(4096))));
    const QString sender = QStringLiteral("192.168.1.1");
    const QUrl location = readSsdpAnswer(payload, sender);
    if (location.isEmpty())
        return 0;
    require(payload.startsWith("HTTP/1.1 200"));
    require(location.scheme() == QLatin1String("http") && location.host() == sender);
    require(location.userInfo().isEmpty() && !location.hasFragment() && location.toString().size() <= 2048);
    require(isValidGatewayUrl(location, sender, -1));
    return 0;
}
