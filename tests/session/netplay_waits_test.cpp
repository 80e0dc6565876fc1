// The host's frames that a player's input costs, in real time: the run loop
// on the test thread hosts the stand-in core's game, a library peer on its
// own copy of the module plays player 2 over a link in the test, and the
// quality reports say whom the lost time is charged to. Whatever a player
// costs is charged to it, what a report held back could not take comes with
// the next one, a player whose link ends holds the game and is named at
// once, and a slower player slows the host evenly instead of holding it at
// the prediction limit.
#include "standin_loop_test.h"

#include "tests/netplay/rollback/library_peer.h"
#include "tests/netplay/rollback/rollback_session_access.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QtEndian>

#include <cmath>
#include <optional>

namespace {

constexpr quint64 kGuestId = 5;
constexpr int kPredictionLimit = 8;

struct Report {
    qint64 at = 0;
    QJsonObject stats;
};

class NetplayWaitsTest : public StandInLoopTest {
protected:
    void SetUp() override
    {
        StandInLoopTest::SetUp();
        EmulationSession* const s = session.get();
        QObject::connect(s, &EmulationSession::networkDatagramReady, &context,
                         [this](quint64 peer, const QByteArray& datagram) {
                             session->networkDatagramTaken();
                             if (peer == kGuestId && datagram.size() > 8 && guest)
                                 guest->deliver(datagram.mid(8));
                         });
        QObject::connect(s, &EmulationSession::networkQualityChanged, &context, [this](const QJsonObject& stats) {
            reports.push_back({clock.elapsed(), stats});
            if (takeReports)
                session->networkQualityTaken();
        });
        QObject::connect(s, &EmulationSession::networkResyncRequested, &context, [this] { ++resyncs; });
        QObject::connect(s, &EmulationSession::networkModeFailed, &context,
                         [this](const QString& error) { failures << error; });
        QObject::connect(s, &EmulationSession::networkSnapshotReady, &context,
                         [this](const QByteArray&) { session->networkSnapshotTaken(); });
    }

    void TearDown() override
    {
        guest.reset();
        StandInLoopTest::TearDown();
    }

    // Hosts the toy game with the library peer as player 2 and plays until
    // both run.
    void hostWithGuest()
    {
        SessionCommand open = command(CommandKind::OpenGame, -1);
        open.path = writeGame(QStringLiteral("host.md"));
        execute(open);
        ASSERT_TRUE(loop->coreHost.gameLoaded);
        session->startNetplaySession(1, QStringLiteral("0123456789abcdef0123456789abcdef"));
        loop->runPass();
        session->applyNetworkRoster(R"([{"id":"0","role":1},{"id":"5","role":2}])");
        loop->runPass();
        ASSERT_EQ(loop->netplay.epoch(), 2u);
        guest = std::make_unique<LibraryPeer>(data.filePath(QStringLiteral("peer_libretro.so")).toStdString(), rom(),
                                              2, 2);
        guest->sendToHost = [this](const QByteArray& bytes) {
            if (!guestSends)
                return;
            QByteArray datagram(8, Qt::Uninitialized);
            qToBigEndian(loop->netplay.epoch(), datagram.data());
            session->deliverNetworkDatagram(kGuestId, datagram + bytes);
        };
        ASSERT_EQ(guest->start(), rbk::Ok);
        clock.start();
        playFor(1500);
        ASSERT_GT(loop->rollbackSession->currentFrame(), 40) << "the host plays with its guest";
        ASSERT_EQ(guest->failure, "");
    }

    std::vector<uint8_t> rom()
    {
        QFile file(data.filePath(QStringLiteral("host.md")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Runs host passes for ms of real time; the guest plays a frame whenever
    // its own schedule, slowdown times slower than the host's, says one is due.
    // Both share the test's thread, and a pass held up by the machine's load
    // catches the host's schedule up before the guest's turn: a guest in step
    // (no slowdown) also plays every frame the host played.
    void playFor(qint64 ms)
    {
        const qint64 end = clock.elapsed() + ms;
        while (clock.elapsed() < end) {
            loop->runPass();
            const double period = 1000.0 / loop->coreHost.avInfo.timing.fps * guestSlowdown;
            if (!guestStart)
                guestStart = clock.elapsed() - qint64(double(guest->frames()) * period);
            int due = int(double(clock.elapsed() - *guestStart) / period);
            if (guestSlowdown == 1.0)
                due = std::max(due, loop->rollbackSession->currentFrame());
            for (int k = 0; k < 4 && guest->frames() < due && guest->step(quint16(guest->frames() / 5)); ++k) {
            }
            guest->idle();
            lead = std::max(lead, loop->rollbackSession->currentFrame() - guest->frames());
        }
    }

    // The milliseconds the reports charged to the guest, and to anyone else.
    qint64 lostTo(quint64 id, bool others = false) const
    {
        qint64 total = 0;
        for (const Report& report : reports) {
            for (const QJsonValue& entry : report.stats.value(QStringLiteral("lost")).toArray()) {
                const bool isId = entry[QStringLiteral("id")].toString() == QString::number(id);
                if (isId != others)
                    total += entry[QStringLiteral("ms")].toInteger();
            }
        }
        return total;
    }

    double period() const { return 1000.0 / loop->coreHost.avInfo.timing.fps; }

    std::unique_ptr<LibraryPeer> guest;
    bool guestSends = true;
    double guestSlowdown = 1.0;
    std::optional<qint64> guestStart;
    int lead = 0;
    bool takeReports = true;
    QElapsedTimer clock;
    std::vector<Report> reports;
    int resyncs = 0;
    QStringList failures;
};

// The guest's datagrams stop for 2 s while the controller takes no report:
// the host's game stands still and the time it loses is charged to the
// guest, all of it in the reports that follow, in whole milliseconds;
// nothing is charged while both play, nobody else is charged, and no
// resynchronisation is asked for.
TEST_F(NetplayWaitsTest, AStalledGuestIsChargedWhatTheHostLosesAndHeldReportsKeepIt)
{
    hostWithGuest();
    playFor(1000);
    const qint64 handshake = lostTo(kGuestId);
    playFor(2000);
    EXPECT_EQ(lostTo(kGuestId), handshake) << "a guest in step costs nothing";
    const size_t before = reports.size();
    const int framesBefore = loop->rollbackSession->currentFrame();
    takeReports = false;
    guestSends = false;
    playFor(2000);
    guestSends = true;
    playFor(300);
    const int stalledFrames = loop->rollbackSession->currentFrame() - framesBefore;
    EXPECT_EQ(reports.size(), before + 1) << "one report goes, the next waits for the controller";
    takeReports = true;
    session->networkQualityTaken();
    playFor(2500);
    ASSERT_GE(reports.size(), before + 3);
    // About 2 s less the frames the host ran into the stall and the part of
    // the wait that the cadence catches up, and at most the 200 ms the guest
    // takes to send its inputs again.
    const qint64 lost = lostTo(kGuestId) - handshake;
    std::printf("lost to the guest %lld ms over a 2000 ms stall; the host ran %d frames meanwhile\n",
                static_cast<long long>(lost), stalledFrames);
    EXPECT_GE(lost, 2000 - qint64(12 * period()));
    EXPECT_LE(lost, 2200 + qint64(2 * period()));
    EXPECT_LE(stalledFrames, 18 + 12) << "the host stood still";
    EXPECT_EQ(lostTo(kGuestId, true), 0);
    for (const Report& report : reports) {
        for (const QJsonValue& entry : report.stats.value(QStringLiteral("lost")).toArray())
            EXPECT_GE(entry[QStringLiteral("ms")].toInteger(), 1);
    }
    EXPECT_EQ(resyncs, 0);
    EXPECT_EQ(guest->failure, "");
}

// The guest goes silent for good: at the library's disconnect timeout the
// host's game holds without asking for a resynchronisation, and a report
// names the guest under "timedOut" at once, not a second later; the whole
// wait is charged to it.
TEST_F(NetplayWaitsTest, AHostWhosePlayerTimesOutHoldsAndNamesItAtOnce)
{
    hostWithGuest();
    guestSends = false;
    const qint64 silentFrom = clock.elapsed();
    std::optional<qint64> endedAt;
    while (clock.elapsed() - silentFrom < 20000 && !endedAt) {
        playFor(1);
        if (RollbackSessionTestAccess::endedLinks(*loop->rollbackSession) > 0)
            endedAt = clock.elapsed();
    }
    ASSERT_TRUE(endedAt) << "the link never ended";
    EXPECT_GE(*endedAt - silentFrom, 15000);
    const int framesWhenEnded = loop->rollbackSession->currentFrame();
    playFor(100);
    const auto named = std::find_if(reports.begin(), reports.end(), [](const Report& report) {
        return report.stats.contains(QStringLiteral("timedOut"));
    });
    ASSERT_NE(named, reports.end()) << "no report named the guest";
    EXPECT_LE(named->at - *endedAt, 50) << "the report did not wait for the second";
    EXPECT_EQ(named->stats.value(QStringLiteral("timedOut")).toArray(), (QJsonArray {"5"}));
    playFor(1500);
    EXPECT_EQ(loop->rollbackSession->currentFrame(), framesWhenEnded) << "the game holds";
    EXPECT_TRUE(reports.back().stats.contains(QStringLiteral("timedOut"))) << "every later report names it";
    EXPECT_EQ(resyncs, 0);
    const qint64 silent = clock.elapsed() - silentFrom;
    EXPECT_GE(lostTo(kGuestId), silent - 1000 - qint64(12 * period()));
    EXPECT_LE(lostTo(kGuestId), silent);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

// A guest whose frames come 1 % slower than the host's: the host follows it
// within the prediction limit, never running into it, and is charged no
// more than the frames it runs fewer.
TEST_F(NetplayWaitsTest, ASlowerGuestSlowsTheHostEvenlyAndIsChargedNoMoreThanItCosts)
{
    hostWithGuest();
    guestSlowdown = 1.01;
    guestStart.reset();
    playFor(3000);
    const int hostFrom = loop->rollbackSession->currentFrame();
    const qint64 from = clock.elapsed();
    const qint64 lostBefore = lostTo(kGuestId);
    lead = 0;
    playFor(20000);
    const int hostFrames = loop->rollbackSession->currentFrame() - hostFrom;
    const double atRest = double(clock.elapsed() - from) / period();
    const double framesLost = atRest - hostFrames;
    const qint64 lost = lostTo(kGuestId) - lostBefore;
    std::printf("host %d frames of %.0f at rest in 20 s; %lld ms charged for %.1f frames lost; lead at most %d\n",
                hostFrames, atRest, static_cast<long long>(lost), framesLost, lead);
    EXPECT_LT(lead, kPredictionLimit - 1) << "the host kept within the prediction limit";
    EXPECT_GE(framesLost, atRest * 0.005);
    // The guest's frames run on the host's thread here, so that the host also
    // loses frames to its own load: only the upper bound is the guest's.
    EXPECT_LE(double(lost), (framesLost + 3) * period());
    EXPECT_EQ(resyncs, 0);
    EXPECT_EQ(guest->failure, "");
}

} // namespace
