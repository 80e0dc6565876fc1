// Region, core options, controller ports, the multitap, the cheat list and
// the session's own displays.
#include "session/session_run_loop.h"

#include "session/emulation_session.h"
#include "session/held_input.h"

namespace {

// Kinds 6, 9, 65 and 69: a failure is reported and nothing else happens.
bool setCoreSwitch(CoreHost& coreHost, const SessionCommand& command, QString* error)
{
    const bool on = command.intArg != 0;
    switch (command.kind) {
    case CommandKind::NtscFilter:
        return coreHost.setNtscFilter(command.intArg, error);
    case CommandKind::AutoFixChecksum:
        return coreHost.setAutoFixChecksum(on, error);
    case CommandKind::GameGearLcd:
        return coreHost.setLcdFilterEnabled(on, error);
    default:
        return coreHost.setLowPassFilter(on, error);
    }
}

bool setPort(CoreHost& coreHost, const SessionCommand& command)
{
    const quint32 port = portOfArgument(command.intArg);
    const quint32 value = portValueOfArgument(command.intArg);
    switch (command.kind) {
    case CommandKind::PortConnected:
        return coreHost.setPortConnected(port, (value & 1) != 0);
    case CommandKind::SixButton:
        return coreHost.setPortSixButton(port, (value & 1) != 0);
    default:
        return coreHost.setPortDevice(port, value);
    }
}

// Kinds 7 and 8. Fast CD loading only touches the rewind history of a
// disc game; the sprite limit changes every picture from here on.
void runRewindAffectingOption(SessionRunLoop& loop, const SessionCommand& command, QString& error)
{
    CoreHost& coreHost = loop.coreHost;
    const bool on = command.intArg != 0;
    const bool spriteLimit = command.kind == CommandKind::RemoveSpriteLimit;
    bool changed = false;
    const bool done = spriteLimit ? coreHost.setRemoveSpriteLimit(on, &error, &changed)
                                  : coreHost.setFastCdLoading(on, &error, &changed);
    if (!done) {
        emit loop.session.errorOccurred(error);
        return;
    }
    if (!changed)
        return;
    if (spriteLimit || (coreHost.gameLoaded && !coreHost.discs.isEmpty())) {
        loop.rewindSuspended = true;
        loop.resetRewindHistory();
    }
    loop.flagHostChange();
}

// Kind 14: a cheat list for the running game. The local user's list is
// stored in the game's cheat file (written off this thread); a list from a
// netplay peer is only applied for this session and never written.
void runCheatsCommand(SessionRunLoop& loop, const SessionCommand& command, QString& error)
{
    CoreHost& coreHost = loop.coreHost;
    const bool identical = command.cheats == coreHost.activeCheats();
    bool changed = false;
    const bool stored = command.fromNetwork ? coreHost.setSessionCheats(command.cheats, error, &changed)
                                            : coreHost.setCheats(command.cheats, error, &changed);
    if (!stored) {
        emit loop.session.errorOccurred(error);
        loop.publishCheats();
        return;
    }
    if (loop.networkMode == 1 && !identical)
        loop.snapshotRequested = true;
    if (changed)
        loop.inputReset();
    loop.publishCheats();
}

// Kind 53. A guest's adapter follows the host; the typical failure, the
// link-cable conflict, is a notice.
void runMultitapCommand(SessionRunLoop& loop, qint32 adapter, QString& error)
{
    CoreHost& coreHost = loop.coreHost;
    if (loop.networkMode == 2 || adapter < 0 || quint32(adapter) == coreHost.multitapKind)
        return;
    if (!coreHost.setMultitap(quint32(adapter), &error)) {
        emit loop.session.actionNotice(error);
        return;
    }
    loop.resetRewindHistory();
    loop.resetAudioOutput();
    loop.session.clearHeldInput();
    loop.stopRewinding();
    loop.restartPacing();
    loop.flagHostChange();
}

void runInputDisplayCommand(SessionRunLoop& loop, bool on)
{
    loop.inputDisplayEnabled = on;
    loop.inputSnapshot = on ? loop.coreHost.portInputSnapshot(true) : PortInputSnapshot {};
    loop.publishInputDisplay();
}

} // namespace

// The list is in force from its command on; its file follows on the saver's
// thread, and a write that failed is the user's to know.
void SessionRunLoop::reportCheatFileSaves()
{
    CheatStore& store = coreHost.cheatStore;
    if (!store.hasSaveReports())
        return;
    for (const CheatFileReport& report : store.takeSaveReports()) {
        if (report.failed)
            emit session.errorOccurred(report.text);
        else
            emit session.notification(report.text);
    }
}

// Kind 5: a Sega CD game starts again in the new region; a cartridge keeps
// running and only loses its rewind history.
void SessionRunLoop::regionCommand(qint32 region)
{
    QString& error = m_commandError;
    bool changed = false;
    if (!coreHost.setRegion(region, &error, &changed)) {
        emit session.errorOccurred(error);
        return;
    }
    if (!changed)
        return;
    if (coreHost.gameLoaded && !coreHost.discs.isEmpty()) {
        if (!coreHost.powerCycle(&error, true))
            emit session.errorOccurred(error);
        achievements->reset();
        publishPowerCycledGame();
        publishDiscState();
    }
    rewindSuspended = true;
    resetRewindHistory();
    resetAudioOutput();
    flagHostChange();
}

void SessionRunLoop::executeSettingCommand(SessionCommand& command)
{
    const bool on = command.intArg != 0;
    switch (command.kind) {
    case CommandKind::Region:
        regionCommand(command.intArg);
        break;
    case CommandKind::NtscFilter:
    case CommandKind::AutoFixChecksum:
    case CommandKind::GameGearLcd:
    case CommandKind::LowPassFilter:
        if (!setCoreSwitch(coreHost, command, &m_commandError))
            emit session.errorOccurred(m_commandError);
        break;
    case CommandKind::FastCdLoading:
    case CommandKind::RemoveSpriteLimit:
        runRewindAffectingOption(*this, command, m_commandError);
        break;
    case CommandKind::PortConnected:
    case CommandKind::SixButton:
    case CommandKind::PortDevice:
        if (setPort(coreHost, command)) {
            flagHostChange();
            inputReset();
        }
        break;
    case CommandKind::Cheats:
        runCheatsCommand(*this, command, m_commandError);
        break;
    case CommandKind::ShowEmulationFps:
        if (on != fpsDisplayEnabled) {
            fpsDisplayEnabled = on;
            resetFpsCounter();
        }
        break;
    case CommandKind::FastForwardFactor:
        session.fastForwardFactor.exchange(HeldInput::clampFastForwardFactor(command.intArg));
        break;
    case CommandKind::ControllerAdapter:
        runMultitapCommand(*this, command.intArg, m_commandError);
        break;
    case CommandKind::RunTimerMode:
        runTimerEnabled = on;
        publishRunTimer(true);
        break;
    case CommandKind::InputDisplay:
        runInputDisplayCommand(*this, on);
        break;
    default:
        break;
    }
}
