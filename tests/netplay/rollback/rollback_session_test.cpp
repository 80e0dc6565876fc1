// The rollback session on a real console with a real library session: a
// host alone, and a client that watches.
#include "netplay/rollback/rollback_session.h"

#include "lib/rbk/rbk.h"
#include "netplay/rollback/rollback_callbacks.h"
#include "rollback_console.h"
#include "rollback_session_access.h"

#include <QJsonArray>
#include <QtEndian>

#include <array>
#include <stdexcept>
#include <utility>
#include <vector>
#include <string>

#include <chrono>
#include <thread>

namespace {

QJsonArray roster(std::initializer_list<std::pair<const char*, int>> entries)
{
    QJsonArray array;
    for (const auto& [id, role] : entries)
        array.append(QJsonObject {{"id", id}, {"role", role}});
    return array;
}

struct SentDatagram {
    quint64 peer = 0;
    QByteArray bytes;
};

using RollbackSessionTest = RollbackConsoleTest;

// Runs frames the way the run loop does; false when a frame could not run.
bool runFrames(RollbackSession& session, CoreHost& host, int frames, quint16 pad = 0)
{
    for (int frame = 0; frame < frames; ++frame) {
        FrameInput local;
        local.pads[0] = pad;
        FrameInput merged;
        QString error;
        int result = 1;
        for (int attempt = 0; attempt < 2000 && result == 1; ++attempt) {
            result = session.synchronizeInput(local, merged, error);
            if (result == 1) {
                EXPECT_TRUE(session.idle(error)) << error.toStdString();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (result != 0) {
            ADD_FAILURE() << "synchronizeInput " << result << " " << error.toStdString();
            return false;
        }
        applyFrameInput(host, merged);
        host.runFrame(true, false);
        if (!session.advanceFrame(error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
    }
    return true;
}

TEST_F(RollbackSessionTest, AHostAloneRunsAndConfirmsEveryFrameInOrder)
{
    const auto session = RollbackSession::create();
    std::vector<SentDatagram> sent;
    QString error;
    ASSERT_TRUE(session->start(host, 3, roster({{"0", 1}}), 0,
                               [&](quint64 peer, const QByteArray& bytes) { sent.push_back({peer, bytes}); }, error))
        << error.toStdString();
    EXPECT_TRUE(session->isActive());
    session->setConfirmedFrameTracking(true);
    session->setRewindCapture(true);
    int confirmations = 0;
    std::vector<int> rewindFrames;
    for (int step = 0; step < 40; ++step) {
        ASSERT_TRUE(runFrames(*session, host, 1, quint16(step)));
        session->processConfirmedFrames([&](const QByteArray&) { ++confirmations; });
        ConfirmedRewindState state;
        while (session->takeConfirmedRewindState(state))
            rewindFrames.push_back(state.frame);
    }
    EXPECT_EQ(session->currentFrame(), 40);
    EXPECT_EQ(confirmations, 40);
    ASSERT_FALSE(rewindFrames.empty());
    EXPECT_TRUE(std::is_sorted(rewindFrames.begin(), rewindFrames.end()));
    EXPECT_EQ(std::adjacent_find(rewindFrames.begin(), rewindFrames.end()), rewindFrames.end());
    EXPECT_LE(rewindFrames.back(), 40);
    EXPECT_TRUE(sent.empty());

    QJsonObject stats;
    EXPECT_FALSE(session->statsJson(stats, true)); // within the first second
    session->reset();
    EXPECT_FALSE(session->isActive());
}

TEST_F(RollbackSessionTest, StartsEveryRosterTheLibraryCanHold)
{
    QJsonArray full;
    for (int k = 0; k < 32; ++k)
        full.append(QJsonObject {{"id", QString::number(k)}, {"role", 1 + k % 2}});
    QJsonArray watched = roster({{"0", 1}});
    for (int k = 1; k < 32; ++k)
        watched.append(QJsonObject {{"id", QString::number(100 + k)}, {"role", 0}});
    struct Case {
        const char* name;
        QJsonArray roster;
        quint64 localId;
    };
    const Case cases[] = {
        {"32 players, 31 of them remote", full, 0},
        {"a client among 32 players", full, 17},
        {"the host with 31 spectators", watched, 0},
        {"the host playing with role 0", roster({{"0", 0}, {"9", 1}}), 0},
    };
    for (const Case& item : cases) {
        const auto session = RollbackSession::create();
        QString error;
        EXPECT_TRUE(session->start(host, 1, item.roster, item.localId, [](quint64, const QByteArray&) {}, error))
            << item.name << ": " << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << item.name;
        EXPECT_TRUE(session->isActive()) << item.name;
    }
}

TEST_F(RollbackSessionTest, AClientWithRole0WatchesTheHost)
{
    const auto session = RollbackSession::create();
    std::vector<SentDatagram> sent;
    QString error;
    const quint64 epoch = 0x1122334455667788;
    ASSERT_TRUE(session->start(host, epoch, roster({{"0", 1}, {"5", 0}, {"6", 2}}), 5,
                               [&](quint64 peer, const QByteArray& bytes) { sent.push_back({peer, bytes}); }, error))
        << error.toStdString();
    for (int k = 0; k < 50 && sent.empty(); ++k) {
        ASSERT_TRUE(session->idle(error)) << error.toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(sent.empty());
    for (const SentDatagram& datagram : sent) {
        EXPECT_EQ(datagram.peer, 0u);
        ASSERT_GT(datagram.bytes.size(), 8);
        EXPECT_EQ(qFromBigEndian<quint64>(datagram.bytes.constData()), epoch);
    }
    // A watcher has no local input to give and no rewind history.
    FrameInput merged;
    EXPECT_EQ(session->synchronizeInput(FrameInput {}, merged, error), 1);
    EXPECT_FALSE(session->localInputSubmitted());
    ConfirmedRewindState state;
    EXPECT_FALSE(session->takeConfirmedRewindState(state));
}

TEST_F(RollbackSessionTest, APicoGameTakesFivePlayersAtMost)
{
    host.picoProfile = 1;
    QJsonArray five;
    for (int k = 0; k < 5; ++k)
        five.append(QJsonObject {{"id", QString::number(k)}, {"role", 1}});
    QJsonArray six = five;
    six.append(QJsonObject {{"id", "5"}, {"role", 1}});
    six.append(QJsonObject {{"id", "6"}, {"role", 0}});
    const auto session = RollbackSession::create();
    QString error;
    EXPECT_FALSE(session->start(host, 1, six, 0, [](quint64, const QByteArray&) {}, error));
    EXPECT_EQ(error, "Для Pico доступно до пяти активных участников; остальные могут быть зрителями.");
    EXPECT_TRUE(session->start(host, 1, five, 3, [](quint64, const QByteArray&) {}, error)) << error.toStdString();
    host.picoProfile = 0;
}

TEST_F(RollbackSessionTest, AClientWatchesTheHostWhereverTheRosterListsIt)
{
    const auto session = RollbackSession::create();
    std::vector<SentDatagram> sent;
    QString error;
    ASSERT_TRUE(session->start(host, 4, roster({{"8", 1}, {"5", 0}, {"0", 2}}), 5,
                               [&](quint64 peer, const QByteArray& bytes) { sent.push_back({peer, bytes}); }, error))
        << error.toStdString();
    for (int k = 0; k < 50 && sent.empty(); ++k) {
        ASSERT_TRUE(session->idle(error)) << error.toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().peer, 0u);
}

// The host's session with a spectator that answers and a player that never
// does: once the spectator's handshake ended the host waits on the player
// only, and its report no longer names the spectator as handshaking.
TEST_F(RollbackSessionTest, AHostStopsWaitingOnASpectatorWhoseHandshakeEnded)
{
    const QJsonArray lineup = roster({{"0", 1}, {"3", 2}, {"8", 0}});
    const auto hostSession = RollbackSession::create();
    const auto spectator = RollbackSession::create();
    std::vector<SentDatagram> toSpectator;
    std::vector<SentDatagram> toHost;
    QString error;
    ASSERT_TRUE(hostSession->start(host, 6, lineup, 0,
                                   [&](quint64 peer, const QByteArray& bytes) {
                                       if (peer == 8)
                                           toSpectator.push_back({peer, bytes});
                                   },
                                   error))
        << error.toStdString();
    ASSERT_TRUE(spectator->start(host, 6, lineup, 8,
                                 [&](quint64 peer, const QByteArray& bytes) { toHost.push_back({peer, bytes}); }, error))
        << error.toStdString();
    const auto waitedOn = [&] {
        std::array<RollbackWait, 8> waits {};
        const int count = hostSession->waitedOn(waits.data(), int(waits.size()));
        return idsOf(waits.data(), count);
    };
    EXPECT_EQ(waitedOn(), (std::vector<quint64> {3, 8}));
    QJsonObject stats;
    bool reported = false;
    for (int k = 0; k < 600 && (!reported || waitedOn() != std::vector<quint64> {3}); ++k) {
        ASSERT_TRUE(hostSession->idle(error)) << error.toStdString();
        for (const SentDatagram& datagram : std::exchange(toSpectator, {}))
            spectator->receiveDatagram(0, datagram.bytes);
        ASSERT_TRUE(spectator->idle(error)) << error.toStdString();
        for (const SentDatagram& datagram : std::exchange(toHost, {}))
            hostSession->receiveDatagram(8, datagram.bytes);
        reported = hostSession->statsJson(stats, false) || reported;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(waitedOn(), (std::vector<quint64> {3})) << "the spectator took its handshake";
    ASSERT_TRUE(reported);
    EXPECT_EQ(stats.value("handshaking").toArray(), (QJsonArray {"3"}));
}

// The host lets participants go from its running epoch: a dropped spectator
// is waited on no more, a dropped player neither, nor named as ended; the
// game then runs with the player's input empty.
TEST_F(RollbackSessionTest, TheHostsEpochGoesOnWithoutADroppedParticipant)
{
    const auto hostSession = RollbackSession::create();
    QString error;
    ASSERT_TRUE(hostSession->start(host, 6, roster({{"0", 1}, {"3", 2}, {"8", 0}}), 0,
                                   [](quint64, const QByteArray&) {}, error))
        << error.toStdString();
    const auto waitedOn = [&] {
        std::array<RollbackWait, 8> waits {};
        const int count = hostSession->waitedOn(waits.data(), int(waits.size()));
        return idsOf(waits.data(), count);
    };
    ASSERT_EQ(waitedOn(), (std::vector<quint64> {3, 8}));
    ASSERT_TRUE(hostSession->dropParticipant(8, error)) << error.toStdString();
    ASSERT_TRUE(hostSession->idle(error)) << error.toStdString();
    EXPECT_EQ(waitedOn(), (std::vector<quint64> {3})) << "the spectator is waited on no more";

    {
        // Player 2's link ended before the host let it go.
        CurrentRollbackSessionScope scope(hostSession.get());
        rbk::SessionEvent event {rbk::EventDisconnectedFromPeer, {2, 0, 0}};
        EXPECT_TRUE(RollbackCallbacks::onEvent(&event));
    }
    ASSERT_TRUE(hostSession->dropParticipant(3, error)) << error.toStdString();
    ASSERT_TRUE(hostSession->dropParticipant(3, error)) << "twice: " << error.toStdString();
    EXPECT_TRUE(runFrames(*hostSession, host, 20, 0x10)) << "the host plays on alone";
    EXPECT_EQ(waitedOn(), std::vector<quint64> {});
    QJsonObject stats;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(hostSession->statsJson(stats, false));
    EXPECT_FALSE(stats.contains("timedOut")) << "a dropped player's end is no news";
    EXPECT_FALSE(stats.contains("handshaking"));
}

TEST_F(RollbackSessionTest, ReceivesOnlyFromOtherParticipantsOfItsEpoch)
{
    const auto session = RollbackSession::create();
    QString error;
    ASSERT_TRUE(session->start(host, 9, roster({{"0", 1}, {"4", 2}}), 0, [](quint64, const QByteArray&) {}, error));
    QByteArray datagram(20, '\0');
    qToBigEndian(quint64(9), datagram.data());
    // Neither an unknown sender nor the local id reaches the library; the
    // library reads what the participant sent (and drops it as garbage).
    session->receiveDatagram(77, datagram);
    session->receiveDatagram(0, datagram);
    session->receiveDatagram(4, datagram);
    EXPECT_TRUE(session->idle(error)) << error.toStdString();
}

TEST_F(RollbackSessionTest, TheSendHookTagsDatagramsForRosterAddressesOnly)
{
    const auto session = RollbackSession::create();
    std::vector<SentDatagram> sent;
    QString error;
    ASSERT_TRUE(session->start(host, 0xABCDEF, roster({{"0", 1}, {"4", 2}, {"6", 0}}), 0,
                               [&](quint64 peer, const QByteArray& bytes) { sent.push_back({peer, bytes}); }, error));
    sent.clear();
    const QByteArray large(8193, 'x');
    const auto failure = [&](quint32 address, int size) -> std::string {
        try {
            RollbackCallbacks::sendDatagram(session.get(), address, 1, large.constData(), size);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return {};
    };
    EXPECT_EQ(failure(0x0A010002, 8193), "Invalid RBK datagram size");
    EXPECT_EQ(failure(0x0A010002, 0), "Invalid RBK datagram size");
    EXPECT_EQ(failure(0x0A010004, 5), "Unknown RBK endpoint");
    EXPECT_TRUE(sent.empty());
    // The port is not compared; the epoch goes in front, big-endian.
    EXPECT_EQ(failure(0x0A010003, 8192), "");
    EXPECT_EQ(failure(0x0A010002, 3), "");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].peer, 6u);
    EXPECT_EQ(sent[0].bytes.size(), 8200);
    EXPECT_EQ(sent[1].peer, 4u);
    EXPECT_EQ(sent[1].bytes, QByteArray::fromHex("0000000000abcdef") + "xxx");
}

// A player's link that ends fails a guest's session, which asks the host
// for a new snapshot; the host holds its game instead and names the player
// in its next report at once. Nothing else of a link fails either.
TEST_F(RollbackSessionTest, APlayerLostFailsAGuestAndHoldsTheHost)
{
    struct Case {
        const char* name;
        quint64 localId;
        rbk::SessionEvent event;
        bool fails;
        bool holds;
        std::vector<quint64> waitedOn;
    };
    const Case cases[] = {
        {"host, player 2 disconnected", 0, {rbk::EventDisconnectedFromPeer, {2, 0, 0}}, false, true, {3}},
        {"guest, player 1 disconnected", 3, {rbk::EventDisconnectedFromPeer, {1, 0, 0}}, true, false, {}},
        {"host, spectator dropped", 0, {rbk::EventDisconnectedFromPeer, {rbk::kSpectatorHandleBase + 1, 0, 0}}, false,
         false, {}},
        {"host, connection interrupted", 0, {rbk::EventConnectionInterrupted, {2, 12000, 0}}, false, false, {3}},
        {"guest, connection interrupted", 3, {rbk::EventConnectionInterrupted, {1, 12000, 0}}, false, false, {0}},
        {"host, time sync", 0, {rbk::EventTimeSync, {4, 0, 0}}, false, false, {}},
    };
    for (const Case& item : cases) {
        const auto session = RollbackSession::create();
        QString error;
        ASSERT_TRUE(session->start(host, 2, roster({{"0", 1}, {"3", 2}, {"8", 0}, {"9", 0}}), item.localId,
                                   [](quint64, const QByteArray&) {}, error));
        RollbackSessionTestAccess::run(*session);
        {
            CurrentRollbackSessionScope scope(session.get());
            rbk::SessionEvent event = item.event;
            EXPECT_TRUE(RollbackCallbacks::onEvent(&event));
        }
        EXPECT_EQ(session->idle(error), !item.fails) << item.name;
        EXPECT_EQ(error, item.fails ? "RBK participant disconnected" : "") << item.name;
        FrameInput merged;
        EXPECT_EQ(session->synchronizeInput(FrameInput {}, merged, error), item.fails ? 2 : 1) << item.name;
        std::array<RollbackWait, 8> waits {};
        const int count = session->waitedOn(waits.data(), int(waits.size()));
        EXPECT_EQ(idsOf(waits.data(), count), item.waitedOn) << item.name;
        QJsonObject stats;
        // Within the first second only an ended link makes a report due.
        EXPECT_EQ(session->statsJson(stats, true), item.holds) << item.name;
        if (item.holds) {
            EXPECT_EQ(stats.value("timedOut").toArray(), (QJsonArray {"3"})) << item.name;
        }
        EXPECT_FALSE(session->statsJson(stats, true)) << item.name << ": once";
        int frames = 0;
        quint64 peer = 99;
        const bool advised = session->takeTimeSyncAdvice(frames, peer);
        EXPECT_EQ(advised, item.event.code == rbk::EventTimeSync) << item.name;
        if (advised) {
            EXPECT_EQ(frames, 4);
            EXPECT_EQ(peer, 3u) << "the only remote player";
            EXPECT_FALSE(session->takeTimeSyncAdvice(frames, peer)) << "once";
        }
    }
}

TEST_F(RollbackSessionTest, ALowerDelayWaitsForInputThatStaysTheSame)
{
    const auto session = RollbackSession::create();
    QString error;
    ASSERT_TRUE(session->start(host, 3, roster({{"0", 1}}), 0, [](quint64, const QByteArray&) {}, error));
    RollbackSessionTestAccess::allowAutomaticDelay(*session);
    RollbackDelayTuner& delay = RollbackSessionTestAccess::delay(*session);
    delay.changed(2, -20000);
    RollbackDelayTuner::Measure calm;
    calm.fps = 60;
    calm.pingMs = 10;
    calm.framesAdvanced = 60;
    calm.intervalMs = 1000;
    calm.anyNewSample = true;
    for (int vote = 0; vote < 15; ++vote)
        delay.vote(calm, 0);
    ASSERT_EQ(delay.target(), 1);
    // Changing buttons keep the delay; the second frame with the same
    // buttons as the one before lowers it.
    for (const quint16 pad : {1, 2, 3, 4})
        ASSERT_TRUE(runFrames(*session, host, 1, pad));
    EXPECT_EQ(delay.current(), 2);
    ASSERT_TRUE(runFrames(*session, host, 1, 4));
    EXPECT_EQ(delay.current(), 1);
    EXPECT_EQ(delay.target(), 1);
}

} // namespace
