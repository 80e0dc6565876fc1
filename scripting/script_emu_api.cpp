/*
 * Lets a Lua script register event handlers, ask about the consoles, screen and timing, and
 * request pause, reset or frame advance. The functions called from Lua find their ScriptInstance
 * through the state and charge a call before doing anything else. Machine controls are not carried
 * out here: they are put in the script's control queue, and a refusal is returned when the context
 * forbids them or the queue is full. Frame advance also suspends the script's coroutine, which the
 * host resumes in a later frame event. callEventHandler goes the other way: the host runs it to
 * call the handler stored by emuOn.
 */
#include "core/core_host.h"
#include "scripting/script_args.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/script_library.h"

#include <lauxlib.h>
#include <lua.h>

#include <cmath>

namespace {

bool optionalBoolean(lua_State* state, int index, bool fallback)
{
    if (lua_isnoneornil(state, index))
        return fallback;
    // No truthiness conversion: a number or string raises instead of counting as true.
    luaL_checktype(state, index, LUA_TBOOLEAN);
    return lua_toboolean(state, index);
}

bool machineControlAllowed(const ScriptInstance& script)
{
    // Both must hold: the script is at a point where it may control the machine, and the host's
    // current context permits it.
    return script.inControlContext() && script.host.context().machineControlAllowed;
}

// Pause and reset: checks the context, then queues the control.
int queueMachineControl(lua_State* state, qint32 kind, bool fallback, const char* unavailable)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    // Read before the permission check, so a wrong argument type raises even where the control
    // would be refused.
    const bool flag = optionalBoolean(state, 1, fallback);
    if (!machineControlAllowed(script))
        return scriptRefusal(state, unavailable);
    if (!script.queueControl(kind, flag))
        return scriptRefusal(state, "Control queue is full");
    lua_pushboolean(state, 1);
    return 1;
}

// Runs when the coroutine is resumed after lua_yieldk; the value pushed here is what frameadvance
// returns to the script.
int frameAdvanceContinuation(lua_State* state, int status, lua_KContext context)
{
    Q_UNUSED(status);
    Q_UNUSED(context);
    lua_pushboolean(state, 1);
    return 1;
}

} // namespace

int emuOn(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    if (script.accessEvent)
        return scriptRefusal(state, "Event registration unavailable in an access hook");
    const std::string_view name = checkStringLength(state, 1, 12);
    int slot = -1;
    for (int kind = 0; kind < ScriptEventCount; ++kind) {
        if (name == scriptEventName(kind))
            slot = kind;
    }
    // slot stays -1 when no event name matched.
    if (slot < 0)
        luaL_argerror(state, 1, "unknown event");
    // Tells a forgotten handler from an explicit nil: the first raises, the second removes the
    // handler.
    luaL_checkany(state, 2);
    if (!lua_isnil(state, 2))
        luaL_checktype(state, 2, LUA_TFUNCTION);
    // Drops extra arguments so that the function is on top of the stack, where luaL_ref takes it
    // from.
    lua_settop(state, 2);
    // The new reference is made before the old one is released, so an error raised by luaL_ref
    // leaves the old handler in place. Releasing LUA_NOREF does nothing, which covers a slot that
    // was empty.
    const int reference = lua_isnil(state, 2) ? LUA_NOREF : luaL_ref(state, LUA_REGISTRYINDEX);
    luaL_unref(state, LUA_REGISTRYINDEX, script.handlers[size_t(slot)]);
    script.handlers[size_t(slot)] = reference;
    return 0;
}

int emuInstances(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    const quint32 count = script.runtime ? script.runtime->hardware.consoleCount : 1;
    // The answer is 1 or 2, also when no runtime is attached or the count is 0.
    lua_pushinteger(state, count >= 2 ? 2 : 1);
    return 1;
}

int emuScreen(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    QSize size;
    QRectF viewport;
    if (script.coreHost) {
        size = script.coreHost->nativeVideoSize();
        viewport = script.coreHost->inputViewport();
    }
    lua_Integer width = size.width();
    lua_Integer height = size.height();
    // The viewport is a fraction of the native picture: 256 by 448 with a viewport of 1.0 by 0.5
    // reports 256 by 224. An empty viewport leaves the native size.
    if (viewport.width() > 0 && viewport.height() > 0) {
        width = lua_Integer(std::round(double(size.width()) * viewport.width()));
        height = lua_Integer(std::round(double(size.height()) * viewport.height()));
    }
    lua_createtable(state, 0, 2);
    lua_pushinteger(state, width);
    lua_setfield(state, -2, "width");
    lua_pushinteger(state, height);
    lua_setfield(state, -2, "height");
    return 1;
}

int emuPause(lua_State* state)
{
    return queueMachineControl(state, ScriptControl::Pause, true, "Pause control unavailable here");
}

int emuReset(lua_State* state)
{
    return queueMachineControl(state, ScriptControl::Reset, false, "Reset control unavailable here");
}

int emuFrameAdvance(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    // A coroutine the script made itself has another lua_State; yielding there would hand control
    // to the script's own resume, not to the host.
    if (state != script.coroutine || !lua_isyieldable(state))
        return scriptRefusal(state, "frameadvance is only available from the top-level script");
    if (!script.host.context().machineControlAllowed)
        return scriptRefusal(state, "Frame advance unavailable here");
    // Queued before the yield, so a full queue returns to the script instead of suspending it
    // without a request.
    if (!script.queueControl(ScriptControl::FrameAdvance, false))
        return scriptRefusal(state, "Control queue is full");
    // Yields no values; execution continues in frameAdvanceContinuation, not after this line.
    return lua_yieldk(state, 0, 0, frameAdvanceContinuation);
}

int emuFrameCount(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    if (script.accessEvent)
        lua_pushinteger(state, lua_Integer(script.frameNumber) - 1);
    else
        lua_pushinteger(state, lua_Integer(script.coreHost ? script.coreHost->frameCounter : script.frameNumber));
    return 1;
}

int emuFps(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    lua_pushnumber(state, script.coreHost ? script.coreHost->avInfo.timing.fps : 0.0);
    return 1;
}

int emuLagged(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    // eventKind alone does not decide this: runEventStep leaves it set after a pass, and the main
    // chunk runs without setting it, so the other contexts are excluded by their own flags.
    if (script.eventKind != FrameEvent || script.inMainChunk || script.inUiHandler || script.accessEvent
        || !script.coreHost || !script.coreHost->supportsInputPolled())
        return scriptRefusal(state, "Input-poll metrics require a supported completed frame");
    lua_pushboolean(state, !script.coreHost->inputPolled());
    return 1;
}

// Calls the handler for the current event with one table argument. The slot must hold a function,
// which runEventStep checks first; an error in the handler passes through lua_call to the caller.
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
