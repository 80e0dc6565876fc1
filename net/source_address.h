#pragma once

#include <QHostAddress>
#include <QString>

namespace vimo::net {

// The key under which per-source limits count a remote address: an IPv4
// address (also when it comes IPv4-mapped), or the /64 prefix of an IPv6
// address, since one host commonly holds a whole /64.
QString sourceKey(const QHostAddress& address);

// IPv4-mapped IPv6 addresses as plain IPv4; others unchanged.
QHostAddress normaliseAddress(const QHostAddress& address);

} // namespace vimo::net
