#pragma once

struct lua_State;
class ScriptInstance;

using ScriptCFunction = int (*)(lua_State*);

// The one way the host calls into a script: under the count hook, in
// protected mode, with the error reported as the script's Error message.
struct ScriptCalls {
    // Runs function on the main state under a fresh callback budget; false
    // when it failed (already reported).
    static bool callHandler(ScriptInstance& script, ScriptCFunction function);
    // The same under the budget the caller loaded.
    static bool callLoaded(ScriptInstance& script, ScriptCFunction function);
    // Resumes the top-level coroutine under the loaded callback budget;
    // returns Lua's status and reports nothing.
    static int resume(ScriptInstance& script);
};
