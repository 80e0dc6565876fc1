// The storage table: queued reads and writes of a script's private files,
// collected later by request ID. Each invocation moves at most one payload.
#include "scripting/script_args.h"
#include "scripting/script_instance.h"
#include "scripting/script_library.h"
#include "scripting/script_storage.h"

#include <lauxlib.h>
#include <lua.h>

namespace {

// Both messages belong to more than one function: every function in the table can answer the
// first, and both storageWrite and storageResult the second.
constexpr const char* kUnavailable = "Script storage unavailable here";
constexpr const char* kTransferLimit = "Script storage transfer limit reached";

// Takes real strings only, since Lua's own string conversion would also accept a number. The
// result is a copy, so the name can outlive the Lua string it came from.
QByteArray checkStorageName(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TSTRING);
    const std::string_view name = checkStringLength(state, 1, size_t(ScriptStorage::kMaxNameBytes));
    if (!ScriptStorage::isPortableName(name))
        luaL_argerror(state, 1, "expected a portable storage filename");
    return QByteArray(name.data(), qsizetype(name.size()));
}

// A missing or nil argument gives the fallback. The type check refuses numeric strings such as
// "5", which luaL_optinteger alone would convert; 3.0 still passes as 3, while 3.5 raises an
// error.
lua_Integer optionalNumber(lua_State* state, int index, lua_Integer fallback)
{
    if (!lua_isnoneornil(state, index))
        luaL_checktype(state, index, LUA_TNUMBER);
    return luaL_optinteger(state, index, fallback);
}

// Creates the storage object on the first read or write that passes its checks. storageResult
// relies on this: it tests the pointer itself and never creates one.
ScriptStorage& storageOf(ScriptInstance& script)
{
    if (!script.storage)
        script.storage = std::make_unique<ScriptStorage>(script.storageRoot, script.path, script.storageIdentity);
    return *script.storage;
}

int pushRequest(lua_State* state, quint64 id, const char* error)
{
    if (id == 0)
        return scriptRefusal(state, error);
    lua_pushinteger(state, lua_Integer(id));
    return 1;
}

} // namespace

int storageRead(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    QByteArray name = checkStorageName(state);
    const lua_Integer offset = optionalNumber(state, 2, 0);
    const lua_Integer length = optionalNumber(state, 3, lua_Integer(ScriptStorage::kMaxFileBytes));
    // Both ranges are checked as lua_Integer, before the casts to qint32 below, so a huge value
    // raises an error and cannot wrap into range.
    if (offset < 0 || offset > ScriptStorage::kMaxFileBytes)
        luaL_argerror(state, 2, "storage read offset outside 0 to 1048576");
    if (length < 1 || length > ScriptStorage::kMaxFileBytes)
        luaL_argerror(state, 3, "storage read length outside 1 to 1048576");
    // Charged before the context check, so a refused call costs work too.
    script.chargeWork(state, name.size());
    if (!script.inControlContext())
        return scriptRefusal(state, kUnavailable);
    const char* error = nullptr;
    const quint64 id = storageOf(script).read(std::move(name), qint32(offset), qint32(length), &error);
    return pushRequest(state, id, error);
}

int storageWrite(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    QByteArray name = checkStorageName(state);
    luaL_checktype(state, 2, LUA_TSTRING);
    const std::string_view data = checkStringLength(state, 2, size_t(ScriptStorage::kMaxFileBytes));
    script.chargeWork(state, name.size());
    if (!script.inControlContext())
        return scriptRefusal(state, kUnavailable);
    // storageResult uses the same flag, so a write and a collected read compete for one transfer.
    // The check comes before the data is copied out of Lua.
    if (script.callbackBudget.storageTransfer)
        return scriptRefusal(state, kTransferLimit);
    const char* error = nullptr;
    const quint64 id = storageOf(script).write(std::move(name), QByteArray(data.data(), qsizetype(data.size())), &error);
    // Only an accepted write uses up the transfer. After a refusal the script may try again in the
    // same callback.
    if (id != 0)
        script.callbackBudget.storageTransfer = true;
    return pushRequest(state, id, error);
}

int storageResult(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    luaL_checktype(state, 1, LUA_TNUMBER);
    const lua_Integer id = luaL_checkinteger(state, 1);
    if (id <= 0)
        luaL_argerror(state, 1, "expected a positive storage request ID");
    script.chargeCall(state);
    if (!script.inControlContext())
        return scriptRefusal(state, kUnavailable);
    if (!script.storage)
        return scriptRefusal(state, "unknown storage request");
    ScriptStorage& storage = *script.storage;
    const StorageResult result = storage.result(quint64(id));
    // An error with done set is final, so the request is removed once reported. Without done the
    // request stays, and the script can ask again with the same ID.
    if (result.error) {
        if (result.done)
            storage.remove(quint64(id));
        return scriptRefusal(state, result.error);
    }
    // A finished write carries no payload, so it is answered before the transfer limit is looked
    // at.
    if (result.writeSucceeded) {
        storage.remove(quint64(id));
        lua_pushboolean(state, 1);
        return 1;
    }
    // A refusal here leaves the request in place, so the bytes can still be collected by a later
    // callback.
    if (script.callbackBudget.storageTransfer)
        return scriptRefusal(state, kTransferLimit);
    script.callbackBudget.storageTransfer = true;
    // The push copies the bytes into Lua. It has to come before remove, because result.data is
    // only a view of memory the request owns.
    lua_pushlstring(state, result.data.constData(), size_t(result.data.size()));
    storage.remove(quint64(id));
    return 1;
}
