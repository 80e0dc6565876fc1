/*
 * Validates arguments of script API functions and builds their refusal results. The checks leave
 * through a Lua error on bad input, so callers need no test of the result.
 */
#include "scripting/script_args.h"

#include <lauxlib.h>
#include <lua.h>

// The view points into Lua's memory and is valid only while the string stays on the stack.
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
    // Lua converts numeric strings such as "255", so their length is bounded before the
    // conversion.
    if (lua_type(state, index) == LUA_TSTRING)
        checkStringLength(state, index, 32);
    const lua_Integer value = luaL_checkinteger(state, index);
    if (value < 0 || value > lua_Integer(0xFFFFFFFFu))
        luaL_argerror(state, index, "expected an unsigned 32-bit integer");
    return quint32(value);
}

std::string_view checkName(lua_State* state, int index)
{
    // Without this test Lua would accept a number as a string.
    luaL_checktype(state, index, LUA_TSTRING);
    const std::string_view name = checkStringLength(state, index, 128);
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    bool blank = true;
    bool control = false;
    for (const char c : name) {
        blank = blank && isSpace(c);
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and
        // count as control characters.
        control = control || quint8(c) < 0x20 || quint8(c) == 0x7F;
    }
    if (blank || control)
        luaL_argerror(state, index, "expected a nonempty name without control characters");
    return name;
}

int scriptRefusal(lua_State* state, const char* text)
{
    lua_pushnil(state);
    lua_pushstring(state, text);
    return 2;
}
