#pragma once

struct lua_State;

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
int memoryOn(lua_State* state);
int memoryOff(lua_State* state);
int memoryHookStats(lua_State* state);
// Run by the host in protected mode for a handler call and a hook call.
int callEventHandler(lua_State* state);
int callAccessHandler(lua_State* state);
