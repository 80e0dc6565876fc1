#include "scripting/script_args.h"

#include <lauxlib.h>
#include <lua.h>

std::string_view checkStringLength(lua_State* state, int index, size_t maximum)
{
    size_t length = 0;
    const char* bytes = luaL_checklstring(state, index, &length);
    if (length > maximum)
        luaL_argerror(state, index, "string is too long");
    return {bytes, length};
}

quint32 checkUnsigned32(lua_State* state, int index)
{
    if (lua_type(state, index) == LUA_TSTRING)
        checkStringLength(state, index, 32);
    const lua_Integer value = luaL_checkinteger(state, index);
    if (value < 0 || value > lua_Integer(0xFFFFFFFFu))
        luaL_argerror(state, index, "expected an unsigned 32-bit integer");
    return quint32(value);
}

int scriptRefusal(lua_State* state, const char* text)
{
    lua_pushnil(state);
    lua_pushstring(state, text);
    return 2;
}
