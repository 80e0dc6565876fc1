/*
 * Runs a transport and its counterpart on one thread: a test starts something, waitFor() turns the
 * event loop until a condition holds, and SignalLog has meanwhile written the signals down as text
 * to compare. The option helpers fill in loopback addresses and derive identities from small
 * numbers, so that one number gives the same seed and fingerprint on either side. Join options
 * read the port and key of a host, which therefore has to be running first. The clocks let a test
 * pass a time limit without waiting for it.
 */
#pragma once

// What the transport tests share: waiting on conditions while the event loop
// runs, clocks that a test moves, a system without network connections, a
// record of a transport's signals, and ready-made host and join options.
#include "net/identity_key.h"
#include "net/invitation_link.h"
#include "net/net_transport.h"
#include "net/network_connection.h"
#include "net/session_secret.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

namespace nettest {

using namespace vimo::net;

// Runs the event loop until the condition holds; false after the time-out.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds returns without
    // touching the event loop, and one that came true in the last round still counts.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short sleep keeps the loop from using a whole core when there are no events.
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for a while to show that something does not happen.
inline void settle(int ms = 300)
{
    // The condition never holds, so the full time is spent and the false result means nothing.
    waitFor([] { return false; }, ms);
}

// The steady clock plus a jump the test makes.
class JumpClock final : public NetClock {
public:
    // Real time keeps running underneath, so time-outs still happen by themselves; jump(60000)
    // only brings them a minute nearer.
    qint64 nowMs() const override { return NetClock::steady().nowMs() + m_offset.load(); }
    void jump(qint64 ms) { m_offset += ms; }

private:
    std::atomic<qint64> m_offset {0};
};

// A clock that only the test moves.
class ManualClock final : public NetClock {
public:
    qint64 nowMs() const override { return m_now.load(); }
    void advance(qint64 ms) { m_now += ms; }

private:
    // Time stands still at 1000000 until a test calls advance(); advance(500) makes nowMs() return
    // 1000500. The value is atomic, so it can be read on another thread while the test moves it.
    std::atomic<qint64> m_now {1000000};
};

// A system without network connections.
class NoNetworkFacts final : public NetworkFacts {
public:
    QList<RouteFacts> ipv4Routes() const override { return {}; }
    QList<InterfaceFacts> interfaces() const override { return {}; }
    bool isPhysical(const InterfaceFacts&) const override { return false; }
};

// Every signal of a transport as one line of text, in order.
class SignalLog : public QObject {
public:
    // Only signals raised after construction are recorded, so create the log before the call it
    // should observe. Using the log as the context object ends the connections when it is
    // destroyed, which allows it to go before the transport.
    explicit SignalLog(NetTransport& transport)
    {
        // The port is left out of the line because it differs from run to run; latencies are kept
        // apart below for the same reason.
        QObject::connect(&transport, &NetTransport::hosting, this, [this](quint16) { lines << QStringLiteral("hosting"); });
        QObject::connect(&transport, &NetTransport::connected, this, [this](const PeerInfo& self) {
            selfInfo = self;
            lines << QStringLiteral("connected %1").arg(self.id);
        });
        QObject::connect(&transport, &NetTransport::peerJoined, this, [this](const PeerInfo& peer) {
            joined << peer;
            lines << QStringLiteral("peerJoined %1 %2").arg(peer.id).arg(peer.role);
        });
        QObject::connect(&transport, &NetTransport::peerLeft, this, [this](quint64 id, const QString& reason) {
            lines << QStringLiteral("peerLeft %1 %2").arg(id).arg(reason);
        });
        QObject::connect(&transport, &NetTransport::sessionEnded, this, [this](const QString& cause, const QString& detail) {
            // Both texts are filled in by one arg() call, so a "%2" inside the cause is not taken
            // for a placeholder.
            lines << QStringLiteral("sessionEnded %1 %2").arg(cause, detail);
        });
        QObject::connect(&transport, &NetTransport::peerRoleChanged, this, [this](quint64 id, Role role) {
            lines << QStringLiteral("peerRoleChanged %1 %2").arg(id).arg(role);
        });
        QObject::connect(&transport, &NetTransport::peerLatency, this, [this](quint64 id, int ms) {
            latencies << ms;
            lines << QStringLiteral("peerLatency %1").arg(id);
        });
        QObject::connect(&transport, &NetTransport::messageReceived, this,
                         [this](quint64 id, MessageKind kind, const QByteArray& payload) {
                             messages << payload;
                             // The line holds peer, kind and size, as in "message 2 23 2" for two
                             // bytes; the bytes themselves go to messages.
                             lines << QStringLiteral("message %1 %2 %3").arg(id).arg(int(kind)).arg(payload.size());
                         });
        QObject::connect(&transport, &NetTransport::transportError, this, [this](const QString& message) {
            lines << QStringLiteral("transportError %1").arg(message);
        });
        QObject::connect(&transport, &NetTransport::stopped, this, [this] { lines << QStringLiteral("stopped"); });
    }

    bool has(const QString& line) const { return lines.contains(line); }
    bool startsWith(const QString& prefix) const
    {
        for (const QString& line : lines) {
            if (line.startsWith(prefix))
                return true;
        }
        return false;
    }
    int count(const QString& line) const { return int(lines.count(line)); }
    // A line logged earlier satisfies this at once, so clear lines before waiting for a repeat.
    // The call inside is qualified because this member hides the free function.
    bool waitFor(const QString& line, int timeoutMs = 20000) const
    {
        return nettest::waitFor([&] { return has(line); }, timeoutMs);
    }
    std::string text() const { return lines.join(QLatin1Char('\n')).toStdString(); }

    // Public so that tests can clear it between steps; clearing it leaves the lists below as they
    // are.
    QStringList lines;
    QList<PeerInfo> joined;
    QList<QByteArray> messages;
    QList<int> latencies;
    PeerInfo selfInfo;
};

inline SecretBytes seedOf(int n)
{
    SecretBytes seed(32);
    // The first four bytes hold n, lowest byte first, and the rest hold their own index.
    // seedOf(300) is 44, 1, 0, 0, 4, 5 and so on up to 31, so different numbers give different
    // seeds.
    for (int k = 0; k < 32; ++k)
        seed.data()[k] = static_cast<unsigned char>(k < 4 ? quint32(n) >> (8 * k) : k);
    return seed;
}

inline QString fingerprintOf(int n)
{
    return identityFingerprint(publicKeyFromSeed(seedOf(n)));
}

inline HostOptions hostOptions(const SecretBytes& secret, int peerLimit = 16)
{
    // No port is set here; the caller reads the one in use from serverPort(). The secret is
    // copied, so the caller can go on using its own.
    HostOptions options;
    options.bindAddress = QHostAddress(QHostAddress::LocalHost);
    options.secret = secret.copy();
    options.peerLimit = peerLimit;
    return options;
}

inline NetJoinOptions joinOptions(const NetTransport& host, const SecretBytes& secret, int identity,
                                  const QString& nickname = QStringLiteral("Player"), bool bound = true)
{
    NetJoinOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = host.serverPort();
    options.secret = secret.copy();
    // An empty host key makes a plain link, which the tests use to see how a host or client
    // behaves without the binding.
    options.hostKey = bound ? host.hostKey() : QByteArray();
    options.nickname = nickname;
    options.identitySeed = seedOf(identity);
    return options;
}

} // namespace nettest
