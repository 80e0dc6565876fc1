#include "net/gateway_answers.h"

#include <QList>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace vimo::net {

namespace {

constexpr qsizetype kLocationLimit = 2048;

bool inRange(quint32 value, quint32 network, int prefix)
{
    const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    return (value & mask) == (network & mask);
}

struct SsdpFields {
    QByteArray location;
    QByteArray searchTarget;
};

SsdpFields readSsdpFields(QByteArrayView payload)
{
    SsdpFields fields;
    for (const QByteArray& raw : payload.toByteArray().split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 1)
            continue;
        const QByteArray name = line.first(colon).trimmed().toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed();
        if (name == "location")
            fields.location = value;
        else if (name == "st")
            fields.searchTarget = value;
    }
    return fields;
}

// Reads the children of a "service" element; true when it is a match.
bool readService(QXmlStreamReader& reader, GatewayService& service)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("urn:schemas-upnp-org:service:WAN(?:IP|PPP)Connection:[12]")));
    GatewayService found;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("serviceType"))
            found.serviceType = reader.readElementText(QXmlStreamReader::SkipChildElements);
        else if (reader.name() == QLatin1String("controlURL"))
            found.controlUrl = reader.readElementText(QXmlStreamReader::SkipChildElements);
        else
            reader.skipCurrentElement();
    }
    if (reader.hasError() || found.controlUrl.isEmpty() || !pattern.match(found.serviceType).hasMatch())
        return false;
    service = found;
    return true;
}

} // namespace

bool parseDottedIPv4(const QString& text, quint32& value)
{
    // Anchored at the very end: "$" alone would let a final line break through.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(0|[1-9][0-9]{0,2})\\.(0|[1-9][0-9]{0,2})\\.(0|[1-9][0-9]{0,2})\\.(0|[1-9][0-9]{0,2})")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    quint32 result = 0;
    for (int part = 1; part <= 4; ++part) {
        const uint octet = match.captured(part).toUInt();
        if (octet > 255)
            return false;
        result = result << 8 | octet;
    }
    value = result;
    return true;
}

bool isPrivateGatewayAddress(quint32 value)
{
    return inRange(value, 0x0A000000, 8) || inRange(value, 0xAC100000, 12) || inRange(value, 0xC0A80000, 16);
}

bool isPublicIPv4(const QString& text)
{
    quint32 value = 0;
    if (!parseDottedIPv4(text, value))
        return false;
    const quint32 first = value >> 24;
    if (first == 0 || first >= 224)
        return false;
    struct Range {
        quint32 network;
        int prefix;
    };
    static constexpr Range excluded[] = {
        {0x0A000000, 8},  {0x7F000000, 8},  {0x64400000, 10}, {0xAC100000, 12}, {0xC0A80000, 16},
        {0xA9FE0000, 16}, {0xC0000000, 24}, {0xC0000200, 24}, {0xC0586300, 24}, {0xC6120000, 15},
        {0xC6336400, 24}, {0xCB007100, 24},
    };
    for (const Range& range : excluded) {
        if (inRange(value, range.network, range.prefix))
            return false;
    }
    return true;
}

bool isValidGatewayUrl(const QUrl& url, const QString& gatewayAddress, int expectedPort)
{
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !url.userName().isEmpty() || !url.password().isEmpty()
        || url.hasFragment() || url.toString().size() > kLocationLimit)
        return false;
    quint32 gateway = 0;
    if (!parseDottedIPv4(gatewayAddress, gateway) || !isPrivateGatewayAddress(gateway))
        return false;
    if (url.host(QUrl::FullyDecoded) != gatewayAddress)
        return false;
    const int port = url.port(80);
    return port >= 1 && port <= 65535 && (expectedPort < 0 || port == expectedPort);
}

QByteArray ssdpSearchDatagram(const QByteArray& searchTarget)
{
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: " + searchTarget + "\r\n\r\n";
}

QUrl readSsdpAnswer(QByteArrayView payload, const QString& senderAddress)
{
    // The status is 200 itself, not a longer number that starts with it.
    const QByteArrayView status("HTTP/1.1 200");
    if (!payload.startsWith(status)
        || (payload.size() > status.size() && !QByteArrayView(" \r\n").contains(payload[status.size()])))
        return {};
    const SsdpFields fields = readSsdpFields(payload);
    if (!fields.searchTarget.startsWith("urn:schemas-upnp-org:device:InternetGatewayDevice:") || fields.location.isEmpty()
        || fields.location.size() > kLocationLimit)
        return {};
    const QUrl location = QUrl::fromEncoded(fields.location, QUrl::StrictMode);
    if (!isValidGatewayUrl(location, senderAddress, -1))
        return {};
    return location;
}

bool scanDeviceDescription(const QByteArray& description, GatewayService& service)
{
    QXmlStreamReader reader(description);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            return false;
        if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("service") && readService(reader, service))
            return true;
    }
    return false;
}

QString scanExternalAddress(const QByteArray& answer)
{
    QXmlStreamReader reader(answer);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            return {};
        if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("NewExternalIPAddress")) {
            const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            return reader.hasError() ? QString() : text;
        }
    }
    return {};
}

QByteArray externalAddressRequestBody(const QString& serviceType)
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:GetExternalIPAddress xmlns:u=\""
           + serviceType.toLatin1() + "\"></u:GetExternalIPAddress></s:Body></s:Envelope>";
}

} // namespace vimo::net
