// The datagram channel over real UDP sockets on the loopback interface. A raw
// socket plays a client or a host with datagrams that the test seals itself.
#include "net/net_datagram_channel.h"
#include "net/session_secret.h"
#include "transport_harness.h"

#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QUdpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace vimo::net;
using nettest::ManualClock;
using nettest::settle;
using nettest::waitFor;

// Drives a real host channel over loopback UDP, with either real client channels or raw sockets at
// the other end. Raw sockets send datagrams built by sealed, so a test can choose each header
// field, the sequence number and the key. The fixture registers peers 1 to 5, collects the host's
// signals in vectors and keeps one sequence counter for each peer. A peer has to send a verified
// hello before its data counts. Idle times and rate windows follow a manual clock, while sockets
// and ticks run in real time, so tests wait on conditions and move the clock themselves.
struct Crafted {
    // 1 marks a datagram from client to host, 2 one from host to client.
    quint8 direction = 1;
    // The tests use 1 for hello, 2 for its acknowledgement, 3 for data and 4 for keepalive.
    quint8 type = 3;
    quint64 source = 1;
    quint64 target = 0;
    quint64 sequence = 1;
    QByteArray payload {};
    int lengthField = -1; // the payload's size unless set
};

// The wire format written out independently of the channel's own code.
QByteArray sealed(const Crafted& c, const QByteArray& key)
{
    // The layout is 8 fixed bytes, three 64-bit fields, a 16-bit length, the payload and a 32-byte
    // tag. With no payload that is 8 + 24 + 2 + 32 = 66 bytes. The type sits at offset 6 and the
    // sequence at offset 24, and other tests read them there.
    QByteArray bytes("VMDU");
    bytes.append(char(1)).append(char(c.direction)).append(char(c.type)).append(char(0));
    char field[8];
    for (quint64 value : {c.source, c.target, c.sequence}) {
        qToBigEndian<quint64>(value, field);
        bytes.append(field, 8);
    }
    qToBigEndian<quint16>(quint16(c.lengthField < 0 ? c.payload.size() : c.lengthField), field);
    bytes.append(field, 2).append(c.payload);
    // The tag covers the header as well as the payload, so a changed source, target or sequence
    // breaks it too.
    return bytes + QMessageAuthenticationCode::hash(bytes, key, QCryptographicHash::Sha256);
}

QByteArray keyOf(const SecretBytes& key)
{
    return key.view().toByteArray();
}

struct Received {
    quint64 source = 0;
    QByteArray payload;
};

// A raw UDP socket on 127.0.0.1 with everything it receives.
class RawPeer {
public:
    RawPeer()
    {
        // Port 0 lets the system pick a free port.
        socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            // One readyRead may stand for several datagrams, and Qt reports no new ones until the
            // pending ones are read, so the loop empties the socket.
            while (socket.hasPendingDatagrams()) {
                QByteArray bytes(int(socket.pendingDatagramSize()), '\0');
                QHostAddress from;
                quint16 port = 0;
                socket.readDatagram(bytes.data(), bytes.size(), &from, &port);
                datagrams.push_back(bytes);
                // Keeps the sender's port so that a raw host can answer a client whose port the
                // test did not choose.
                lastPort = port;
            }
        });
    }
    void send(const QByteArray& bytes, quint16 port) { socket.writeDatagram(bytes, QHostAddress::LocalHost, port); }
    // Looks only at the type byte and checks no tag. The size test guards the access to offset 6.
    int countOfType(quint8 type) const
    {
        int count = 0;
        for (const QByteArray& d : datagrams)
            count += d.size() >= 7 && quint8(d[6]) == type ? 1 : 0;
        return count;
    }

    QUdpSocket socket;
    std::vector<QByteArray> datagrams;
    quint16 lastPort = 0;
};

class DatagramChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.startHost(0));
        port = host.localPort();
        QObject::connect(&host, &NetDatagramChannel::packet, [this](quint64 source, const QByteArray& payload) {
            hostPackets.push_back({source, payload});
        });
        QObject::connect(&host, &NetDatagramChannel::ready, [this](quint64 id) { hostReady.push_back(id); });
        // The key of peer id is keys[id - 1]. Registering a peer does not establish its link, so
        // the host cannot send to it until its hello arrives.
        for (int k = 0; k < 5; ++k) {
            keys.push_back(generateSessionSecret());
            ASSERT_TRUE(host.addPeer(quint64(k + 1), keys.back()));
        }
    }

    // The raw peer as client id with a verified hello.
    void helloAs(RawPeer& raw, quint64 id)
    {
        raw.send(sealed({.type = 1, .source = id, .sequence = nextSequence(id)}, keyOf(keys[id - 1])), port);
        // Waits for exactly one ready signal from this id. A test that says hello again for the
        // same id must clear hostReady first, or the old entry is taken for the new one.
        ASSERT_TRUE(waitFor([&] { return std::count(hostReady.begin(), hostReady.end(), id) == 1; }));
    }

    // A new counter starts at 0, so the first number handed out is 1. The host refuses sequence 0.
    quint64 nextSequence(quint64 id) { return ++sequences[id]; }

    // Sends data from the raw peer as id and reports whether the host emitted it.
    bool dataArrives(RawPeer& raw, quint64 id, const QByteArray& payload, int waitMs = 10000)
    {
        const size_t before = hostPackets.size();
        raw.send(sealed({.source = id, .sequence = nextSequence(id), .payload = payload}, keyOf(keys[id - 1])), port);
        // False means that nothing arrived in time or that the last packet had another payload.
        // Tests that expect a drop pass a short wait, because they have to sit it out in full.
        return waitFor([&] { return hostPackets.size() > before; }, waitMs) && hostPackets.back().payload == payload;
    }

    // Declared before the host, which is constructed with it, so the clock is also destroyed after
    // it.
    ManualClock clock;
    NetDatagramChannel host {nullptr, clock};
    quint16 port = 0;
    std::vector<SecretBytes> keys;
    std::map<quint64, quint64> sequences;
    std::vector<Received> hostPackets;
    std::vector<quint64> hostReady;
};

TEST_F(DatagramChannelTest, ClientsExchangeDataWithTheHostAndThroughIt)
{
    NetDatagramChannel one {nullptr, clock};
    NetDatagramChannel two {nullptr, clock};
    std::vector<Received> onePackets, twoPackets;
    std::vector<quint64> oneReady;
    QObject::connect(&one, &NetDatagramChannel::ready, [&](quint64 id) { oneReady.push_back(id); });
    QObject::connect(&one, &NetDatagramChannel::packet, [&](quint64 s, const QByteArray& p) { onePackets.push_back({s, p}); });
    QObject::connect(&two, &NetDatagramChannel::packet, [&](quint64 s, const QByteArray& p) { twoPackets.push_back({s, p}); });
    ASSERT_TRUE(one.startClient(QHostAddress(QStringLiteral("127.0.0.1")), port, 1, keys[0]));
    // The second client uses the IPv6-mapped form of the same address, so both spellings must
    // reach the IPv4 port.
    ASSERT_TRUE(two.startClient(QHostAddress(QStringLiteral("::ffff:127.0.0.1")), port, 2, keys[1]));
    ASSERT_TRUE(waitFor([&] { return oneReady.size() == 1 && hostReady.size() == 2; }));
    // To a client the host has id 0, and that is also the target it uses for data meant for the
    // host.
    EXPECT_EQ(oneReady[0], 0u);
    EXPECT_EQ(two.localPort() != 0, true);

    // 8200 bytes is the largest payload. With 66 bytes of framing the datagram is 8266 bytes long,
    // and one more payload byte is refused on both sides.
    const QByteArray large(8200, 'x');
    for (const QByteArray& payload : {QByteArray(), large}) {
        ASSERT_TRUE(one.sendTo(0, payload));
        ASSERT_TRUE(waitFor([&] { return !hostPackets.empty(); }));
        EXPECT_EQ(hostPackets.back().source, 1u);
        EXPECT_EQ(hostPackets.back().payload, payload);
        hostPackets.clear();
        ASSERT_TRUE(host.sendTo(1, payload));
        ASSERT_TRUE(waitFor([&] { return !onePackets.empty(); }));
        EXPECT_EQ(onePackets.back().source, 0u);
        EXPECT_EQ(onePackets.back().payload, payload);
        onePackets.clear();
    }
    EXPECT_FALSE(one.sendTo(0, QByteArray(8201, 'x')));
    EXPECT_FALSE(host.sendTo(1, QByteArray(8201, 'x')));
    EXPECT_FALSE(one.sendTo(1, "self")) << "a client never sends to itself";
    EXPECT_FALSE(host.sendTo(3, "x")) << "peer 3 never said hello";

    // The client does not check whether the target exists, so the send succeeds and the host drops
    // the data. It goes out before the relayed message, so that message's arrival suggests the
    // host has already dealt with it.
    ASSERT_TRUE(one.sendTo(99, "nobody"));
    ASSERT_TRUE(one.sendTo(2, "relayed"));
    ASSERT_TRUE(waitFor([&] { return !twoPackets.empty(); }));
    EXPECT_EQ(twoPackets[0].source, 1u);
    EXPECT_EQ(twoPackets[0].payload, QByteArray("relayed"));
    // Leaves time for a duplicate or a stray delivery to show up before the counts are checked.
    settle(200);
    EXPECT_EQ(twoPackets.size(), 1u);
    EXPECT_TRUE(hostPackets.empty()) << "data to an unregistered id is dropped, not delivered to the host";
}

// The host's watcher is told of the data it takes and of the data it passes
// on, with source and target, before that; not of data it drops (a replay,
// a client without hello, a target that said no hello) nor of hellos.
TEST_F(DatagramChannelTest, TheWatcherSeesTheDataTheHostTakesOrPassesOn)
{
    struct Watched {
        quint64 source = 0;
        quint64 target = 0;
        QByteArray payload;
        bool operator==(const Watched&) const = default;
    };
    std::vector<Watched> watched;
    // The payload comes as a view, so the bytes are copied for use after the call.
    host.setDataWatcher([&](quint64 source, quint64 target, QByteArrayView payload) {
        watched.push_back({source, target, payload.toByteArray()});
    });
    RawPeer one, two, silent;
    helloAs(one, 1);
    helloAs(two, 2);
    const auto data = [&](RawPeer& raw, quint64 source, quint64 target, const QByteArray& payload, quint64 sequence) {
        const Crafted crafted {.source = source, .target = target, .sequence = sequence, .payload = payload};
        raw.send(sealed(crafted, keyOf(keys[source - 1])), port);
    };
    data(one, 1, 0, "to the host", nextSequence(1));
    // The number is kept because the same datagram is sent twice; the second copy is the replay
    // that must go unseen.
    const quint64 relayed = nextSequence(1);
    data(one, 1, 2, "to two", relayed);
    data(one, 1, 2, "to two", relayed);
    data(one, 1, 3, "to one without hello", nextSequence(1));
    data(silent, 4, 1, "from one without hello", nextSequence(4));
    // Sent last, so that its entry in the list comes after the host has had the dropped ones
    // before it.
    data(two, 2, 1, "to one", nextSequence(2));
    ASSERT_TRUE(waitFor([&] { return watched.size() >= 3 && two.countOfType(3) >= 1 && one.countOfType(3) >= 1; }));
    settle(200);
    // Six data datagrams were sent and three are listed, in the order the host handled them.
    EXPECT_EQ(watched, (std::vector<Watched> {{1, 0, "to the host"}, {1, 2, "to two"}, {2, 1, "to one"}}));
}

TEST_F(DatagramChannelTest, EveryRelayedDatagramArrivesOnce)
{
    NetDatagramChannel one {nullptr, clock};
    NetDatagramChannel two {nullptr, clock};
    std::vector<QByteArray> got;
    QObject::connect(&two, &NetDatagramChannel::packet, [&](quint64, const QByteArray& p) { got.push_back(p); });
    ASSERT_TRUE(one.startClient(QHostAddress::LocalHost, port, 1, keys[0]));
    ASSERT_TRUE(two.startClient(QHostAddress::LocalHost, port, 2, keys[1]));
    ASSERT_TRUE(waitFor([&] { return hostReady.size() == 2; }));
    // The host is ready before the client has seen the acknowledgement. Until then the client's
    // sendTo returns false, so the call is repeated until it succeeds.
    ASSERT_TRUE(waitFor([&] { return one.sendTo(2, "probe"); }));
    ASSERT_TRUE(waitFor([&] { return got.size() == 1; }));
    // Traffic in every direction at once, as in a session.
    std::vector<QByteArray> gotOne;
    // Only data from client 2 is kept here. The other list also takes the host's "h" packets,
    // which is why the count below filters them out.
    QObject::connect(&one, &NetDatagramChannel::packet, [&](quint64 s, const QByteArray& p) {
        if (s == 2)
            gotOne.push_back(p);
    });
    ASSERT_TRUE(waitFor([&] { return two.sendTo(1, "probe"); }));
    ASSERT_TRUE(waitFor([&] { return gotOne.size() == 1; }));
    size_t fromTwo = 0;
    for (int k = 0; k < 200; ++k) {
        ASSERT_TRUE(one.sendTo(2, QByteArray::number(k)));
        ASSERT_TRUE(two.sendTo(1, QByteArray::number(k)));
        ASSERT_TRUE(host.sendTo(1, "h"));
        ASSERT_TRUE(host.sendTo(2, "h"));
        ASSERT_TRUE(one.sendTo(0, "h"));
        // Waiting after every 20 rounds limits what is in flight, so a loss points to the channel
        // and not to a full socket buffer. At k = 19 there are 20 numbers and the earlier probe,
        // which makes 21, or k + 2.
        if (k % 20 == 19) {
            ASSERT_TRUE(waitFor([&] {
                fromTwo = std::count_if(got.begin(), got.end(), [](const QByteArray& p) { return p != "h"; });
                return fromTwo == size_t(k) + 2 && gotOne.size() == size_t(k) + 2;
            })) << k << " got " << fromTwo << " and " << gotOne.size();
        }
    }
}

TEST_F(DatagramChannelTest, RelayedDataCarriesTheTrueSourceUnderTheReceiversKey)
{
    RawPeer one, two;
    helloAs(one, 1);
    helloAs(two, 2);
    one.datagrams.clear();
    two.datagrams.clear();
    one.send(sealed({.source = 1, .target = 2, .sequence = nextSequence(1), .payload = "hi"}, keyOf(keys[0])), port);
    ASSERT_TRUE(waitFor([&] { return !two.datagrams.empty(); }));
    const QByteArray got = two.datagrams[0];
    // Re-sealing what arrived under client 2's key must give the same bytes.
    const quint64 sequence = qFromBigEndian<quint64>(got.constData() + 24);
    // The direction changes to 2 and the tag is made with client 2's key, but the source stays 1,
    // so the receiver learns who sent the data.
    EXPECT_EQ(got, sealed({.direction = 2, .source = 1, .target = 2, .sequence = sequence, .payload = "hi"}, keyOf(keys[1])));
    EXPECT_TRUE(one.datagrams.empty());
}

TEST_F(DatagramChannelTest, HostileDatagramsAreDroppedWithoutSignalOrReply)
{
    RawPeer raw;
    helloAs(raw, 1);
    const QByteArray k1 = keyOf(keys[0]);
    const QByteArray k2 = keyOf(keys[1]);
    // Kept so that the identical bytes can be sent again as a duplicate.
    const QByteArray accepted = sealed({.source = 1, .sequence = nextSequence(1), .payload = "first"}, k1);
    raw.send(accepted, port);
    ASSERT_TRUE(waitFor([&] { return hostPackets.size() == 1; }));

    QByteArray badTag = sealed({.source = 1, .sequence = 50, .payload = "tag"}, k1);
    // Flips one bit in the last byte of the tag and leaves everything else valid.
    badTag[badTag.size() - 1] = char(badTag.back() ^ 1);
    QByteArray longer = sealed({.source = 1, .sequence = 51, .payload = QByteArray(10, 'a')}, k1);
    // The length field says 10, but the datagram has 66 + 10 + 1 = 77 bytes. The length must match
    // the size exactly.
    longer.append('z');
    const QByteArray hostBound = sealed({.direction = 2, .source = 1, .sequence = 52, .payload = "back"}, k1);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The first two sizes lie one byte outside the accepted range of 66 to 8266. Most of the
    // others carry a correct tag, so that the field named is what must get them refused.
    const std::vector<Case> cases = {
        {"65 bytes", QByteArray(65, '\0')},
        {"8267 bytes", QByteArray(8267, '\0')},
        {"length 10 in 77 bytes", longer},
        {"a duplicate", accepted},
        {"sequence 0", sealed({.source = 1, .sequence = 0, .payload = "zero"}, k1)},
        {"hello with a payload", sealed({.type = 1, .source = 1, .sequence = 53, .payload = "p"}, k1)},
        {"hello with a target", sealed({.type = 1, .source = 1, .target = 2, .sequence = 54}, k1)},
        {"keepalive with a payload", sealed({.type = 4, .source = 1, .sequence = 55, .payload = "p"}, k1)},
        {"keepalive with a target", sealed({.type = 4, .source = 1, .target = 2, .sequence = 56}, k1)},
        {"an acknowledgement", sealed({.type = 2, .source = 1, .sequence = 57}, k1)},
        {"an unknown type", sealed({.type = 9, .source = 1, .sequence = 58}, k1)},
        {"source 0", sealed({.source = 0, .sequence = 59, .payload = "zero"}, k1)},
        {"an unregistered source", sealed({.source = 77, .sequence = 60, .payload = "who"}, k1)},
        {"a bad tag", badTag},
        {"client 2's key claiming source 1", sealed({.source = 1, .sequence = 61, .payload = "forged"}, k2)},
        {"a host datagram sent back", hostBound},
        {"data before a verified hello", sealed({.source = 3, .sequence = 1, .payload = "early"}, keyOf(keys[2]))},
    };
    // Probes run from 101, which keeps the crafted numbers 50 to 61 unused and inside the window
    // of 64. Before the bad tag with number 50, 13 probes have raised the highest number to 113,
    // and 113 - 50 = 63 just fits. The host datagram with 52 is as close, at 115. A case added
    // before these two would push them out, and they would then be dropped as too old.
    sequences[1] = 100;
    for (const Case& c : cases) {
        raw.datagrams.clear();
        raw.send(c.bytes, port);
        // The probe shows that the bad datagram has been dealt with and that the link still works
        // after it.
        EXPECT_TRUE(dataArrives(raw, 1, "probe")) << c.name;
        // The two packets are "first" and the probe; a third would be the hostile one.
        EXPECT_EQ(hostPackets.size(), 2u) << c.name;
        EXPECT_TRUE(raw.datagrams.empty()) << c.name << " was answered";
        // Back to the one accepted packet, so that each case starts from the same count.
        hostPackets.resize(1);
    }
}

TEST_F(DatagramChannelTest, ReplayWindowAcceptsEachNumberOnceWithin64)
{
    RawPeer raw;
    helloAs(raw, 1);
    const QByteArray k1 = keyOf(keys[0]);
    auto arrives = [&](quint64 sequence) {
        const size_t before = hostPackets.size();
        const QByteArray tag = QByteArray::number(sequence);
        raw.send(sealed({.source = 1, .sequence = sequence, .payload = tag}, k1), port);
        // A marker from peer 2 shows that the one before it was handled.
        raw.send(sealed({.source = 2, .sequence = nextSequence(2), .payload = "m"}, keyOf(keys[1])), port);
        waitFor([&] { return hostPackets.size() > before && hostPackets.back().payload == "m"; });
        // Two new packets mean that the number was accepted and the marker followed it; a single
        // one means that only the marker got through.
        return hostPackets.size() == before + 2 && hostPackets[before].payload == tag;
    };
    // Peer 2 needs a hello before its markers count. They are then sent from the first socket,
    // which the host accepts because a link follows its verified datagrams to a new port.
    RawPeer second;
    helloAs(second, 2);
    EXPECT_TRUE(arrives(100));
    // With 100 as the highest number, 37 is 63 behind and still fits, while 36 is 64 behind and is
    // too old.
    EXPECT_TRUE(arrives(37));
    EXPECT_FALSE(arrives(37));
    EXPECT_FALSE(arrives(36));
    EXPECT_TRUE(arrives(200));
    // A jump of 64 moves every remembered number out of the window, so 263 and 201 must then count
    // as unseen. 201 is 63 behind 264 and is the oldest that fits.
    EXPECT_TRUE(arrives(264)) << "a jump of 64";
    EXPECT_TRUE(arrives(263));
    EXPECT_TRUE(arrives(201));
    EXPECT_FALSE(arrives(263));
    EXPECT_FALSE(arrives(200));
    EXPECT_FALSE(arrives(264));
}

TEST_F(DatagramChannelTest, EmptyDataIsTheSmallestAcceptedDatagram)
{
    RawPeer raw;
    helloAs(raw, 1);
    const QByteArray bytes = sealed({.source = 1, .sequence = nextSequence(1)}, keyOf(keys[0]));
    ASSERT_EQ(bytes.size(), 66);
    raw.send(bytes, port);
    ASSERT_TRUE(waitFor([&] { return hostPackets.size() == 1; }));
    EXPECT_TRUE(hostPackets[0].payload.isEmpty());
}

TEST_F(DatagramChannelTest, AVerifiedDatagramFromANewPortMovesTheLink)
{
    RawPeer first, moved;
    helloAs(first, 1);
    // The second socket sends no hello. A valid tag and a fresh sequence are enough for the host
    // to redirect the link.
    ASSERT_TRUE(dataArrives(moved, 1, "from here now"));
    first.datagrams.clear();
    ASSERT_TRUE(host.sendTo(1, "where"));
    ASSERT_TRUE(waitFor([&] { return !moved.datagrams.empty(); }));
    EXPECT_TRUE(first.datagrams.empty());
}

TEST_F(DatagramChannelTest, KeepalivesGoToIdleLinksOnBothSides)
{
    // Ticks come every 20 ms of real time, but idleness is measured on the manual clock. Settling
    // for 100 ms gives several ticks and no keepalive until the clock moves.
    host.setTickInterval(20);
    RawPeer raw;
    helloAs(raw, 1);
    settle(100);
    EXPECT_EQ(raw.countOfType(4), 0);
    clock.advance(2000);
    ASSERT_TRUE(waitFor([&] { return raw.countOfType(4) == 1; }));
    settle(100);
    EXPECT_EQ(raw.countOfType(4), 1) << "the keepalive itself counts as sent";

    // A client toward a raw host that acknowledges its hello.
    RawPeer fakeHost;
    const SecretBytes key = generateSessionSecret();
    NetDatagramChannel client {nullptr, clock};
    client.setTickInterval(20);
    std::vector<quint64> ready;
    QObject::connect(&client, &NetDatagramChannel::ready, [&](quint64 id) { ready.push_back(id); });
    ASSERT_TRUE(client.startClient(QHostAddress::LocalHost, fakeHost.socket.localPort(), 7, key));
    ASSERT_TRUE(waitFor([&] { return fakeHost.countOfType(1) >= 1; }));
    // An acknowledgement comes from source 0, names the client's id as target and is sealed with
    // that client's key. The client becomes ready only after it.
    fakeHost.send(sealed({.direction = 2, .type = 2, .source = 0, .target = 7, .sequence = 1}, keyOf(key)), fakeHost.lastPort);
    ASSERT_TRUE(waitFor([&] { return ready.size() == 1; }));
    settle(100);
    EXPECT_EQ(fakeHost.countOfType(4), 0);
    clock.advance(2000);
    ASSERT_TRUE(waitFor([&] { return fakeHost.countOfType(4) == 1; }));
}

TEST_F(DatagramChannelTest, AClientWithoutAnswerGivesUpAfterTenSeconds)
{
    RawPeer silent;
    NetDatagramChannel client {nullptr, clock};
    client.setTickInterval(5);
    QStringList errors;
    QObject::connect(&client, &NetDatagramChannel::error, [&](const QString& e) { errors << e; });
    int seen = 0;
    // Slots run in the order they were connected, so RawPeer's own reader has already stored the
    // datagram when this one compares the counts.
    QObject::connect(&silent.socket, &QUdpSocket::readyRead, [&] {
        // Each hello moves the clock by one tick.
        while (seen < int(silent.datagrams.size())) {
            ++seen;
            // At 250 ms for each hello, ten seconds pass after 40 of them. The bounds below are
            // loose because real ticks and this slot need not alternate exactly.
            clock.advance(250);
        }
    });
    ASSERT_TRUE(client.startClient(QHostAddress::LocalHost, silent.socket.localPort(), 4, keys[3]));
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }, 60000));
    EXPECT_EQ(errors[0], QStringLiteral("Не удалось подключить игровой UDP-канал. Проверьте доступ к UDP-порту хоста."));
    EXPECT_GE(silent.countOfType(1), 38);
    EXPECT_LE(silent.countOfType(1), 60);
    EXPECT_EQ(client.localPort(), 0) << "the channel is idle";
    EXPECT_FALSE(client.sendTo(0, "x"));
}

TEST_F(DatagramChannelTest, RefusesBadArguments)
{
    NetDatagramChannel client;
    const SecretBytes key = generateSessionSecret();
    // One byte short of the 32 that a key needs.
    const SecretBytes shortKey = SecretBytes::fromBytes(QByteArray(31, 'k'));
    struct Case {
        const char* name;
        QHostAddress host;
        quint16 port;
        quint64 id;
        const SecretBytes* key;
    };
    // Each row spoils one argument and keeps the rest valid, so no other check can account for the
    // refusal.
    const std::vector<Case> cases = {
        {"id 0", QHostAddress::LocalHost, port, 0, &key},
        {"port 0", QHostAddress::LocalHost, 0, 1, &key},
        {"31-byte key", QHostAddress::LocalHost, port, 1, &shortKey},
        {"null host", QHostAddress(), port, 1, &key},
        {"multicast", QHostAddress(QStringLiteral("239.255.255.250")), port, 1, &key},
        {"any", QHostAddress(QHostAddress::Any), port, 1, &key},
        {"any IPv4", QHostAddress(QHostAddress::AnyIPv4), port, 1, &key},
        {"any IPv6", QHostAddress(QHostAddress::AnyIPv6), port, 1, &key},
        {"broadcast", QHostAddress(QHostAddress::Broadcast), port, 1, &key},
    };
    for (const Case& c : cases) {
        QString error;
        QStringList emitted;
        const auto connection = QObject::connect(&client, &NetDatagramChannel::error, [&](const QString& e) { emitted << e; });
        EXPECT_FALSE(client.startClient(c.host, c.port, c.id, *c.key, &error)) << c.name;
        EXPECT_EQ(error, QStringLiteral("Invalid UDP host, peer ID or session key")) << c.name;
        // The failure is reported twice, through the out parameter and as exactly one signal with
        // the same text.
        EXPECT_EQ(emitted, QStringList {error}) << c.name;
        // The lambda refers to this round's list, so it must be disconnected before that list goes
        // out of scope.
        QObject::disconnect(connection);
    }

    EXPECT_FALSE(host.addPeer(0, generateSessionSecret()));
    EXPECT_FALSE(host.addPeer(9, shortKey));
    // With a shared key the tag could not tell the two peers apart, and either could seal
    // datagrams in the other's name.
    EXPECT_FALSE(host.addPeer(9, keys[1])) << "another peer's key";
    EXPECT_TRUE(host.addPeer(2, keys[1])) << "its own key again";
    // Peers 1 to 5 come from SetUp and the refused calls for 9 added nothing, so ids 6 to 64 bring
    // the host to 64 peers, its limit.
    for (quint64 id = 6; id <= 64; ++id)
        ASSERT_TRUE(host.addPeer(id, generateSessionSecret()));
    EXPECT_FALSE(host.addPeer(65, generateSessionSecret()));
    EXPECT_TRUE(host.addPeer(64, generateSessionSecret())) << "a known id may be replaced";
    EXPECT_FALSE(client.addPeer(1, key)) << "not hosting";
}

TEST_F(DatagramChannelTest, ReaddingAPeerResetsItsLink)
{
    RawPeer raw;
    helloAs(raw, 1);
    ASSERT_TRUE(host.sendTo(1, "before"));
    ASSERT_TRUE(host.addPeer(1, keys[0]));
    EXPECT_FALSE(host.sendTo(1, "after")) << "no longer established";
    // The next hello carries number 1 again, which the old link would have refused as a replay.
    sequences[1] = 0;
    hostReady.clear();
    helloAs(raw, 1); // sequence 1 again is fresh to the new link
    raw.datagrams.clear();
    ASSERT_TRUE(host.sendTo(1, "again"));
    ASSERT_TRUE(waitFor([&] { return !raw.datagrams.empty(); }));
    // The host's own numbering also restarts: the acknowledgement took 1 and this data takes 2.
    EXPECT_EQ(qFromBigEndian<quint64>(raw.datagrams[0].constData() + 24), 2u) << "after the acknowledgement";
}

TEST_F(DatagramChannelTest, AClientTowardAMappedAddressBindsIpv4)
{
    RawPeer fakeHost;
    NetDatagramChannel client;
    const QHostAddress mapped(QStringLiteral("::ffff:127.0.0.1"));
    ASSERT_TRUE(client.startClient(mapped, fakeHost.socket.localPort(), 3, keys[2]));
    ASSERT_TRUE(waitFor([&] { return !fakeHost.datagrams.empty(); }));
    EXPECT_EQ(fakeHost.datagrams[0].size(), 66);
}

TEST_F(DatagramChannelTest, SendingStopsWhileTheSocketHoldsTooMuch)
{
    RawPeer raw;
    helloAs(raw, 1);
    qint64 unwritten = 262145;
    // The probe stands in for the socket's count of unwritten bytes. It reads the variable by
    // reference, so the later assignment takes effect: 262144 still allows sending and one byte
    // more does not.
    host.setUnwrittenBytesProbe([&] { return unwritten; });
    EXPECT_FALSE(host.sendTo(1, "x"));
    unwritten = 262144;
    EXPECT_TRUE(host.sendTo(1, "x"));
}

// A receiver may destroy the channel from its own packet or ready; the read
// that emitted it then touches nothing more (AddressSanitizer sees any access),
// and the socket, which Qt still works on after its readyRead, is freed only
// once the event loop comes back (valgrind sees Qt's accesses).
TEST_F(DatagramChannelTest, AReceiverMayDestroyTheChannelFromItsSignals)
{
    enum class Doomed { HostReady, HostPacket, ClientReady, ClientPacket };
    for (const Doomed doomed : {Doomed::HostReady, Doomed::HostPacket, Doomed::ClientReady, Doomed::ClientPacket}) {
        SCOPED_TRACE(int(doomed));
        const bool atHost = doomed == Doomed::HostReady || doomed == Doomed::HostPacket;
        const bool onReady = doomed == Doomed::HostReady || doomed == Doomed::ClientReady;
        QPointer<NetDatagramChannel> channel = new NetDatagramChannel(nullptr, clock);
        // Fetched while the channel is alive, since the socket can no longer be found through it
        // after the delete.
        const QPointer<QUdpSocket> socket = channel->findChild<QUdpSocket*>();
        ASSERT_FALSE(socket.isNull());
        bool socketOutlivedTheSignal = false;
        // Runs inside the channel's own signal. It notes at once whether the socket still exists,
        // because later it will be gone in either case.
        const auto destroy = [&] {
            delete channel.data();
            socketOutlivedTheSignal = !socket.isNull();
        };
        if (onReady)
            QObject::connect(channel.data(), &NetDatagramChannel::ready, destroy);
        else
            QObject::connect(channel.data(), &NetDatagramChannel::packet, destroy);
        if (atHost) {
            const SecretBytes key = generateSessionSecret();
            ASSERT_TRUE(channel->startHost(0));
            ASSERT_TRUE(channel->addPeer(1, key));
            RawPeer raw;
            const quint16 target = channel->localPort();
            raw.send(sealed({.type = 1, .source = 1, .sequence = 1}, keyOf(key)), target);
            // Three data datagrams follow the hello, so more input can be waiting when the
            // receiver deletes the channel in the middle of a read.
            for (quint64 sequence = 2; sequence < 5; ++sequence)
                raw.send(sealed({.source = 1, .sequence = sequence, .payload = "x"}, keyOf(key)), target);
            EXPECT_TRUE(waitFor([&] { return channel.isNull(); }, 5000));
        } else {
            // Every new client starts again at sequence 1, which the host accepts only on a link
            // that has been reset.
            ASSERT_TRUE(host.addPeer(1, keys[0])) << "a fresh link for each client";
            ASSERT_TRUE(channel->startClient(QHostAddress(QStringLiteral("127.0.0.1")), port, 1, keys[0]));
            if (!onReady) {
                ASSERT_TRUE(waitFor([&] { return !hostReady.empty(); }));
                // The host is ready before the client is, so this gives the acknowledgement time
                // to arrive before data is sent.
                settle(100);
                for (int k = 0; k < 3; ++k)
                    host.sendTo(1, "x");
            }
            EXPECT_TRUE(waitFor([&] { return channel.isNull(); }, 5000));
        }
        EXPECT_TRUE(socketOutlivedTheSignal);
        EXPECT_TRUE(waitFor([&] { return socket.isNull(); }, 5000));
        // Does nothing when the channel is already gone, and frees it if an expectation above
        // failed.
        delete channel.data();
        hostReady.clear();
    }
}

// The channel window counts every datagram, garbage too; the link window
// counts verified ones. Batches wait for the host so the socket never overflows.
TEST_F(DatagramChannelTest, RateWindowsDropTheDatagramBeyondTheirLimits)
{
    RawPeer one, two;
    helloAs(one, 1);
    helloAs(two, 2);
    // Starts a new window so that the two hellos do not count in it.
    clock.advance(1000);
    // 70 bytes lie within the accepted size range, so the garbage is not refused for its length.
    const QByteArray garbage(70, 'g');
    int counted = 0;
    while (counted < 32768) {
        // Each round sends up to 50 garbage datagrams and one probe. The -1 keeps room for that
        // probe: after 642 rounds of 51 the count is 32742, and the last round sends 25 and 1 to
        // reach exactly 32768.
        const int batch = std::min(50, 32768 - counted - 1);
        for (int k = 0; k < batch; ++k)
            one.send(garbage, port);
        counted += batch;
        ASSERT_TRUE(dataArrives(two, 2, "m")) << counted;
        ++counted;
    }
    // Peer 2 has sent only a few hundred verified datagrams in this window, so the channel's limit
    // is what drops this one and not its link's.
    EXPECT_FALSE(dataArrives(two, 2, "32769th", 300));
    clock.advance(1000);
    EXPECT_TRUE(dataArrives(two, 2, "next second"));

    clock.advance(1000);
    const size_t base = hostPackets.size();
    for (int k = 0; k < 8192; ++k) {
        one.send(sealed({.source = 1, .sequence = nextSequence(1), .payload = "v"}, keyOf(keys[0])), port);
        // Waits after every 50 and after the last, so that all 8192 are known to have been taken
        // before the limit is tested.
        if (k % 50 == 49 || k == 8191) {
            ASSERT_TRUE(waitFor([&] { return hostPackets.size() == base + size_t(k) + 1; })) << k;
        }
    }
    const size_t afterLink = hostPackets.size();
    // The other link still gets through, which shows that the full window belongs to peer 1 alone
    // and that the channel's own window has room.
    ASSERT_TRUE(dataArrives(two, 2, "other link"));
    EXPECT_FALSE(dataArrives(one, 1, "8193rd", 300));
    EXPECT_EQ(hostPackets.size(), afterLink + 1);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt's sockets and timers need an application object for their event loop, so it is created
    // before any test runs.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
