// The savestate table: a script's in-memory saves, captured at once and
// restored by the run loop after the call.
#include "scripting/script_args.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/script_library.h"

#include <lauxlib.h>
#include <lua.h>

#include <limits>

namespace {

constexpr qsizetype kMaxErrorBytes = 1024;

// luaL_checkinteger also converts numeric strings, so a string has its length checked before the
// conversion.
qint64 checkHandle(lua_State* state, int index)
{
    if (lua_type(state, index) == LUA_TSTRING)
        checkStringLength(state, index, 32);
    return qint64(luaL_checkinteger(state, index));
}

bool saveObjectsAllowed(const ScriptInstance& script)
{
    return script.inControlContext() && script.host.context().saveObjectsAllowed;
}

// Fails in the Lua manner, with nil and a message as two results, for a text known only at run
// time. lua_pushlstring copies the bytes, so the local array may go.
int refuseWithText(lua_State* state, const QString& text)
{
    const QByteArray bytes = text.toUtf8().left(kMaxErrorBytes);
    lua_pushnil(state);
    lua_pushlstring(state, bytes.constData(), size_t(bytes.size()));
    return 2;
}

} // namespace

// A slot whose handle is 0 is free. Handles count up and are not reused: if handle 1 is freed, the
// next create may fill the same slot but returns 2, so the old 1 stays unknown.
int savestateCreate(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    if (!saveObjectsAllowed(script))
        return scriptRefusal(state, "Save objects unavailable here");
    SaveObject* free = nullptr;
    for (SaveObject& object : script.saveObjects) {
        if (!free && object.handle == 0)
            free = &object;
    }
    // The counter stops at its maximum, since one more increment would overflow.
    if (!free || script.lastSaveHandle == std::numeric_limits<qint64>::max())
        return scriptRefusal(state, "Save object limit reached");
    free->handle = ++script.lastSaveHandle;
    // A new object starts empty, and savestateLoad refuses it until a save has succeeded.
    free->snapshot.reset();
    lua_pushinteger(state, free->handle);
    return 1;
}

// The object's snapshot is replaced only at the end, so a refused or failed save leaves the
// earlier one loadable.
int savestateSave(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    const qint64 handle = checkHandle(state, 1);
    ScriptHost& host = script.host;
    if (!saveObjectsAllowed(script) || !host.context().captureState)
        return scriptRefusal(state, "State capture unavailable here");
    SaveObject* object = script.findSaveObject(handle);
    if (!object)
        return scriptRefusal(state, "Unknown save object");
    if (script.capturedAtBoundary)
        return scriptRefusal(state, "Only one capture per script at this boundary");
    // Set before the capture is tried, so an attempt that fails below also uses up the one capture
    // of this boundary.
    script.capturedAtBoundary = true;
    // The smaller of the host's remaining snapshot room and the cap for one capture. The object's
    // present snapshot is not dropped first to make room.
    const qint64 limit = std::min(ScriptHost::kMaxSnapshotBytes - host.snapshotBytes(), ScriptHost::kMaxCaptureBytes);
    if (limit <= 0)
        return scriptRefusal(state, "Script snapshot byte limit reached");
    QString error;
    QByteArray bytes = host.context().captureState(limit, &error);
    // The size is tested again on the result, so the byte limit holds whatever the callback
    // returns.
    if (bytes.size() > limit)
        return scriptRefusal(state, "Script snapshot byte limit reached");
    // An empty result means failure; the callback's own text is passed on when it gave one.
    if (bytes.isEmpty())
        return error.isEmpty() ? scriptRefusal(state, "Unable to capture an in-memory state")
                               : refuseWithText(state, error);
    object->snapshot = host.keepSnapshot(std::move(bytes));
    lua_pushboolean(state, 1);
    return 1;
}

// Needs permission for machine control as well as for save objects, because a restore changes the
// running machine.
int savestateLoad(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    const qint64 handle = checkHandle(state, 1);
    const ScriptContext& context = script.host.context();
    if (!script.inControlContext() || !context.saveObjectsAllowed || !context.machineControlAllowed)
        return scriptRefusal(state, "State restore unavailable here");
    SaveObject* object = script.findSaveObject(handle);
    if (!object || !object->snapshot)
        return scriptRefusal(state, "Save object is empty or unknown");
    // The queue is given the snapshot rather than the handle, so the restore does not look the
    // object up again.
    if (!script.queueControl(ScriptControl::RestoreSave, false, object->snapshot))
        return scriptRefusal(state, "Control queue is full");
    // True says that the restore was queued, not that it has happened.
    lua_pushboolean(state, 1);
    return 1;
}

int savestateFree(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    const qint64 handle = checkHandle(state, 1);
    if (!saveObjectsAllowed(script))
        return scriptRefusal(state, "Save objects unavailable here");
    // Resetting the found slot sets its handle to 0, which makes it free for savestateCreate, and
    // lets go of its snapshot.
    SaveObject* object = script.findSaveObject(handle);
    if (!object)
        return scriptRefusal(state, "Unknown save object");
    *object = SaveObject {};
    lua_pushboolean(state, 1);
    return 1;
}
