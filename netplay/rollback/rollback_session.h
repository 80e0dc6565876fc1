#pragma once

#include "lib/rbk/rbk_types.h"
#include "netplay/rollback/frame_input.h"
#include "netplay/rollback/player_input.h"
#include "netplay/rollback/rollback_confirmed_frames.h"
#include "netplay/rollback/rollback_delay_tuner.h"
#include "netplay/rollback/rollback_inbound_queue.h"
#include "netplay/rollback/rollback_link_watch.h"
#include "netplay/rollback/rollback_machine.h"
#include "netplay/rollback/rollback_peer_quality.h"
#include "netplay/rollback/rollback_roster.h"
#include "netplay/rollback/rollback_state_pool.h"
#include "netplay/rollback/rollback_wait.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CoreHost;

namespace rbk {
class RbkSession;
}

// Where outgoing rollback datagrams go: the participant's id and the
// epoch-tagged bytes.
using RollbackDatagramSink = std::function<void(quint64 peerId, const QByteArray& datagram)>;

// A confirmed frame's saved state with its preview, for the host's rewind
// history.
struct ConfirmedRewindState {
    QByteArray state;
    QImage image;
    double aspect = 0;
    QImage linkImage;
    double linkAspect = 0;
    PortInputSnapshot ports {};
    FrameInput input;
    int frame = 0;
    bool imagesInherited = false;
    bool tallVideo = false;
};

// The run loop's rollback session: a rollback library session started from
// the netplay roster on the emulation thread, whose datagrams travel through
// the sink and receiveDatagram with the session's epoch in front. It merges
// every player's input for each frame, keeps the library's states in a
// fixed pool and hands achievements and the host's rewind history only
// frames every peer confirmed. A failure is kept: every later call reports
// it until reset.
//
// On the host a player's link that ends is no failure: the game holds
// (synchronizeInput answers 1) and every later report of the epoch names the
// player under "timedOut", the first one as soon as it may go; the roster
// without the player starts the next epoch, or the host drops the player and
// the epoch goes on with its input empty. On a guest it fails the session,
// which asks the host for a new snapshot. Whoever a waiting frame waits on is
// named by waitedOn: the links in their handshake before the game runs, the
// ended links, then the interrupted ones, then the player whose input or view
// the library says bounds the confirmed frame, with the player whose input
// that one lacks.
class RollbackSession {
public:
    static std::unique_ptr<RollbackSession> create();
    ~RollbackSession();

    RollbackSession(const RollbackSession&) = delete;
    RollbackSession& operator=(const RollbackSession&) = delete;

    // Closes the library session and forgets everything, the stored error too.
    void reset();
    // Starts the library session of epoch for the roster; false, inactive,
    // with the reason in error.
    bool start(CoreHost& coreHost, quint64 epoch, const QJsonArray& roster, quint64 localId,
               RollbackDatagramSink sink, QString& error);
    // The same on any console the session may drive.
    bool start(std::unique_ptr<RollbackMachine> machine, quint64 epoch, const QJsonArray& roster, quint64 localId,
               RollbackDatagramSink sink, QString& error);
    bool isActive() const { return m_state->library != nullptr; }

    // 0: merged holds every player's input for the next frame; 1: not yet
    // (try again in a millisecond); 2: failed, error says why.
    int synchronizeInput(const FrameInput& local, FrameInput& merged, QString& error);
    // The last synchronizeInput handed the local input over.
    bool localInputSubmitted() const { return m_state->localInputSubmitted; }
    // After the frame of the merged input ran.
    bool advanceFrame(QString& error);
    // Lets the library handle datagrams and timers; true without a session.
    bool idle(QString& error);
    // On the host: the epoch goes on without the participant at once. A
    // player's input is empty from then on and its link holds nothing; a
    // spectator is fed no more and the game's start no longer waits for it.
    // False after a failure, with the reason in error.
    bool dropParticipant(quint64 id, QString& error);
    // Queues a datagram from a participant; drops what the session cannot use.
    void receiveDatagram(quint64 peerId, const QByteArray& datagram);

    void setConfirmedFrameTracking(bool on);
    // Calls back with the achievement snapshot of each newly confirmed frame
    // (empty when it was not kept), in frame order.
    void processConfirmedFrames(const std::function<void(const QByteArray&)>& callback);

    // Keeps or stops keeping the video frames for rewind entries and
    // previews; a change drops the stored frames.
    void setRewindCapture(bool on);
    // The host's next confirmed state with a preview; false when none is due.
    bool takeConfirmedRewindState(ConfirmedRewindState& state);

    // True at most once a second, with the link quality for the lobby and,
    // until the session runs, the ids of the links still in their handshake
    // ("handshaking"), and the players whose link ended ("timedOut"); a link
    // that ended since the last report makes the next one due at once. Also
    // tunes the input delay when automaticDelay allows it.
    bool statsJson(QJsonObject& stats, bool automaticDelay);
    // The participants a frame that cannot run now waits on, at most
    // capacity of them; their number.
    int waitedOn(RollbackWait* waits, int capacity);
    // The library's advice to wait frames for a slower player, once.
    bool takeTimeSyncAdvice(int& frames, quint64& peerId);
    int currentFrame() const { return m_state->currentFrame; }

private:
    friend class RollbackCallbacks;
    friend class RollbackSessionTestAccess;

    struct State {
        std::unique_ptr<RollbackMachine> machine;
        rbk::RbkSession* library = nullptr;
        int localHandle = -1;
        int inputSize = PlayerInputBytes::kPlainSize;
        int localRole = 0;
        int localInputPort = 0;
        quint32 relativeMask = 0;
        bool localDeviceRelative = false;
        bool localInputSubmitted = false;
        quint64 epoch = 0;
        quint64 localId = 0;
        int currentFrame = 0;
        int emulatedFrame = 0;
        RollbackLineup lineup;
        std::vector<RollbackPlayerInput> playerInputs;
        RollbackInboundQueue inbound;
        RollbackStatePool pool;
        FrameInput mergedInput;
        bool rewindCapture = false;
        int captureStartFrame = 0;
        int lastRewindFrame = 0;
        RollbackConfirmedFrames confirmed;
        RollbackDatagramSink datagramSink;
        bool running = false;
        // The library handles and ids of the links whose handshake runs.
        std::vector<std::pair<int, quint64>> handshaking;
        // The host's spectators: library handle and id.
        std::vector<std::pair<int, quint64>> spectators;
        RollbackLinkWatch links;
        bool localInputAdded = false;
        std::vector<RollbackPeerQuality> peerQuality;
        QElapsedTimer statsTimer;
        qint64 lastStatsMs = 0;
        qint64 framesAtLastStats = 0;
        int rollbackFrames = 0;
        int rollbackEvents = 0;
        int maxRollbackFrames = 0;
        int currentRollbackLength = 0;
        bool autoDelay = false;
        std::array<quint8, PlayerInputBytes::kPicoSize> previousLocalInput {};
        bool previousLocalInputValid = false;
        RollbackDelayTuner delay;
        std::array<quint8, rbk::kMaxPlayers * PlayerInputBytes::kPicoSize> inputBuffer {};
        QString storedError;
        // Told the frame each hidden replay ran; the tests read its picture.
        std::function<void(int frame)> replayWatcher;
    };

    RollbackSession();

    bool startLibrary(QString& error);
    bool addPlayers(QString& error);
    void readLocalPort(const QJsonObject& description);
    // The library's frame inputs of every player, decoded and merged.
    int synchronizeLibraryInput();
    FrameInput mergeLibraryInput();
    int submitLocalInput(const FrameInput& local);
    bool mayLowerDelay(const quint8* bytes) const;
    void handshakeEnded(int handle);
    // A library event about a player's link.
    void linkEvent(const rbk::SessionEvent& event);
    int laggingPeerHandle();
    quint64 playerId(int handle) const;
    // Keeps the text as the session's failure and reports it.
    int failWith(const QString& text, QString& error);
    bool isFailed(QString& error) const;
    // Runs a library call that returns a result code, as the current session;
    // false after a failure the call reported, returned or threw.
    template <typename Call>
    bool callLibrary(Call&& call, QString& error);
    void updateDelay(bool allSamplesValid, bool anyNewSample, int overallPing, int overallJitter, qint64 interval,
                     qint64 nowMs);

    std::unique_ptr<State> m_state;
};
