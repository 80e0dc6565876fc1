// The datagram channel on localhost: round trips host to client and client
// to client through the host (p50/p99 of 10,000), sealing and verifying a
// full second's window of largest datagrams, how much legitimate traffic
// passes a garbage flood, and listing the network connections.
#include "net/datagram_format.h"
#include "net/net_datagram_channel.h"
#include "net/network_connection.h"
#include "net/session_secret.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QUdpSocket>

#include <algorithm>
#include <vector>

using namespace vimo::net;

namespace {

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

struct Star {
    NetDatagramChannel host;
    NetDatagramChannel one;
    NetDatagramChannel two;
    SecretBytes keyOne = generateSessionSecret();
    SecretBytes keyTwo = generateSessionSecret();
    bool ready = false;

    Star()
    {
        int readyCount = 0;
        auto count = [&](quint64) { ++readyCount; };
        QObject::connect(&one, &NetDatagramChannel::ready, count);
        QObject::connect(&two, &NetDatagramChannel::ready, count);
        ready = host.startHost(0) && host.addPeer(1, keyOne) && host.addPeer(2, keyTwo)
                && one.startClient(QHostAddress::LocalHost, host.localPort(), 1, keyOne)
                && two.startClient(QHostAddress::LocalHost, host.localPort(), 2, keyTwo) && waitFor([&] { return readyCount == 2; });
    }
};

// Sender bounces the payload back from the far side; each iteration is one round trip.
void roundTrips(benchmark::State& state, bool throughHost)
{
    Star star;
    if (!star.ready) {
        state.SkipWithError("channel did not start");
        return;
    }
    const QByteArray payload(int(state.range(0)), 'p');
    // Client 1 sends to the host, or through it to client 2; the far side sends it straight back.
    NetDatagramChannel& far = throughHost ? star.two : star.host;
    const quint64 farId = throughHost ? 2 : 0;
    QObject::connect(&far, &NetDatagramChannel::packet, [&](quint64 source, const QByteArray& bytes) { far.sendTo(source, bytes); });
    NetDatagramChannel& near = star.one;
    int back = 0;
    QObject::connect(&near, &NetDatagramChannel::packet, [&](quint64, const QByteArray&) { ++back; });
    std::vector<double> micros;
    micros.reserve(10000);
    QElapsedTimer clock;
    QElapsedTimer pace;
    pace.start();
    for (auto _ : state) {
        // At most one round trip per 250 us keeps each link under 8192 datagrams a second.
        while (pace.nsecsElapsed() < 250000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        pace.start();
        const int before = back;
        clock.start();
        near.sendTo(farId, payload);
        if (!waitFor([&] { return back > before; })) {
            state.SkipWithError("lost datagram");
            return;
        }
        micros.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void HostToClientRoundTrip(benchmark::State& state) { roundTrips(state, false); }
void ClientToClientRoundTrip(benchmark::State& state) { roundTrips(state, true); }
BENCHMARK(HostToClientRoundTrip)->Arg(64)->Arg(8200)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClientToClientRoundTrip)->Arg(64)->Arg(8200)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// One second's channel window of largest datagrams, sealed and then verified.
void SealAndVerifyFullWindow(benchmark::State& state)
{
    const SecretBytes key = generateSessionSecret();
    const QByteArray payload(8200, 'x');
    std::vector<QByteArray> sealed(32768);
    double sealMs = 0, verifyMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        DatagramHeader header;
        header.direction = 1;
        header.type = 3;
        header.source = 1;
        for (int k = 0; k < 32768; ++k) {
            header.sequence = quint64(k + 1);
            sealed[size_t(k)] = sealDatagram(header, payload, key);
        }
        sealMs = double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        int good = 0;
        for (const QByteArray& bytes : sealed) {
            DatagramHeader read;
            good += readDatagramHeader(bytes, read) && verifyDatagramTag(bytes, read, key) ? 1 : 0;
        }
        verifyMs = double(clock.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(good);
    }
    state.counters["seal_ms"] = sealMs;
    state.counters["verify_ms"] = verifyMs;
}
BENCHMARK(SealAndVerifyFullWindow)->Iterations(3)->Unit(benchmark::kMillisecond);

// Garbage at about 32,768 datagrams a second from one socket while client 1
// sends 1000 datagrams a second: the share of its data that arrives.
void LegitimateTrafficUnderGarbageFlood(benchmark::State& state)
{
    Star star;
    if (!star.ready) {
        state.SkipWithError("channel did not start");
        return;
    }
    QUdpSocket flood;
    flood.bind(QHostAddress::LocalHost, 0);
    const QByteArray garbage(70, 'g');
    int arrived = 0;
    QObject::connect(&star.host, &NetDatagramChannel::packet, [&](quint64, const QByteArray&) { ++arrived; });
    int sent = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        int garbageSent = 0;
        while (clock.elapsed() < 3000) {
            const qint64 dueGarbage = clock.elapsed() * 32768 / 1000;
            while (garbageSent < dueGarbage) {
                flood.writeDatagram(garbage, QHostAddress::LocalHost, star.host.localPort());
                ++garbageSent;
            }
            if (sent < clock.elapsed()) {
                star.one.sendTo(0, "d");
                ++sent;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        waitFor([] { return false; }, 300);
    }
    state.counters["sent"] = sent;
    state.counters["arrived_pct"] = 100.0 * arrived / std::max(sent, 1);
}
BENCHMARK(LegitimateTrafficUnderGarbageFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

void ListNetworkConnections(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(listNetworkConnections());
}
BENCHMARK(ListNetworkConnections)->Unit(benchmark::kMillisecond);

} // namespace
