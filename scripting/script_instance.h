#pragma once

#include "recording/movie_input.h"
#include "scripting/script_annotations.h"
#include "scripting/script_budget.h"
#include "scripting/script_control.h"
#include "scripting/script_message.h"
#include "scripting/script_panels.h"
#include "video/script_overlay.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <vector>

struct lua_State;
class CoreHost;
class ScriptHost;
class ScriptStorage;
struct ScriptCommand;
struct ScriptRuntime;

enum ScriptEventKind : int {
    FrameEvent = 0,
    ResetEvent = 1,
    LoadStateEvent = 2,
    RewindEvent = 3,
    DrawEvent = 4,
    BeforeFrameEvent = 5,
    ScriptEventCount = 6,
};

const char* scriptEventName(int kind);

// One access of an emulated CPU that falls into an installed range.
struct AccessEvent {
    qint32 console = 0;
    qint32 cpu = 0;
    // 1 exec, 2 read, 4 write.
    qint32 kind = 0;
    quint32 address = 0;
    quint32 value = 0;
    quint32 size = 0;
};

// One range to install on a console's CPU.
struct CpuHookRange {
    quint32 console = 0;
    quint32 cpu = 0;
    quint32 kind = 0;
    quint32 start = 0;
    quint32 end = 0;
};

struct AccessHook {
    quint32 console = 0;
    quint32 cpu = 0;
    quint32 kind = 0;
    quint32 start = 0;
    quint32 end = 0;
    quint32 limit = 0;
    qint64 id = 0;
    int handler = -2;
};

struct PlayerInputOverride {
    quint8 device = 0;
    quint16 buttonMask = 0;
    quint16 buttonValues = 0;
    quint64 deviceMask = 0;
    quint64 deviceValues = 0;
};

// One of a script's in-memory saves: 0 is a free slot; the snapshot is
// shared with the restores queued from it.
struct SaveObject {
    qint64 handle = 0;
    std::shared_ptr<const QByteArray> snapshot;
};

struct PicoInputOverride {
    std::array<quint8, 32> values {};
    std::array<quint8, 32> mask {};
};

// One running script: its Lua state under its own allocator and budgets, its
// handlers, hooks and overrides. Owned by the runtime; the teardown in the
// destructor takes its share out of the host's counters and its queued
// controls out of the host's list.
class ScriptInstance {
public:
    static constexpr size_t kMemoryLimit = 4u * 1024u * 1024u;
    static constexpr int kMaxHooks = 32;

    ScriptInstance(ScriptHost& host, const ScriptCommand& command, quint64 serial);
    ~ScriptInstance();

    ScriptInstance(const ScriptInstance&) = delete;
    ScriptInstance& operator=(const ScriptInstance&) = delete;

    static ScriptInstance& of(lua_State* state);
    static void* allocate(void* userData, void* block, size_t oldSize, size_t newSize);

    // Creates the Lua state; false when that is impossible.
    bool createState();
    void closeState();

    ScriptBudget& currentBudget() { return accessEvent ? hookBudget : callbackBudget; }
    // The charges every API function makes first; they raise on overrun.
    void chargeCall(lua_State* state);
    void chargeWork(lua_State* state, qint64 units);
    static void instructionBudgetHook(lua_State* state, struct lua_Debug* debug);

    bool inControlContext() const;
    // Where input.set, clear and setPico may change the overrides.
    bool mayOverrideInput() const;
    // The error value on top of the state's stack as an Error message; pops it.
    void reportError(lua_State* state);
    void postMessage(qint32 kind, const QString& text, qint32 line = 0);
    // Null when 32 controls are already queued.
    ScriptControl* queueControl(qint32 kind, bool flag, std::shared_ptr<const QByteArray> payload = {});
    void clearInputOverrides();

    ScriptHost& host;
    const quint64 scriptId;
    const quint64 serial;
    const QString path;
    const QHash<QString, QImage> images;
    const QString storageRoot;
    const QString storageIdentity;
    // Created by the first storage.read or storage.write.
    std::unique_ptr<ScriptStorage> storage;
    // SHA-256 of the source as started; the declared timeline id.
    const QByteArray sourceDigest;
    QByteArray timelineId;

    size_t memoryInUse = 0;
    // Blocks the allocator handed out or resized, for the benchmarks.
    quint64 allocatorCalls = 0;
    lua_State* state = nullptr;
    lua_State* coroutine = nullptr;
    int coroutineRef = -2;
    std::array<int, ScriptEventCount> handlers;

    std::array<PlayerInputOverride, 8> players {};
    PicoInputOverride pico {};

    static constexpr int kMaxSaveObjects = 8;
    std::array<SaveObject, kMaxSaveObjects> saveObjects {};
    qint64 lastSaveHandle = 0;
    SaveObject* findSaveObject(qint64 handle);

    // The script's debugger annotations, in creation order.
    QList<ScriptLabel> labels;
    QList<ScriptWatch> watches;
    // In creation order, at most two.
    std::vector<ScriptPanel> panels;
    // The panel event of the ui handler call in progress, or null.
    const ScriptUiDelivery* uiEvent = nullptr;

    std::vector<AccessHook> hooks;
    const AccessEvent* accessEvent = nullptr;
    int currentHookRef = -2;
    qint32 hookCalls = 0;
    qint64 lastHookId = 0;
    bool hookFailed = false;
    bool hookTruncated = false;
    bool hookArmed = false;
    bool hookWarned = false;
    bool hookObserved = false;
    quint64 observedFrame = 0;

    // The event context of the call in progress.
    CoreHost* coreHost = nullptr;
    ScriptRuntime* runtime = nullptr;
    // The input snapshot of the boundary; null outside the frame and
    // beforeframe passes.
    const MovieInput* frameInput = nullptr;
    int eventKind = FrameEvent;
    quint64 frameNumber = 0;
    qint32 consoleInstance = 0;
    bool inMainChunk = false;
    bool inUiHandler = false;
    bool capturedAtBoundary = false;
    // The item list of the pass, or null, and where this script's items of
    // the pass begin.
    QList<ScriptDrawItem>* drawItems = nullptr;
    qsizetype firstDrawItem = 0;

    ScriptBudget callbackBudget;
    ScriptBudget hookBudget;

    qint64 printWindowStart = 0;
    qint32 printWindowLines = 0;
    bool printTruncated = false;

private:
    [[noreturn]] void raiseBudget(lua_State* state, const char* text);
};
