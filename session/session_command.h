#pragma once

#include "cheats/cheat_entry.h"
#include "media/rom_archive.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct ScriptCommand;
struct TasCommand;

// The command kinds: the number that selects a command's handler on the
// emulation thread.
namespace CommandKind {
enum : qint32 {
    OpenGame = 0,
    CloseGame = 1,
    Pause = 2,
    Reset = 3,
    PowerCycle = 4,
    Region = 5,
    NtscFilter = 6,
    FastCdLoading = 7,
    RemoveSpriteLimit = 8,
    AutoFixChecksum = 9,
    PortConnected = 10,
    SixButton = 11,
    PortDevice = 12,
    FrameAdvance = 13,
    Cheats = 14,
    QuickSave = 15,
    QuickLoad = 16,
    SelectStateSlot = 17,
    ChangeDisc = 18,
    SelectDisc = 19,
    DiscTray = 20,
    MovieRecord = 21,
    MoviePlay = 22,
    MovieResume = 23,
    MovieRecordFromHere = 24,
    MovieStop = 25,
    MovieFinish = 26,
    AchievementsEnable = 27,
    AchievementsLogin = 28,
    AchievementsLogout = 29,
    AchievementsReload = 30,
    AchievementsResponse = 31,
    ShowEmulationFps = 32,
    HardwareAttach = 33,
    NetplayStart = 34,
    NetplaySnapshotRequest = 35,
    NetplayConfiguration = 36,
    Unused = 37,
    NetFastForwardHeld = 38,
    NetRewindHeld = 39,
    FastForwardFactor = 40,
    NetFrameAdvanceHeld = 41,
    NetSlotState = 42,
    NetRoster = 43,
    NetDatagram = 44,
    NetStepGranted = 45,
    NetRewindPreview = 46,
    MasterSystemFm = 47,
    NetRole = 48,
    NetLinkCable = 49,
    DebugMasks = 50,
    DebugBackdrop = 51,
    DebugChannelGain = 52,
    ControllerAdapter = 53,
    CheatSearchStep = 54,
    CheatSearchReset = 55,
    SaveStateFile = 56,
    LoadStateFile = 57,
    VideoRecord = 58,
    VideoExport = 59,
    VideoStop = 60,
    StepBack = 61,
    RunTimerMode = 62,
    InputDisplay = 63,
    PerGameCdBackup = 64,
    GameGearLcd = 65,
    Ym2612Core = 66,
    FirecoreDmcPcm = 67,
    Cd32xRamCart = 68,
    LowPassFilter = 69,
    AutoApplyPatches = 70,
    Script = 71,
    Tas = 72,
    NetDropParticipant = 73,
    Count = 74,
};
} // namespace CommandKind

// The argument of the port commands (kinds 10, 11 and 12): the port in bits
// 0-2, the flag or device kind from bit 3 up.
constexpr qint32 portArgument(quint32 port, quint32 value)
{
    return qint32(port | value << 3);
}

constexpr quint32 portOfArgument(qint32 argument)
{
    return quint32(argument & 7);
}

constexpr quint32 portValueOfArgument(qint32 argument)
{
    return quint32(argument) >> 3;
}

// One request to the emulation thread. Posters fill the fields their kind
// uses and leave the others empty or zero.
struct SessionCommand {
    qint32 kind = 0;
    // Game, disc, movie, state or video file, session id or user name.
    QString path;
    // Archive index, slot, mode, port and flags, colour, role ...
    qint32 intArg = 0;
    // The chosen entry of an archive (kind 0).
    std::optional<ArchiveRomEntry> archiveEntry;
    // Kind 14.
    CheatList cheats;
    // Raw or JSON payload; kind 34: the session's states folder (UTF-8).
    QByteArray bytes;
    // Peer id, audio channel mask, gain, request id, link-cable or script
    // context generation.
    quint64 wideArg = 0;
    // Came from a peer; never forwarded again.
    bool fromNetwork = false;
    // Kind 0: the ROM's patch chain may be applied at load.
    bool allowPatches = true;
    // Bytes counted against the queue's payload limit (kind 14 only).
    qint64 payloadBytes = 0;
    std::shared_ptr<const ScriptCommand> script;
    std::shared_ptr<TasCommand> tas;
};
