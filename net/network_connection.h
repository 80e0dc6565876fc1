#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <climits>

namespace vimo::net {

// One network interface with a usable IPv4 address, as a host offers it for
// being reached. The empty record (empty id) means "none".
struct NetworkConnection {
    QString id;            // the interface's system name
    QString name;          // display name
    QString interfaceName; // the name the system binds by
    QString ipv4;
    int interfaceIndex = 0;
    bool physical = false; // hardware Ethernet or Wi-Fi with its medium connected
    bool hasDefaultRoute = false;
    int routeMetric = INT_MAX;
};

// What the system reports, behind one interface so that tests can give their own.
struct InterfaceFacts {
    QString name;
    QString humanReadableName;
    int index = 0;
    bool up = false;
    bool running = false;
    bool loopback = false;
    QList<QHostAddress> addresses;
};

struct RouteFacts {
    int interfaceIndex = 0;
    int prefixLength = 0;
    quint32 destination = 0;
    quint32 nextHop = 0;
    bool loopback = false;
    qint64 routeMetric = 0;
    qint64 interfaceMetric = 0; // Linux has none: 0
};

class NetworkFacts {
public:
    virtual ~NetworkFacts() = default;
    virtual QList<RouteFacts> ipv4Routes() const = 0;
    virtual QList<InterfaceFacts> interfaces() const = 0;
    virtual bool isPhysical(const InterfaceFacts& facts) const = 0;
};

// The running system: rtnetlink's main table, Qt's interface list and sysfs.
const NetworkFacts& systemNetworkFacts();

// Not 0, not 127/8, not 169.254/16, first octet at most 223 (host order).
bool isUsableIPv4(quint32 address);

// Usable IPv4 connections, best first: physical, then with a default route,
// then by smaller metric, then by name.
QList<NetworkConnection> listNetworkConnections(const NetworkFacts& facts = systemNetworkFacts());
// The record with that id, or with an empty id the physical connection with a
// default route and the smallest metric (smaller id on a tie); else the empty record.
NetworkConnection selectNetworkConnection(const QList<NetworkConnection>& list, const QString& connectionId);
NetworkConnection findNetworkConnection(const QString& connectionId, const NetworkFacts& facts = systemNetworkFacts());

// Checks that the socket is bound to the connection's address on the same,
// still present interface and pins its traffic to that interface.
bool bindSocketToConnection(qintptr socketDescriptor, const NetworkConnection& connection, QString* errorText = nullptr);

} // namespace vimo::net
