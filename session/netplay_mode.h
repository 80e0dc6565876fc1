#pragma once

#include "netplay/rollback/frame_input.h"
#include "session/netplay_wait_meter.h"
#include "session/session_command.h"

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <functional>

class SessionRunLoop;
struct RewindPreviewParts;

// The session's side of online play, on the emulation thread: the network
// mode and role, the host's snapshots that start each rollback epoch and
// their application on a guest, the frames the rollback session lets run,
// the host's rewind history of confirmed frames with its previews, and the
// network command kinds. It holds no sockets: payloads leave through the
// session's network signals and come back as commands. A payload it refuses
// changes nothing; a failure is reported through its signal and leaves the
// rollback session stopped until the next snapshot.
//
// A frame that waits on participants says on whom: the time the schedule
// loses to them reaches the controller in the quality reports ("lost"),
// which go at least once a second while an epoch's rollback session exists
// and keep what a report held back by the pending flag could not take. The
// library's advice to wait for a slower player slows the schedule evenly
// rather than letting the game run into the prediction limit.
class NetplayMode {
public:
    explicit NetplayMode(SessionRunLoop& loop);

    // Kinds 34-36, 38, 39, 41-46, 48, 49 and 73.
    void executeCommand(SessionCommand& command);
    // Before the frame of a pass in a network mode: sends a snapshot the host
    // owes, keeps the rollback session and confirmed-frame tracking going
    // and reports the link quality. True when the pass ends here because the
    // peers are not in step.
    bool runHousekeeping();
    // The merged input of every player, applied to the console; false when
    // the frame may not run yet.
    bool synchronizeInput(const FrameInput& local);
    // After a frame ran: tells the rollback session and evaluates the
    // frames every peer confirmed.
    void finishFrame();
    // The host's frame advance while paused: networkStepRequested once per
    // request.
    void announceStep();
    void stepTaken() { m_stepAnnounced = false; }
    // Stops the rollback session; the next snapshot starts it again.
    void stopRollback();
    void tearDown();

    // Host rewind: the frames every peer confirmed into the history, and a
    // history entry back into the console (false when its header does not
    // parse or its state does not load).
    bool captureRewindState();
    bool isRewindEntry(const QByteArray& blob) const;
    bool restoreRewindEntry(const QByteArray& blob);
    // The console's picture, or both consoles stacked with their header
    // while the link cable is on.
    QImage currentPicture(double& aspect, QByteArray& header) const;
    // The header of the stacked pictures a rewind step rebuilt.
    void keepLinkHeader(const QByteArray& header) { m_linkHeader = header; }
    // Keeps the picture a rewind step restored and gives the part the local
    // player sees.
    QImage keepRewindPicture(const QImage& picture, double& aspect);
    void keepRewindStart();
    void dropRewindPicture();
    // The host's rewind progress for its guests, at most every 100 ms.
    void reportRewindProgress(qint64 now, qint64 remaining, qint64 total);
    bool sendRewindPreview(qint64 remaining, qint64 total);

    // The console the local player sees: 2 for role 2 with a link cable.
    int shownConsole() const { return m_shownConsole; }
    // The occupied state slots in a network mode (the session root's).
    quint32 occupiedSlots() const;
    bool hasSessionStates() const;
    // Before a game opens. A host's core without online play ends the
    // session once the game is open, so the game opens as it would outside
    // the session: without the cable the session armed, and it stays open
    // when the session ends.
    void gameOpening();
    // A game was opened or closed: a guest's writes of save RAM stay held
    // until a game is opened or closed outside guest mode.
    void gameChanged(bool opened);
    quint64 epoch() const { return m_epoch; }
    bool rollbackStarted() const;

private:
    // Kind 34 and its parts.
    void changeMode(qint32 mode, const QString& statesFolder);
    bool prepareModeChange(qint32 mode);
    void leaveNetwork();
    // Hosting on a core that has no online play.
    bool hostsWithoutOnlinePlay() const;
    void useSessionStates(qint32 mode, const QString& folder);
    void showHostSlots(quint32 mask);
    void changeRole(qint32 role);
    void applyRoster(const QByteArray& bytes);
    void dropParticipant(quint64 id);
    void switchLinkCable(bool on);
    void grantStep();

    // The host's snapshot.
    void sendSnapshot();
    bool startRollback(const QJsonArray& roster, QString& error);
    QJsonObject snapshotJson(const QJsonObject& configuration);
    void addSnapshotPicture(QJsonObject& json);
    QJsonObject configuration();

    // A guest's snapshot.
    void applySnapshot(const SessionCommand& command);
    bool isStale(const SessionCommand& command, const QJsonObject& configuration) const;
    bool checkCompatibility(const QJsonObject& configuration, QString& error);
    void takeHostState(const QJsonObject& json, const QJsonObject& configuration);
    void showSnapshotPicture(const QJsonObject& json);
    void applySnapshotInputDisplay(const QJsonObject& json);
    void snapshotApplied(bool success, const QString& error);
    void applyRunTimer(const QJsonObject& json);

    // A guest's rewind preview.
    void applyRewindPreview(const QByteArray& bytes);
    void showPreviewPicture(const RewindPreviewParts& preview);
    void publishPicture(const QImage& picture, double aspect, const QByteArray& header);
    QByteArray previewPicture(QByteArray& header);

    void resynchronize();
    void updateConfirmedFrameTracking();
    void stopConfirmedFrameTracking();
    void evaluateConfirmedFrame(const QByteArray& snapshot);
    void reportQuality();
    void takeTimeSyncAdvice();
    void chargeHeldBack();
    void noteWait();

    SessionRunLoop& m_loop;

    quint64 m_epoch = 0;
    QJsonArray m_roster;
    bool m_stepAnnounced = false;
    bool m_gameLoadedInSession = false;
    int m_shownConsole = 1;
    // The configuration of the last snapshot this guest applied.
    QJsonObject m_appliedConfiguration;
    // The stacked pictures' header while the link cable shows two consoles.
    QByteArray m_linkHeader;
    // The picture kept while the host rewinds, with its header.
    QImage m_rewindPicture;
    double m_rewindAspect = 4.0 / 3.0;
    QByteArray m_rewindHeader;
    qint64 m_lastPreviewRemaining = -1;
    qint64 m_nextPreviewTime = 0;
    bool m_trackingApplied = false;
    bool m_qualityActive = false;
    std::function<void(const QByteArray&)> m_confirmedFrame;
    NetplayWaitMeter m_waits;
    // The player the schedule's hold-back waits for.
    quint64 m_heldBackFor = 0;
    std::array<RollbackWait, 64> m_waitedOn {};
    // Two turns of history entries, so that each confirmed frame is written
    // into an allocation the history no longer holds.
    std::array<QByteArray, 2> m_entries;
    int m_entryTurn = 0;
};
