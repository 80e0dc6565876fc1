/*
 * Turns the system's routes and interfaces into a ranked list of usable IPv4 connections, picks
 * one, and ties a socket to it. Facts flow from a NetworkFacts object through
 * listNetworkConnections, which joins routes to interfaces by index, into selectNetworkConnection.
 * The resulting record is a snapshot, so bindSocketToConnection asks the live system again before
 * it pins anything. That step takes a socket already bound to the record's address, since it
 * checks the binding but does not make it.
 */
#include "net/network_connection.h"

#include "platform/interface_medium.h"
#include "platform/ipv4_routes.h"

#include <QHash>
#include <QNetworkInterface>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace vimo::net {

namespace {

// The defaults describe an interface without a default route; INT_MAX ranks it behind any smaller
// metric.
struct RouteSummary {
    bool hasDefaultRoute = false;
    int metric = INT_MAX;
};

class SystemNetworkFacts final : public NetworkFacts {
public:
    QList<RouteFacts> ipv4Routes() const override
    {
        QList<RouteFacts> routes;
        for (const vc::platform::Ipv4Route& route : vc::platform::readIpv4Routes()) {
            RouteFacts facts;
            facts.interfaceIndex = route.interfaceIndex;
            facts.prefixLength = route.prefixLength;
            facts.destination = route.destination;
            facts.nextHop = route.gateway;
            facts.loopback = route.local;
            facts.routeMetric = qint64(route.priority);
            routes << facts;
        }
        return routes;
    }

    QList<InterfaceFacts> interfaces() const override
    {
        QList<InterfaceFacts> list;
        for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
            InterfaceFacts facts;
            facts.name = interface.name();
            facts.humanReadableName = interface.humanReadableName();
            facts.index = interface.index();
            facts.up = interface.flags().testFlag(QNetworkInterface::IsUp);
            facts.running = interface.flags().testFlag(QNetworkInterface::IsRunning);
            facts.loopback = interface.flags().testFlag(QNetworkInterface::IsLoopBack);
            for (const QNetworkAddressEntry& entry : interface.addressEntries())
                facts.addresses << entry.ip();
            list << facts;
        }
        return list;
    }

    bool isPhysical(const InterfaceFacts& facts) const override
    {
        return vc::platform::interfaceMedium(facts.name.toStdString()) != vc::platform::InterfaceMedium::Other;
    }
};

QHash<int, RouteSummary> defaultRoutesByInterface(const QList<RouteFacts>& routes)
{
    QHash<int, RouteSummary> table;
    for (const RouteFacts& route : routes) {
        if (route.prefixLength != 0 || route.destination != 0 || route.nextHop == 0 || route.loopback)
            continue;
        // operator[] creates the entry on first sight, and further default routes of that
        // interface can only lower the metric: 600 and 100 give 100.
        RouteSummary& summary = table[route.interfaceIndex];
        summary.hasDefaultRoute = true;
        const qint64 effective = route.routeMetric + route.interfaceMetric;
        // A sum that does not fit keeps INT_MAX, yet the interface still counts as having a
        // default route.
        if (effective >= 0 && effective <= INT_MAX && effective < summary.metric)
            summary.metric = int(effective);
    }
    return table;
}

QString firstUsableIPv4(const QList<QHostAddress>& addresses)
{
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && isUsableIPv4(address.toIPv4Address()))
            return address.toString();
    }
    return {};
}

// Each field decides only when the ones before it are equal, which gives std::sort the strict
// ordering it requires. A physical interface without a default route thus still precedes a virtual
// one with metric 50.
bool isBetter(const NetworkConnection& a, const NetworkConnection& b)
{
    if (a.physical != b.physical)
        return a.physical;
    if (a.hasDefaultRoute != b.hasDefaultRoute)
        return a.hasDefaultRoute;
    if (a.routeMetric != b.routeMetric)
        return a.routeMetric < b.routeMetric;
    return QString::localeAwareCompare(a.name, b.name) < 0;
}

bool isSelectable(const NetworkConnection& connection)
{
    return connection.interfaceIndex != 0 && !connection.ipv4.isEmpty();
}

// Always returns false so that a check can report and leave in one statement; errorText may be
// null.
bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

} // namespace

const NetworkFacts& systemNetworkFacts()
{
    static const SystemNetworkFacts facts;
    return facts;
}

bool isUsableIPv4(quint32 address)
{
    const quint32 first = address >> 24;
    return address != 0 && first != 127 && (address >> 16) != 0xA9FE && first <= 223;
}

QList<NetworkConnection> listNetworkConnections(const NetworkFacts& facts)
{
    const QHash<int, RouteSummary> routes = defaultRoutesByInterface(facts.ipv4Routes());
    QList<NetworkConnection> list;
    for (const InterfaceFacts& interface : facts.interfaces()) {
        if (!interface.up || !interface.running || interface.loopback || interface.index <= 0 || interface.name.isEmpty())
            continue;
        const QString ipv4 = firstUsableIPv4(interface.addresses);
        if (ipv4.isEmpty())
            continue;
        NetworkConnection connection;
        connection.id = interface.name;
        connection.name = interface.humanReadableName.isEmpty() ? interface.name : interface.humanReadableName;
        connection.interfaceName = interface.name;
        connection.ipv4 = ipv4;
        connection.interfaceIndex = interface.index;
        // value() yields a default summary for an interface the route table lacks, so no default
        // route and metric INT_MAX.
        const RouteSummary summary = routes.value(interface.index);
        connection.hasDefaultRoute = summary.hasDefaultRoute;
        connection.routeMetric = summary.metric;
        connection.physical = facts.isPhysical(interface);
        list << connection;
    }
    std::sort(list.begin(), list.end(), isBetter);
    return list;
}

NetworkConnection selectNetworkConnection(const QList<NetworkConnection>& list, const QString& connectionId)
{
    if (!connectionId.isEmpty()) {
        for (const NetworkConnection& connection : list) {
            if (connection.id == connectionId && isSelectable(connection))
                return connection;
        }
        // An id that was asked for but is missing does not fall back to the automatic choice; the
        // caller gets the empty record.
        return {};
    }
    const NetworkConnection* best = nullptr;
    for (const NetworkConnection& connection : list) {
        if (!connection.physical || !connection.hasDefaultRoute || !isSelectable(connection))
            continue;
        // Scans the whole list rather than relying on its order, so unsorted input works. With
        // eth0 and wlan0 both at 100, the id comparison settles on eth0.
        if (!best || connection.routeMetric < best->routeMetric
            || (connection.routeMetric == best->routeMetric && connection.id < best->id))
            best = &connection;
    }
    return best ? *best : NetworkConnection {};
}

NetworkConnection findNetworkConnection(const QString& connectionId, const NetworkFacts& facts)
{
    return selectNetworkConnection(listNetworkConnections(facts), connectionId);
}

bool bindSocketToConnection(qintptr socketDescriptor, const NetworkConnection& connection, QString* errorText)
{
    const QString invalid = QStringLiteral("Invalid network connection selection");
    if (socketDescriptor < 0 || connection.id.isEmpty() || connection.interfaceIndex == 0)
        return fail(errorText, invalid);
    const QHostAddress wanted(connection.ipv4);
    if (wanted.protocol() != QAbstractSocket::IPv4Protocol || !isUsableIPv4(wanted.toIPv4Address()))
        return fail(errorText, invalid);
    // Looks the interface up afresh because the record may be old. One recreated under the same
    // name with a new index is refused, and an unknown name yields index 0, which cannot match
    // because the record's index was checked above.
    const QNetworkInterface interface = QNetworkInterface::interfaceFromName(connection.id);
    if (interface.index() != connection.interfaceIndex || !interface.flags().testFlag(QNetworkInterface::IsUp)
        || !interface.flags().testFlag(QNetworkInterface::IsRunning))
        return fail(errorText, QStringLiteral("Selected network interface is no longer available"));
    const QList<QNetworkAddressEntry> entries = interface.addressEntries();
    if (std::none_of(entries.begin(), entries.end(), [&](const QNetworkAddressEntry& e) { return e.ip().toString() == connection.ipv4; }))
        return fail(errorText, QStringLiteral("Selected IPv4 address has changed"));
    sockaddr_in bound {};
    socklen_t length = sizeof(bound);
    if (getsockname(int(socketDescriptor), reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return fail(errorText, QStringLiteral("Could not verify socket source address"));
    if (bound.sin_family != AF_INET || bound.sin_addr.s_addr != htonl(wanted.toIPv4Address()))
        return fail(errorText, QStringLiteral("Socket is not bound to the selected IPv4 address"));
    if (connection.interfaceIndex > 0xFFFFFF)
        return fail(errorText, QStringLiteral("Network interface index is out of range"));
    const QString interfaceName = connection.interfaceName.isEmpty() ? connection.id : connection.interfaceName;
    // Comes last so that a failed check leaves the socket unpinned; a nonzero result goes into the
    // message as errno.
    const int failure = vc::platform::pinSocketToInterface(int(socketDescriptor), interfaceName.toStdString(), connection.interfaceIndex);
    if (failure != 0)
        return fail(errorText, QStringLiteral("Could not bind socket to network interface (errno %1)").arg(failure));
    return true;
}

} // namespace vimo::net
