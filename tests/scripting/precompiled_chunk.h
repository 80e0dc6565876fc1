#pragma once

#include <QByteArray>

#include <lauxlib.h>
#include <lua.h>

#include <string>

// The binary form of a chunk, dumped in a Lua state of the test's own.
inline QByteArray precompiledChunk(const char* source)
{
    lua_State* own = luaL_newstate();
    std::string dumped;
    if (luaL_loadstring(own, source) == LUA_OK) {
        lua_dump(
            own,
            [](lua_State*, const void* data, size_t size, void* out) {
                static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
                return 0;
            },
            &dumped, 0);
    }
    lua_close(own);
    return QByteArray::fromStdString(dumped);
}
