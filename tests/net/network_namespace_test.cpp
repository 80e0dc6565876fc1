// Connections, pinning, the bound HTTPS request and address discovery in the
// private network that with-private-network sets up (10.77.0.1 <-> 10.77.0.2).
#include "net/bound_http_request.h"
#include "net/network_connection.h"
#include "peer_namespace.h"
#include "private_https_server.h"
#include "transport_harness.h"

#include <QElapsedTimer>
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

// The bound request against servers in the peer namespace.
class BoundRequestTest : public PrivateNetworkTest {
protected:
    static void SetUpTestSuite()
    {
        if (!nettest::inPrivateNetwork())
            return;
        certificates = new nettest::TestCertificates;
        certificates->trustCa();
    }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
    }
    void SetUp() override
    {
        PrivateNetworkTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(certificates->ok) << "openssl could not make the certificates";
        connection = byId(QStringLiteral("vc0"));
        ASSERT_FALSE(connection.id.isEmpty());
    }

    struct Outcome {
        QByteArray body;
        QString error;
        int emissions = 0;
    };

    Outcome fetch(const QUrl& url, int timeoutMs = 8000)
    {
        BoundHttpRequest request;
        Outcome outcome;
        QObject::connect(&request, &BoundHttpRequest::finished, [&](const QByteArray& body, const QString& error) {
            outcome.body = body;
            outcome.error = error;
            ++outcome.emissions;
        });
        request.start(url, connection, timeoutMs);
        waitFor([&] { return outcome.emissions > 0; }, 20000);
        nettest::settle(50);
        return outcome;
    }

    static inline nettest::TestCertificates* certificates = nullptr;
    NetworkConnection connection;
};

TEST_F(BoundRequestTest, SendsExactlyOneEncodedGet)
{
    nettest::PrivateHttpsServer server(*certificates, QStringLiteral("server"), 443);
    nettest::PrivateHttpsServer other(*certificates, QStringLiteral("server"), 8443);
    ASSERT_TRUE(server.listening && other.listening);
    server.script.answer = other.script.answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n1.2.3.4\n";
    const Outcome plain = fetch(QUrl(QStringLiteral("https://10.77.0.2")));
    EXPECT_EQ(plain.error, QString());
    EXPECT_EQ(plain.body, QByteArray("1.2.3.4\n"));
    EXPECT_EQ(plain.emissions, 1);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0], QByteArray("GET / HTTP/1.0\r\nHost: 10.77.0.2\r\nAccept: text/plain\r\nAccept-Encoding: identity\r\n"
                                             "Connection: close\r\n\r\n"));
    EXPECT_TRUE(fetch(QUrl(QStringLiteral("https://10.77.0.2:443/"))).error.isEmpty());
    EXPECT_TRUE(server.requests.value(1).startsWith("GET / HTTP/1.0\r\nHost: 10.77.0.2\r\n"));

    EXPECT_TRUE(fetch(QUrl(QStringLiteral("https://10.77.0.2:8443/ip?format=text"))).error.isEmpty());
    ASSERT_EQ(other.requests.size(), 1);
    EXPECT_TRUE(other.requests[0].startsWith("GET /ip?format=text HTTP/1.0\r\nHost: 10.77.0.2:8443\r\n")) << other.requests[0].toStdString();

    server.requests.clear();
    for (const QString& path : {QStringLiteral("/a b"), QStringLiteral("/a\r\nX-Injected: 1"), QStringLiteral("/\r\n")}) {
        const Outcome outcome = fetch(QUrl(QStringLiteral("https://10.77.0.2") + path));
        for (const QByteArray& request : server.requests) {
            EXPECT_EQ(request.count("\r\n"), 6) << "a raw line break went out: " << request.toStdString();
            EXPECT_FALSE(request.contains("X-Injected: 1\r\n"));
            EXPECT_FALSE(request.first(request.indexOf("\r\n")).contains("a b"));
        }
        if (server.requests.isEmpty()) {
            EXPECT_FALSE(outcome.error.isEmpty()) << path.toStdString();
        }
        server.requests.clear();
    }
}

TEST_F(BoundRequestTest, AnswersAreReadStrictly)
{
    nettest::PrivateHttpsServer server(*certificates, QStringLiteral("server"), 443);
    ASSERT_TRUE(server.listening);
    const QByteArray padded = "HTTP/1.1 200 OK\r\nX-Pad: ";
    auto headOf = [&](int total) { return padded + QByteArray(total - padded.size() - 4, 'p') + "\r\n\r\n"; };
    struct Case {
        const char* name;
        QByteArray answer;
        bool closeAfter;
        QByteArray body;
        QString error;
    };
    const QString non200 = QStringLiteral("HTTPS lookup returned a non-200 response");
    const QString badLength = QStringLiteral("Invalid HTTPS response length");
    const QString encoded = QStringLiteral("Encoded HTTPS response rejected");
    const std::vector<Case> cases = {
        {"1.1 200 OK", "HTTP/1.1 200 OK\r\n\r\n1.2.3.4", true, "1.2.3.4", {}},
        {"1.0 200", "HTTP/1.0 200\r\n\r\nx", true, "x", {}},
        {"1.1 200 no reason", "HTTP/1.1 200\r\n\r\n", true, "", {}},
        {"HTTP/2 200", "HTTP/2 200\r\n\r\nx", true, "", non200},
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", true, "", non200},
        {"2000", "HTTP/1.1 2000 OK\r\n\r\n", true, "", non200},
        {"301", "HTTP/1.1 301 Moved\r\nLocation: https://10.77.0.2/\r\n\r\n", true, "", non200},
        {"length 12 before the close", "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n203.0.113.77", false, "203.0.113.77", {}},
        {"length 65", "HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n", true, "", badLength},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx", true, "", badLength},
        {"signed length", "HTTP/1.1 200 OK\r\nContent-Length: +1\r\n\r\nx", true, "", badLength},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n", true, "", encoded},
        {"identity transfer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\nx", true, "", encoded},
        {"gzip", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\nx", true, "", encoded},
        {"header without space", "HTTP/1.1 200 OK\r\nX-Odd:value\r\n\r\nok", true, "ok", {}},
        {"header from a colon", "HTTP/1.1 200 OK\r\n:bad\r\n\r\nx", true, "", QStringLiteral("Invalid HTTP header")},
        {"folded", "HTTP/1.1 200 OK\r\nX-A: 1\r\n continued\r\n\r\nx", true, "", QStringLiteral("Folded HTTP header rejected")},
        {"64-byte body", "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(64, 'b'), true, QByteArray(64, 'b'), {}},
        {"65-byte body", "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(65, 'b'), false, "", QStringLiteral("HTTPS response body too large")},
        {"body over its length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabc", false, "", QStringLiteral("HTTPS response body too large")},
        {"8192-byte head", headOf(8192) + "ok", true, "ok", {}},
        {"8193-byte head", headOf(8193) + "ok", true, "", QStringLiteral("HTTPS headers too large")},
        {"short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", true, "", QStringLiteral("Incomplete HTTPS response")},
        {"head cut off", "HTTP/1.1 200 OK\r\nX-A: 1", true, "", QStringLiteral("Incomplete HTTPS response")},
    };
    for (const Case& c : cases) {
        server.script = {c.answer, c.closeAfter, false, false};
        const Outcome outcome = fetch(QUrl(QStringLiteral("https://10.77.0.2/")));
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_EQ(outcome.body, c.body) << c.name;
        EXPECT_EQ(outcome.emissions, 1) << c.name;
    }
}

TEST_F(BoundRequestTest, CertificatesAreVerifiedAndSilenceTimesOut)
{
    struct Case {
        const char* certificate;
        quint16 port;
    };
    for (const Case& c : {Case {"other", 9443}, Case {"self", 9444}, Case {"stranger", 9445}}) {
        nettest::PrivateHttpsServer server(*certificates, QString::fromLatin1(c.certificate), c.port);
        ASSERT_TRUE(server.listening);
        server.script.answer = "HTTP/1.1 200 OK\r\n\r\n1.2.3.4";
        const Outcome outcome = fetch(QUrl(QStringLiteral("https://10.77.0.2:%1/").arg(c.port)));
        EXPECT_EQ(outcome.error, QStringLiteral("HTTPS certificate verification failed")) << c.certificate;
        EXPECT_TRUE(server.requests.isEmpty()) << c.certificate;
    }

    nettest::PrivateHttpsServer silent(*certificates, QStringLiteral("server"), 443);
    silent.script.silent = true;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(fetch(QUrl(QStringLiteral("https://10.77.0.2/")), 700).error, QStringLiteral("Address lookup timed out"));
    EXPECT_GE(clock.elapsed(), 690);

    silent.script = {"HTTP/1.1 200 OK\r\n\r\n", false, false, true};
    EXPECT_EQ(fetch(QUrl(QStringLiteral("https://10.77.0.2/"))).error, QStringLiteral("HTTPS response body too large"));
}

TEST_F(BoundRequestTest, RefusesBadArgumentsAndStartsOnce)
{
    const QString invalid = QStringLiteral("Invalid HTTPS lookup or selected interface");
    for (const char* url : {"http://10.77.0.2/", "https://user@10.77.0.2/", "https://10.77.0.2/#part", "https://10.77.0.2:0/", "https:///x"}) {
        const Outcome outcome = fetch(QUrl(QString::fromLatin1(url)));
        EXPECT_EQ(outcome.error, invalid) << url;
        EXPECT_EQ(outcome.emissions, 1) << url;
    }
    EXPECT_EQ(fetch(QUrl(QStringLiteral("https://10.77.0.2/")), 0).error, invalid);
    EXPECT_EQ(fetch(QUrl(QStringLiteral("https://10.77.0.2/")), 30001).error, invalid);
    const NetworkConnection saved = connection;
    connection = NetworkConnection {};
    EXPECT_EQ(fetch(QUrl(QStringLiteral("https://10.77.0.2/"))).error, invalid);
    connection = saved;

    nettest::PrivateHttpsServer server(*certificates, QStringLiteral("server"), 443);
    server.script.silent = true;
    BoundHttpRequest request;
    int emitted = 0;
    QString error;
    QObject::connect(&request, &BoundHttpRequest::finished, [&](const QByteArray&, const QString& e) {
        ++emitted;
        error = e;
    });
    request.cancel();
    nettest::settle(50);
    EXPECT_EQ(emitted, 0) << "cancel before start";
    request.start(QUrl(QStringLiteral("https://10.77.0.2/")), connection, 30000);
    request.start(QUrl(QStringLiteral("http://bad/")), connection, 0);
    ASSERT_TRUE(waitFor([&] { return server.requests.size() == 1; }));
    EXPECT_EQ(emitted, 0) << "30000 ms is accepted and the second start does nothing";
    request.cancel();
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(error, QStringLiteral("Address lookup cancelled"));
    request.cancel();
    nettest::settle(50);
    EXPECT_EQ(emitted, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
