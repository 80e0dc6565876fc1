#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

namespace vimo::net {

// The readers and writers of the UPnP gateway exchange and the address
// checks of external address discovery. Everything here is outside input.

// Four decimal parts without leading zeros, each at most 255.
bool parseDottedIPv4(const QString& text, quint32& value);
// Dotted IPv4 outside the private, shared, loopback, link-local,
// documentation, benchmark, relay and multicast/reserved ranges.
bool isPublicIPv4(const QString& text);
bool isPrivateGatewayAddress(quint32 value);
// An http URL without user info or fragment on the private gateway's own
// address; expectedPort < 0 accepts any port.
bool isValidGatewayUrl(const QUrl& url, const QString& gatewayAddress, int expectedPort);

// The SSDP search for one target.
QByteArray ssdpSearchDatagram(const QByteArray& searchTarget);

// The Location of an SSDP answer ("HTTP/1.1 200", an InternetGatewayDevice
// ST, a valid gateway URL on the sender's address); empty when refused.
QUrl readSsdpAnswer(QByteArrayView payload, const QString& senderAddress);

struct GatewayService {
    QString serviceType;
    QString controlUrl;
};
// The first WANIPConnection or WANPPPConnection service (version 1 or 2) with
// a control URL; false when there is none, on a DTD or on a reader error.
bool scanDeviceDescription(const QByteArray& description, GatewayService& service);
// The trimmed text of the first NewExternalIPAddress element; empty on a DTD
// or a reader error.
QString scanExternalAddress(const QByteArray& answer);
QByteArray externalAddressRequestBody(const QString& serviceType);

} // namespace vimo::net
