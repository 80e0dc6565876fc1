// The public posters: each builds one command of a fixed kind and hands it to
// postCommand.
#include "session/emulation_session.h"

#include "session/held_input.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <utility>

namespace {

// Ports run from 0 to 7, which is exactly what the three port bits of portArgument can hold.
constexpr quint32 kPortCount = 8;
constexpr quint32 kLastDeviceKind = 6;
constexpr quint32 kLastAdapterKind = 7;
constexpr int kLastNetworkRole = 8;
constexpr qsizetype kAchievementBodyLimit = 8388608;
constexpr qsizetype kNetworkSnapshotLimit = 134217728;
constexpr qsizetype kNetworkRosterLimit = 16384;
constexpr quint32 kSlotMask = 0x3FF;
constexpr quint32 kVideoLayerMask = 0x3F;
constexpr quint64 kAudioChannelMask = 0xFFFFFFFFFFULL;
constexpr int kColourMask = 0xFFFFFF;

constexpr qint32 byteArgument(int value)
{
    // Keeps the low eight bits: true becomes 1, -1 becomes 255 and 256 becomes 0.
    return qint32(quint8(value));
}

// Hardware attach bits: 0 Sega CD connected, 1 32X connected, 2 Sega CD
// disconnected, 3 32X disconnected.
constexpr qint32 attachBits(int segaCdMode, int mode32x)
{
    // Each device has a separate bit for connecting and disconnecting, and a mode other than 1 or
    // 2 sets neither. Sega CD mode 1 with 32X mode 2 gives 1 | 8 = 9.
    return (segaCdMode == 1 ? 1 : 0) | (mode32x == 1 ? 2 : 0) | (segaCdMode == 2 ? 4 : 0) | (mode32x == 2 ? 8 : 0);
}

} // namespace

// Serves the kinds that need no more than one integer. The result is postCommand's own; many of
// the void posters below ignore it.
bool EmulationSession::postKind(qint32 kind, qint32 intArg)
{
    SessionCommand command;
    command.kind = kind;
    command.intArg = intArg;
    return postCommand(std::move(command));
}

bool EmulationSession::postPath(qint32 kind, const QString& path)
{
    SessionCommand command;
    command.kind = kind;
    command.path = path;
    return postCommand(std::move(command));
}

// Leaves archiveEntry empty, which sets this command apart from one built by openGameFromArchive,
// although both have the kind OpenGame.
bool EmulationSession::openGame(const QString& path, int archiveIndex, bool allowPatches)
{
    SessionCommand command;
    command.kind = CommandKind::OpenGame;
    command.path = path;
    command.intArg = archiveIndex;
    command.allowPatches = allowPatches;
    return postCommand(std::move(command));
}

bool EmulationSession::openGameFromArchive(const QString& archivePath, const ArchiveRomEntry& entry, bool allowPatches)
{
    SessionCommand command;
    command.kind = CommandKind::OpenGame;
    command.path = archivePath;
    // The index travels twice, here and inside the entry, so intArg means the same as in openGame.
    command.intArg = entry.index;
    command.archiveEntry = entry;
    command.allowPatches = allowPatches;
    return postCommand(std::move(command));
}

bool EmulationSession::closeGame()
{
    return postKind(CommandKind::CloseGame);
}

void EmulationSession::changeDisc(const QString& path)
{
    postPath(CommandKind::ChangeDisc, path);
}

void EmulationSession::selectDisc(int index)
{
    postKind(CommandKind::SelectDisc, index);
}

void EmulationSession::setDiscTrayOpen(bool open)
{
    postKind(CommandKind::DiscTray, byteArgument(open));
}

void EmulationSession::setHardwareAttach(int segaCdMode, int mode32x)
{
    postKind(CommandKind::HardwareAttach, attachBits(segaCdMode, mode32x));
}

void EmulationSession::setPerGameCdBackup(bool on)
{
    postKind(CommandKind::PerGameCdBackup, byteArgument(on));
}

void EmulationSession::setYm2612Core(int choice)
{
    // The choice is cut to one byte, unlike the region or filter mode, which are passed on whole.
    postKind(CommandKind::Ym2612Core, byteArgument(choice));
}

void EmulationSession::setFirecoreDmcPcm(bool on)
{
    postKind(CommandKind::FirecoreDmcPcm, byteArgument(on));
}

void EmulationSession::setCd32xRamCart(int sizeMiB)
{
    postKind(CommandKind::Cd32xRamCart, sizeMiB);
}

void EmulationSession::setAutoApplyPatches(bool on)
{
    postKind(CommandKind::AutoApplyPatches, byteArgument(on));
}

void EmulationSession::setPaused(bool paused)
{
    // Only queues the request; the session's pause does not change in this call.
    postKind(CommandKind::Pause, byteArgument(paused));
}

void EmulationSession::reset()
{
    postKind(CommandKind::Reset);
}

void EmulationSession::powerCycle()
{
    postKind(CommandKind::PowerCycle);
}

void EmulationSession::frameAdvance()
{
    postKind(CommandKind::FrameAdvance);
}

void EmulationSession::stepBackFrame()
{
    postKind(CommandKind::StepBack);
}

void EmulationSession::quickSave(int slot)
{
    postKind(CommandKind::QuickSave, slot);
}

void EmulationSession::quickLoad(int slot)
{
    postKind(CommandKind::QuickLoad, slot);
}

void EmulationSession::selectStateSlot(int slot)
{
    postKind(CommandKind::SelectStateSlot, slot);
}

void EmulationSession::saveStateToFile(const QString& path)
{
    // An empty path posts nothing, and the caller gets no sign of it.
    if (!path.isEmpty())
        postPath(CommandKind::SaveStateFile, path);
}

void EmulationSession::loadStateFromFile(const QString& path)
{
    if (!path.isEmpty())
        postPath(CommandKind::LoadStateFile, path);
}

void EmulationSession::setCheats(const CheatList& cheats)
{
    SessionCommand command;
    command.kind = CommandKind::Cheats;
    command.cheats = cheats;
    postCommand(std::move(command));
}

void EmulationSession::searchCheats(quint64 requestId, int width, int comparison, quint32 value, bool restart)
{
    // The four search parameters have no fields of their own in SessionCommand, so they travel as
    // compact JSON in bytes, while the request id goes in wideArg. The value is passed as a
    // double, which holds every 32-bit unsigned number exactly; 4294967295 would not fit a signed
    // int.
    const QJsonObject request {
        {QStringLiteral("width"), width},
        {QStringLiteral("comparison"), comparison},
        {QStringLiteral("value"), double(value)},
        {QStringLiteral("restart"), restart},
    };
    SessionCommand command;
    command.kind = CommandKind::CheatSearchStep;
    command.wideArg = requestId;
    command.bytes = QJsonDocument(request).toJson(QJsonDocument::Compact);
    postCommand(std::move(command));
}

void EmulationSession::resetCheatSearch()
{
    postKind(CommandKind::CheatSearchReset);
}

void EmulationSession::setRegion(int region)
{
    postKind(CommandKind::Region, region);
}

void EmulationSession::setNtscFilter(int mode)
{
    postKind(CommandKind::NtscFilter, mode);
}

void EmulationSession::setFastCdLoading(bool on)
{
    postKind(CommandKind::FastCdLoading, byteArgument(on));
}

void EmulationSession::setRemoveSpriteLimit(bool on)
{
    postKind(CommandKind::RemoveSpriteLimit, byteArgument(on));
}

void EmulationSession::setAutoFixChecksum(bool on)
{
    postKind(CommandKind::AutoFixChecksum, byteArgument(on));
}

// A guest's controllers follow the host, so these do nothing for a guest.
void EmulationSession::setPortConnected(quint32 port, bool connected)
{
    // The port must be checked before packing, because a port of 8 or more would spill into the
    // value bits. Port 2 connected packs as 2 | 1 << 3 = 10.
    if (port < kPortCount && networkMode.load() != 2)
        postKind(CommandKind::PortConnected, portArgument(port, connected));
}

void EmulationSession::setSixButton(quint32 port, bool sixButtons)
{
    if (port < kPortCount && networkMode.load() != 2)
        postKind(CommandKind::SixButton, portArgument(port, sixButtons));
}

void EmulationSession::setPortDeviceType(quint32 port, quint32 device)
{
    // The device kind sits above the port bits: port 1 with device 6 packs as 1 | 6 << 3 = 49. An
    // unknown kind is dropped, not clamped.
    if (port < kPortCount && device <= kLastDeviceKind && networkMode.load() != 2)
        postKind(CommandKind::PortDevice, portArgument(port, device));
}

void EmulationSession::setControllerAdapter(quint32 adapter)
{
    // The adapter applies to no single port, so it is sent as a plain number without portArgument.
    if (adapter <= kLastAdapterKind && networkMode.load() != 2)
        postKind(CommandKind::ControllerAdapter, qint32(adapter));
}

void EmulationSession::setShowEmulationFps(bool on)
{
    postKind(CommandKind::ShowEmulationFps, byteArgument(on));
}

void EmulationSession::setRunTimerMode(int mode)
{
    postKind(CommandKind::RunTimerMode, byteArgument(mode));
}

void EmulationSession::setInputDisplay(bool on)
{
    postKind(CommandKind::InputDisplay, byteArgument(on));
}

void EmulationSession::setGameGearLcd(bool on)
{
    postKind(CommandKind::GameGearLcd, byteArgument(on));
}

void EmulationSession::setLowPassFilter(bool on)
{
    postKind(CommandKind::LowPassFilter, byteArgument(on));
}

void EmulationSession::setMasterSystemFm(bool on)
{
    postKind(CommandKind::MasterSystemFm, byteArgument(on));
}

// Offline the value is stored for the run loop; in a network mode a change
// of the shadow byte travels to the host as a command.
void EmulationSession::postHeldInput(std::atomic<quint8>& offline, std::atomic<quint8>& shadow, qint32 kind, bool held)
{
    const quint8 value = held ? 1 : 0;
    // Offline the value bypasses the command queue, and the shadow byte is left untouched.
    if (networkMode.load() == 0) {
        offline.exchange(value);
        return;
    }
    // The exchange returns the previous value, so only a change is posted. With the shadow at 0, a
    // first press posts 1 and a repeated press posts nothing.
    if (bool(shadow.exchange(value)) != held)
        postKind(kind, value);
}

void EmulationSession::setFastForwardHeld(bool held)
{
    postHeldInput(fastForwardHeld, netFastForwardHeld, CommandKind::NetFastForwardHeld, held);
}

void EmulationSession::setRewindHeld(bool held)
{
    postHeldInput(rewindHeld, netRewindHeld, CommandKind::NetRewindHeld, held);
}

void EmulationSession::setFrameAdvanceHeld(bool held)
{
    postHeldInput(frameAdvanceHeld, netFrameAdvanceHeld, CommandKind::NetFrameAdvanceHeld, held);
}

void EmulationSession::setFastForwardFactor(int factor)
{
    // Clamped before the branch, so the stored factor and the posted one obey the same range.
    factor = HeldInput::clampFastForwardFactor(factor);
    if (networkMode.load() == 0)
        fastForwardFactor.exchange(factor);
    else
        postKind(CommandKind::FastForwardFactor, factor);
}

bool EmulationSession::startMovieRecording(const QString& path)
{
    return postPath(CommandKind::MovieRecord, path);
}

bool EmulationSession::startMoviePlayback(const QString& path)
{
    return postPath(CommandKind::MoviePlay, path);
}

bool EmulationSession::resumeMovieRecording(const QString& path)
{
    return postPath(CommandKind::MovieResume, path);
}

bool EmulationSession::recordMovieFromHere(const QString& path)
{
    return postPath(CommandKind::MovieRecordFromHere, path);
}

bool EmulationSession::stopMovie()
{
    return postKind(CommandKind::MovieStop);
}

bool EmulationSession::finishMovieAndKeep()
{
    return postKind(CommandKind::MovieFinish);
}

bool EmulationSession::startVideoRecording(const QString& path)
{
    return postPath(CommandKind::VideoRecord, path);
}

bool EmulationSession::startVideoExport(const QString& moviePath, const QString& outputPath)
{
    SessionCommand command;
    command.kind = CommandKind::VideoExport;
    // The two paths use different fields: the output file goes in path and the source movie, as
    // UTF-8, in bytes. A handler that swaps them would treat the movie as its output.
    command.path = outputPath;
    command.bytes = moviePath.toUtf8();
    return postCommand(std::move(command));
}

bool EmulationSession::stopVideoRecording()
{
    return postKind(CommandKind::VideoStop);
}

void EmulationSession::setAchievementsEnabled(bool enabled, bool hardcore)
{
    // Bit 0 is enabled and bit 1 is hardcore, so both together give 3. They are independent:
    // hardcore without enabled still sends 2.
    postKind(CommandKind::AchievementsEnable, (enabled ? 1 : 0) | (hardcore ? 2 : 0));
}

void EmulationSession::loginAchievements(const QString& userName, const QString& password)
{
    SessionCommand command;
    command.kind = CommandKind::AchievementsLogin;
    command.path = userName;
    // The password travels as UTF-8 in bytes, because path already holds the user name.
    command.bytes = password.toUtf8();
    postCommand(std::move(command));
}

void EmulationSession::logoutAchievements()
{
    postKind(CommandKind::AchievementsLogout);
}

void EmulationSession::reloadAchievements()
{
    postKind(CommandKind::AchievementsReload);
}

void EmulationSession::achievementHttpResponse(quint64 id, int status, const QByteArray& body)
{
    SessionCommand command;
    command.kind = CommandKind::AchievementsResponse;
    command.wideArg = id;
    // A body above 8 MiB is left out and the status becomes 0, but the command is still posted, so
    // the request with this id gets an answer. A body of exactly 8388608 bytes passes.
    if (body.size() > kAchievementBodyLimit) {
        command.intArg = 0;
    } else {
        command.intArg = status;
        command.bytes = body;
    }
    postCommand(std::move(command));
}

void EmulationSession::startNetplaySession(int mode, const QString& sessionId)
{
    // Going offline withdraws a pending link cable request. The exchange clears it, so the
    // generation rises once per request and not on every call with mode 0.
    if (mode == 0 && linkCableRequested.exchange(0) != 0)
        linkCableGeneration.fetch_add(1);
    // The mode changes here, ahead of the queued command, so the posters that test networkMode
    // follow it at once. The shadow bytes are cleared on a change because a leftover 1 would make
    // postHeldInput swallow the first press in the new mode.
    if (networkMode.exchange(mode) != mode) {
        netFastForwardHeld.exchange(0);
        netRewindHeld.exchange(0);
        netFrameAdvanceHeld.exchange(0);
    }
    // Only a guest (mode 2) starts out waiting; any other mode clears the flag.
    networkWaiting.exchange(mode == 2 ? 1 : 0);
    SessionCommand command;
    command.kind = CommandKind::NetplayStart;
    command.intArg = mode;
    command.path = sessionId;
    // Takes the folder and leaves it empty, so it serves one start only. A second start without a
    // new setNetworkStateFolder call sends empty bytes.
    command.bytes = std::exchange(networkStateFolder, QString()).toUtf8();
    postCommand(std::move(command));
}

void EmulationSession::requestNetworkSnapshot()
{
    postKind(CommandKind::NetplaySnapshotRequest);
}

void EmulationSession::setNetworkStateFolder(const QString& folder)
{
    // Call this before startNetplaySession, which consumes the value. Neither method takes a lock
    // around the string, so both belong on the same thread.
    networkStateFolder = folder;
}

void EmulationSession::applyNetworkConfiguration(const QByteArray& snapshot)
{
    // A snapshot above 128 MiB is dropped without a command or a signal.
    if (snapshot.size() > kNetworkSnapshotLimit)
        return;
    SessionCommand command;
    command.kind = CommandKind::NetplayConfiguration;
    command.bytes = snapshot;
    // Records the generation at posting time. If startNetplaySession withdraws a link cable
    // request while this command is queued, the counter moves on and the two numbers differ.
    command.wideArg = linkCableGeneration.load();
    postCommand(std::move(command));
}

void EmulationSession::applyNetworkSlotState(quint32 mask)
{
    // Acts for a guest only, and keeps the low ten bits: a mask of 0xFFFF is sent as 0x3FF.
    if (networkMode.load() == 2)
        postKind(CommandKind::NetSlotState, qint32(mask & kSlotMask));
}

void EmulationSession::applyNetworkRoster(const QByteArray& json)
{
    // The limit is 16 KiB of JSON text; the content is not parsed here.
    if (json.size() > kNetworkRosterLimit)
        return;
    SessionCommand command;
    command.kind = CommandKind::NetRoster;
    command.bytes = json;
    postCommand(std::move(command));
}

void EmulationSession::dropNetworkParticipant(quint64 id)
{
    // Works in mode 1 only, so a guest or an offline session cannot post it.
    if (networkMode.load() != 1)
        return;
    SessionCommand command;
    command.kind = CommandKind::NetDropParticipant;
    command.wideArg = id;
    postCommand(std::move(command));
}

void EmulationSession::grantNetworkStep()
{
    if (networkMode.load() == 2)
        postKind(CommandKind::NetStepGranted);
}

void EmulationSession::setNetworkRole(int role)
{
    // Clamping comes before the comparison, so 12 counts as 8 and does nothing if the role is
    // already 8.
    role = std::clamp(role, 0, kLastNetworkRole);
    if (networkRole.exchange(role) == role)
        return;
    postKind(CommandKind::NetRole, role);
    // Emitted in the caller's thread once the command has been handed over, so receivers may run
    // before the emulation thread has handled the new role.
    emit networkRoleChanged(role);
}

void EmulationSession::closeGameForNetwork()
{
    if (networkMode.load() != 2)
        return;
    SessionCommand command;
    command.kind = CommandKind::CloseGame;
    // Marks the close as coming from a peer, so it is not forwarded again; closeGame leaves this
    // flag false.
    command.fromNetwork = true;
    postCommand(std::move(command));
}

void EmulationSession::setDebugMasks(quint32 videoMask, quint64 audioMask)
{
    SessionCommand command;
    command.kind = CommandKind::DebugMasks;
    command.intArg = qint32(videoMask & kVideoLayerMask);
    // The audio mask keeps 40 bits, too many for the 32-bit intArg, so it goes in wideArg. The
    // video mask keeps six bits and fits.
    command.wideArg = audioMask & kAudioChannelMask;
    postCommand(std::move(command));
}

void EmulationSession::setDebugBackdropColor(int rgb)
{
    // Drops everything above the 24 colour bits, so an alpha byte is lost and the argument is
    // never negative: -1 becomes 0xFFFFFF.
    postKind(CommandKind::DebugBackdrop, rgb & kColourMask);
}
