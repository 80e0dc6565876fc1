#pragma once

#include "media/rom_archive.h"
#include "session/emulation_session.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariantList>

// One call of a window on the session, as a test sees it.
struct SessionCall {
    QString name;
    QVariantList arguments;

    // "name(a, b)" with booleans as true/false.
    QString text() const;
};

// The only way the main window and its tool windows reach the emulation
// session. By default every call goes to the session. A test port diverts
// the calls instead (they are recorded and answered by the test) and
// answers the session flags the windows read. The session's signals are
// still connected on the session object itself.
class SessionPort {
public:
    explicit SessionPort(EmulationSession* session);
    virtual ~SessionPort();

    SessionPort(const SessionPort&) = delete;
    SessionPort& operator=(const SessionPort&) = delete;

    // The object whose signals the windows connect, and that the objects
    // taking the session itself are given.
    EmulationSession* emulation() const { return session; }

    // Game and media; the posters a window waits on return whether the
    // command was taken.
    bool openGame(const QString& path, int archiveIndex, bool allowPatches);
    bool openGameFromArchive(const QString& archivePath, const ArchiveRomEntry& entry, bool allowPatches);
    bool closeGame();
    void changeDisc(const QString& path);
    void selectDisc(int index);
    void setDiscTrayOpen(bool open);

    // Emulation control and states.
    void setPaused(bool paused);
    void reset();
    void powerCycle();
    void frameAdvance();
    void stepBackFrame();
    void quickSave(int slot);
    void quickLoad(int slot);
    void selectStateSlot(int slot);
    void saveStateToFile(const QString& path);
    void loadStateFromFile(const QString& path);

    // Settings pushed at start and by the menus.
    void setRegion(int region);
    void setGameGearLcd(bool on);
    void setSpriteHintEnabled(bool on);
    void setMasterSystemFm(bool on);
    void setLowPassFilter(bool on);
    void setFirecoreDmcPcm(bool on);
    void setYm2612Core(bool nuked);
    void setAutoApplyPatches(bool on);
    void setAutoFixChecksum(bool on);
    void setFastCdLoading(bool on);
    void setPerGameCdBackup(bool on);
    void setRemoveSpriteLimit(bool on);
    void setHardwareAttach(int segaCdMode, int mode32x);
    void setCd32xRamCart(int sizeMiB);
    void setFastForwardFactor(int factor);
    void setSpeedPercent(int percent);
    void setRewindEnabled(bool on);
    void setRewindAudio(bool on);
    void setRewindSpeed(bool accelerating, int factor);
    void setRewindMemoryMiB(int mib);
    void setAchievementsEnabled(bool enabled, bool hardcore);
    // The password reaches a diverted test only as "<password>".
    void loginAchievements(const QString& userName, const QString& password);
    void logoutAchievements();
    void reloadAchievements();
    void setShowEmulationFps(bool on);
    void setInputDisplay(bool on);
    void setRunTimerMode(bool on);

    // Controllers and held input.
    void setControllerAdapter(int adapter);
    void setPortConnected(int port, bool connected);
    void setSixButton(int port, bool sixButtons);
    void setPortDeviceType(int port, int device);
    void setPadState(int port, quint32 mask);
    void setAnalogAxis(int player, int value);
    void setGunAim(int player, int x, int y, bool offscreen);
    void addPointerMotion(int player, int dx, int dy);
    void bumpInputGeneration();
    void setFastForwardHeld(bool held);
    void setRewindHeld(bool held);
    void setFrameAdvanceHeld(bool held);
    void setStepBackHeld(bool held);
    // The whole 32-byte Pico input record.
    void setPicoInput(const QByteArray& record);
    // While set the session counts as paused, the user's pause untouched.
    void setFocusPaused(bool paused);

    // Cheats and the RAM search.
    void setCheats(const CheatList& cheats);
    void searchCheats(quint64 requestId, int width, int comparison, uint value, bool restart);
    void resetCheatSearch();

    // Movies and video.
    bool startMovieRecording(const QString& path);
    bool resumeMovieRecording(const QString& path);
    bool startMoviePlayback(const QString& path);
    bool recordMovieFromHere(const QString& path);
    bool finishMovieAndKeep();
    bool stopMovie();
    // The TAS editor's commands and the view published for it.
    bool postTasCommand(const TasCommand& command);
    bool takeTasViewState(TasViewState& state);
    // The scripts window's commands and the scripts' published results:
    // status and log messages, panels, labels and watches.
    bool postScriptCommand(const ScriptCommand& command);
    virtual QList<ScriptMessage> takeScripts();
    // The session's scripts context; a start made for an older one is
    // refused.
    virtual quint64 scriptContext() const;
    bool postScriptUiEvent(const ScriptUiEvent& event);
    virtual ScriptUiState takeScriptUi();
    virtual ScriptAnnotations takeScriptAnnotations();
    // False when the session's queue refused the command.
    bool startVideoRecording(const QString& path);
    bool startVideoExport(const QString& moviePath, const QString& videoPath);
    bool stopVideoRecording();

    // The CPU debugger window's commands and the view published for it.
    // False when the session's queue refused it.
    bool postDebuggerCommand(const DebuggerCommand& command);
    virtual bool takeDebuggerSnapshot(DebuggerSnapshot& snapshot);
    // The inspector windows' latest request and the snapshot answering it.
    void postInspectionRequest(const DebugInspectionRequest& request);
    virtual bool takeInspectionSnapshot(DebugInspectionSnapshot& snapshot);
    // False when an earlier write is still pending or the bytes are invalid.
    bool postMemoryWrite(const DebugMemoryWrite& write);
    // The trace and coverage windows' commands and their published views.
    void postTraceCommand(const DebugTraceCommand& command);
    virtual bool takeTraceSnapshot(TraceSnapshot& snapshot);
    void postCoverageCommand(const DebugCoverageCommand& command);
    virtual bool takeCoverageSnapshot(CoverageSnapshot& snapshot);
    // Hidden video layers and muted channels, the backdrop, a channel's gain.
    void setDebugMasks(quint32 videoLayers, quint64 audioChannels);
    void setDebugBackdropColor(quint32 rgb);
    void setDebugChannelGain(quint32 channel, quint32 percent);

    // Stops the emulation thread and waits for it.
    void stop();

    // The flags the windows read. The session keeps the movie, TAS and
    // network flags to itself for now, so these answer as an idle, offline
    // session does.
    virtual bool isGameLoaded() const;
    // The Pico storybook page the console last published.
    virtual qint32 picoPage() const;
    virtual bool isMovieRecording() const;
    virtual bool hasUnsavedRecording() const;
    virtual bool isMovieFileOperationPending() const;
    virtual bool isTasProjectOpen() const;
    // 0 offline, 1 hosting, 2 joined.
    virtual int networkSessionMode() const;
    // 0 spectator, 1..8 the local player's slot.
    virtual int networkRole() const;

    // The newest frame when one waits; see EmulationSession::latestFrame.
    virtual bool latestFrame(QImage& frame, double& aspect, QImage* spriteHint, QRectF* viewport,
                             ScriptOverlayPointer* overlay);

protected:
    // Called instead of the session for every command while diverting is
    // on; the result answers the posters that report whether a command was
    // taken.
    virtual bool divert(const SessionCall& call);
    void setDiverting(bool on) { diverting = on; }

private:
    bool route(const QString& name, const QVariantList& arguments);

    EmulationSession* const session;
    bool diverting = false;
};
