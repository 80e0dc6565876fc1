// The movie table: the session's movie state and queued movie actions.
#include "scripting/script_args.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/script_library.h"

#include <lauxlib.h>
#include <lua.h>

namespace {

constexpr size_t kMaxMovieName = 200;

// These numbers are the session's modes, not the action codes used further down: mode 1 is
// recording, while action 1 is play. Unlisted values read as off.
const char* modeName(qint32 mode)
{
    switch (mode) {
    case 1:
        return "recording";
    case 2:
        return "playback";
    case 3:
        return "finished";
    default:
        return "off";
    }
}

void pushUtf8(lua_State* state, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    lua_pushlstring(state, bytes.constData(), size_t(bytes.size()));
}

// Steps shared by every action once the name (if any) passed.
int queueMovieAction(lua_State* state, ScriptInstance& script, qint32 action, QByteArray name)
{
    ScriptHost& host = script.host;
    const ScriptContext& context = host.context();
    // movieCheck is called just below, so an empty callback has to be refused here along with the
    // wrong contexts.
    if (script.accessEvent || !script.inControlContext() || !context.machineControlAllowed || !context.movieCheck)
        return scriptRefusal(state, "Movie control unavailable here");
    const QString refusal = context.movieCheck(action);
    if (!refusal.isEmpty()) {
        // Builds the nil-and-message pair by hand because the text is a QString. The message is
        // pushed first, then nil is moved beneath it, so the script receives nil, message.
        pushUtf8(state, refusal);
        lua_pushnil(state);
        lua_insert(state, -2);
        return 2;
    }
    // Only one movie action may wait at a time, so a second call before the first is taken from
    // the queue is refused.
    if (host.hasQueuedMovieAction())
        return scriptRefusal(state, "A movie operation is pending");
    ScriptControl* control = script.queueControl(ScriptControl::MovieAction, false);
    if (!control)
        return scriptRefusal(state, "Control queue is full");
    control->movieAction = action;
    control->data = std::move(name);
    // True reports that the action was queued, not that it has been carried out; movieStatus shows
    // it as pending meanwhile.
    lua_pushboolean(state, 1);
    return 1;
}

int namedAction(lua_State* state, qint32 action)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    // Numbers are refused here, as luaL_checktype does not convert them to strings.
    luaL_checktype(state, 1, LUA_TSTRING);
    const std::string_view name = checkStringLength(state, 1, kMaxMovieName);
    // The explicit length 4 brings the zero byte into the set; without it the view would end after
    // the colon. Barring separators and colons keeps the name a plain filename.
    if (name.empty() || name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos)
        return scriptRefusal(state, "Expected a movie filename in the Movies folder");
    return queueMovieAction(state, script, action, QByteArray(name.data(), qsizetype(name.size())));
}

int plainAction(lua_State* state, qint32 action)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    return queueMovieAction(state, script, action, QByteArray());
}

} // namespace

int movieStatus(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    const ScriptContext& context = script.host.context();
    // Without a status callback the table is built from a default status.
    const ScriptMovieStatus status = context.movieStatus ? context.movieStatus() : ScriptMovieStatus {};
    // Counts an action still in the script queue as pending too, so a script sees it directly
    // after its own call.
    const bool pending = status.pending || script.host.hasQueuedMovieAction();
    lua_createtable(state, 0, 8);
    lua_pushstring(state, modeName(status.mode));
    lua_setfield(state, -2, "mode");
    lua_pushinteger(state, lua_Integer(status.frame));
    lua_setfield(state, -2, "frame");
    lua_pushinteger(state, lua_Integer(status.length));
    lua_setfield(state, -2, "length");
    lua_pushnumber(state, status.fps);
    lua_setfield(state, -2, "fps");
    lua_pushboolean(state, pending);
    lua_setfield(state, -2, "pending");
    // Empty path, id and error are left out, so the script reads nil for them.
    if (!status.path.isEmpty()) {
        pushUtf8(state, status.path);
        lua_setfield(state, -2, "path");
    }
    if (!status.id.isEmpty()) {
        const QByteArray hex = status.id.toHex();
        lua_pushlstring(state, hex.constData(), size_t(hex.size()));
        lua_setfield(state, -2, "id");
    }
    // An error is held back while an action is pending, so it cannot be mistaken for the result of
    // that action.
    if (!status.error.isEmpty() && !pending) {
        pushUtf8(state, status.error);
        lua_setfield(state, -2, "error");
    }
    return 1;
}

int movieRecord(lua_State* state)
{
    return namedAction(state, 0);
}

int moviePlay(lua_State* state)
{
    return namedAction(state, 1);
}

int movieResume(lua_State* state)
{
    return namedAction(state, 2);
}

int movieRerecord(lua_State* state)
{
    return namedAction(state, 3);
}

int movieStop(lua_State* state)
{
    return plainAction(state, 4);
}

int movieTakeover(lua_State* state)
{
    return plainAction(state, 5);
}
