// The connection list's order and choice over facts a test gives.
#include "net/network_connection.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using namespace vimo::net;

// Answers from containers the test fills, so a result depends on nothing from the host's own
// interfaces. The containers are public and read anew at each call, so a test can change an entry
// after add(), as it does with list.last().loopback.
class FakeFacts final : public NetworkFacts {
public:
    QList<RouteFacts> ipv4Routes() const override { return routes; }
    QList<InterfaceFacts> interfaces() const override { return list; }
    // Physical is a matter of the name here, not of the index, so two interfaces added under one
    // name would share the answer.
    bool isPhysical(const InterfaceFacts& facts) const override { return physical.contains(facts.name); }

    void add(const QString& name, int index, const QStringList& addresses, bool isPhysical = false)
    {
        InterfaceFacts facts;
        facts.name = name;
        facts.humanReadableName = name;
        facts.index = index;
        // Each added interface starts as usable. A case that needs one out of service clears a
        // flag on list.last() afterwards, which has to happen before the next add().
        facts.up = facts.running = true;
        for (const QString& address : addresses)
            facts.addresses << QHostAddress(address);
        list << facts;
        if (isPhysical)
            physical << name;
    }
    // The defaults describe a default route: prefix 0 and a nonzero next hop. Passing 0 as next
    // hop makes the route on-link, and a prefix such as 24 makes it an ordinary subnet route. The
    // index is not checked against the list.
    void route(int index, qint64 metric, quint32 nextHop = 0x0A000001, int prefix = 0, qint64 interfaceMetric = 0)
    {
        // The order of this aggregate differs from the parameters: the next hop comes before the
        // metric. The two fixed values, 0 and false, are the same for each route a test adds.
        routes << RouteFacts {index, prefix, 0, nextHop, false, metric, interfaceMetric};
    }

    QList<RouteFacts> routes;
    QList<InterfaceFacts> list;
    QSet<QString> physical;
};

QStringList ids(const QList<NetworkConnection>& list)
{
    QStringList out;
    for (const NetworkConnection& c : list)
        out << c.id;
    return out;
}

TEST(NetworkConnections, ListsUsableIpv4InterfacesOnly)
{
    FakeFacts facts;
    facts.add(QStringLiteral("v6only"), 2, {QStringLiteral("fe80::1"), QStringLiteral("2001:db8::5")});
    facts.add(QStringLiteral("linklocal"), 3, {QStringLiteral("169.254.9.9")});
    facts.add(QStringLiteral("mixed"), 4, {QStringLiteral("169.254.1.2"), QStringLiteral("192.168.1.5")});
    // The loopback flag stays unset here, so the address alone must rule the interface out. The
    // "lo" entry below is the reverse: an ordinary address with the flag set.
    facts.add(QStringLiteral("loopish"), 5, {QStringLiteral("127.0.0.2")});
    facts.add(QStringLiteral("multicast"), 6, {QStringLiteral("224.0.0.1")});
    // Address and flags are fine, which leaves index 0 as the one reason to drop it.
    facts.add(QStringLiteral("zero"), 0, {QStringLiteral("10.0.0.9")});
    facts.add(QStringLiteral("lo"), 1, {QStringLiteral("10.9.9.9")});
    facts.list.last().loopback = true;
    facts.add(QStringLiteral("down"), 7, {QStringLiteral("10.1.1.1")});
    facts.list.last().running = false;
    const QList<NetworkConnection> list = listNetworkConnections(facts);
    // This has to be an ASSERT, because the lines below read list[0] and an empty list would be
    // read out of bounds.
    ASSERT_EQ(ids(list), QStringList {QStringLiteral("mixed")});
    // The link-local address was added first, so the listing has to pass over it and go on to the
    // second one instead of judging the interface by its first address.
    EXPECT_EQ(list[0].ipv4, QStringLiteral("192.168.1.5"));
    EXPECT_EQ(list[0].interfaceIndex, 4);
    EXPECT_FALSE(list[0].hasDefaultRoute);
    // INT_MAX is the metric of a connection without a default route.
    EXPECT_EQ(list[0].routeMetric, INT_MAX);
}

TEST(NetworkConnections, DefaultRoutesMarkTheirInterfaceWithTheLowestMetric)
{
    FakeFacts facts;
    facts.add(QStringLiteral("two"), 2, {QStringLiteral("10.0.0.2")});
    facts.add(QStringLiteral("onlink"), 3, {QStringLiteral("10.0.0.3")});
    facts.add(QStringLiteral("huge"), 4, {QStringLiteral("10.0.0.4")});
    facts.add(QStringLiteral("notdefault"), 5, {QStringLiteral("10.0.0.5")});
    // Both routes belong to index 2. This one costs 30, or 35 with its interface metric of 5, and
    // the next costs 25, so 25 must win although it was added later.
    facts.route(2, 30, 0x0A000001, 0, 5);
    facts.route(2, 25);
    facts.route(3, 1, 0);
    // 4294967295 does not fit an int, whose largest value is 2147483647. The expected metric is
    // INT_MAX, not a wrapped negative number that would sort first.
    facts.route(4, 4294967295LL);
    // Metric 1 would beat the others, but prefix 24 covers just a subnet, so the interface must
    // not count as having a default route.
    facts.route(5, 1, 0x0A000001, 24);
    const QList<NetworkConnection> list = listNetworkConnections(facts);
    const auto find = [&](const QString& id) { return selectNetworkConnection(list, id); };
    EXPECT_TRUE(find(QStringLiteral("two")).hasDefaultRoute);
    EXPECT_EQ(find(QStringLiteral("two")).routeMetric, 25);
    EXPECT_FALSE(find(QStringLiteral("onlink")).hasDefaultRoute) << "an on-link next hop";
    EXPECT_TRUE(find(QStringLiteral("huge")).hasDefaultRoute);
    EXPECT_EQ(find(QStringLiteral("huge")).routeMetric, INT_MAX);
    EXPECT_FALSE(find(QStringLiteral("notdefault")).hasDefaultRoute);
    // None of the four is physical, so the metric decides: 25 comes before the INT_MAX of the
    // others.
    EXPECT_EQ(ids(list).first(), QStringLiteral("two"));
}

TEST(NetworkConnections, OrderAndAutomaticChoice)
{
    // setUp fills a new FakeFacts, order is the full expected list, and chosen is the automatic
    // pick. An empty chosen means that interfaces are listed but none may be picked without being
    // named.
    struct Case {
        const char* name;
        std::function<void(FakeFacts&)> setUp;
        QStringList order;
        QString chosen;
    };
    const std::vector<Case> cases = {
        {"Wi-Fi with a gateway before Ethernet without",
         [](FakeFacts& f) {
             f.add(QStringLiteral("eth0"), 2, {QStringLiteral("192.168.0.2")}, true);
             f.add(QStringLiteral("wlan0"), 3, {QStringLiteral("192.168.1.2")}, true);
             // Index 3 is wlan0. Even a high metric of 600 puts it before eth0, which has no
             // default route at all.
             f.route(3, 600);
         },
         {QStringLiteral("wlan0"), QStringLiteral("eth0")}, QStringLiteral("wlan0")},
        {"a VPN only",
         [](FakeFacts& f) {
             f.add(QStringLiteral("tun0"), 2, {QStringLiteral("10.8.0.2")});
             // The tunnel has a default route with metric 1 and still is not chosen, since the
             // automatic choice wants a physical interface.
             f.route(2, 1);
         },
         {QStringLiteral("tun0")}, QString()},
        {"equal metrics: the smaller id",
         [](FakeFacts& f) {
             // eth1 goes in first and has the lower index, so neither insertion order nor index
             // can produce the expected result; the id has to break the tie.
             f.add(QStringLiteral("eth1"), 2, {QStringLiteral("192.168.0.2")}, true);
             f.add(QStringLiteral("eth0"), 3, {QStringLiteral("192.168.1.2")}, true);
             f.route(2, 100);
             f.route(3, 100);
         },
         {QStringLiteral("eth0"), QStringLiteral("eth1")}, QStringLiteral("eth0")},
        {"physical before routed virtual, metric before name",
         [](FakeFacts& f) {
             f.add(QStringLiteral("veth"), 2, {QStringLiteral("10.0.0.2")});
             f.add(QStringLiteral("b"), 3, {QStringLiteral("10.0.1.2")}, true);
             f.add(QStringLiteral("a"), 4, {QStringLiteral("10.0.2.2")}, true);
             // The virtual interface has the best metric, 1, and must still come last. Between the
             // physical ones 10 beats 20, which puts b before a, against the order of their names.
             f.route(2, 1);
             f.route(3, 10);
             f.route(4, 20);
         },
         {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("veth")}, QStringLiteral("b")},
    };
    for (const Case& c : cases) {
        FakeFacts facts;
        c.setUp(facts);
        const QList<NetworkConnection> list = listNetworkConnections(facts);
        EXPECT_EQ(ids(list), c.order) << c.name;
        // An empty id asks for the automatic choice. The pick from a finished list and the pick
        // straight from the facts must agree.
        EXPECT_EQ(selectNetworkConnection(list, QString()).id, c.chosen) << c.name;
        EXPECT_EQ(findNetworkConnection(QString(), facts).id, c.chosen) << c.name;
    }
}

TEST(NetworkConnections, AChosenIdIsTakenAsItIsOrNotAtAll)
{
    FakeFacts facts;
    facts.add(QStringLiteral("eth0"), 2, {QStringLiteral("192.168.0.2")}, true);
    facts.add(QStringLiteral("tun0"), 3, {QStringLiteral("10.8.0.2")});
    facts.route(2, 1);
    EXPECT_EQ(findNetworkConnection(QStringLiteral("tun0"), facts).id, QStringLiteral("tun0")) << "no need to be physical";
    // A missing id yields an empty connection and does not fall back to eth0, which the automatic
    // choice would have taken. Callers recognise the failure by the empty id.
    const NetworkConnection gone = findNetworkConnection(QStringLiteral("wlan0"), facts);
    EXPECT_TRUE(gone.id.isEmpty());
    EXPECT_TRUE(gone.ipv4.isEmpty());
    EXPECT_EQ(gone.interfaceIndex, 0);
    EXPECT_EQ(gone.routeMetric, INT_MAX);
    EXPECT_TRUE(findNetworkConnection(QStringLiteral("ETH0"), facts).id.isEmpty()) << "compared exactly";
}

TEST(NetworkConnections, BindingRefusesABadSelectionBeforeTouchingTheSocket)
{
    NetworkConnection connection;
    connection.id = QStringLiteral("x");
    connection.interfaceIndex = 5;
    connection.ipv4 = QStringLiteral("127.0.0.1");
    QString error;
    EXPECT_FALSE(bindSocketToConnection(-1, connection, &error));
    EXPECT_EQ(error, QStringLiteral("Invalid network connection selection"));
    // Cleared so that the text left by the first call cannot satisfy the check on the second.
    error.clear();
    // The test opens no socket as descriptor 3; it is just a number that is not negative. The
    // expected errors come from the connection's own data.
    EXPECT_FALSE(bindSocketToConnection(3, connection, &error)) << "loopback is no usable address";
    EXPECT_EQ(error, QStringLiteral("Invalid network connection selection"));
    connection.ipv4 = QStringLiteral("10.1.2.3");
    // The address is now usable, so the call gets past the first check and fails at the next one,
    // the lookup of the interface, with another message.
    connection.id = QStringLiteral("no-such-interface");
    EXPECT_FALSE(bindSocketToConnection(3, connection, &error));
    EXPECT_EQ(error, QStringLiteral("Selected network interface is no longer available"));
}

} // namespace
