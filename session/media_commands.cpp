// Discs, MegaLD sides and the Sega CD tray, the add-on modes and the
// switches that take effect at the next load.
#include "session/session_run_loop.h"

#include "app/text_lookup.h"
#include "session/emulation_session.h"

#include <QFileInfo>

namespace {

constexpr qint32 kSegaCdAttached = 1;
constexpr qint32 kX32Connected = 2;
constexpr qint32 kSegaCdOff = 4;
constexpr qint32 kX32Disconnected = 8;

// Returns 1 for attached, 2 for off and 0 when neither bit is set; attached wins when both are.
// Bits 9 (1 + 8) give mode 1 for the Sega CD and mode 2 for the 32X.
qint32 addOnMode(qint32 bits, qint32 attached, qint32 off)
{
    if (bits & attached)
        return 1;
    return (bits & off) ? 2 : 0;
}

// Only the sizes the RAM cartridge comes in; anything else is off.
int ramCartSize(qint32 sizeMiB)
{
    return sizeMiB == 4 || sizeMiB == 8 || sizeMiB == 16 ? sizeMiB : 0;
}

// The return value and changed are separate results: mediaCommand reports an error by the first
// and resets the run state by the second, so a call that fails after altering the media is still
// followed up.
bool changeMedia(CoreHost& coreHost, const SessionCommand& command, QString* error, bool* changed)
{
    switch (command.kind) {
    case CommandKind::ChangeDisc:
        return coreHost.discDrive().swap(command.path, error, changed);
    case CommandKind::SelectDisc:
        return coreHost.discDrive().select(command.intArg, error, changed);
    // Any kind that is not a disc change or selection is taken as a tray command, with a non-zero
    // intArg opening the tray.
    default:
        return coreHost.discDrive().setTrayOpen(command.intArg != 0, error, changed);
    }
}

QString mediaCompletionText(const CoreHost& coreHost, const SessionCommand& command)
{
    if (command.kind == CommandKind::DiscTray) {
        return command.intArg != 0 ? translateText(QStringLiteral("Привод открыт"))
                                   : translateText(QStringLiteral("Привод закрыт"));
    }
    // Read after the change, so the text names the disc or side that is now in place. Sides are
    // shown from 1: index 0 reads as side 1.
    const int index = ConsoleQueries::currentDiscIndex(coreHost);
    if (coreHost.gameLoaded && coreHost.megaLdLoaded)
        return translateText(QStringLiteral("Сторона %1")).arg(index + 1);
    const QStringList names = ConsoleQueries::discNames(coreHost);
    // An index outside the list, such as -1, gives an empty name. Otherwise the folder and the
    // last suffix are dropped, so "games/disc 1.cue" shows as "disc 1".
    const QString name = index >= 0 && index < names.size() ? QFileInfo(names.at(index)).completeBaseName() : QString();
    return translateText(QStringLiteral("Диск: %1")).arg(name);
}

} // namespace

// The switches in the first group only store a setting and return; they reset nothing and publish
// nothing.
void SessionRunLoop::mediaCommand(const SessionCommand& command)
{
    const bool on = command.intArg != 0;
    switch (command.kind) {
    case CommandKind::HardwareAttach:
        coreHost.setAddOnModes(addOnMode(command.intArg, kSegaCdAttached, kSegaCdOff),
                               addOnMode(command.intArg, kX32Connected, kX32Disconnected));
        return;
    case CommandKind::PerGameCdBackup:
        coreHost.perGameCdBackup = on;
        return;
    case CommandKind::Ym2612Core:
        coreHost.ym2612Nuked = on;
        return;
    case CommandKind::FirecoreDmcPcm:
        coreHost.firecoreDmcPcm = on;
        return;
    case CommandKind::Cd32xRamCart:
        coreHost.cd32xRamCartSize = ramCartSize(command.intArg);
        return;
    case CommandKind::AutoApplyPatches:
        coreHost.autoApplyPatches = on;
        return;
    case CommandKind::MasterSystemFm:
        coreHost.ym2413Enabled = on;
        return;
    default:
        break;
    }

    // Kinds 18, 19 and 20: the disc state and cheats are published before
    // an error, so that the GUI shows the media as they really are.
    bool changed = false;
    const bool done = changeMedia(coreHost, command, &m_commandError, &changed);
    // Tested before done, because the rewind history, audio and pacing belong to the old media as
    // soon as these have changed, even if the command as a whole failed.
    if (changed) {
        resetRewindHistory();
        resetAudioOutput();
        endRewinding();
        restartPacing();
        flagHostChange();
    }
    publishDiscState();
    publishCheats();
    publishSlots(-1);
    if (!done) {
        emit session.errorOccurred(m_commandError);
        return;
    }
    emit session.actionCompleted(mediaCompletionText(coreHost, command));
    // Reached only after success, and skipped when the command left the media as they were.
    if (changed)
        identifyAchievementsGame(true);
}
