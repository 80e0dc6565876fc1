// Connections, pinning, the bound HTTPS request and address discovery in the
// private network that with-private-network sets up (10.77.0.1 <-> 10.77.0.2).
#include "net/bound_http_request.h"
#include "net/net_address_discovery.h"
#include "net/network_connection.h"
#include "fake_gateway.h"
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

// Base of the fixtures here. A skip in SetUp() keeps the test body from running but returns from
// this function alone, so a derived SetUp() must ask IsSkipped() before it goes on.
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
    // Takes a new listing at each call, so it shows the present state of the interfaces. An
    // unknown name gives a connection with an empty id, which callers should assert on before
    // using the rest.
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
    // Metric 0 is a real value, the best there is, and must not be confused with having no route,
    // which is INT_MAX.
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
    // Bound to the wildcard address, the socket has no local address that equals the one of vc0,
    // and the binding is refused for that reason.
    ASSERT_TRUE(any.bind(QHostAddress::AnyIPv4, 0));
    EXPECT_FALSE(bindSocketToConnection(any.socketDescriptor(), vc0, &error));
    EXPECT_EQ(error, QStringLiteral("Socket is not bound to the selected IPv4 address"));

    NetworkConnection changed = vc0;
    // The socket keeps the real address of vc0, so it does not match this one either. The expected
    // message is still the one about a changed address, which means the interface is compared
    // before the socket is.
    changed.ipv4 = QStringLiteral("10.77.0.77");
    QUdpSocket bound;
    ASSERT_TRUE(bound.bind(QHostAddress(vc0.ipv4), 0));
    EXPECT_FALSE(bindSocketToConnection(bound.socketDescriptor(), changed, &error));
    EXPECT_EQ(error, QStringLiteral("Selected IPv4 address has changed"));

    NetworkConnection renumbered = vc0;
    // Name and address still fit vc0, but the index does not. A name alone is not enough to
    // identify the interface that was selected.
    renumbered.interfaceIndex += 1000;
    EXPECT_FALSE(bindSocketToConnection(bound.socketDescriptor(), renumbered, &error));
    EXPECT_EQ(error, QStringLiteral("Selected network interface is no longer available"));

    const NetworkConnection vi0 = byId(QStringLiteral("vi0"));
    // 16777216 is 2^24, the first number that needs 25 bits. The listing still shows such an
    // interface; it is the binding that turns it down, even with a socket correctly bound to its
    // address.
    ASSERT_EQ(vi0.interfaceIndex, 16777216);
    QUdpSocket high;
    ASSERT_TRUE(high.bind(QHostAddress(vi0.ipv4), 0));
    EXPECT_FALSE(bindSocketToConnection(high.socketDescriptor(), vi0, &error));
    EXPECT_EQ(error, QStringLiteral("Network interface index is out of range"));

    error.clear();
    // The same socket was refused twice above and is now accepted, so a refusal leaves it usable.
    // The cleared error shows a message of this call only.
    EXPECT_TRUE(bindSocketToConnection(bound.socketDescriptor(), vc0, &error)) << error.toStdString();
}

TEST_F(PrivateNetworkTest, APinnedSocketLeavesByItsInterfaceAgainstTheRoutes)
{
    QUdpSocket peer;
    {
        // A socket belongs to the network namespace in which it is created, and QUdpSocket creates
        // its native socket in bind(). The peer therefore stays on the other side after this block
        // ends, while the sockets made below belong to the test's own namespace.
        PeerNamespace inside;
        ASSERT_TRUE(inside.entered());
        ASSERT_TRUE(peer.bind(QHostAddress(QStringLiteral("10.77.0.9")), 0));
    }
    QList<QByteArray> arrived;
    QObject::connect(&peer, &QUdpSocket::readyRead, [&] {
        // Reads until nothing is pending, because one readyRead can stand for several datagrams
        // and Qt does not signal again while one is left unread.
        while (peer.hasPendingDatagrams()) {
            QByteArray bytes(int(peer.pendingDatagramSize()), '\0');
            peer.readDatagram(bytes.data(), bytes.size());
            arrived << bytes;
        }
    });
    const NetworkConnection vc0 = byId(QStringLiteral("vc0"));
    QUdpSocket loose, pinned;
    // Both sockets have the same source address and the same target. The call to
    // bindSocketToConnection() is the one difference, so it must explain why their datagrams part
    // ways.
    ASSERT_TRUE(loose.bind(QHostAddress(vc0.ipv4), 0));
    ASSERT_TRUE(pinned.bind(QHostAddress(vc0.ipv4), 0));
    QString error;
    ASSERT_TRUE(bindSocketToConnection(pinned.socketDescriptor(), vc0, &error)) << error.toStdString();
    // The unpinned datagram leaves first. If it could reach the peer too, it would normally be
    // there by the time the pinned one is.
    loose.writeDatagram("loose", QHostAddress(QStringLiteral("10.77.0.9")), peer.localPort());
    pinned.writeDatagram("pinned", QHostAddress(QStringLiteral("10.77.0.9")), peer.localPort());
    ASSERT_TRUE(waitFor([&] { return !arrived.isEmpty(); }));
    // The wait above ends with the first arrival, so this leaves time for a second datagram to
    // show up and spoil the comparison.
    nettest::settle(300);
    EXPECT_EQ(arrived, QList<QByteArray> {"pinned"}) << "the route sends the loose one by vd0";
}

// The bound request against servers in the peer namespace.
class BoundRequestTest : public PrivateNetworkTest {
protected:
    // Makes the certificates once per suite, since they are costly to create. It runs before
    // SetUp() and is not stopped by a skip there, hence its own test for the private network.
    // Without that network the pointer stays null.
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
        // The derived discovery suite inherits both functions and makes its own set, so the
        // pointer must not be left dangling between the suites.
        certificates = nullptr;
    }
    void SetUp() override
    {
        PrivateNetworkTest::SetUp();
        // After a skip, certificates may be null, and the next line would dereference it.
        if (IsSkipped())
            return;
        ASSERT_TRUE(certificates->ok) << "openssl could not make the certificates";
        connection = byId(QStringLiteral("vc0"));
        ASSERT_FALSE(connection.id.isEmpty());
    }

    // Counts the signals beside keeping the last one, because a request that reports twice is as
    // wrong as one that stays silent.
    struct Outcome {
        QByteArray body;
        QString error;
        int emissions = 0;
    };

    // Runs one request to its end on the fixture's connection. A new BoundHttpRequest is needed
    // for each call, as an object starts only once. If nothing is reported, the outcome comes back
    // with zero emissions and an empty error, so an empty error alone does not prove success.
    Outcome fetch(const QUrl& url, int timeoutMs = 8000)
    {
        BoundHttpRequest request;
        Outcome outcome;
        // Connected before start(), so a refusal reported from within start() is not missed.
        QObject::connect(&request, &BoundHttpRequest::finished, [&](const QByteArray& body, const QString& error) {
            outcome.body = body;
            outcome.error = error;
            ++outcome.emissions;
        });
        request.start(url, connection, timeoutMs);
        // 20 seconds is well above the default limit of 8, so the request's own timeout is what a
        // test sees, not the end of this wait.
        waitFor([&] { return outcome.emissions > 0; }, 20000);
        // Gives a wrong second signal the chance to arrive and be counted.
        nettest::settle(50);
        return outcome;
    }

    // Shared by the tests of a suite and owned by the two suite functions above.
    static inline nettest::TestCertificates* certificates = nullptr;
    NetworkConnection connection;
};

TEST_F(BoundRequestTest, SendsExactlyOneEncodedGet)
{
    nettest::PrivateHttpsServer server(*certificates, QStringLiteral("server"), 443);
    // The second server differs only in its port, to show when the port belongs in the Host
    // header.
    nettest::PrivateHttpsServer other(*certificates, QStringLiteral("server"), 8443);
    ASSERT_TRUE(server.listening && other.listening);
    server.script.answer = other.script.answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n1.2.3.4\n";
    // The URL has no path at all, yet the request line must ask for "/".
    const Outcome plain = fetch(QUrl(QStringLiteral("https://10.77.0.2")));
    EXPECT_EQ(plain.error, QString());
    EXPECT_EQ(plain.body, QByteArray("1.2.3.4\n"));
    EXPECT_EQ(plain.emissions, 1);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0], QByteArray("GET / HTTP/1.0\r\nHost: 10.77.0.2\r\nAccept: text/plain\r\nAccept-Encoding: identity\r\n"
                                             "Connection: close\r\n\r\n"));
    // Naming the default port must give the same Host header as leaving it out. value(1) reads the
    // second request and yields empty bytes if there is none, so the check fails without an access
    // out of range.
    EXPECT_TRUE(fetch(QUrl(QStringLiteral("https://10.77.0.2:443/"))).error.isEmpty());
    EXPECT_TRUE(server.requests.value(1).startsWith("GET / HTTP/1.0\r\nHost: 10.77.0.2\r\n"));

    EXPECT_TRUE(fetch(QUrl(QStringLiteral("https://10.77.0.2:8443/ip?format=text"))).error.isEmpty());
    ASSERT_EQ(other.requests.size(), 1);
    EXPECT_TRUE(other.requests[0].startsWith("GET /ip?format=text HTTP/1.0\r\nHost: 10.77.0.2:8443\r\n")) << other.requests[0].toStdString();

    server.requests.clear();
    // The request may either encode these paths or refuse them, and the test accepts both. What it
    // rules out is a raw space in the request line or a line break that starts a new header.
    for (const QString& path : {QStringLiteral("/a b"), QStringLiteral("/a\r\nX-Injected: 1"), QStringLiteral("/\r\n")}) {
        const Outcome outcome = fetch(QUrl(QStringLiteral("https://10.77.0.2") + path));
        for (const QByteArray& request : server.requests) {
            // Five lines, from GET to Connection, plus the blank one make six line breaks. A
            // seventh would come from the path.
            EXPECT_EQ(request.count("\r\n"), 6) << "a raw line break went out: " << request.toStdString();
            EXPECT_FALSE(request.contains("X-Injected: 1\r\n"));
            EXPECT_FALSE(request.first(request.indexOf("\r\n")).contains("a b"));
        }
        // If the server saw nothing, the caller must have been told why.
        if (server.requests.isEmpty()) {
            EXPECT_FALSE(outcome.error.isEmpty()) << path.toStdString();
        }
        // Without this, the next path would be judged by the requests of the one before.
        server.requests.clear();
    }
}

TEST_F(BoundRequestTest, AnswersAreReadStrictly)
{
    nettest::PrivateHttpsServer server(*certificates, QStringLiteral("server"), 443);
    ASSERT_TRUE(server.listening);
    const QByteArray padded = "HTTP/1.1 200 OK\r\nX-Pad: ";
    // Builds a head of exactly the given size, blank line included. The fixed part has 24 bytes
    // and the end has 4, so for 8192 it adds 8164 letters, and for 8193 one more.
    auto headOf = [&](int total) { return padded + QByteArray(total - padded.size() - 4, 'p') + "\r\n\r\n"; };
    struct Case {
        const char* name;
        QByteArray answer;
        // False marks the rows where the outcome may not depend on the server closing the
        // connection: a body complete by its stated length, or one already over the limit.
        bool closeAfter;
        QByteArray body;
        QString error;
    };
    const QString non200 = QStringLiteral("HTTPS lookup returned a non-200 response");
    const QString badLength = QStringLiteral("Invalid HTTPS response length");
    const QString encoded = QStringLiteral("Encoded HTTPS response rejected");
    // Several rows stand in pairs around a limit: 64 bytes of body and 8192 of head pass, one more
    // of either fails. Without a Content-Length the close ends the body; with one, a close after 5
    // of 10 bytes is an error. Rows that fail expect an empty body, even when some of it had
    // arrived.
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
        // One server serves all rows and gets a whole new script each time, so no setting carries
        // over.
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
    // Each certificate gets its own server and port. The scripted answer is a good one, which
    // leaves the certificate as the reason to fail.
    for (const Case& c : {Case {"other", 9443}, Case {"self", 9444}, Case {"stranger", 9445}}) {
        nettest::PrivateHttpsServer server(*certificates, QString::fromLatin1(c.certificate), c.port);
        ASSERT_TRUE(server.listening);
        server.script.answer = "HTTP/1.1 200 OK\r\n\r\n1.2.3.4";
        const Outcome outcome = fetch(QUrl(QStringLiteral("https://10.77.0.2:%1/").arg(c.port)));
        EXPECT_EQ(outcome.error, QStringLiteral("HTTPS certificate verification failed")) << c.certificate;
        // Verification has to come before the request is sent, so the server must not have read a
        // single request.
        EXPECT_TRUE(server.requests.isEmpty()) << c.certificate;
    }

    nettest::PrivateHttpsServer silent(*certificates, QStringLiteral("server"), 443);
    // The server accepts the request and never answers, so only the request's own timer can end
    // it.
    silent.script.silent = true;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(fetch(QUrl(QStringLiteral("https://10.77.0.2/")), 700).error, QStringLiteral("Address lookup timed out"));
    // The limit is 700 ms. The bound of 690 leaves a little room for a timer that fires early and
    // still shows that the request did not give up at once.
    EXPECT_GE(clock.elapsed(), 690);

    silent.script = {"HTTP/1.1 200 OK\r\n\r\n", false, false, true};
    // With the default limit of 8 seconds, this must end at the body limit and not at the timeout.
    EXPECT_EQ(fetch(QUrl(QStringLiteral("https://10.77.0.2/"))).error, QStringLiteral("HTTPS response body too large"));
}

TEST_F(BoundRequestTest, RefusesBadArgumentsAndStartsOnce)
{
    const QString invalid = QStringLiteral("Invalid HTTPS lookup or selected interface");
    // Each URL breaks one rule: the scheme, user data, a fragment, port 0, and an empty host. No
    // server runs yet, so the refusal has to come from the arguments. It is still reported through
    // finished, once, like any other result.
    for (const char* url : {"http://10.77.0.2/", "https://user@10.77.0.2/", "https://10.77.0.2/#part", "https://10.77.0.2:0/", "https:///x"}) {
        const Outcome outcome = fetch(QUrl(QString::fromLatin1(url)));
        EXPECT_EQ(outcome.error, invalid) << url;
        EXPECT_EQ(outcome.emissions, 1) << url;
    }
    // 0 and 30001 lie just outside the accepted range; 30000 is accepted further down.
    EXPECT_EQ(fetch(QUrl(QStringLiteral("https://10.77.0.2/")), 0).error, invalid);
    EXPECT_EQ(fetch(QUrl(QStringLiteral("https://10.77.0.2/")), 30001).error, invalid);
    const NetworkConnection saved = connection;
    // fetch() takes the connection from the fixture, so an empty one is put there for a single
    // call. It must be restored, because the request below uses it again.
    connection = NetworkConnection {};
    EXPECT_EQ(fetch(QUrl(QStringLiteral("https://10.77.0.2/"))).error, invalid);
    connection = saved;

    nettest::PrivateHttpsServer server(*certificates, QStringLiteral("server"), 443);
    server.script.silent = true;
    // fetch() would wait for the end, but here the calls have to come while the request is still
    // open.
    BoundHttpRequest request;
    int emitted = 0;
    QString error;
    QObject::connect(&request, &BoundHttpRequest::finished, [&](const QByteArray&, const QString& e) {
        ++emitted;
        error = e;
    });
    // Cancelling an idle request must neither report anything nor use up its one start.
    request.cancel();
    nettest::settle(50);
    EXPECT_EQ(emitted, 0) << "cancel before start";
    request.start(QUrl(QStringLiteral("https://10.77.0.2/")), connection, 30000);
    // These arguments would be refused with a signal if they were looked at, so a count that stays
    // 0 shows that the second start returns before checking them.
    request.start(QUrl(QStringLiteral("http://bad/")), connection, 0);
    // Waits until the server has the request, so that the cancel below meets one that is really
    // under way.
    ASSERT_TRUE(waitFor([&] { return server.requests.size() == 1; }));
    EXPECT_EQ(emitted, 0) << "30000 ms is accepted and the second start does nothing";
    request.cancel();
    // No events are processed between the cancel and this check, so the signal must come from
    // within cancel() itself.
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(error, QStringLiteral("Address lookup cancelled"));
    request.cancel();
    nettest::settle(50);
    EXPECT_EQ(emitted, 1);
}

// Discovery on vc0 against the fake gateway and echo servers at 10.77.0.2.
class DiscoveryTest : public BoundRequestTest {
protected:
    // afterMs is the time from the start of run() to the latest signal, on which the tests of the
    // stages rely.
    struct Result {
        QString address;
        QString detail;
        int emissions = 0;
        qint64 afterMs = 0;
    };

    void SetUp() override
    {
        BoundRequestTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(gateway.ready);
        ASSERT_TRUE(echo0.listening && echo1.listening);
        // Silence is the default, so a test that scripts neither echo server can get no address
        // from the HTTPS stage and sees the outcome of the gateway stage alone.
        echo0.script.silent = echo1.script.silent = true;
        // The order matters: port 9001 is lookup 0 and is asked before port 9002.
        discovery.setHttpsLookupUrls({QUrl(QStringLiteral("https://10.77.0.2:9001/")), QUrl(QStringLiteral("https://10.77.0.2:9002/"))});
        // The slot writes to the fixture and stays connected after run() has returned, so a late
        // signal still shows up in result.emissions.
        QObject::connect(&discovery, &NetAddressDiscovery::finished, [this](const QString& address, const QString& detail) {
            result.address = address;
            result.detail = detail;
            result.afterMs = clock.elapsed();
            ++result.emissions;
        });
    }

    // The usual gateway: IGD:1 at /desc.xml with WANIPConnection:1 at /ctl/IPConn.
    void scriptGateway(const QByteArray& external)
    {
        // The three answers form a chain: the search answer points to the description, and the
        // description to the control URL. Their host and paths must match the "host path" keys, or
        // the chain stops at the step that finds no answer.
        gateway.ssdpAnswers = {{QStringLiteral("10.77.0.2"), nettest::ssdpOk("http://10.77.0.2:5000/desc.xml")}};
        gateway.httpAnswers["10.77.0.2 /desc.xml"] = {nettest::httpOk(nettest::description(kIpService, "/ctl/IPConn"))};
        gateway.httpAnswers["10.77.0.2 /ctl/IPConn"] = {nettest::httpOk(nettest::soapAnswer(external))};
    }

    // Runs one discovery and returns a copy of the result, while the member goes on counting. A
    // discovery that has finished ignores start(), so a further run in the same test needs
    // cancel() first; otherwise this would wait its full 15 seconds for nothing.
    Result run()
    {
        result = Result {};
        // Started before the discovery, so afterMs includes the whole search window.
        clock.start();
        discovery.start(QStringLiteral("vc0"));
        waitFor([&] { return result.emissions > 0; }, 15000);
        nettest::settle(100);
        return result;
    }

    int soapRequests() const
    {
        // Descriptions are fetched with GET and only the SOAP call is a POST, so this counts the
        // calls that ask for the address.
        return int(std::count_if(gateway.requests.begin(), gateway.requests.end(), [](const QByteArray& r) { return r.startsWith("POST "); }));
    }

    static constexpr const char* kIpService = "urn:schemas-upnp-org:service:WANIPConnection:1";
    nettest::FakeGateway gateway;
    nettest::PrivateHttpsServer echo0 {*certificates, QStringLiteral("server"), 9001};
    nettest::PrivateHttpsServer echo1 {*certificates, QStringLiteral("server"), 9002};
    NetAddressDiscovery discovery;
    QElapsedTimer clock;
    Result result;
};

TEST_F(DiscoveryTest, TheGatewayGivesTheAddressAfterTheSearchWindow)
{
    scriptGateway("1.2.3.4");
    const Result got = run();
    EXPECT_EQ(got.address, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(got.detail, QStringLiteral("UPnP router"));
    EXPECT_EQ(got.emissions, 1);
    // The search window is 2000 ms, and 1900 allows for a timer that is 5 percent early. The upper
    // bound of 4000 is where the HTTPS stage would begin.
    EXPECT_GE(got.afterMs, 1900);
    EXPECT_LT(got.afterMs, 4000);
    EXPECT_EQ(discovery.connection().id, QStringLiteral("vc0"));

    // One search goes out for each of two device versions. The loop expects version 1 first and
    // then version 2, with the same text otherwise.
    ASSERT_EQ(gateway.searches.size(), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(gateway.searches[k], "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
                                       "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:" + QByteArray::number(k + 1) + "\r\n\r\n");
        // A negative value means that no hop limit was recorded for this search, and the check is
        // left out.
        if (gateway.hopLimits[k] >= 0) {
            EXPECT_EQ(gateway.hopLimits[k], 2);
        }
    }
    ASSERT_EQ(soapRequests(), 1);
    // The SOAP call needs the control URL from the description, so it is the last request of the
    // run.
    const QByteArray soap = gateway.requests.last();
    EXPECT_TRUE(soap.startsWith("POST /ctl/IPConn HTTP/1.1\r\n"));
    EXPECT_TRUE(soap.contains("\r\nSOAPAction: \"urn:schemas-upnp-org:service:WANIPConnection:1#GetExternalIPAddress\"\r\n"));
    EXPECT_TRUE(soap.contains("\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"));
    // Starts at the blank line after the headers and runs to the end, so the body must match byte
    // for byte with nothing after it.
    EXPECT_TRUE(soap.endsWith("\r\n\r\n<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:GetExternalIPAddress "
                              "xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\"></u:GetExternalIPAddress></s:Body></s:Envelope>"));
    EXPECT_TRUE(echo0.requests.isEmpty());

    // The searches go out at the start of a run, so a restart would raise their number from 2 to 4
    // within the short wait.
    discovery.start(QStringLiteral("vc0"));
    nettest::settle(300);
    EXPECT_EQ(result.emissions, 1) << "start after finished does nothing";
    EXPECT_EQ(gateway.searches.size(), 2);
}

TEST_F(DiscoveryTest, ForeignOrMalformedGatewayAnswersAreIgnored)
{
    const QByteArray location = "http://10.77.0.2:5000/desc.xml";
    // One byte over the limit by itself. It follows a valid description, so the size and not the
    // content is the reason to refuse it.
    const QByteArray big(131073, ' ');
    struct Case {
        const char* name;
        QList<nettest::SsdpAnswer> ssdp;
        QByteArray descriptionAnswer;
        QByteArray soap;
        // Tells how far a case gets. False means the search answer itself is refused and no HTTP
        // request goes out; true means the description is requested and then turned down.
        bool descriptionFetched;
    };
    // Valid answers, used wherever a case is not about that step. Each case thus has one thing
    // wrong, and a check that let it pass would end in a POST and a found address.
    const QByteArray good = nettest::httpOk(nettest::description(kIpService, "/ctl/IPConn"));
    const QByteArray soap = nettest::httpOk(nettest::soapAnswer("1.2.3.4"));
    // Echo services that answer at once with no public address keep each case short.
    echo0.script = echo1.script = {"HTTP/1.1 200 OK\r\n\r\n10.0.0.1", true, false, false};
    const std::vector<Case> cases = {
        {"a public sender", {{"203.0.113.5", nettest::ssdpOk("http://203.0.113.5:5000/desc.xml")}}, good, soap, false},
        {"another subnet", {{"192.168.50.2", nettest::ssdpOk("http://192.168.50.2:5000/desc.xml")}}, good, soap, false},
        {"HTTP/1.0 200", {{"10.77.0.2", "HTTP/1.0 200 OK\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\nLOCATION: " + location + "\r\n\r\n"}}, good, soap, false},
        {"another Location host", {{"10.77.0.2", nettest::ssdpOk("http://10.77.0.3:5000/desc.xml")}}, good, soap, false},
        {"another search target", {{"10.77.0.2", nettest::ssdpOk(location, "upnp:rootdevice")}}, good, soap, false},
        {"a DTD", {{"10.77.0.2", nettest::ssdpOk(location)}}, nettest::httpOk(nettest::description(kIpService, "/ctl/IPConn", "<!DOCTYPE root>")), soap, true},
        {"only WANIPConnection:3", {{"10.77.0.2", nettest::ssdpOk(location)}}, nettest::httpOk(nettest::description("urn:schemas-upnp-org:service:WANIPConnection:3", "/ctl/IPConn")), soap, true},
        {"a control URL on another host", {{"10.77.0.2", nettest::ssdpOk(location)}}, nettest::httpOk(nettest::description(kIpService, "http://10.77.0.3:5000/ctl/IPConn")), soap, true},
        {"a control URL on another port", {{"10.77.0.2", nettest::ssdpOk(location)}}, nettest::httpOk(nettest::description(kIpService, "http://10.77.0.2:5001/ctl/IPConn")), soap, true},
        {"a redirect", {{"10.77.0.2", nettest::ssdpOk(location)}}, "HTTP/1.1 302 Found\r\nLocation: http://10.77.0.2:5000/other.xml\r\nContent-Length: 0\r\n\r\n", soap, true},
        {"a description over 131072 bytes", {{"10.77.0.2", nettest::ssdpOk(location)}}, nettest::httpOk(nettest::description(kIpService, "/ctl/IPConn") + big), soap, true},
    };
    for (const Case& c : cases) {
        // The run before has finished, and without a cancel the next start would do nothing.
        discovery.cancel();
        gateway.requests.clear();
        gateway.searches.clear();
        gateway.ssdpAnswers = c.ssdp;
        gateway.httpAnswers.clear();
        // The foreign hosts get working answers too. If discovery did follow one of them, it would
        // succeed visibly instead of failing for lack of an answer.
        for (const char* host : {"10.77.0.2", "10.77.0.3", "203.0.113.5", "192.168.50.2"}) {
            gateway.httpAnswers[QByteArray(host) + " /desc.xml"] = {c.descriptionAnswer};
            gateway.httpAnswers[QByteArray(host) + " /ctl/IPConn"] = {c.soap};
            // A followed redirect would find a good description here and go on to the SOAP call,
            // which the count of 0 below would show.
            gateway.httpAnswers[QByteArray(host) + " /other.xml"] = {good};
        }
        const Result got = run();
        EXPECT_EQ(got.address, QString()) << c.name;
        EXPECT_EQ(got.detail, QStringLiteral("External IPv4 could not be determined")) << c.name;
        EXPECT_EQ(soapRequests(), 0) << c.name;
        EXPECT_EQ(!gateway.requests.isEmpty(), c.descriptionFetched) << c.name;
        // The echo servers are not cleared between cases, so the expected total grows by two each
        // time. The pointer difference gives the position of the case, so the third one expects 6.
        // This needs c to be a reference into the vector, not a copy.
        EXPECT_EQ(echo0.requests.size() + echo1.requests.size(), 2 * (&c - cases.data() + 1)) << c.name << ": both lookups ran";
    }
}

TEST_F(DiscoveryTest, AnOversizeSoapAnswerIsIgnored)
{
    scriptGateway("1.2.3.4");
    // The padding of 8192 spaces comes on top of a valid answer, so the address is present but the
    // whole is too large to be used.
    gateway.httpAnswers["10.77.0.2 /ctl/IPConn"] = {nettest::httpOk(nettest::soapAnswer("1.2.3.4") + QByteArray(8192, ' '))};
    const Result got = run();
    EXPECT_EQ(got.detail, QStringLiteral("External IPv4 could not be determined"));
    // The call was made once and is not repeated after its answer was refused.
    EXPECT_EQ(soapRequests(), 1);
}

TEST_F(DiscoveryTest, CandidatesAreDistinctAndAtMostTwo)
{
    // The first two answers name the same Location and count as one candidate. The third is the
    // second candidate, and the fourth is beyond the limit of two. No descriptions are scripted,
    // since the test looks only at who gets asked.
    gateway.ssdpAnswers = {
        {"10.77.0.2", nettest::ssdpOk("http://10.77.0.2:5000/desc.xml")},
        {"10.77.0.2", nettest::ssdpOk("http://10.77.0.2:5000/desc.xml", "urn:schemas-upnp-org:device:InternetGatewayDevice:2")},
        {"10.77.0.3", nettest::ssdpOk("http://10.77.0.3:5000/desc.xml")},
        {"10.77.0.4", nettest::ssdpOk("http://10.77.0.4:5000/desc.xml")},
    };
    const Result got = run();
    EXPECT_EQ(got.detail, QStringLiteral("External IPv4 could not be determined"));
    QStringList fetched;
    for (const QByteArray& request : gateway.requests) {
        // Splitting at the line feed leaves a carriage return at the end of each line, which
        // trimmed() removes below.
        for (const QByteArray& line : request.first(request.indexOf("\r\n\r\n")).split('\n')) {
            if (line.startsWith("Host:"))
                fetched << QString::fromLatin1(line.trimmed());
        }
    }
    // The two descriptions may be requested in either order, so the names are sorted before the
    // comparison.
    fetched.sort();
    // The extra parentheses are needed because the macro would otherwise take the comma inside the
    // braces as the start of another argument.
    EXPECT_EQ(fetched, (QStringList {QStringLiteral("Host: 10.77.0.2:5000"), QStringLiteral("Host: 10.77.0.3:5000")}));
}

TEST_F(DiscoveryTest, TheHttpsStageTakesOverFromAPrivateGatewayAddress)
{
    // This address lies in the shared range used for carrier-grade NAT, so the router's answer is
    // well formed but not a public address.
    scriptGateway("100.64.1.2");
    // Lookup 0 stays silent and has to run out before this one is asked. The line feed after the
    // address must not end up in the result.
    echo1.script = {"HTTP/1.1 200 OK\r\n\r\n1.2.3.4\n", true, false, false};
    const Result got = run();
    EXPECT_EQ(got.address, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(got.detail, QStringLiteral("HTTPS on selected interface"));
    EXPECT_EQ(echo0.requests.size(), 1) << "lookup 0 was asked first";
}

TEST_F(DiscoveryTest, ASoapCallStillOutAtFourSecondsGivesWayToTheLookups)
{
    scriptGateway("1.2.3.4");
    // Gateway requests time out after 1.8 s: the description comes at about
    // 3.5 s, so the SOAP call is still out at 4 s.
    gateway.httpAnswers["10.77.0.2 /desc.xml"].delayMs = 1500;
    // Sent at about 3.5 s, the call would be answered at about 6.5 s, but its limit of 1.8 s ends
    // it at about 5.3 s. Either way it is open when the lookups begin at 4 s.
    gateway.httpAnswers["10.77.0.2 /ctl/IPConn"].delayMs = 3000;
    // Differs from the address the gateway would give, so the result tells which stage it came
    // from.
    echo0.script = {"HTTP/1.1 200 OK\r\n\r\n5.6.7.8", true, false, false};
    const Result got = run();
    EXPECT_EQ(got.address, QStringLiteral("5.6.7.8"));
    EXPECT_EQ(got.detail, QStringLiteral("HTTPS on selected interface"));
    EXPECT_EQ(soapRequests(), 1);
    // The lookups begin at 4000 ms, less 5 percent for an early timer. An earlier result would
    // mean that they did not wait for the gateway stage.
    EXPECT_GE(got.afterMs, 3800);
    // Carries the test to about 5.6 s, past the point where the SOAP call reaches its own limit,
    // so an effect of its end would be counted.
    nettest::settle(1500);
    EXPECT_EQ(result.emissions, 1) << "the late SOAP answer has no effect";
}

TEST_F(DiscoveryTest, EverythingFailingEndsWithinNineAndAHalfSeconds)
{
    const Result got = run();
    EXPECT_EQ(got.address, QString());
    EXPECT_EQ(got.detail, QStringLiteral("External IPv4 could not be determined"));
    // The longest path is 4 s for the gateway stage and two lookups of 2.5 s, 9 s in all, which
    // leaves half a second to spare.
    EXPECT_LT(got.afterMs, 9500);
    // With no gateway answering, the lookups follow the 2 s search window directly: 2000 + 5000 is
    // 7000 ms, and 95 percent of that is 6650.
    EXPECT_GE(got.afterMs, (2000 + 2 * 2500) * 95 / 100) << "silent echo servers take their full time (coarse timers)";
}

TEST_F(DiscoveryTest, CancelSilencesAndAllowsANewStart)
{
    discovery.start(QStringLiteral("vc0"));
    // Here the first discovery is still running. A second one would send its own searches and
    // bring the count below to 4.
    discovery.start(QStringLiteral("vc0"));
    ASSERT_TRUE(waitFor([&] { return echo0.requests.size() == 1; }, 10000)) << "the HTTPS stage began";
    EXPECT_EQ(gateway.searches.size(), 2) << "the second start did nothing";
    discovery.cancel();
    // Longer than the 2.5 s of one lookup. If lookup 0 were still alive, it would run out in this
    // time and echo1 would be asked.
    nettest::settle(3000);
    // Unlike BoundHttpRequest::cancel(), which reports the cancellation, this cancel ends without
    // a signal.
    EXPECT_EQ(result.emissions, 0);
    EXPECT_EQ(echo1.requests.size(), 0);

    scriptGateway("1.2.3.4");
    gateway.searches.clear();
    // The same object runs again, so a cancel in the middle of a lookup must leave nothing behind
    // that blocks a new start.
    const Result got = run();
    EXPECT_EQ(got.address, QStringLiteral("1.2.3.4"));
}

} // namespace

int main(int argc, char** argv)
{
    // The sockets and timers in the tests need a Qt application object for their events, so it is
    // made before the first test and lives until the last has ended.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
