/*
 * Reduces addresses to one form, so that the same IPv4 host is not told apart by the socket family
 * it came through.
 */
#include "net/source_address.h"

namespace vimo::net {

QString sourceKey(const QHostAddress& address)
{
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    // The flag is also true for plain IPv4, so both forms share one key.
    if (mapped)
        return QHostAddress(ipv4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // 2001:db8:1:2:3:4:5:6 becomes "2001:db8:1:2::/64".
    for (int k = 8; k < 16; ++k)
        bytes[k] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QHostAddress normaliseAddress(const QHostAddress& address)
{
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (mapped && address.protocol() == QAbstractSocket::IPv6Protocol)
        return QHostAddress(ipv4);
    return address;
}

} // namespace vimo::net
