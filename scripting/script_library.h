#pragma once

#include <QtGlobal>

struct lua_State;
struct InspectDomainDescriptor;
class ScriptInstance;

// The sandboxed environment of a script's state: a reduced, wrapped standard
// library, print/next/pairs of its own, the API tables and the top-level
// coroutine.
class ScriptApiLibrary {
public:
    // A Lua C function the host runs in protected mode on a new state.
    static int open(lua_State* state);

private:
    static void openBase(lua_State* state);
    static void openString(lua_State* state);
    static void openTable(lua_State* state);
    static void openMath(lua_State* state);
    static void openUtf8(lua_State* state);
    static void openApiTables(lua_State* state);
};

// The C functions of the API tables.
int emuOn(lua_State* state);
int emuInstances(lua_State* state);
int emuScreen(lua_State* state);
int emuPause(lua_State* state);
int emuReset(lua_State* state);
int emuFrameAdvance(lua_State* state);
int emuFrameCount(lua_State* state);
int emuFps(lua_State* state);
int emuLagged(lua_State* state);
int inputDevices(lua_State* state);
int inputGet(lua_State* state);
int inputSet(lua_State* state);
int inputClear(lua_State* state);
int inputGetPico(lua_State* state);
int inputSetPico(lua_State* state);
int savestateCreate(lua_State* state);
int savestateSave(lua_State* state);
int savestateLoad(lua_State* state);
int savestateFree(lua_State* state);
int drawText(lua_State* state);
int drawLine(lua_State* state);
int drawRect(lua_State* state);
int drawCircle(lua_State* state);
int drawImage(lua_State* state);
int movieStatus(lua_State* state);
int movieRecord(lua_State* state);
int moviePlay(lua_State* state);
int movieResume(lua_State* state);
int movieRerecord(lua_State* state);
int movieStop(lua_State* state);
int movieTakeover(lua_State* state);
int timelineDefine(lua_State* state);
int timelineGet(lua_State* state);
int timelineSet(lua_State* state);
int timelineStatus(lua_State* state);
int memoryDomains(lua_State* state);
int memoryCpus(lua_State* state);
int memoryRead(lua_State* state);
int memoryRange(lua_State* state);
int memoryPeek(lua_State* state);
int memoryRegisters(lua_State* state);
int memoryWritableRegisters(lua_State* state);
int memoryWrite(lua_State* state);
int memorySetRegister(lua_State* state);
int memoryOn(lua_State* state);
int memoryOff(lua_State* state);
int memoryHookStats(lua_State* state);
int storageRead(lua_State* state);
int storageWrite(lua_State* state);
int storageResult(lua_State* state);
// Run by the host in protected mode for a handler call and a hook call.
int callEventHandler(lua_State* state);
int callAccessHandler(lua_State* state);

// The domain a script names, looked up again after the events that may move
// domains and when it is missing or too small; null when unavailable. The
// caller checks end against its size.
const InspectDomainDescriptor* findScriptDomain(ScriptInstance& script, quint32 console, quint32 id, quint64 end);
