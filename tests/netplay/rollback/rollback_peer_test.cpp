// The rollback session on the primary console against a library peer on its
// own copy of the stand-in module, through the transport hooks and a lossy,
// reordering link: both sides confirm the same states and pictures for every
// frame.
#include "netplay/rollback/rollback_session.h"

#include "library_peer.h"
#include "netplay/rollback/rollback_callbacks.h"
#include "rollback_console.h"
#include "rollback_session_access.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <array>
#include <chrono>
#include <deque>
#include <thread>

namespace {

constexpr quint64 kEpoch = 41;
constexpr quint64 kPeerId = 5;
constexpr int kFrames = 600;

// Scripted pads that change often, with the opposing directions pressed now
// and then.
quint16 scriptedPad(int frame, int seed)
{
    return quint16(((frame / 3 + seed) * 2654435761u) >> 20) & 0x0FFF;
}

// The core state inside a start state, as retro_serialize wrote it.
uint64_t coreStateHash(const QByteArray& startState, qsizetype coreSize)
{
    const QByteArray core = startState.mid(128, coreSize);
    return fnv1a64(std::vector<uint8_t>(core.begin(), core.end()));
}

class RollbackPeerTest : public RollbackConsoleTest {
protected:
    void SetUp() override
    {
        RollbackConsoleTest::SetUp();
        // Both players' pads, taking every button as the peer's console does.
        host.setPortConnected(1, true);
        host.setPortSixButton(0, true);
        host.setPortSixButton(1, true);
        host.runFrame(true, false);
        peer = std::make_unique<LibraryPeer>(folder.filePath("peer_libretro.so").toStdString(), rom, 2, 2);
        ASSERT_TRUE(peer->adoptState(host.serializeState()));
    }

    std::unique_ptr<LibraryPeer> peer;
};

TEST_F(RollbackPeerTest, BothSidesConfirmTheSameStatesOverALossyLink)
{
    LossyLink toPeer(11, 0.05, 0.01, 0, 4);
    LossyLink toHost(12, 0.05, 0.01, 0, 4);
    const auto session = RollbackSession::create();
    QString error;
    const QJsonArray roster {QJsonObject {{"id", "0"}, {"role", 1}}, QJsonObject {{"id", "5"}, {"role", 2}}};
    ASSERT_TRUE(session->start(host, kEpoch, roster, 0,
                               [&](quint64 id, const QByteArray& datagram) {
                                   EXPECT_EQ(id, kPeerId);
                                   toPeer.send(datagram);
                               },
                               error))
        << error.toStdString();
    peer->sendToHost = [&](const QByteArray& bytes) {
        QByteArray datagram(8, '\0');
        qToBigEndian(kEpoch, datagram.data());
        toHost.send(datagram + bytes);
    };
    ASSERT_EQ(peer->start(), rbk::Ok);
    session->setConfirmedFrameTracking(true);
    session->setRewindCapture(true);
    // The picture of each frame's last run on the host, shown or replayed hidden.
    std::map<int, uint64_t> hostPictures;
    RollbackSessionTestAccess::watchReplays(
        *session, [&](int frame) { hostPictures[frame] = pictureHash(host.consoleFrameImage(1)); });

    int confirmations = 0;
    std::vector<ConfirmedRewindState> rewound;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> statsTimes;
    int rollbackEvents = 0;
    qsizetype coreSize = 0;
    {
        CurrentCoreHostScope scope(&host);
        coreSize = qsizetype(host.coreApi.serializeSize());
    }
    ASSERT_GT(coreSize, 0);

    // Until both sides hold every frame's inputs, so that both have rolled
    // back what they predicted wrong.
    while (clock.elapsed() < 60000 && (session->currentFrame() < kFrames || peer->frames() < kFrames
                                       || (rewound.empty() ? -1 : rewound.back().frame) < kFrames - 1
                                       || peer->confirmedFrame() < kFrames - 1)) {
        toPeer.deliver([&](const QByteArray& datagram) {
            ASSERT_EQ(qFromBigEndian<quint64>(datagram.constData()), kEpoch);
            peer->deliver(datagram.mid(8));
        });
        toHost.deliver([&](const QByteArray& datagram) { session->receiveDatagram(kPeerId, datagram); });

        const int hostFrame = session->currentFrame();
        FrameInput local;
        local.pads[0] = scriptedPad(hostFrame, 1);
        FrameInput merged;
        const int result = hostFrame < kFrames ? session->synchronizeInput(local, merged, error) : 1;
        ASSERT_NE(result, 2) << error.toStdString();
        if (result == 0) {
            applyFrameInput(host, merged);
            host.runFrame(true, false);
            hostPictures[hostFrame] = pictureHash(host.consoleFrameImage(1));
            ASSERT_TRUE(session->advanceFrame(error)) << error.toStdString();
        } else {
            ASSERT_TRUE(session->idle(error)) << error.toStdString();
        }
        session->processConfirmedFrames([&](const QByteArray&) { ++confirmations; });
        ConfirmedRewindState state;
        while (session->takeConfirmedRewindState(state)) {
            EXPECT_LE(state.frame, peer->frames() + 1);
            EXPECT_TRUE(rewound.empty() || state.frame > rewound.back().frame);
            rewound.push_back(state);
        }
        QJsonObject stats;
        if (session->statsJson(stats, true)) {
            statsTimes.push_back(clock.elapsed());
            rollbackEvents += stats.value("rollbackEvents").toInt();
        }

        if (peer->frames() < kFrames)
            peer->step(scriptedPad(peer->frames(), 2));
        else
            peer->idle();
        ASSERT_EQ(peer->failure, "");
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_EQ(session->currentFrame(), kFrames);
    ASSERT_EQ(peer->frames(), kFrames);

    // Every confirmed frame's state, from the host's rewind history, is the
    // state the peer saved last for that frame.
    ASSERT_FALSE(rewound.empty());
    int compared = 0;
    std::vector<int> mismatched;
    for (const ConfirmedRewindState& state : rewound) {
        const auto saved = peer->savedStates.find(state.frame);
        if (saved == peer->savedStates.end())
            continue;
        if (coreStateHash(state.state, coreSize) != saved->second)
            mismatched.push_back(state.frame);
        ++compared;
    }
    EXPECT_EQ(mismatched, std::vector<int> {}) << "frames whose confirmed states differ";
    EXPECT_GE(compared, kFrames - 10);
    // The state at the start of the frame after the last confirmed one may come too.
    EXPECT_GE(rewound.back().frame, kFrames - 1);
    EXPECT_LE(rewound.back().frame, kFrames);
    // Every frame's picture, as each side made it last, is the same.
    std::vector<int> differentPictures;
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto hostPicture = hostPictures.find(frame);
        const auto peerPicture = peer->pictures.find(frame);
        ASSERT_TRUE(hostPicture != hostPictures.end() && peerPicture != peer->pictures.end()) << frame;
        EXPECT_NE(hostPicture->second, 0u) << frame;
        if (hostPicture->second != peerPicture->second)
            differentPictures.push_back(frame);
    }
    EXPECT_EQ(differentPictures, std::vector<int> {}) << "frames whose pictures differ";
    // Achievements saw each confirmed frame once.
    EXPECT_GE(confirmations, kFrames - 10);
    EXPECT_LE(confirmations, kFrames);
    // The link lost and reordered enough for both sides to roll back.
    EXPECT_GT(peer->loads, 0);
    // Statistics at most once a second (read on the test's own clock, to the millisecond).
    for (size_t k = 1; k < statsTimes.size(); ++k)
        EXPECT_GE(statsTimes[k] - statsTimes[k - 1], 998);
    std::printf("rollbacks: host %d (reported), peer %d; confirmed callbacks %d; rewind states %zu\n", rollbackEvents,
                peer->loads, confirmations, rewound.size());
}

// Whom a frame that cannot run waits on: the peer in its handshake, the
// peer whose input stopped at the prediction limit, and, once the host saw
// the peer's link end, that peer while the host's game holds.
TEST_F(RollbackPeerTest, AFrameThatCannotRunNamesThePeerItWaitsOn)
{
    const auto session = RollbackSession::create();
    QString error;
    const QJsonArray roster {QJsonObject {{"id", "0"}, {"role", 1}}, QJsonObject {{"id", "5"}, {"role", 2}}};
    std::deque<QByteArray> toPeer;
    ASSERT_TRUE(session->start(host, kEpoch, roster, 0,
                               [&](quint64, const QByteArray& datagram) { toPeer.push_back(datagram.mid(8)); }, error));
    bool peerSends = true;
    peer->sendToHost = [&](const QByteArray& bytes) {
        QByteArray datagram(8, '\0');
        qToBigEndian(kEpoch, datagram.data());
        if (peerSends)
            session->receiveDatagram(kPeerId, datagram + bytes);
    };
    const auto waitedOn = [&] {
        std::array<RollbackWait, 4> waits {};
        const int count = session->waitedOn(waits.data(), int(waits.size()));
        return idsOf(waits.data(), count);
    };
    EXPECT_EQ(waitedOn(), std::vector<quint64> {kPeerId}) << "in its handshake";
    ASSERT_EQ(peer->start(), rbk::Ok);
    // Runs both sides for a number of passes; the host's frames that ran.
    const auto play = [&](int passes) {
        int ran = 0;
        for (int pass = 0; pass < passes; ++pass) {
            while (!toPeer.empty()) {
                peer->deliver(toPeer.front());
                toPeer.pop_front();
            }
            FrameInput merged;
            const int result = session->synchronizeInput(FrameInput {}, merged, error);
            EXPECT_NE(result, 2) << error.toStdString();
            if (result == 0) {
                applyFrameInput(host, merged);
                host.runFrame(true, false);
                EXPECT_TRUE(session->advanceFrame(error)) << error.toStdString();
                ++ran;
            } else {
                EXPECT_TRUE(session->idle(error)) << error.toStdString();
            }
            peer->step(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ran;
    };
    play(400);
    ASSERT_GT(session->currentFrame(), 100);
    peerSends = false;
    play(100);
    EXPECT_EQ(play(100), 0) << "the host stands at the prediction limit";
    EXPECT_EQ(waitedOn(), std::vector<quint64> {kPeerId});
    peerSends = true;
    EXPECT_GT(play(400), 0) << "and goes on once the input comes";
    {
        CurrentRollbackSessionScope scope(session.get());
        rbk::SessionEvent ended {rbk::EventDisconnectedFromPeer, {2, 0, 0}};
        RollbackCallbacks::onEvent(&ended);
    }
    EXPECT_EQ(play(200), 0) << "the host holds once the peer's link ended";
    EXPECT_EQ(waitedOn(), std::vector<quint64> {kPeerId});
    ASSERT_EQ(peer->failure, "");
}

} // namespace
