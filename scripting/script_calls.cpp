/*
 * Enters Lua with the instruction hook installed and the runtime pointer set, and undoes both
 * afterwards. callHandler loads a fresh budget and hands over to callLoaded; resume continues a
 * coroutine and leaves the status to its caller.
 */
#include "scripting/script_calls.h"

#include "scripting/script_host.h"
#include "scripting/script_instance.h"

#include <lua.h>

bool ScriptCalls::callHandler(ScriptInstance& script, ScriptCFunction function)
{
    script.callbackBudget.load(ScriptBudget::kHandlerInstructions, ScriptBudget::kHandlerNanoseconds);
    return callLoaded(script, function);
}

bool ScriptCalls::callLoaded(ScriptInstance& script, ScriptCFunction function)
{
    lua_State* state = script.state;
    script.inMainChunk = false;
    script.runtime = script.host.runtime();
    lua_sethook(state, ScriptInstance::instructionBudgetHook, LUA_MASKCOUNT, ScriptBudget::kHookInterval);
    lua_pushcclosure(state, function, 0);
    const int status = lua_pcall(state, 0, 0, 0);
    lua_sethook(state, nullptr, 0, 0);
    script.runtime = nullptr;
    if (status == LUA_OK)
        return true;
    script.reportError(state);
    return false;
}

int ScriptCalls::resume(ScriptInstance& script)
{
    lua_State* thread = script.coroutine;
    script.runtime = script.host.runtime();
    // Lua keeps hooks per thread, so the coroutine needs its own.
    lua_sethook(thread, ScriptInstance::instructionBudgetHook, LUA_MASKCOUNT, ScriptBudget::kHookInterval);
    int results = 0;
    const int status = lua_resume(thread, script.state, 0, &results);
    lua_sethook(thread, nullptr, 0, 0);
    // Yielded values are discarded so they do not pile up on the coroutine's stack; after an error
    // the error value stays there for the caller.
    if (status == LUA_YIELD)
        lua_pop(thread, results);
    return status;
}
