/*
 * Forwards calls to the emulation session, or keeps them from it. While diverting is set, commands
 * become a SessionCall with a name and an argument list, and divert gives the answer in the
 * session's place. The take methods then report nothing new, by returning false or an empty value.
 * Several plain queries, and latestFrame, read the session in both modes. Argument conversions
 * happen only on the direct path, so a diverted call shows mostly what the caller passed.
 */
#include "ui/session_port.h"

#include "recording/tas_command.h"
#include "scripting/script_command.h"

#include <QStringList>

// Renders a call as one line, such as setGunAim(0, 120, 80, false), or closeGame() without
// arguments. Custom types are left out along with their comma, so postTasCommand, which carries
// nothing else, reads postTasCommand(). Strings are not quoted, so a comma inside a path looks
// like a separator.
QString SessionCall::text() const
{
    QStringList parts;
    for (const QVariant& argument : arguments) {
        // Records handed along for the test to inspect are not shown.
        if (argument.typeId() >= QMetaType::User)
            continue;
        parts.append(argument.typeId() == QMetaType::Bool ? QLatin1String(argument.toBool() ? "true" : "false")
                                                          : argument.toString());
    }
    return name + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

SessionPort::SessionPort(EmulationSession* session)
    : session(session)
{
}

SessionPort::~SessionPort() = default;

// Returns divert's answer, which the void methods ignore. Callers spell the name as a literal, so
// renaming a method does not change the name in its diverted call.
bool SessionPort::route(const QString& name, const QVariantList& arguments)
{
    return divert(SessionCall {name, arguments});
}

// Accepts the call and does nothing with it, so a diverted command reports success although the
// session never saw it.
bool SessionPort::divert(const SessionCall&)
{
    return true;
}

bool SessionPort::openGame(const QString& path, int archiveIndex, bool allowPatches)
{
    // Returning here is what keeps the session untouched; the result is then divert's and says
    // nothing about the file.
    if (diverting)
        return route(QStringLiteral("openGame"), {path, archiveIndex, allowPatches});
    return session->openGame(path, archiveIndex, allowPatches);
}

// A diverted call lists the entry's name, index and size as separate arguments, while the session
// receives the whole entry.
bool SessionPort::openGameFromArchive(const QString& archivePath, const ArchiveRomEntry& entry, bool allowPatches)
{
    if (diverting)
        return route(QStringLiteral("openGameFromArchive"),
                     {archivePath, entry.name, entry.index, entry.size, allowPatches});
    return session->openGameFromArchive(archivePath, entry, allowPatches);
}

bool SessionPort::closeGame()
{
    if (diverting)
        return route(QStringLiteral("closeGame"), {});
    return session->closeGame();
}

void SessionPort::changeDisc(const QString& path)
{
    // In a method without a result the return inside this block matters: without it the call would
    // be diverted and also carried out.
    if (diverting) {
        route(QStringLiteral("changeDisc"), {path});
        return;
    }
    session->changeDisc(path);
}

void SessionPort::selectDisc(int index)
{
    if (diverting) {
        route(QStringLiteral("selectDisc"), {index});
        return;
    }
    session->selectDisc(index);
}

void SessionPort::setDiscTrayOpen(bool open)
{
    if (diverting) {
        route(QStringLiteral("setDiscTrayOpen"), {open});
        return;
    }
    session->setDiscTrayOpen(open);
}

// Carries the wanted state and does not toggle, so repeating a call asks for the same thing again.
void SessionPort::setPaused(bool paused)
{
    if (diverting) {
        route(QStringLiteral("setPaused"), {paused});
        return;
    }
    session->setPaused(paused);
}

void SessionPort::reset()
{
    if (diverting) {
        route(QStringLiteral("reset"), {});
        return;
    }
    session->reset();
}

void SessionPort::powerCycle()
{
    if (diverting) {
        route(QStringLiteral("powerCycle"), {});
        return;
    }
    session->powerCycle();
}

void SessionPort::frameAdvance()
{
    if (diverting) {
        route(QStringLiteral("frameAdvance"), {});
        return;
    }
    session->frameAdvance();
}

void SessionPort::stepBackFrame()
{
    if (diverting) {
        route(QStringLiteral("stepBackFrame"), {});
        return;
    }
    session->stepBackFrame();
}

// The slot is passed on as given; neither this method nor quickLoad checks its range.
void SessionPort::quickSave(int slot)
{
    if (diverting) {
        route(QStringLiteral("quickSave"), {slot});
        return;
    }
    session->quickSave(slot);
}

void SessionPort::quickLoad(int slot)
{
    if (diverting) {
        route(QStringLiteral("quickLoad"), {slot});
        return;
    }
    session->quickLoad(slot);
}

void SessionPort::selectStateSlot(int slot)
{
    if (diverting) {
        route(QStringLiteral("selectStateSlot"), {slot});
        return;
    }
    session->selectStateSlot(slot);
}

// Returns nothing, so the caller cannot learn from this call whether the file was written.
void SessionPort::saveStateToFile(const QString& path)
{
    if (diverting) {
        route(QStringLiteral("saveStateToFile"), {path});
        return;
    }
    session->saveStateToFile(path);
}

void SessionPort::loadStateFromFile(const QString& path)
{
    if (diverting) {
        route(QStringLiteral("loadStateFromFile"), {path});
        return;
    }
    session->loadStateFromFile(path);
}

// The region is a plain number here and goes on without a check.
void SessionPort::setRegion(int region)
{
    if (diverting) {
        route(QStringLiteral("setRegion"), {region});
        return;
    }
    session->setRegion(region);
}

void SessionPort::setGameGearLcd(bool on)
{
    if (diverting) {
        route(QStringLiteral("setGameGearLcd"), {on});
        return;
    }
    session->setGameGearLcd(on);
}

void SessionPort::setSpriteHintEnabled(bool on)
{
    if (diverting) {
        route(QStringLiteral("setSpriteHintEnabled"), {on});
        return;
    }
    session->setSpriteHintEnabled(on);
}

void SessionPort::setMasterSystemFm(bool on)
{
    if (diverting) {
        route(QStringLiteral("setMasterSystemFm"), {on});
        return;
    }
    session->setMasterSystemFm(on);
}

void SessionPort::setLowPassFilter(bool on)
{
    if (diverting) {
        route(QStringLiteral("setLowPassFilter"), {on});
        return;
    }
    session->setLowPassFilter(on);
}

void SessionPort::setFirecoreDmcPcm(bool on)
{
    if (diverting) {
        route(QStringLiteral("setFirecoreDmcPcm"), {on});
        return;
    }
    session->setFirecoreDmcPcm(on);
}

void SessionPort::setYm2612Core(bool nuked)
{
    if (diverting) {
        route(QStringLiteral("setYm2612Core"), {nuked});
        return;
    }
    // The session takes a number: true becomes 1 and false 0. A diverted call keeps the bool.
    session->setYm2612Core(nuked ? 1 : 0);
}

void SessionPort::setAutoApplyPatches(bool on)
{
    if (diverting) {
        route(QStringLiteral("setAutoApplyPatches"), {on});
        return;
    }
    session->setAutoApplyPatches(on);
}

void SessionPort::setAutoFixChecksum(bool on)
{
    if (diverting) {
        route(QStringLiteral("setAutoFixChecksum"), {on});
        return;
    }
    session->setAutoFixChecksum(on);
}

void SessionPort::setFastCdLoading(bool on)
{
    if (diverting) {
        route(QStringLiteral("setFastCdLoading"), {on});
        return;
    }
    session->setFastCdLoading(on);
}

void SessionPort::setPerGameCdBackup(bool on)
{
    if (diverting) {
        route(QStringLiteral("setPerGameCdBackup"), {on});
        return;
    }
    session->setPerGameCdBackup(on);
}

void SessionPort::setRemoveSpriteLimit(bool on)
{
    if (diverting) {
        route(QStringLiteral("setRemoveSpriteLimit"), {on});
        return;
    }
    session->setRemoveSpriteLimit(on);
}

// Both modes travel in one call, so changing one means passing the current value of the other too.
void SessionPort::setHardwareAttach(int segaCdMode, int mode32x)
{
    if (diverting) {
        route(QStringLiteral("setHardwareAttach"), {segaCdMode, mode32x});
        return;
    }
    session->setHardwareAttach(segaCdMode, mode32x);
}

void SessionPort::setCd32xRamCart(int sizeMiB)
{
    if (diverting) {
        route(QStringLiteral("setCd32xRamCart"), {sizeMiB});
        return;
    }
    session->setCd32xRamCart(sizeMiB);
}

void SessionPort::setFastForwardFactor(int factor)
{
    if (diverting) {
        route(QStringLiteral("setFastForwardFactor"), {factor});
        return;
    }
    session->setFastForwardFactor(factor);
}

// No limit is applied to the percentage here; zero and negative numbers go through unchanged.
void SessionPort::setSpeedPercent(int percent)
{
    if (diverting) {
        route(QStringLiteral("setSpeedPercent"), {percent});
        return;
    }
    session->setSpeedPercent(percent);
}

void SessionPort::setRewindEnabled(bool on)
{
    if (diverting) {
        route(QStringLiteral("setRewindEnabled"), {on});
        return;
    }
    session->setRewindEnabled(on);
}

void SessionPort::setRewindAudio(bool on)
{
    if (diverting) {
        route(QStringLiteral("setRewindAudio"), {on});
        return;
    }
    session->setRewindAudio(on);
}

// The accelerating flag and the factor go together, so a factor is passed even when accelerating
// is set.
void SessionPort::setRewindSpeed(bool accelerating, int factor)
{
    if (diverting) {
        route(QStringLiteral("setRewindSpeed"), {accelerating, factor});
        return;
    }
    session->setRewindSpeed(accelerating, factor);
}

void SessionPort::setRewindMemoryMiB(int mib)
{
    if (diverting) {
        route(QStringLiteral("setRewindMemoryMiB"), {mib});
        return;
    }
    session->setRewindMemoryMiB(mib);
}

// Combinations are not filtered: enabled false with hardcore true is passed on as it stands.
void SessionPort::setAchievementsEnabled(bool enabled, bool hardcore)
{
    if (diverting) {
        route(QStringLiteral("setAchievementsEnabled"), {enabled, hardcore});
        return;
    }
    session->setAchievementsEnabled(enabled, hardcore);
}

void SessionPort::loginAchievements(const QString& userName, const QString& password)
{
    if (diverting) {
        // A fixed text takes the password's place, so the password cannot show up in a diverted
        // call or in its text(). The user name is kept as entered.
        route(QStringLiteral("loginAchievements"), {userName, QStringLiteral("<password>")});
        return;
    }
    session->loginAchievements(userName, password);
}

void SessionPort::logoutAchievements()
{
    if (diverting) {
        route(QStringLiteral("logoutAchievements"), {});
        return;
    }
    session->logoutAchievements();
}

void SessionPort::reloadAchievements()
{
    if (diverting) {
        route(QStringLiteral("reloadAchievements"), {});
        return;
    }
    session->reloadAchievements();
}

void SessionPort::setShowEmulationFps(bool on)
{
    if (diverting) {
        route(QStringLiteral("setShowEmulationFps"), {on});
        return;
    }
    session->setShowEmulationFps(on);
}

void SessionPort::setInputDisplay(bool on)
{
    if (diverting) {
        route(QStringLiteral("setInputDisplay"), {on});
        return;
    }
    session->setInputDisplay(on);
}

void SessionPort::setRunTimerMode(bool on)
{
    if (diverting) {
        route(QStringLiteral("setRunTimerMode"), {on});
        return;
    }
    // Converted to 1 or 0 for the session, which takes a mode number and not a bool.
    session->setRunTimerMode(on ? 1 : 0);
}

void SessionPort::setControllerAdapter(int adapter)
{
    if (diverting) {
        route(QStringLiteral("setControllerAdapter"), {adapter});
        return;
    }
    // A negative number would wrap around: -1 becomes 4294967295. Callers must pass zero or more,
    // here and in the port and player methods below.
    session->setControllerAdapter(quint32(adapter));
}

void SessionPort::setPortConnected(int port, bool connected)
{
    if (diverting) {
        route(QStringLiteral("setPortConnected"), {port, connected});
        return;
    }
    session->setPortConnected(quint32(port), connected);
}

void SessionPort::setSixButton(int port, bool sixButtons)
{
    if (diverting) {
        route(QStringLiteral("setSixButton"), {port, sixButtons});
        return;
    }
    session->setSixButton(quint32(port), sixButtons);
}

// Two ints of the same type follow each other, so swapped arguments would compile; the port comes
// first.
void SessionPort::setPortDeviceType(int port, int device)
{
    if (diverting) {
        route(QStringLiteral("setPortDeviceType"), {port, device});
        return;
    }
    session->setPortDeviceType(quint32(port), quint32(device));
}

// The mask is already unsigned and only the port is converted. text() prints it in decimal, so
// 0x11 appears as 17.
void SessionPort::setPadState(int port, quint32 mask)
{
    if (diverting) {
        route(QStringLiteral("setPadState"), {port, mask});
        return;
    }
    session->setPadState(quint32(port), mask);
}

// Only the player number becomes unsigned; the axis value keeps its sign.
void SessionPort::setAnalogAxis(int player, int value)
{
    if (diverting) {
        route(QStringLiteral("setAnalogAxis"), {player, value});
        return;
    }
    session->setAnalogAxis(quint32(player), value);
}

// The coordinates are passed even when offscreen is true, and the flag reaches the session as 1 or
// 0.
void SessionPort::setGunAim(int player, int x, int y, bool offscreen)
{
    if (diverting) {
        route(QStringLiteral("setGunAim"), {player, x, y, offscreen});
        return;
    }
    session->setGunAim(quint32(player), x, y, offscreen ? 1 : 0);
}

// Both deltas keep their sign, so a motion of -3, 5 arrives as such.
void SessionPort::addPointerMotion(int player, int dx, int dy)
{
    if (diverting) {
        route(QStringLiteral("addPointerMotion"), {player, dx, dy});
        return;
    }
    session->addPointerMotion(quint32(player), dx, dy);
}

void SessionPort::bumpInputGeneration()
{
    if (diverting) {
        route(QStringLiteral("bumpInputGeneration"), {});
        return;
    }
    session->bumpInputGeneration();
}

// Reports that a control is held or released, so each call with true needs a later one with false.
// The rewind, frame advance and step back methods below follow the same pattern.
void SessionPort::setFastForwardHeld(bool held)
{
    if (diverting) {
        route(QStringLiteral("setFastForwardHeld"), {held});
        return;
    }
    session->setFastForwardHeld(held);
}

void SessionPort::setRewindHeld(bool held)
{
    if (diverting) {
        route(QStringLiteral("setRewindHeld"), {held});
        return;
    }
    session->setRewindHeld(held);
}

void SessionPort::setFrameAdvanceHeld(bool held)
{
    if (diverting) {
        route(QStringLiteral("setFrameAdvanceHeld"), {held});
        return;
    }
    session->setFrameAdvanceHeld(held);
}

void SessionPort::setStepBackHeld(bool held)
{
    if (diverting) {
        route(QStringLiteral("setStepBackHeld"), {held});
        return;
    }
    session->setStepBackHeld(held);
}

// The session receives this as setSuspendHeld, apart from setPaused, so a pause caused by focus
// and one set by the user travel through different calls. A diverted call keeps the port's own
// name.
void SessionPort::setFocusPaused(bool paused)
{
    if (diverting) {
        route(QStringLiteral("setFocusPaused"), {paused});
        return;
    }
    session->setSuspendHeld(paused);
}

// While diverting, true means only that divert accepted the call; no movie has been started. The
// same holds for the other movie and video commands.
bool SessionPort::startMovieRecording(const QString& path)
{
    if (diverting)
        return route(QStringLiteral("startMovieRecording"), {path});
    return session->startMovieRecording(path);
}

bool SessionPort::resumeMovieRecording(const QString& path)
{
    if (diverting)
        return route(QStringLiteral("resumeMovieRecording"), {path});
    return session->resumeMovieRecording(path);
}

bool SessionPort::startMoviePlayback(const QString& path)
{
    if (diverting)
        return route(QStringLiteral("startMoviePlayback"), {path});
    return session->startMoviePlayback(path);
}

bool SessionPort::recordMovieFromHere(const QString& path)
{
    if (diverting)
        return route(QStringLiteral("recordMovieFromHere"), {path});
    return session->recordMovieFromHere(path);
}

bool SessionPort::finishMovieAndKeep()
{
    if (diverting)
        return route(QStringLiteral("finishMovieAndKeep"), {});
    return session->finishMovieAndKeep();
}

bool SessionPort::stopMovie()
{
    if (diverting)
        return route(QStringLiteral("stopMovie"), {});
    return session->stopMovie();
}

bool SessionPort::startVideoRecording(const QString& path)
{
    if (diverting)
        return route(QStringLiteral("startVideoRecording"), {path});
    return session->startVideoRecording(path);
}

// Both paths are strings, so swapping them would compile without a complaint: the movie comes
// first, the video file second.
bool SessionPort::startVideoExport(const QString& moviePath, const QString& videoPath)
{
    if (diverting)
        return route(QStringLiteral("startVideoExport"), {moviePath, videoPath});
    return session->startVideoExport(moviePath, videoPath);
}

bool SessionPort::stopVideoRecording()
{
    if (diverting)
        return route(QStringLiteral("stopVideoRecording"), {});
    return session->stopVideoRecording();
}

void SessionPort::stop()
{
    if (diverting) {
        route(QStringLiteral("stop"), {});
        return;
    }
    session->stop();
}

// Asks the session in both modes, so it needs a valid session pointer even while calls are
// diverted.
bool SessionPort::isGameLoaded() const
{
    return session->isGameLoaded();
}

qint32 SessionPort::picoPage() const
{
    return session->picoPage();
}

void SessionPort::setPicoInput(const QByteArray& record)
{
    if (diverting) {
        // text() turns byte arrays into strings, so the record is given as hex digits: the bytes
        // 0A FF read 0aff. The session gets the raw bytes.
        route(QStringLiteral("setPicoInput"), {record.toHex()});
        return;
    }
    session->setPicoInput(record);
}

bool SessionPort::isMovieRecording() const
{
    return false;
}

bool SessionPort::hasUnsavedRecording() const
{
    return session->hasUnsavedRecording();
}

bool SessionPort::isMovieFileOperationPending() const
{
    return session->isMovieFileOperationPending();
}

// Answers false while diverting and also without a session; the pointer has to be tested before it
// is used.
bool SessionPort::isTasProjectOpen() const
{
    return !diverting && session && session->isTasProjectOpen();
}

// The whole command travels as one custom-typed argument. text() skips it, but a receiver of the
// call can take the struct out of the QVariant again.
bool SessionPort::postTasCommand(const TasCommand& command)
{
    if (diverting)
        return route(QStringLiteral("postTasCommand"), {QVariant::fromValue(command)});
    return session->postTasCommand(command);
}

// While diverting, the session is not asked and state stays as the caller passed it, so the result
// must be checked before reading state.
bool SessionPort::takeTasViewState(TasViewState& state)
{
    return !diverting && session->takeTasViewState(state);
}

// Kind, script id and path are repeated beside the whole command, because text() leaves the
// command itself out.
bool SessionPort::postScriptCommand(const ScriptCommand& command)
{
    if (diverting)
        return route(QStringLiteral("postScriptCommand"),
                     {command.kind, command.scriptId, command.path, QVariant::fromValue(command)});
    return session->postScriptCommand(command);
}

// An empty list while diverting looks the same to the caller as a session with no new messages.
QList<ScriptMessage> SessionPort::takeScripts()
{
    return diverting ? QList<ScriptMessage> {} : session->takeScripts();
}

// While diverting the counter stays at 0, so a caller comparing values sees no change of context.
quint64 SessionPort::scriptContext() const
{
    return diverting ? 0 : session->scriptsContextCounter();
}

// The sequence is among the listed arguments because ScriptPanelManager::eventRejected needs that
// same number to undo a refused change.
bool SessionPort::postScriptUiEvent(const ScriptUiEvent& event)
{
    if (diverting)
        return route(QStringLiteral("postScriptUiEvent"),
                     {event.kind, event.control, event.sequence, QVariant::fromValue(event)});
    return session->postScriptUiEvent(event);
}

// Hands out a default-built state while diverting, so the result alone does not show whether the
// session was asked.
ScriptUiState SessionPort::takeScriptUi()
{
    return diverting ? ScriptUiState {} : session->takeScriptUiState();
}

ScriptAnnotations SessionPort::takeScriptAnnotations()
{
    return diverting ? ScriptAnnotations {} : session->scriptAnnotations();
}

int SessionPort::networkSessionMode() const
{
    return session->networkSessionMode();
}

int SessionPort::networkRole() const
{
    return session->currentNetworkRole();
}

// Not diverted: the picture comes from the session in both modes. It fills frame and aspect
// through references, and the three pointers are handed on unchecked.
bool SessionPort::latestFrame(
    QImage& frame, double& aspect, QImage* spriteHint, QRectF* viewport, ScriptOverlayPointer* overlay)
{
    return session->latestFrame(frame, aspect, spriteHint, viewport, overlay);
}

// The whole list is one argument, so a receiver can read it back as a CheatList.
void SessionPort::setCheats(const CheatList& cheats)
{
    if (diverting) {
        route(QStringLiteral("setCheats"), {QVariant::fromValue(cheats)});
        return;
    }
    session->setCheats(cheats);
}

// Returns nothing, so the caller gets no result here; requestId is passed on together with the
// search. Width and comparison are plain numbers and are not checked.
void SessionPort::searchCheats(quint64 requestId, int width, int comparison, uint value, bool restart)
{
    if (diverting) {
        route(QStringLiteral("searchCheats"), {requestId, width, comparison, value, restart});
        return;
    }
    session->searchCheats(requestId, width, comparison, value, restart);
}

void SessionPort::resetCheatSearch()
{
    if (diverting) {
        route(QStringLiteral("resetCheatSearch"), {});
        return;
    }
    session->resetCheatSearch();
}

// A diverted call lists just the kind and linkCable, the latter converted to int, so text() prints
// it as a number.
bool SessionPort::postDebuggerCommand(const DebuggerCommand& command)
{
    if (diverting) {
        return route(QStringLiteral("postDebuggerCommand"), {command.kind, int(command.linkCable)});
    }
    return session->postDebuggerCommand(command);
}

// The && stops before the session call while diverting, which leaves snapshot unchanged. The other
// snapshot methods below work the same way.
bool SessionPort::takeDebuggerSnapshot(DebuggerSnapshot& snapshot)
{
    return !diverting && session->takeDebuggerSnapshot(snapshot);
}

// Three fields are repeated for text(); the complete request comes last for a receiver that needs
// the rest.
void SessionPort::postInspectionRequest(const DebugInspectionRequest& request)
{
    if (diverting) {
        route(QStringLiteral("postInspectionRequest"),
              {request.captureMask, request.pageLength, request.directoryWanted, QVariant::fromValue(request)});
        return;
    }
    session->postInspectionRequest(request);
}

bool SessionPort::takeInspectionSnapshot(DebugInspectionSnapshot& snapshot)
{
    return !diverting && session->takeInspectionSnapshot(snapshot);
}

// The new bytes are listed as hex, so 12 AB reads 12ab, while the session receives the write with
// its raw bytes.
bool SessionPort::postMemoryWrite(const DebugMemoryWrite& write)
{
    if (diverting)
        return route(QStringLiteral("postMemoryWrite"),
                     {write.console, write.domain, write.offset, write.newBytes.toHex(), QVariant::fromValue(write)});
    return session->postMemoryWrite(write);
}

// There is no result to check. The diverted call lists the action first and then the whole
// command.
void SessionPort::postTraceCommand(const DebugTraceCommand& command)
{
    if (diverting) {
        route(QStringLiteral("postTraceCommand"), {command.action, QVariant::fromValue(command)});
        return;
    }
    session->postTraceCommand(command);
}

bool SessionPort::takeTraceSnapshot(TraceSnapshot& snapshot)
{
    return !diverting && session->takeTraceSnapshot(snapshot);
}

void SessionPort::postCoverageCommand(const DebugCoverageCommand& command)
{
    if (diverting) {
        route(QStringLiteral("postCoverageCommand"), {command.kind, QVariant::fromValue(command)});
        return;
    }
    session->postCoverageCommand(command);
}

bool SessionPort::takeCoverageSnapshot(CoverageSnapshot& snapshot)
{
    return !diverting && session->takeCoverageSnapshot(snapshot);
}

// Both masks are sent in each call, so a caller changing only the video layers must pass the
// current audio mask again. The audio mask has 64 bits, the video mask 32.
void SessionPort::setDebugMasks(quint32 videoLayers, quint64 audioChannels)
{
    if (diverting) {
        route(QStringLiteral("setDebugMasks"), {videoLayers, audioChannels});
        return;
    }
    session->setDebugMasks(videoLayers, audioChannels);
}

void SessionPort::setDebugBackdropColor(quint32 rgb)
{
    if (diverting) {
        route(QStringLiteral("setDebugBackdropColor"), {rgb});
        return;
    }
    // The session takes a signed int. 0xFF0000 arrives as 16711680, while a value above 0x7FFFFFFF
    // would turn negative.
    session->setDebugBackdropColor(int(rgb));
}

// Sets one channel per call, unlike the masks above. The percentage has no upper limit here.
void SessionPort::setDebugChannelGain(quint32 channel, quint32 percent)
{
    if (diverting) {
        route(QStringLiteral("setDebugChannelGain"), {channel, percent});
        return;
    }
    session->setDebugChannelGain(channel, percent);
}
