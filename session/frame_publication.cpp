// What leaves the emulation thread for the GUI with each frame: the frame
// record under frameLock, the run timer, the input display and the hardware,
// cheat and disc notices.
#include "session/session_run_loop.h"

#include "session/emulation_session.h"

#include <QMutexLocker>

#include <utility>

// The console the local player sees: console 2 for a netplay player of role
// 2 with a link cable, else console 1.
void SessionRunLoop::publishCurrentFrame()
{
    const int console = netplay.shownConsole();
    publishFrame(coreHost.consoleFrameImage(console), coreHost.consoleAspectRatio(console),
                 coreHost.spriteHintImage(), coreHost.inputViewport(), scriptBridge.currentOverlay());
}

void SessionRunLoop::clearPublishedFrame()
{
    const QMutexLocker locker(&session.frameLock);
    session.publishedImage = QImage();
    session.publishedSpriteHint = QImage();
    session.publishedAspect = 4.0 / 3.0;
    session.publishedViewport = QRectF();
    session.publishedOverlay.reset();
    session.frameWaiting = false;
}

// Only the newest frame is kept: videoFrameReady goes out when no frame was
// waiting, so at most one is in flight however slow the GUI is.
void SessionRunLoop::publishFrame(const QImage& image, double aspect, const QImage& spriteHint, QRectF viewport,
                                  std::shared_ptr<const ScriptOverlay> overlay)
{
    publishRunTimer(false);
    if (inputDisplayEnabled)
        publishInputDisplay();
    session.picoPageValue.exchange(qint32(coreHost.picoPage()));

    bool announce = false;
    std::shared_ptr<const ScriptOverlay> released;
    {
        const QMutexLocker locker(&session.frameLock);
        session.publishedImage = image;
        session.publishedAspect = aspect;
        session.publishedSpriteHint = spriteHint;
        released = std::exchange(session.publishedOverlay, std::move(overlay));
        session.publishedViewport = viewport;
        announce = !std::exchange(session.frameWaiting, true);
    }
    if (announce)
        emit session.videoFrameReady();
    emit session.videoFrame(image, aspect);
}

void SessionRunLoop::publishRunTimer(bool force)
{
    if (!runTimerEnabled)
        return;
    const quint64 frames = coreHost.frameCounter;
    const quint64 time = quint64(coreHost.emulatedTime);
    if (!force && frames == lastRunTimerFrames && time == lastRunTimerTime)
        return;
    lastRunTimerFrames = frames;
    lastRunTimerTime = time;
    emit session.runTimerChanged(frames, emulatedMicroseconds(time));
}

void SessionRunLoop::publishInputDisplay()
{
    if (inputSnapshot == publishedInputSnapshot)
        return;
    publishedInputSnapshot = inputSnapshot;
    bool wasWaiting = false;
    {
        const QMutexLocker locker(&session.frameLock);
        session.inputDisplay = inputSnapshot;
        wasWaiting = std::exchange(session.inputDisplayWaiting, true);
    }
    if (!wasWaiting)
        emit session.inputDisplayChanged();
}

void SessionRunLoop::publishHardwareNotices()
{
    if (inputDisplayEnabled) {
        inputSnapshot = coreHost.portInputSnapshot(true);
        publishInputDisplay();
    }
    const bool masterSystem = coreHost.isMasterSystem();
    if (masterSystem != cachedMasterSystem) {
        cachedMasterSystem = masterSystem;
        emit session.masterSystemChanged(masterSystem);
    }
    const bool gameGear = coreHost.isGameGear();
    if (gameGear != cachedGameGear) {
        cachedGameGear = gameGear;
        emit session.gameGearChanged(gameGear);
    }
    publishControllerNotices();
    const DebugCapabilities capabilities = coreHost.debugCapabilities();
    const DebugControls controls {capabilities.layers, capabilities.channels, capabilities.firecoreInspection};
    if (!(controls == cachedDebugCapabilities)) {
        cachedDebugCapabilities = controls;
        emit session.debugControlsChanged(controls.videoLayers, controls.audioChannels, controls.firecore);
    }
    if (runTimerEnabled) {
        lastRunTimerFrames = coreHost.frameCounter;
        lastRunTimerTime = quint64(coreHost.emulatedTime);
        emit session.runTimerChanged(lastRunTimerFrames, emulatedMicroseconds(lastRunTimerTime));
    }
}

void SessionRunLoop::publishControllerNotices()
{
    const bool jcart = coreHost.hasJCart();
    if (session.jcartEnabled.exchange(jcart ? 1 : 0) != (jcart ? 1 : 0))
        emit session.jcartChanged(jcart);
    const qint32 adapter = qint32(coreHost.effectiveMultitap());
    const quint32 players = coreHost.playerCount();
    const bool adapterChanged = session.controllerAdapter.exchange(adapter) != adapter;
    const bool playersChanged = session.playerCount.exchange(players) != players;
    if (adapterChanged || playersChanged)
        emit session.controllerTopologyChanged(adapter, players);
}

// The user's own list, also while a recording's list is in force: the
// windows edit and store this one. In a netplay session the windows' edits
// go to the host and are never stored, so they start from the list in force.
void SessionRunLoop::publishCheats()
{
    const CheatList& shown = networkMode != 0 ? coreHost.activeCheats() : coreHost.cheatStore.cheats();
    emit session.cheatsChanged(shown, int(coreHost.cheatSystem()), coreHost.supportsCheats(),
                               coreHost.checkCheatsAvailable());
}

void SessionRunLoop::publishDiscState()
{
    lastTrayOpen = ConsoleQueries::isCdTrayOpen(coreHost);
    lastDiscIndex = ConsoleQueries::currentDiscIndex(coreHost);
    const bool megaLd = coreHost.gameLoaded && coreHost.megaLdLoaded;
    emit session.discStateChanged(ConsoleQueries::discNames(coreHost), lastDiscIndex, lastTrayOpen, megaLd);
}

bool EmulationSession::latestFrame(QImage& frame, double& aspect, QImage* spriteHint, QRectF* viewport,
                                   ScriptOverlayPointer* overlay)
{
    QImage releasedHint;
    ScriptOverlayPointer releasedOverlay;
    {
        const QMutexLocker locker(&frameLock);
        if (!frameWaiting)
            return false;
        frameWaiting = false;
        frame = publishedImage;
        aspect = publishedAspect;
        releasedHint = std::exchange(publishedSpriteHint, QImage());
        if (spriteHint)
            *spriteHint = std::move(releasedHint);
        if (viewport)
            *viewport = publishedViewport;
        releasedOverlay = std::exchange(publishedOverlay, nullptr);
        if (overlay)
            *overlay = std::move(releasedOverlay);
    }
    return !frame.isNull();
}
