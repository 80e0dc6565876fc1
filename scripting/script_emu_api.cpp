#include "scripting/script_args.h"
#include "scripting/script_instance.h"
#include "scripting/script_library.h"

#include <lauxlib.h>
#include <lua.h>

int emuOn(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    if (script.accessEvent) {
        lua_pushnil(state);
        lua_pushliteral(state, "Event registration unavailable in an access hook");
        return 2;
    }
    const std::string_view name = checkStringLength(state, 1, 12);
    int slot = -1;
    for (int kind = 0; kind < ScriptEventCount; ++kind) {
        if (name == scriptEventName(kind))
            slot = kind;
    }
    if (slot < 0)
        luaL_argerror(state, 1, "unknown event");
    luaL_checkany(state, 2);
    if (!lua_isnil(state, 2))
        luaL_checktype(state, 2, LUA_TFUNCTION);
    lua_settop(state, 2);
    const int reference = lua_isnil(state, 2) ? LUA_NOREF : luaL_ref(state, LUA_REGISTRYINDEX);
    luaL_unref(state, LUA_REGISTRYINDEX, script.handlers[size_t(slot)]);
    script.handlers[size_t(slot)] = reference;
    return 0;
}

int callEventHandler(lua_State* state)
{
    const ScriptInstance& script = ScriptInstance::of(state);
    lua_rawgeti(state, LUA_REGISTRYINDEX, script.handlers[size_t(script.eventKind)]);
    lua_createtable(state, 0, 3);
    lua_pushstring(state, scriptEventName(script.eventKind));
    lua_setfield(state, -2, "event");
    lua_pushinteger(state, lua_Integer(script.frameNumber));
    lua_setfield(state, -2, "frame");
    lua_pushinteger(state, script.consoleInstance);
    lua_setfield(state, -2, "instance");
    lua_call(state, 1, 0);
    return 0;
}
