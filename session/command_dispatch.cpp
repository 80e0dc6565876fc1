// The dispatch on the command kind and the handler groups of movies, video,
// achievements, netplay, rewind, the debugger, scripts and the TAS editor;
// games, settings and emulation control have files of their own.
#include "session/session_run_loop.h"

#include "session/emulation_session.h"

#include <algorithm>

// Picks the handler group by kind; groups with several kinds choose again inside their handler. A
// new kind therefore needs a case here as well as in its handler, or it ends in the default branch
// and is dropped without a message. The command is passed on as a modifiable reference, and a
// handler may use up its contents, as the login does with its bytes, so a command should be
// dispatched only once.
void SessionRunLoop::dispatchCommand(SessionCommand& command)
{
    switch (command.kind) {
    case CommandKind::OpenGame:
    case CommandKind::CloseGame:
    case CommandKind::ChangeDisc:
    case CommandKind::SelectDisc:
    case CommandKind::DiscTray:
    case CommandKind::HardwareAttach:
    case CommandKind::PerGameCdBackup:
    case CommandKind::Ym2612Core:
    case CommandKind::FirecoreDmcPcm:
    case CommandKind::Cd32xRamCart:
    case CommandKind::AutoApplyPatches:
    case CommandKind::MasterSystemFm:
        executeGameCommand(command);
        break;
    case CommandKind::Region:
    case CommandKind::NtscFilter:
    case CommandKind::FastCdLoading:
    case CommandKind::RemoveSpriteLimit:
    case CommandKind::AutoFixChecksum:
    case CommandKind::PortConnected:
    case CommandKind::SixButton:
    case CommandKind::PortDevice:
    case CommandKind::Cheats:
    case CommandKind::ShowEmulationFps:
    case CommandKind::FastForwardFactor:
    case CommandKind::ControllerAdapter:
    case CommandKind::RunTimerMode:
    case CommandKind::InputDisplay:
    case CommandKind::GameGearLcd:
    case CommandKind::LowPassFilter:
        executeSettingCommand(command);
        break;
    case CommandKind::Pause:
    case CommandKind::Reset:
    case CommandKind::PowerCycle:
    case CommandKind::FrameAdvance:
    case CommandKind::QuickSave:
    case CommandKind::QuickLoad:
    case CommandKind::SelectStateSlot:
    case CommandKind::CheatSearchStep:
    case CommandKind::CheatSearchReset:
    case CommandKind::SaveStateFile:
    case CommandKind::LoadStateFile:
        executeControlCommand(command);
        break;
    case CommandKind::MovieRecord:
    case CommandKind::MoviePlay:
    case CommandKind::MovieResume:
    case CommandKind::MovieRecordFromHere:
    case CommandKind::MovieStop:
    case CommandKind::MovieFinish:
        executeMovieCommand(command);
        break;
    case CommandKind::VideoRecord:
    case CommandKind::VideoExport:
    case CommandKind::VideoStop:
        executeVideoCommand(command);
        break;
    case CommandKind::AchievementsEnable:
    case CommandKind::AchievementsLogin:
    case CommandKind::AchievementsLogout:
    case CommandKind::AchievementsReload:
    // The service's answers arrive as commands too, so completeRequest runs on the same path as
    // the login and the enabling.
    case CommandKind::AchievementsResponse:
        executeAchievementsCommand(command);
        break;
    // The held rewind and frame advance keys of netplay go to the netplay object, while
    // FrameAdvance and StepBack reach the local handlers.
    case CommandKind::NetplayStart:
    case CommandKind::NetplaySnapshotRequest:
    case CommandKind::NetplayConfiguration:
    case CommandKind::NetFastForwardHeld:
    case CommandKind::NetRewindHeld:
    case CommandKind::NetSlotState:
    case CommandKind::NetRoster:
    case CommandKind::NetDatagram:
    case CommandKind::NetDropParticipant:
    case CommandKind::NetStepGranted:
    case CommandKind::NetRewindPreview:
    case CommandKind::NetRole:
    case CommandKind::NetLinkCable:
    case CommandKind::NetFrameAdvanceHeld:
        executeNetworkCommand(command);
        break;
    case CommandKind::StepBack:
        executeRewindCommand(command);
        break;
    case CommandKind::DebugMasks:
    case CommandKind::DebugBackdrop:
    case CommandKind::DebugChannelGain:
        executeDebugCommand(command);
        break;
    case CommandKind::Script:
        executeScriptCommand(command);
        break;
    default:
        // Kind 37 and a TAS command without its record have no handler.
        break;
    }
}

// Video recording, movie export and their stop.
void SessionRunLoop::executeVideoCommand(SessionCommand& command)
{
    runVideoCommand(command);
}

// The netplay session, its held keys, roster, datagrams, previews, role and
// link cable.
void SessionRunLoop::executeNetworkCommand(SessionCommand& command)
{
    netplay.executeCommand(command);
}

// The step back.
void SessionRunLoop::executeRewindCommand(SessionCommand& command)
{
    // dispatchCommand sends only StepBack here; the check keeps a kind added to this group later
    // from stepping back by mistake.
    if (command.kind == CommandKind::StepBack)
        stepBackFrameCommand();
}

// Debug layer and channel masks, backdrop colour and channel gain.
void SessionRunLoop::executeDebugCommand(SessionCommand& command)
{
    switch (command.kind) {
    case CommandKind::DebugMasks: {
        // Remembered before the call, because the core's mask is compared after it: the sound
        // output is reset only if the mask really changed, so a command that alters just the
        // layers does not interrupt the sound.
        const quint64 heardBefore = coreHost.channelMask;
        // Under Hardcore the layer mask is forced to 0 whatever the command asks, as trackHardcore
        // does on entry. The channel mask still follows the command, since muting a channel stays
        // possible there.
        coreHost.setDebugMasks(hardcoreActive ? 0u : quint32(command.intArg), command.wideArg);
        if (coreHost.channelMask != heardBefore)
            resetAudioOutput();
        break;
    }
    case CommandKind::DebugBackdrop:
        // The cast keeps the bit pattern of the signed argument, so -1 arrives as 0xFFFFFFFF.
        coreHost.setDebugBackdrop(quint32(command.intArg));
        break;
    case CommandKind::DebugChannelGain:
        // The gain is capped at 100 while still 64 bits wide. Narrowing first would let a large
        // value wrap: 4294967296 would become 0, whereas here it becomes 100. There is no lower
        // check, as the value is unsigned, and the channel number is passed on unchecked.
        coreHost.setDebugChannelGain(unsigned(command.intArg), unsigned(std::min<quint64>(command.wideArg, 100)));
        break;
    default:
        break;
    }
}

// A Lua script command.
void SessionRunLoop::executeScriptCommand(SessionCommand& command)
{
    scriptBridge.executeCommand(command);
}
