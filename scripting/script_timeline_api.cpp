// The timeline table: one value per script that follows states, rewind and
// movies.
#include "scripting/script_args.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/script_library.h"
#include "scripting/timeline_codec.h"

#include <lauxlib.h>
#include <lua.h>

namespace {

constexpr const char* kUndeclared = "Timeline data has not been declared";

// Encodes the value at index, charges its cost and raises its error.
QByteArray encodeCharged(lua_State* state, ScriptInstance& script, int index)
{
    // A nonzero status means the protected call failed and left its error object on top of the
    // stack, which is what lua_error raises again.
    TimelineEncoding encoded = TimelineCodec::encode(state, index);
    if (encoded.status != 0)
        lua_error(state);
    ScriptBudget& budget = script.currentBudget();
    // Subtracts in 64 bits and stops at -1, so a large cost cannot wrap the 32-bit budget. With
    // 100 left and a cost of 4104 the difference is -4004 and the budget becomes -1.
    const qint64 left = qint64(budget.nativeWork) - encoded.cost;
    budget.nativeWork = qint32(std::max<qint64>(left, -1));
    if (budget.nativeWork < 0)
        luaL_error(state, "native work budget exceeded");
    if (budget.pastDeadline())
        luaL_error(state, "callback time budget exceeded");
    // Raised last, so a value that cannot be encoded is still charged for the part that was
    // walked.
    if (!encoded.error.isEmpty())
        luaL_error(state, "%s", encoded.error.toLatin1().constData());
    return encoded.bytes;
}

} // namespace

int timelineDefine(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    if (!script.inMainChunk)
        return scriptRefusal(state, "Timeline definition is only available at startup");
    if (!script.timelineId.isEmpty())
        return scriptRefusal(state, "Timeline data already declared");
    luaL_checktype(state, 1, LUA_TSTRING);
    const std::string_view id = checkStringLength(state, 1, size_t(TimelineStore::kMaxIdBytes));
    const QByteArray idBytes(id.data(), qsizetype(id.size()));
    if (!TimelineStore::isValidId(idBytes))
        luaL_argerror(state, 1, "expected 1 to 64 printable ASCII bytes");
    // Accepts Lua's integer subtype only: 1 passes, while 1.0 and "1" are refused. The range check
    // that follows makes the cast to qint32 lossless.
    if (!lua_isinteger(state, 2))
        luaL_argerror(state, 2, "expected an integer schema version");
    const lua_Integer version = lua_tointeger(state, 2);
    if (version < 1 || version > 2147483647)
        luaL_argerror(state, 2, "schema version out of range");
    // Nil is a valid timeline value, so it has to be passed explicitly; only a missing argument is
    // an error.
    if (lua_isnone(state, 3))
        luaL_argerror(state, 3, "expected a value or explicit nil");
    TimelineStore& store = script.host.timelineStore();
    // Tested before encoding, so an ID that is taken costs no encoding work.
    if (store.contains(idBytes))
        return scriptRefusal(state, "Timeline ID already in use");
    const QByteArray value = encodeCharged(state, script, 3);
    // Reached only after every check and the encoding have passed. An error raised earlier leaves
    // the store and timelineId unchanged, so the script can still declare its data.
    store.define(idBytes, qint32(version), script.sourceDigest, value);
    // A non-empty timelineId is what marks the script as declared for the other timeline
    // functions.
    script.timelineId = idBytes;
    lua_pushboolean(state, 1);
    return 1;
}

int timelineGet(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    // The value is fetched before the charge because its size is the charge. An undeclared script
    // is charged for zero bytes and then refused.
    const QByteArray value = script.timelineId.isEmpty() ? QByteArray()
                                                         : script.host.timelineStore().currentValue(script.timelineId);
    script.chargeWork(state, value.size());
    if (script.timelineId.isEmpty())
        return scriptRefusal(state, kUndeclared);
    // Decoding builds new tables on each call, so a script that changes the result does not change
    // the stored value until it calls timelineSet.
    return TimelineCodec::push(state, value);
}

int timelineSet(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    // The event kind counts only when neither the main chunk nor a UI handler is running. An
    // access event is refused below even if one of the other conditions holds.
    const bool beforeFrame = !script.inMainChunk && !script.inUiHandler && script.eventKind == BeforeFrameEvent;
    if (script.accessEvent || (!script.inControlContext() && !beforeFrame))
        return scriptRefusal(state, "Timeline update unavailable here");
    if (script.timelineId.isEmpty())
        return scriptRefusal(state, kUndeclared);
    if (lua_isnone(state, 1))
        luaL_argerror(state, 1, "expected a value or explicit nil");
    // Encoding raises on failure, so the stored value is replaced only by a complete new one.
    const QByteArray value = encodeCharged(state, script, 1);
    script.host.timelineStore().set(script.timelineId, value);
    lua_pushboolean(state, 1);
    return 1;
}

int timelineStatus(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    if (script.timelineId.isEmpty())
        return scriptRefusal(state, kUndeclared);
    lua_pushstring(state, script.host.timelineStore().statusName(script.timelineId));
    return 1;
}
