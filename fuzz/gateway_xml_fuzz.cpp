// Device descriptions and SOAP answers from a gateway: a found service is a
// WAN IP or PPP connection of version 1 or 2 with a control URL; an external
// address is trimmed text; a control URL resolved against the description
// URL is checked like any gateway URL.
#include "fuzz_input.h"
#include "net/gateway_answers.h"

#include <QRegularExpression>

#include <cstdint>

using namespace vimo::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(qMin(size, size_t(131072))));
    GatewayService service;
    if (scanDeviceDescription(bytes, service)) {
        static const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QStringLiteral("urn:schemas-upnp-org:service:WAN(?:IP|PPP)Connection:[12]")));
        require(pattern.match(service.serviceType).hasMatch() && !service.controlUrl.isEmpty());
        const QUrl description(QStringLiteral("http://192.168.1.1:5000/desc.xml"));
        const QUrl control = description.resolved(QUrl(service.controlUrl, QUrl::TolerantMode));
        if (isValidGatewayUrl(control, QStringLiteral("192.168.1.1"), 5000))
            require(control.host() == QLatin1String("192.168.1.1") && control.port(80) == 5000);
        require(!externalAddressRequestBody(service.serviceType).contains('\n'));
    }
    const QString address = scanExternalAddress(bytes.left(8192));
    require(address == address.trimmed());
    if (isPublicIPv4(address)) {
        quint32 value = 0;
        require(parseDottedIPv4(address, value) && value != 0);
    }
    return 0;
}
