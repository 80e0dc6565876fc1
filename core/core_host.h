#pragma once

#include "cheats/cheat_store.h"
#include "core/core_api_table.h"
#include "debug/debug_objects.h"

#include <QByteArray>
#include <QLibrary>
#include <QString>

#include <array>
#include <functional>
#include <memory>

// One emulated console: the loaded core module, the table of its entry points
// and all per-console state. Created, used and destroyed on the emulation
// thread only; the core's callbacks find their console through current().
class CoreHost {
public:
    static constexpr int kChannelCount = 40;

    // A primary console when owner is null; otherwise the link peer that
    // owner holds. Binds nothing and cannot fail.
    CoreHost(const QString& corePath, const QString& dataDirectory, CoreHost* owner = nullptr);
    ~CoreHost();

    CoreHost(const CoreHost&) = delete;
    CoreHost& operator=(const CoreHost&) = delete;

    // Binds the module; true also when it was bound before. On failure the
    // console stays unbound and the next call tries again.
    bool load(QString* error);

    // Hands a game to the bound core, then reads its audio/video timing.
    // False when the core refuses the game; the caller reports it.
    bool loadCoreGame(const retro_game_info& game);

    // Closes the game, whether or not one is loaded.
    void unloadGame();

    // The console the core's callbacks serve on this thread.
    static CoreHost* current();
    // The one primary console of the process, or null.
    static CoreHost* primary();

    // Debugger side; each does nothing while its debugger object is absent.
    void markDebugDiscontinuity(int reason);
    void stopTraceCapture();
    void stopCoverageCapture();
    void debuggerHardwareChanged();

    // Binding and identity.
    QLibrary coreModule;
    CoreApiTable coreApi;
    bool coreLoaded = false;
    bool gameLoaded = false;
    QByteArray coreIdentity;
    QByteArray coreFileDigest;

    CoreHost* const owner;
    std::unique_ptr<CoreHost> peer;

    std::function<void(const QString&)> notificationHandler;
    const QString dataDirectory;
    quint64 machineEpoch = 0;

    // Presentation and hardware settings, with their power-on defaults.
    retro_system_av_info avInfo {};
    std::array<int, kChannelCount> channelGains;
    quint32 backdropColor = 0xFF00FF;
    quint32 layerMask = 0;
    quint64 channelMask = 0;
    bool renderVideo = true;
    bool renderAudio = true;
    QString ntscMode = QStringLiteral("disabled");
    bool ym2413Enabled = true;
    bool firecoreDmcPcm = true;
    bool spriteHintEnabled = false;

    // Frame counting.
    quint64 frameCounter = 0;
    qint64 emulatedTime = 0;

    CheatStore cheatStore;

    // Debugger objects, created on demand by the debugger.
    std::unique_ptr<DebuggerConnection, DebugObjectDeleter> debuggerConnection;
    std::unique_ptr<CoreDebugger, DebugObjectDeleter> coreDebugger;
    std::unique_ptr<DebugTraceBuffer, DebugObjectDeleter> traceBuffer;
    std::unique_ptr<DebugCoverageMap, DebugObjectDeleter> coverageMap;

private:
    bool openAndDigestModule(QString* error);
    bool resolveEntryPoints(QString* error);
    void adoptBatteryAbi();
    bool claimPrimarySlot();
    void handCallbacksAndInit();
    void resetDebugMasksAndGains();
    void releaseGameInCore();
    void clearGameState();

    const QString m_corePath;
};

// Makes a console current for the callbacks and restores the previous one on
// every exit path, exceptions included.
class CurrentCoreHostScope {
public:
    explicit CurrentCoreHostScope(CoreHost* console);
    ~CurrentCoreHostScope();

    CurrentCoreHostScope(const CurrentCoreHostScope&) = delete;
    CurrentCoreHostScope& operator=(const CurrentCoreHostScope&) = delete;

private:
    CoreHost* m_saved;
};
