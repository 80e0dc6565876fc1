#pragma once

// The running game's lost frames end to end, in real time: the fixture of
// host_waits_fixture.h with the controller's clock at real time, library
// players beside the honest guest, the host's reports and its charges for
// lost time noted as they come, and the check of an attack on one player's
// link. VC_RUNNING_WAITS=full runs the acceptance durations (ten minutes for
// the honest guests, up to four for each attack and two after it); without
// it, shorter ones.
#include "tests/netplay/host_waits_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>
#include <cstring>

namespace hostwaits {

// The controller cuts a participant for the time lost to it: the cases then
// also hold the host's shares of its frames and the cut with its reason.
constexpr bool kCutsOnLostTime = true;

constexpr qint64 kTwoMinutes = 120000;

inline bool fullDurations()
{
    const char* value = std::getenv("VC_RUNNING_WAITS");
    return value && std::strcmp(value, "full") == 0;
}

// Milliseconds of a case: the acceptance duration, or the short one.
inline int duration(int fullMs, int shortMs)
{
    return fullDurations() ? fullMs : shortMs;
}

struct Report {
    qint64 at = 0;
    QJsonObject stats;
};

// A charge of the host's controller for its running game's lost time.
struct LostCharge {
    qint64 at = 0;
    quint64 peer = 0;
    qint64 ms = 0;
};

class RunningWaitsTest : public HostWaitsTest {
protected:
    const NetClock* hostClock() const override { return &NetClock::steady(); }

    void SetUp() override
    {
        HostWaitsTest::SetUp();
        if (HasFatalFailure())
            return;
        QObject::connect(host->session.get(), &EmulationSession::networkQualityChanged, &context,
                         [this](const QJsonObject& stats) { reports.push_back({clock.elapsed(), stats}); });
        host->onLostCharged = [this](quint64 peer, qint64 ms) { charges.push_back({clock.elapsed(), peer, ms}); };
    }

    void TearDown() override
    {
        players.clear();
        HostWaitsTest::TearDown();
    }

    // Player 3 as a framer: it stops the datagrams it sends the honest guest
    // through the host 13 s and lets them through 2 s, again and again.
    HonestGuest& stoppingFramer()
    {
        HonestGuest& framer = libraryPlayer(QStringLiteral("Framer"), 3);
        stopGuestsDatagramsThirteenInFifteen(framer.outgoing);
        return framer;
    }

    // Player 3 as a framer whose datagrams to the honest guest come 1,500 ms late.
    HonestGuest& delayingFramer()
    {
        HonestGuest& framer = libraryPlayer(QStringLiteral("Delayer"), 3);
        framer.outgoing.only = [this](quint64 peer) { return peer == guestId; };
        framer.outgoing.delayMs = 1500;
        return framer;
    }

    // Player 3 as the framer's mirror: it drops the honest guest's datagrams
    // the host passed on to it 13 s and takes them 2 s.
    HonestGuest& mirror()
    {
        HonestGuest& mirror = libraryPlayer(QStringLiteral("Mirror"), 3);
        stopGuestsDatagramsThirteenInFifteen(mirror.incoming);
        return mirror;
    }

    // The relay drops what goes to or comes from the honest guest 13 s and
    // passes it 2 s, from now on.
    void stopGuestsDatagramsThirteenInFifteen(DatagramRelay& relay)
    {
        relay.only = [this](quint64 peer) { return peer == guestId; };
        const qint64 from = relay.elapsed();
        relay.passes = [from](qint64 ms) { return (ms - from) % 15000 >= 13000; };
    }

    // A player made of a library peer: joins, takes player slot, confirms
    // every snapshot at once and plays.
    HonestGuest& libraryPlayer(const QString& nickname, int slot)
    {
        QFile file(rom);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        players.push_back(std::make_unique<HonestGuest>(data.path(), std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                                        200 + int(players.size()), nickname));
        HonestGuest& player = *players.back();
        EXPECT_TRUE(player.join(host->access->invite()));
        EXPECT_TRUE(nettest::waitFor([&] { return host->access->hasParticipant(player.id) && !player.signature.isEmpty(); }));
        makePlayer(player.id, slot);
        player.report(true);
        QElapsedTimer waited;
        waited.start();
        while (!(host->access->isReady(player.id) && player.frames > 30) && waited.elapsed() < 30000)
            play(20);
        EXPECT_TRUE(host->access->isReady(player.id)) << host->access->statusText().toStdString();
        const int before = player.frames;
        EXPECT_TRUE(honestGuestPlays() && player.frames > before + 3)
            << "all three play: " << player.frames << " frames of " << player.nickname.toStdString() << ", "
            << honestFrames() << " of the honest guest";
        return player;
    }

    // Runs the event loop with every library player pumped.
    void play(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            for (const auto& player : players)
                player->pump();
            // A wait of 0 or less would never end.
            runFor(std::clamp<int>(int(ms - timer.elapsed()), 1, 20));
        }
    }

    // Plays until done says so or for at most ms.
    void playUntil(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms && !done())
            play(std::min<int>(100, int(ms - timer.elapsed())));
    }

    // The frames the honest guest has run.
    virtual int honestFrames() const { return guest->frames; }

    // The honest guest runs frames while every library player is pumped.
    bool honestGuestPlays()
    {
        const int before = honestFrames();
        play(500);
        return honestFrames() > before + 3;
    }

    // Milliseconds the host charged to id between from and to.
    qint64 lostTo(quint64 id, qint64 from, qint64 to) const
    {
        qint64 total = 0;
        for (const LostCharge& charge : charges) {
            if (charge.at >= from && charge.at <= to && charge.peer == id)
                total += charge.ms;
        }
        return total;
    }

    // The most charged to id in any two minutes between from and to (the
    // whole span when it is shorter), as a share of two minutes.
    double mostChargedShare(quint64 id, qint64 from, qint64 to) const
    {
        const qint64 window = std::min(kTwoMinutes, to - from);
        double most = 0;
        for (qint64 start = from; start + window <= to; start += 1000)
            most = std::max(most, double(lostTo(id, start, start + window)) / double(window));
        return most;
    }

    // The most charged to id in any two minutes, as a share of two minutes.
    double mostChargedOfTwoMinutes(quint64 id) const
    {
        double most = 0;
        for (qint64 start = -kTwoMinutes; start <= clock.elapsed(); start += 1000)
            most = std::max(most, double(lostTo(id, start, start + kTwoMinutes)) / double(kTwoMinutes));
        return most;
    }

    // The fewest of the host's frames in any two minutes between from and to
    // (the whole span when it is shorter), as a share of its rate at rest.
    double leastRealShare(qint64 from, qint64 to) const
    {
        const qint64 window = std::min(kTwoMinutes, to - from);
        double least = 1e9;
        for (qint64 start = std::max<qint64>(from, 0); start + window <= to; start += 100)
            least = std::min(least, double(framesAt(start + window) - framesAt(start)) / (restRate * double(window)));
        return least;
    }

    // The milliseconds the host's game fell behind its rate at rest.
    double behindMs(qint64 from, qint64 to) const
    {
        return double(to - from) - double(framesAt(to) - framesAt(from)) / restRate;
    }

    bool timedOutNamed(quint64 id) const
    {
        return std::any_of(reports.begin(), reports.end(), [&](const Report& report) {
            return report.stats.value(QStringLiteral("timedOut")).toArray().contains(QString::number(id));
        });
    }

    // An attack on the link of a library player 3 beside the honest guest:
    // the host charges its lost time to the attacker and next to nothing to
    // the honest guest, who plays on. The attack runs until the
    // attacker is cut or for attackMs; an attacker whose link ends
    // (timesOut) comes back each time in its turn. The host keeps half its
    // rate over any two minutes from the attack's start and three quarters
    // after the attack (over two minutes, or the half minute after it in the
    // short run); the attacker is charged at most its share of any two
    // minutes.
    void expectAttackCharged(HonestGuest& attacker, int attackMs, bool timesOut)
    {
        const qint64 start = clock.elapsed();
        attacker.comesBack = timesOut;
        const int epochsBefore = attacker.epochsPlayed;
        const auto attackOver = [&] { return kCutsOnLostTime && cutWithReason(attacker); };
        playUntil(attackOver, attackMs);
        const qint64 end = clock.elapsed();
        // The attack stops: the honest guest plays on (unless the game holds
        // for a link that ended, until the controller takes it out).
        for (DatagramRelay* relay : {&attacker.outgoing, &attacker.incoming}) {
            relay->passes = nullptr;
            relay->delayMs = 0;
        }
        play(3000);
        const qint64 lost = lostTo(attacker.id, start, end + 3000);
        const bool traced = std::getenv("VC_RUNNING_WAITS_TRACE") != nullptr;
        if (traced)
            printTrace(attacker, start);
        // Up to the attack's end: what the cut's own hand-off costs is none
        // of the attacker's lost time.
        const double behind = behindMs(start, end);
        const double guestShare = mostChargedShare(guestId, start, clock.elapsed());
        std::printf("attack %.0f s: host %.1f frames/s at rest, least share while it lasts %.2f; fell behind %.0f ms, charged to the "
                    "attacker %lld ms, most charged to the honest guest %.1f %% of a window (left unpumped %lld ms)\n",
                    double(end - start) / 1000, restRate * 1000, leastRealShare(start, end), behind,
                    static_cast<long long>(lost), guestShare * 100,
                    static_cast<long long>(guestStalledMs(start, clock.elapsed())));
        EXPECT_GE(double(lost), behind * 0.8) << "the attacker is charged what the host lost to it";
        EXPECT_LE(double(lost), behind * 1.05 + 1500);
        EXPECT_LT(guestShare, 0.05) << "the honest guest is charged nothing it does not cause";
        EXPECT_EQ(timedOutNamed(attacker.id), timesOut);
        EXPECT_FALSE(timedOutNamed(guestId));
        EXPECT_TRUE(host->access->hasParticipant(guestId)) << "the honest guest stays";
        if (!timesOut || kCutsOnLostTime) {
            EXPECT_TRUE(honestGuestPlays()) << "and plays on";
        }
        // A course this run did not expect is shown whole.
        if (HasFailure() && !traced)
            printTrace(attacker, start);
        if (!kCutsOnLostTime)
            return;
        if (timesOut) {
            EXPECT_GT(attacker.epochsPlayed, epochsBefore) << "back in the roster in its turn after its link ended";
        } else {
            EXPECT_TRUE(cutWithReason(attacker)) << statuses.join(u'\n').toStdString();
        }
        // The share is checked each second on reports that come each second.
        EXPECT_LE(mostChargedOfTwoMinutes(attacker.id), 0.25 + 2000.0 / double(kTwoMinutes))
            << "a quarter of any two minutes, a report and a tick";
        const qint64 until = std::max(start + kTwoMinutes, end + duration(int(kTwoMinutes), 30000));
        play(int(std::max<qint64>(0, until - clock.elapsed())));
        const double during = leastRealShare(start, clock.elapsed());
        const double after = leastRealShare(end, clock.elapsed());
        std::printf("attack over after %.1f s; least share in two minutes from its start %.2f, over the %.0f s after "
                    "it %.2f\n",
                    double(end - start) / 1000, during, double(clock.elapsed() - end) / 1000, after);
        EXPECT_GE(during, 0.5);
        EXPECT_GE(after, 0.75);
        EXPECT_TRUE(honestGuestPlays());
    }

    // The host's reports and its budget's charges from start on, the
    // attacker's and the guest's frames, the guest's unpumped stretches and
    // every status text.
    void printTrace(const HonestGuest& attacker, qint64 start) const
    {
        for (const Report& report : reports)
            std::printf("%lld %s\n", static_cast<long long>(report.at - start),
                        QJsonDocument(report.stats).toJson(QJsonDocument::Compact).constData());
        for (const LostCharge& charge : charges)
            std::printf("%lld charged %llu %lld ms\n", static_cast<long long>(charge.at - start),
                        static_cast<unsigned long long>(charge.peer), static_cast<long long>(charge.ms));
        std::printf("attacker %d frames, failure '%s'; guest %d frames\n", attacker.frames, attacker.failure().c_str(),
                    honestFrames());
        for (const auto& [at, charged] : holds) {
            if (at >= start)
                std::printf("%lld budget charges %s\n", static_cast<long long>(at - start),
                            qPrintable(QStringList(charged.begin(), charged.end()).join(u',')));
        }
        for (const auto& [from, to] : guestStalls)
            std::printf("guest unpumped from %lld ms for %lld ms\n", static_cast<long long>(from - start),
                        static_cast<long long>(to - from));
        for (const QString& status : statuses)
            std::printf("status: %s\n", qPrintable(status));
    }

    QObject context;
    std::vector<std::unique_ptr<HonestGuest>> players;
    std::vector<Report> reports;
    std::vector<LostCharge> charges;
};

} // namespace hostwaits
