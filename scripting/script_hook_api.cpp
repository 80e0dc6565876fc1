/*
 * Lets a script register and remove handlers for CPU accesses to an address range and read how the
 * handlers did in a frame. Wrong arguments raise a Lua error, while a request that cannot be met
 * now returns nil and a text. Registration keeps the handler in the Lua registry and a hook in the
 * script's list; removal undoes both. Both also update the host's hook count and generation, which
 * must stay in step with the lists. callAccessHandler is the return path: it passes one access to
 * the current hook's handler.
 */
#include "scripting/script_args.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/script_library.h"

#include <lauxlib.h>
#include <lua.h>

#include <limits>

namespace {

constexpr quint32 kSvpCpu = 32;

int refuse(lua_State* state, const char* text)
{
    lua_pushnil(state);
    lua_pushstring(state, text);
    return 2;
}

quint32 checkAccessKind(lua_State* state, int index)
{
    const std::string_view name = checkStringLength(state, index, 5);
    // The results are the bits of ScriptCpu::accessMask, so memoryOn can test them against it
    // directly.
    if (name == "exec")
        return 1;
    if (name == "read")
        return 2;
    if (name == "write")
        return 4;
    luaL_argerror(state, index, "expected 'exec', 'read' or 'write'");
    // luaL_argerror does not return; this line only gives the function a value on that path.
    return 0;
}

quint32 addressLimit(const ScriptCpu& cpu, quint32 kind)
{
    // This id has fixed limits in place of its addressBits: 0xFFFF for exec, 0xFFFFFF for read and
    // write.
    if (cpu.id == kSvpCpu)
        return kind == 1 ? 0xFFFFu : 0xFFFFFFu;
    if (cpu.addressBits >= 32)
        return 0xFFFFFFFFu;
    // The last valid address, not the size: 24 bits give 0xFFFFFF. The case above keeps the shift
    // below 32.
    return quint32((quint64(1) << cpu.addressBits) - 1);
}

bool hooksUsable(const ScriptInstance& script)
{
    return !script.accessEvent && script.inControlContext() && script.host.context().accessHooksAllowed;
}

} // namespace

int memoryOn(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    const quint32 cpuId = checkUnsigned32(state, 1);
    const quint32 kind = checkAccessKind(state, 2);
    const quint32 start = checkUnsigned32(state, 3);
    // Without an end the hook covers the single address start; the range includes both ends.
    const quint32 end = lua_isnoneornil(state, 4) ? start : checkUnsigned32(state, 4);
    luaL_checktype(state, 5, LUA_TFUNCTION);
    // Without a sixth argument the hook goes to the console the script is currently running for.
    const quint32 console = lua_isnoneornil(state, 6) ? quint32(script.consoleInstance) : checkUnsigned32(state, 6);
    if (end < start)
        luaL_argerror(state, 4, "range end precedes its start");
    script.chargeCall(state);
    if (!hooksUsable(script))
        return refuse(state, "Access hooks unavailable here");
    const ScriptCpu* cpu = script.runtime ? script.runtime->hardware.findCpu(console, cpuId) : nullptr;
    if (!cpu || (cpu->accessMask & kind) == 0)
        return refuse(state, "CPU or access event unavailable");
    const quint32 limit = addressLimit(*cpu, kind);
    // start needs no check of its own, since it was found to be no greater than end.
    if (end > limit)
        return refuse(state, "Address outside CPU event range");
    // Three limits: hooks of this script, hooks of the whole host, and the id counter, which must
    // not overflow in the increment below.
    if (script.hooks.size() >= size_t(ScriptInstance::kMaxHooks) || script.host.hookCount >= ScriptHost::kMaxHostHooks
        || script.lastHookId == std::numeric_limits<qint64>::max())
        return refuse(state, "Access hook limit reached");
    // luaL_ref pops the top of the stack, and arguments may follow the function, so a copy is
    // pushed for it.
    lua_pushvalue(state, 5);
    const int reference = luaL_ref(state, LUA_REGISTRYINDEX);
    // Ids count up and are not handed out again after a removal, so an old id cannot reach a newer
    // hook of this script.
    AccessHook hook {console, cpuId, kind, start, end, limit, ++script.lastHookId, reference};
    script.hooks.push_back(hook);
    ++script.host.hookCount;
    // The generation tells that the set of hooks changed even where the count alone would not, as
    // after one removal and one addition.
    ++script.host.hookGeneration;
    lua_pushinteger(state, hook.id);
    return 1;
}

int memoryOff(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    // luaL_checkinteger accepts numeric strings, so their length is checked first.
    if (lua_type(state, 1) == LUA_TSTRING)
        checkStringLength(state, 1, 32);
    const lua_Integer id = luaL_checkinteger(state, 1);
    script.chargeCall(state);
    if (!hooksUsable(script))
        return refuse(state, "Access hook removal unavailable here");
    // Searches this script's list alone, so another script's hook cannot be removed by its id.
    for (auto it = script.hooks.begin(); it != script.hooks.end(); ++it) {
        if (it->id != id)
            continue;
        luaL_unref(state, LUA_REGISTRYINDEX, it->handler);
        // erase invalidates the iterator, so the function must return from inside the loop.
        script.hooks.erase(it);
        --script.host.hookCount;
        ++script.host.hookGeneration;
        lua_pushboolean(state, 1);
        return 1;
    }
    return refuse(state, "Unknown access hook");
}

int memoryHookStats(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    if (script.inMainChunk || script.accessEvent || script.inUiHandler || script.eventKind != FrameEvent
        || !script.hookObserved || script.frameNumber != script.observedFrame)
        return refuse(state, "Access hook statistics require an observed completed frame");
    lua_createtable(state, 0, 2);
    lua_pushinteger(state, script.hookCalls);
    lua_setfield(state, -2, "callbacks");
    lua_pushboolean(state, script.hookTruncated);
    lua_setfield(state, -2, "truncated");
    return 1;
}

// Needs accessEvent and currentHookRef set by the caller. An error in the handler passes through
// lua_call, so the caller has to catch it.
int callAccessHandler(lua_State* state)
{
    const ScriptInstance& script = ScriptInstance::of(state);
    const AccessEvent& event = *script.accessEvent;
    lua_rawgeti(state, LUA_REGISTRYINDEX, script.currentHookRef);
    lua_createtable(state, 0, 7);
    lua_pushstring(state, event.kind == 1 ? "exec" : event.kind == 2 ? "read" : "write");
    lua_setfield(state, -2, "event");
    lua_pushinteger(state, lua_Integer(script.frameNumber));
    lua_setfield(state, -2, "frame");
    lua_pushinteger(state, event.console);
    lua_setfield(state, -2, "instance");
    lua_pushinteger(state, event.cpu);
    lua_setfield(state, -2, "cpu");
    lua_pushinteger(state, event.address);
    lua_setfield(state, -2, "address");
    lua_pushinteger(state, event.value);
    lua_setfield(state, -2, "value");
    lua_pushinteger(state, event.size);
    lua_setfield(state, -2, "size");
    lua_call(state, 1, 0);
    return 0;
}
