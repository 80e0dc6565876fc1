/*
 * Carries one script from the creation of its Lua state to the teardown that takes its share out
 * of the host's lists and counters. The state's extra space holds the instance pointer, which is
 * how static Lua callbacks get back to their script. The charge functions and the count hook draw
 * on the budget currentBudget() picks and report an overrun as a Lua error. Such an error ends on
 * the Lua stack, where reportError turns it into a message for the host.
 */
#include "scripting/script_instance.h"

#include "scripting/script_command.h"
#include "scripting/script_host.h"
#include "scripting/script_storage.h"

#include <QCryptographicHash>

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr qsizetype kMaxPathCharacters = 4096;
constexpr qsizetype kMaxErrorBytes = 1024;

} // namespace

const char* scriptEventName(int kind)
{
    // Indexed by ScriptEventKind, so the order must follow the enum.
    static constexpr const char* names[ScriptEventCount] = {"frame", "reset", "loadstate", "rewind", "draw",
                                                            "beforeframe"};
    return kind >= 0 && kind < ScriptEventCount ? names[kind] : "";
}

void ScriptBudget::load(qint32 instructionCount, qint64 nanoseconds)
{
    instructions = instructionCount;
    nativeCalls = kNativeCalls;
    nativeWork = kNativeWork;
    // The deadline is a point in time, so time spent inside native functions counts too.
    deadline = now() + nanoseconds;
    prints = 0;
    storageTransfer = false;
}

ScriptInstance::ScriptInstance(ScriptHost& owner, const ScriptCommand& command, quint64 serialNumber)
    : host(owner)
    , scriptId(quint64(command.scriptId))
    , serial(serialNumber)
    , path(command.path.left(kMaxPathCharacters))
    , images(command.images)
    , storageRoot(command.storageRoot)
    , storageIdentity(command.storageIdentity)
    , sourceDigest(QCryptographicHash::hash(command.source, QCryptographicHash::Sha256))
{
    // The array has no initialiser of its own, and a zero would not read as "no handler".
    handlers.fill(LUA_NOREF);
}

ScriptInstance::~ScriptInstance()
{
    if (!hooks.empty()) {
        host.hookCount -= qint64(hooks.size());
        ++host.hookGeneration;
    }
    if (!labels.isEmpty() || !watches.isEmpty()) {
        host.annotations.labelCount -= labels.size();
        host.annotations.watchCount -= watches.size();
        ++host.annotationGeneration;
    }
    ScriptPanels::releaseAll(*this);
    if (!timelineId.isEmpty())
        host.m_timeline.remove(timelineId);
    // Matched by serial rather than scriptId, so controls queued by another instance under the
    // same id stay.
    std::erase_if(host.m_controls, [this](const ScriptControl& control) { return control.serial == serial; });
    // lua_close still calls allocate with this object, so the state has to go while the members
    // are alive.
    closeState();
}

ScriptInstance& ScriptInstance::of(lua_State* state)
{
    // Lua copies the main thread's extra space into each new thread, so this also works from the
    // script's coroutine.
    return **static_cast<ScriptInstance**>(lua_getextraspace(state));
}

// For a new block Lua passes the object's type as oldSize; it counts as 0.
void* ScriptInstance::allocate(void* userData, void* block, size_t oldSize, size_t newSize)
{
    auto* script = static_cast<ScriptInstance*>(userData);
    const size_t previous = block ? oldSize : 0;
    if (newSize == 0) {
        script->memoryInUse -= previous;
        std::free(block);
        return nullptr;
    }
    // With 4194000 bytes in use, growing a block from 200 to 504 bytes just reaches the 4194304
    // limit and passes; 505 is refused. A shrink passes, since the total is already within the
    // limit. Lua answers a null by collecting garbage and trying again, then raises a memory
    // error.
    if (script->memoryInUse - previous + newSize > kMemoryLimit)
        return nullptr;
    ++script->allocatorCalls;
    void* resized = std::realloc(block, newSize);
    // A failed realloc leaves the old block in place, so the count must not move.
    if (resized)
        script->memoryInUse = script->memoryInUse - previous + newSize;
    return resized;
}

bool ScriptInstance::createState()
{
    state = lua_newstate(&ScriptInstance::allocate, this);
    if (!state)
        return false;
    *static_cast<ScriptInstance**>(lua_getextraspace(state)) = this;
    return true;
}

void ScriptInstance::closeState()
{
    if (!state)
        return;
    lua_close(state);
    state = nullptr;
    coroutine = nullptr;
    coroutineRef = LUA_NOREF;
    // References index the registry that died with the state. The hooks themselves stay listed,
    // because the destructor still needs their number for the host's count.
    handlers.fill(LUA_NOREF);
    for (AccessHook& hook : hooks)
        hook.handler = LUA_NOREF;
}

// The count hook raises at the running function's position: luaL_error would
// take the caller's, and a handler's top level has none.
void ScriptInstance::raiseBudget(lua_State* luaState, const char* text)
{
    luaL_where(luaState, 0);
    lua_pushstring(luaState, text);
    lua_concat(luaState, 2);
    lua_error(luaState);
    // lua_error does not return; this line keeps the [[noreturn]] promise for the compiler.
    std::abort();
}

void ScriptInstance::instructionBudgetHook(lua_State* luaState, lua_Debug* debug)
{
    Q_UNUSED(debug);
    ScriptInstance& script = of(luaState);
    ScriptBudget& budget = script.currentBudget();
    // Instructions are charged a whole interval at a time. The time check below also catches a
    // loop that calls no API function.
    budget.instructions -= ScriptBudget::kHookInterval;
    if (budget.instructions <= 0)
        script.raiseBudget(luaState, "instruction budget exceeded");
    if (budget.pastDeadline())
        script.raiseBudget(luaState, "callback time budget exceeded");
}

void ScriptInstance::chargeCall(lua_State* luaState)
{
    ScriptBudget& budget = currentBudget();
    budget.nativeCalls -= 1;
    if (budget.nativeCalls < 0 || budget.nativeWork < 0)
        luaL_error(luaState, "native work budget exceeded");
    if (budget.pastDeadline())
        luaL_error(luaState, "callback time budget exceeded");
}

void ScriptInstance::chargeWork(lua_State* luaState, qint64 units)
{
    ScriptBudget& budget = currentBudget();
    const qint64 work = qint64(budget.nativeWork) - units;
    // Computed in 64 bits and floored at -1, so a huge charge cannot wrap: 100 left minus 70000
    // units is stored as -1, and later charges in the same call fail too.
    budget.nativeWork = qint32(std::max<qint64>(work, -1));
    budget.nativeCalls -= 1;
    if (budget.nativeWork < 0 || budget.nativeCalls < 0)
        luaL_error(luaState, "native work budget exceeded");
    if (budget.pastDeadline())
        luaL_error(luaState, "callback time budget exceeded");
}

bool ScriptInstance::inControlContext() const
{
    return !accessEvent && (inMainChunk || inUiHandler || eventKind == FrameEvent);
}

bool ScriptInstance::mayOverrideInput() const
{
    if (accessEvent || !host.context().inputOverridesAllowed)
        return false;
    return inControlContext() || (!inUiHandler && eventKind == BeforeFrameEvent);
}

void ScriptInstance::reportError(lua_State* luaState)
{
    QString text = QStringLiteral("Script raised an error without a message");
    qint32 line = 0;
    if (lua_type(luaState, -1) == LUA_TSTRING) {
        size_t length = 0;
        const char* bytes = lua_tolstring(luaState, -1, &length);
        text = QString::fromUtf8(bytes, qsizetype(std::min<size_t>(length, kMaxErrorBytes)));
        if (text.startsWith(QLatin1String("script:")) && text.size() >= 8) {
            const qsizetype colon = text.indexOf(QLatin1Char(':'), 7);
            if (colon > 7) {
                bool ok = false;
                const int parsed = QStringView(text).mid(7, colon - 7).toInt(&ok, 10);
                line = ok ? parsed : 0;
            }
        }
    }
    lua_pop(luaState, 1);
    postMessage(ScriptMessage::Error, text, line);
}

void ScriptInstance::postMessage(qint32 kind, const QString& text, qint32 line)
{
    host.postMessage({scriptId, path, kind, text, line});
}

ScriptControl* ScriptInstance::queueControl(qint32 kind, bool flag, std::shared_ptr<const QByteArray> payload)
{
    if (qsizetype(host.m_controls.size()) >= ScriptHost::kMaxControls)
        return nullptr;
    ScriptControl control;
    control.kind = kind;
    control.scriptId = scriptId;
    control.serial = serial;
    control.flag = flag;
    control.payload = std::move(payload);
    control.requestGeneration = host.m_requestGeneration;
    host.m_controls.push_back(std::move(control));
    // Points into the host's list, so it must not be used once that control is erased.
    return &host.m_controls.back();
}

SaveObject* ScriptInstance::findSaveObject(qint64 handle)
{
    // 0 marks a free slot, so without this check it would match the first empty one.
    if (handle == 0)
        return nullptr;
    for (SaveObject& object : saveObjects) {
        if (object.handle == handle)
            return &object;
    }
    return nullptr;
}

void ScriptInstance::clearInputOverrides()
{
    players = {};
    // The values can stay, as they take effect only through the mask.
    pico.mask.fill(0);
}
