/*
 * Builds the Lua environment a script sees: it opens standard libraries, deletes some of their
 * functions, puts charging wrappers around others and adds the API tables. A wrapper keeps the
 * original function and a cost class as upvalues; on a call it measures the arguments, charges the
 * script's budget and only then runs the original. The measuring helpers raise on oversized
 * requests before the original can spend time or memory on them. The state's extra space must
 * already hold the script when open() runs, because the new thread copies it and the charges look
 * the script up there.
 */
#include "scripting/script_library.h"

#include "app/text_lookup.h"
#include "scripting/script_annotations.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/script_panels.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Selects what libraryWrapper measures beyond plain string lengths. The two slice classes differ
// only in their defaults: SliceCost requires a start and ends at -1, ByteSliceCost starts at 1 and
// ends at its own start.
enum CostClass : int {
    PlainCost = 0,
    RepeatCost = 1,
    SequenceCost = 2,
    ConcatCost = 3,
    SliceCost = 4,
    ByteSliceCost = 5,
};

constexpr int kMaxArguments = 64;
constexpr size_t kMaxStringBytes = 4096;
constexpr lua_Unsigned kMaxSequence = 256;
constexpr qint64 kMaxConcatWork = 65536;
constexpr size_t kMaxPrintBytes = 1024;
constexpr qint32 kPrintsPerCall = 8;
constexpr qint32 kPrintsPerWindow = 32;
// Compared with a strict "greater than", so a new window opens once a full second has passed.
constexpr qint64 kPrintWindowNanoseconds = 999'999'999;

void removeFields(lua_State* state, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        // Expects the library table on top of the stack; the nil pushed here moves it to -2.
        // Naming a field the table lacks does no harm.
        lua_pushnil(state);
        lua_setfield(state, -2, name);
    }
}

// Slice length after string.sub's normalisation; 0 for an empty slice.
qint64 sliceLength(lua_Integer length, lua_Integer start, lua_Integer end)
{
    // With length 10, the pair -3 and -1 becomes 8 and 10, a slice of 3; the pair 5 and 2 gives 0.
    if (start == 0)
        start = 1;
    else if (start < 0)
        start = length + start + 1 >= 1 ? length + start + 1 : 1;
    if (end > length)
        end = length;
    else if (end < 0)
        end = end < -length ? 0 : length + end + 1;
    return start <= end ? qint64(end - start + 1) : 0;
}

qint64 sliceWork(lua_State* state, CostClass cost)
{
    size_t length = 0;
    luaL_checklstring(state, 1, &length);
    const lua_Integer start = cost == SliceCost ? luaL_checkinteger(state, 2) : luaL_optinteger(state, 2, 1);
    // The default end is the start before normalisation, which still works for negative values: a
    // start of -1 alone gives -1 to -1, the last byte.
    const lua_Integer end = luaL_optinteger(state, 3, cost == SliceCost ? -1 : start);
    const qint64 slice = sliceLength(lua_Integer(length), start, end);
    // The limit is on the slice, not on the string it is cut from, so a long string can still be
    // read in pieces.
    if (slice > qint64(kMaxStringBytes))
        luaL_error(state, "string slice exceeds 4096 bytes");
    return slice;
}

qint64 repeatWork(lua_State* state)
{
    size_t length = 0;
    luaL_checklstring(state, 1, &length);
    if (length > kMaxStringBytes)
        luaL_argerror(state, 1, "string is too long");
    const lua_Integer count = luaL_checkinteger(state, 2);
    size_t separator = 0;
    luaL_optlstring(state, 3, "", &separator);
    if (separator > kMaxStringBytes)
        luaL_argerror(state, 3, "string is too long");
    // Tested before the multiplication, which therefore cannot overflow: at most 8192 times 4096.
    // It also stops a huge count of an empty string, whose result length alone would look
    // harmless.
    if (count > lua_Integer(kMaxStringBytes))
        luaL_error(state, "repeat result exceeds 4096 bytes");
    if (count <= 0)
        return 0;
    // Counts a separator after every copy, one more than the result has: "ab" three times with a
    // one-byte separator counts as 9, while the result takes 8.
    const qint64 result = qint64(length + separator) * count;
    if (result > qint64(kMaxStringBytes))
        luaL_error(state, "repeat result exceeds 4096 bytes");
    return result;
}

// Returns the running total including the work passed in, so the caller assigns the result instead
// of adding it. Three elements "ab", "cd" and 7 with a one-byte separator arrive as 4 (separator
// plus length 3), then add 3, 3 and 33, which makes 43.
qint64 concatWork(lua_State* state, lua_Unsigned rawLength, qint64 work)
{
    const lua_Integer first = luaL_optinteger(state, 3, 1);
    const lua_Integer last = luaL_optinteger(state, 4, lua_Integer(rawLength));
    // Keeps the loop within the 256 entries the caller has allowed. An empty table passes with the
    // range 1 to 0, and the loop does not run.
    if (first <= 0 || last > lua_Integer(rawLength))
        luaL_error(state, "concat range outside the table sequence");
    size_t separator = 0;
    if (!lua_isnoneornil(state, 2)) {
        luaL_checklstring(state, 2, &separator);
        if (separator > kMaxStringBytes)
            luaL_argerror(state, 2, "string is too long");
    }
    for (lua_Integer i = first; i <= last; ++i) {
        if (lua_rawgeti(state, 1, i) == LUA_TSTRING) {
            const size_t length = lua_rawlen(state, -1);
            if (length > kMaxStringBytes)
                luaL_error(state, "concat element exceeds 4096 bytes");
            work += qint64(length);
        } else {
            // A flat charge for an element that is not a string; a number becomes text in the
            // result, and its length is not known here.
            work += 32;
        }
        lua_pop(state, 1);
        work += qint64(separator);
        // Checked per element, so a large table stops the scan early rather than after the full
        // walk.
        if (work > kMaxConcatWork)
            luaL_error(state, "concat exceeds native work budget");
    }
    return work;
}

// Checks and charges a kept library function's arguments, then calls it.
int libraryWrapper(lua_State* state)
{
    const int count = lua_gettop(state);
    if (count > kMaxArguments)
        luaL_error(state, "too many library arguments");
    const auto cost = CostClass(lua_tointeger(state, lua_upvalueindex(2)));
    qint64 work = 0;
    // The slice functions skip their subject string here, as sliceWork charges only for the part
    // that is cut out.
    const int firstCounted = cost == SliceCost || cost == ByteSliceCost ? 2 : 1;
    for (int i = firstCounted; i <= count; ++i) {
        // Numbers are passed over, not converted, so the original still receives the arguments
        // with their own types.
        if (lua_type(state, i) != LUA_TSTRING)
            continue;
        const size_t length = lua_rawlen(state, i);
        if (length > kMaxStringBytes)
            luaL_argerror(state, i, "library string exceeds 4096 bytes");
        work += qint64(length);
    }
    if (cost == SliceCost || cost == ByteSliceCost)
        work += sliceWork(state, cost);
    else if (cost == RepeatCost)
        work += repeatWork(state);
    else if (cost == SequenceCost || cost == ConcatCost) {
        luaL_checktype(state, 1, LUA_TTABLE);
        const lua_Unsigned rawLength = lua_rawlen(state, 1);
        // A table of 256 entries still passes, so an insert can bring it to 257; after that the
        // sequence functions refuse it.
        if (rawLength > kMaxSequence)
            luaL_argerror(state, 1, "table has more than 256 sequence entries");
        work += qint64(rawLength);
        if (cost == ConcatCost)
            work = concatWork(state, rawLength, work);
    }
    // Must come before the call, so that an overrun raises without running the original.
    ScriptInstance::of(state).chargeWork(state, work);
    lua_pushvalue(state, lua_upvalueindex(1));
    // lua_call wants the function below its arguments. It removes both, so what is left on the
    // stack is exactly the results, and lua_gettop counts them.
    lua_insert(state, 1);
    lua_call(state, count, LUA_MULTRET);
    return lua_gettop(state);
}

void wrapField(lua_State* state, const char* name, CostClass cost)
{
    // Works on the table at the top of the stack. The closure takes the original and the cost as
    // upvalues 1 and 2, the order libraryWrapper reads them in. The name must exist, or the
    // wrapper would hold nil and fail when called.
    lua_getfield(state, -1, name);
    lua_pushinteger(state, cost);
    lua_pushcclosure(state, libraryWrapper, 2);
    lua_setfield(state, -2, name);
}

void wrapFields(lua_State* state, std::initializer_list<const char*> names, CostClass cost)
{
    for (const char* name : names)
        wrapField(state, name, cost);
}

// Appends one fragment to the line, cut to what is left of its room.
void appendFragment(char* line, size_t& used, const char* fragment, size_t length)
{
    // Callers keep used at or below kMaxPrintBytes; otherwise this unsigned subtraction would
    // wrap.
    const size_t room = kMaxPrintBytes - used;
    const size_t taken = std::min(room, length);
    std::memcpy(line + used, fragment, taken);
    used += taken;
}

int scriptPrint(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    // Output from rewind and draw handlers is dropped, though the call has been charged. The event
    // kind decides only when no main chunk, access hook or ui handler is running.
    if (!script.inMainChunk && !script.accessEvent && !script.inUiHandler
        && (script.eventKind == RewindEvent || script.eventKind == DrawEvent))
        return 0;
    const qint64 now = ScriptBudget::now();
    if (now - script.printWindowStart > kPrintWindowNanoseconds) {
        script.printWindowStart = now;
        script.printWindowLines = 0;
        script.printTruncated = false;
    }
    // With the host's message queue full the line is dropped before it counts against either print
    // limit.
    if (script.host.pendingMessageCount() > ScriptHost::kMaxMessages - 1)
        return 0;
    ScriptBudget& budget = script.currentBudget();
    // Both limits have to allow the line: 8 per handler call and 32 per window. The first line
    // over a limit posts one notice, and the flag then keeps further ones quiet until the next
    // window.
    if (budget.prints < kPrintsPerCall && script.printWindowLines < kPrintsPerWindow) {
        char line[kMaxPrintBytes];
        size_t used = 0;
        const int count = lua_gettop(state);
        for (int i = 1; i <= count && used < kMaxPrintBytes; ++i) {
            if (i > 1)
                appendFragment(line, used, "\t", 1);
            const int type = lua_type(state, i);
            if (type == LUA_TBOOLEAN) {
                const bool value = lua_toboolean(state, i);
                appendFragment(line, used, value ? "true" : "false", value ? 4 : 5);
            } else if (type == LUA_TNUMBER || type == LUA_TSTRING) {
                // lua_tolstring turns a number into a string in place, so it is given a copy and
                // the argument stays as it was.
                lua_pushvalue(state, i);
                size_t length = 0;
                const char* text = lua_tolstring(state, -1, &length);
                appendFragment(line, used, text, length);
                lua_pop(state, 1);
            } else {
                // Tables, functions and nil print as their type name; their contents are not read
                // and no metamethod runs.
                const char* name = lua_typename(state, type);
                appendFragment(line, used, name, std::strlen(name));
            }
        }
        ++budget.prints;
        ++script.printWindowLines;
        script.postMessage(ScriptMessage::Log, QString::fromUtf8(line, qsizetype(used)));
    } else if (!script.printTruncated) {
        script.printTruncated = true;
        script.postMessage(ScriptMessage::Log, QStringLiteral("Script log truncated"));
    }
    return 0;
}

int scriptNext(lua_State* state)
{
    ScriptInstance::of(state).chargeCall(state);
    luaL_checktype(state, 1, LUA_TTABLE);
    // Drops extra arguments and fills a missing key with nil, which is how lua_next starts from
    // the first entry.
    lua_settop(state, 2);
    if (lua_next(state, 1))
        return 2;
    // At the end lua_next has popped the key and pushed nothing, so the closing nil is added by
    // hand.
    lua_pushnil(state);
    return 1;
}

int scriptPairs(lua_State* state)
{
    ScriptInstance::of(state).chargeCall(state);
    luaL_checktype(state, 1, LUA_TTABLE);
    // Hands out scriptNext as the iterator, so each step of a pairs loop is charged, not just the
    // start.
    lua_pushcfunction(state, scriptNext);
    lua_pushvalue(state, 1);
    lua_pushnil(state);
    return 3;
}

// table.create as Lua 5.5 has it, over lua_createtable.
int tableCreate(lua_State* state)
{
    const lua_Integer sequence = luaL_checkinteger(state, 1);
    // lua_createtable takes int sizes, so larger values must be refused before the casts below.
    // The sizes only reserve room: the new table is still empty and has length 0.
    luaL_argcheck(state, sequence >= 0 && sequence <= INT_MAX, 1, "out of range");
    const lua_Integer hash = luaL_optinteger(state, 2, 0);
    luaL_argcheck(state, hash >= 0 && hash <= INT_MAX, 2, "out of range");
    lua_createtable(state, int(sequence), int(hash));
    return 1;
}

} // namespace

// Steps here can raise a Lua error, for example when the allocator refuses a block, so this has to
// run inside a protected call; an unprotected error ends the process.
int ScriptApiLibrary::open(lua_State* state)
{
    openBase(state);
    openString(state);
    openTable(state);
    openMath(state);
    openUtf8(state);
    openApiTables(state);
    ScriptInstance& script = ScriptInstance::of(state);
    script.coroutine = lua_newthread(state);
    // luaL_ref pops the thread and anchors it in the registry. Without that reference the
    // collector could free it while script.coroutine still points to it.
    script.coroutineRef = luaL_ref(state, LUA_REGISTRYINDEX);
    return 0;
}

void ScriptApiLibrary::openBase(lua_State* state)
{
    luaL_requiref(state, "_G", luaopen_base, 1);
    // Without pcall and xpcall a script cannot use them to catch a budget error and carry on.
    // Without setmetatable it cannot give a table metamethods through the base library, which fits
    // the raw lengths and raw reads used for measuring.
    removeFields(state, {"load", "dofile", "loadfile", "getmetatable", "setmetatable", "collectgarbage", "pcall",
                         "xpcall", "warn"});
    wrapFields(state, {"tonumber", "tostring"}, PlainCost);
    lua_pushcfunction(state, scriptPrint);
    lua_setfield(state, -2, "print");
    lua_pushcfunction(state, scriptNext);
    lua_setfield(state, -2, "next");
    lua_pushcfunction(state, scriptPairs);
    lua_setfield(state, -2, "pairs");
    lua_pop(state, 1);
}

void ScriptApiLibrary::openString(lua_State* state)
{
    luaL_requiref(state, "string", luaopen_string, 1);
    // The wrapper charges by string length, but pattern matching can backtrack far beyond that, so
    // the pattern functions are removed rather than wrapped.
    removeFields(state, {"pack", "match", "unpack", "packsize", "find", "dump", "gsub", "gmatch"});
    wrapFields(state, {"format", "char", "lower", "len", "upper", "reverse"}, PlainCost);
    wrapField(state, "sub", SliceCost);
    wrapField(state, "byte", ByteSliceCost);
    wrapField(state, "rep", RepeatCost);
    lua_pop(state, 1);
    lua_pushliteral(state, "");
    // All strings share one metatable. The arithmetic entries are what turn numeric text into
    // numbers, so without them "10" + 1 raises an error. Its __index is the string table changed
    // above, so method calls such as s:upper() go through the wrappers as well.
    if (lua_getmetatable(state, -1)) {
        removeFields(state, {"__add", "__sub", "__mul", "__div", "__mod", "__pow", "__unm", "__idiv"});
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
}

void ScriptApiLibrary::openTable(lua_State* state)
{
    luaL_requiref(state, "table", luaopen_table, 1);
    removeFields(state, {"unpack", "pack", "move"});
    // These can touch the whole sequence in one call, so they are charged by its length as well as
    // by their string arguments.
    wrapFields(state, {"sort", "remove", "insert"}, SequenceCost);
    wrapField(state, "concat", ConcatCost);
    lua_pushcfunction(state, tableCreate);
    lua_setfield(state, -2, "create");
    lua_pop(state, 1);
}

void ScriptApiLibrary::openMath(lua_State* state)
{
    luaL_requiref(state, "math", luaopen_math, 1);
    // The names are collected first because wrapField needs the table on top of the stack, and
    // during the walk the key and value lie above it.
    const char* names[64];
    int count = 0;
    lua_pushnil(state);
    while (lua_next(state, -2)) {
        // Constants such as pi are left as they are. The key is tested before lua_tostring, since
        // converting a key that is not a string would confuse lua_next.
        if (lua_type(state, -1) == LUA_TFUNCTION && lua_type(state, -2) == LUA_TSTRING && count < 64)
            names[count++] = lua_tostring(state, -2);
        // Removes the value only; the key stays as the starting point for the next step.
        lua_pop(state, 1);
    }
    // The keys stay alive in the table while it is wrapped.
    for (int i = 0; i < count; ++i)
        wrapField(state, names[i], PlainCost);
    lua_pop(state, 1);
}

void ScriptApiLibrary::openUtf8(lua_State* state)
{
    luaL_requiref(state, "utf8", luaopen_utf8, 1);
    // The 4096-byte limit on string arguments also bounds how far a single len or offset call can
    // scan.
    wrapFields(state, {"codepoint", "char", "offset", "len", "codes"}, PlainCost);
    lua_pop(state, 1);
}

void ScriptApiLibrary::openApiTables(lua_State* state)
{
    static const luaL_Reg emuFunctions[] = {
        {"on", emuOn},           {"instances", emuInstances},       {"screen", emuScreen},
        {"pause", emuPause},     {"reset", emuReset},               {"frameadvance", emuFrameAdvance},
        {"framecount", emuFrameCount}, {"fps", emuFps},             {"lagged", emuLagged},
        {nullptr, nullptr}};
    // API functions go in without a wrapper, so each must charge the budget itself. A list must
    // end with the null pair, where the registration stops.
    luaL_newlib(state, emuFunctions);
    lua_pushinteger(state, 1);
    lua_setfield(state, -2, "apiVersion");
    // Read once while the state is being set up, so a later change of language does not show in
    // emu.language of a running script.
    const QByteArray language = currentLanguageCode().toUtf8();
    lua_pushlstring(state, language.constData(), size_t(language.size()));
    lua_setfield(state, -2, "language");
    // Pops the table, which leaves the stack level for the next one. The globals belong to this
    // script's own state, so a script that overwrites one affects only itself.
    lua_setglobal(state, "emu");

    static const luaL_Reg inputFunctions[] = {{"devices", inputDevices}, {"get", inputGet},
                                              {"set", inputSet},         {"clear", inputClear},
                                              {"getPico", inputGetPico}, {"setPico", inputSetPico},
                                              {nullptr, nullptr}};
    luaL_newlib(state, inputFunctions);
    lua_setglobal(state, "input");

    static const luaL_Reg savestateFunctions[] = {{"create", savestateCreate},
                                                  {"save", savestateSave},
                                                  {"load", savestateLoad},
                                                  {"free", savestateFree},
                                                  {nullptr, nullptr}};
    luaL_newlib(state, savestateFunctions);
    lua_setglobal(state, "savestate");

    static const luaL_Reg drawFunctions[] = {{"text", drawText},     {"line", drawLine},   {"rect", drawRect},
                                             {"circle", drawCircle}, {"image", drawImage}, {nullptr, nullptr}};
    luaL_newlib(state, drawFunctions);
    lua_setglobal(state, "draw");

    static const luaL_Reg movieFunctions[] = {
        {"status", movieStatus}, {"record", movieRecord},     {"play", moviePlay},         {"resume", movieResume},
        {"rerecord", movieRerecord}, {"stop", movieStop}, {"takeover", movieTakeover}, {nullptr, nullptr}};
    luaL_newlib(state, movieFunctions);
    lua_setglobal(state, "movie");

    static const luaL_Reg timelineFunctions[] = {{"define", timelineDefine},
                                                 {"get", timelineGet},
                                                 {"set", timelineSet},
                                                 {"status", timelineStatus},
                                                 {nullptr, nullptr}};
    luaL_newlib(state, timelineFunctions);
    lua_setglobal(state, "timeline");

    static const luaL_Reg memoryFunctions[] = {{"domains", memoryDomains},
                                               {"cpus", memoryCpus},
                                               {"read", memoryRead},
                                               {"range", memoryRange},
                                               {"peek", memoryPeek},
                                               {"registers", memoryRegisters},
                                               {"writableregisters", memoryWritableRegisters},
                                               {"write", memoryWrite},
                                               {"setregister", memorySetRegister},
                                               {"on", memoryOn},
                                               {"off", memoryOff},
                                               {"hookstats", memoryHookStats},
                                               {"label", memoryLabel},
                                               {"unlabel", memoryUnlabel},
                                               {"watch", memoryWatch},
                                               {"unwatch", memoryUnwatch},
                                               {nullptr, nullptr}};
    luaL_newlib(state, memoryFunctions);
    lua_setglobal(state, "memory");

    static const luaL_Reg storageFunctions[] = {
        {"read", storageRead}, {"write", storageWrite}, {"result", storageResult}, {nullptr, nullptr}};
    luaL_newlib(state, storageFunctions);
    lua_setglobal(state, "storage");
    openScriptUiTable(state);
}
