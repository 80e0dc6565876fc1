// Connections, pinning, the bound HTTPS request and address discovery in the
// private network that with-private-network sets up (10.77.0.1 <-> 10.77.0.2).
#include "net/network_connection.h"
#include "peer_namespace.h"
#include "transport_harness.h"

#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

using namespace vimo::net;
using nettest::PeerNamespace;
using nettest::waitFor;

class PrivateNetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!nettest::inPrivateNetwork())
            GTEST_SKIP() << "needs with-private-network (root)";
    }
};

NetworkConnection byId(const QString& id)
{
    return selectNetworkConnection(listNetworkConnections(), id);
}

TEST_F(PrivateNetworkTest, ListsTheVethsWithUsableAddressesOnly)
{
    const QList<NetworkConnection> list = listNetworkConnections();
    QStringList ids;
    for (const NetworkConnection& c : list)
        ids << c.id;
    EXPECT_TRUE(ids.contains(QStringLiteral("vc0"))) << ids.join(u' ').toStdString();
    EXPECT_FALSE(ids.contains(QStringLiteral("lo")));
    EXPECT_FALSE(ids.contains(QStringLiteral("vl0"))) << "169.254 only";
    EXPECT_FALSE(ids.contains(QStringLiteral("vd1"))) << "no IPv4 at all";
    const NetworkConnection vc0 = byId(QStringLiteral("vc0"));
    EXPECT_EQ(vc0.ipv4, QStringLiteral("10.77.0.1"));
    EXPECT_FALSE(vc0.physical);
    EXPECT_FALSE(vc0.hasDefaultRoute);
    const NetworkConnection vd0 = byId(QStringLiteral("vd0"));
    EXPECT_TRUE(vd0.hasDefaultRoute);
    EXPECT_EQ(vd0.routeMetric, 0);
    EXPECT_EQ(ids.first(), QStringLiteral("vd0")) << "the routed one first";
    EXPECT_TRUE(selectNetworkConnection(list, QString()).id.isEmpty()) << "veths are never chosen automatically";
}

TEST_F(PrivateNetworkTest, BindingChecksTheSocketAndTheInterface)
{
    const NetworkConnection vc0 = byId(QStringLiteral("vc0"));
    ASSERT_FALSE(vc0.id.isEmpty());
    QString error;

    QUdpSocket any;
    ASSERT_TRUE(any.bind(QHostAddress::AnyIPv4, 0));
    EXPECT_FALSE(bindSocketToConnection(any.socketDescriptor(), vc0, &error));
    EXPECT_EQ(error, QStringLiteral("Socket is not bound to the selected IPv4 address"));

    NetworkConnection changed = vc0;
    changed.ipv4 = QStringLiteral("10.77.0.77");
    QUdpSocket bound;
    ASSERT_TRUE(bound.bind(QHostAddress(vc0.ipv4), 0));
    EXPECT_FALSE(bindSocketToConnection(bound.socketDescriptor(), changed, &error));
    EXPECT_EQ(error, QStringLiteral("Selected IPv4 address has changed"));

    NetworkConnection renumbered = vc0;
    renumbered.interfaceIndex += 1000;
    EXPECT_FALSE(bindSocketToConnection(bound.socketDescriptor(), renumbered, &error));
    EXPECT_EQ(error, QStringLiteral("Selected network interface is no longer available"));

    const NetworkConnection vi0 = byId(QStringLiteral("vi0"));
    ASSERT_EQ(vi0.interfaceIndex, 16777216);
    QUdpSocket high;
    ASSERT_TRUE(high.bind(QHostAddress(vi0.ipv4), 0));
    EXPECT_FALSE(bindSocketToConnection(high.socketDescriptor(), vi0, &error));
    EXPECT_EQ(error, QStringLiteral("Network interface index is out of range"));

    error.clear();
    EXPECT_TRUE(bindSocketToConnection(bound.socketDescriptor(), vc0, &error)) << error.toStdString();
}

TEST_F(PrivateNetworkTest, APinnedSocketLeavesByItsInterfaceAgainstTheRoutes)
{
    QUdpSocket peer;
    {
        PeerNamespace inside;
        ASSERT_TRUE(inside.entered());
        ASSERT_TRUE(peer.bind(QHostAddress(QStringLiteral("10.77.0.2")), 0));
    }
    QList<QByteArray> arrived;
    QObject::connect(&peer, &QUdpSocket::readyRead, [&] {
        while (peer.hasPendingDatagrams()) {
            QByteArray bytes(int(peer.pendingDatagramSize()), '\0');
            peer.readDatagram(bytes.data(), bytes.size());
            arrived << bytes;
        }
    });
    const NetworkConnection vc0 = byId(QStringLiteral("vc0"));
    QUdpSocket loose, pinned;
    ASSERT_TRUE(loose.bind(QHostAddress(vc0.ipv4), 0));
    ASSERT_TRUE(pinned.bind(QHostAddress(vc0.ipv4), 0));
    QString error;
    ASSERT_TRUE(bindSocketToConnection(pinned.socketDescriptor(), vc0, &error)) << error.toStdString();
    loose.writeDatagram("loose", QHostAddress(QStringLiteral("10.77.0.2")), peer.localPort());
    pinned.writeDatagram("pinned", QHostAddress(QStringLiteral("10.77.0.2")), peer.localPort());
    ASSERT_TRUE(waitFor([&] { return !arrived.isEmpty(); }));
    nettest::settle(300);
    EXPECT_EQ(arrived, QList<QByteArray> {"pinned"}) << "the route sends the loose one by vd0";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
