/*
 * Owns the running scripts and takes them through start, event passes and removal. The runtime
 * exists while there are scripts to hold: a start creates it with a hardware snapshot, and
 * removing the last script drops it, so the next start captures anew. A started script runs its
 * main chunk as a coroutine, and if that yields, later frame events resume it after the event
 * handler. collectOverlays runs one pass over the scripts in list order and gathers their draw
 * items into one overlay. The core pointer and draw list are lent to a script for its turn and
 * withdrawn afterwards.
 */
#include "scripting/script_host.h"

#include "core/core_host.h"
#include "core/core_debug_access.h"
#include "scripting/script_calls.h"
#include "scripting/script_command.h"
#include "scripting/script_library.h"

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cstring>

// Marks the data stale without reading; refreshDomains and ScriptHost::portDevices read again when
// next asked.
void ScriptRuntime::clearCaches()
{
    for (ScriptConsoleHardware& console : hardware.consoles)
        console.domainsFresh = false;
    hardware.portDevicesFresh = false;
}

void ScriptRuntime::refreshDomains(quint32 console, CoreHost& coreHost)
{
    if (console >= hardware.consoleCount || console >= hardware.consoles.size())
        return;
    ScriptConsoleHardware& held = hardware.consoles[console];
    if (held.domainsFresh)
        return;
    // Set before the read, so a failed read is not repeated until clearCaches.
    held.domainsFresh = true;
    if (!m_record)
        m_record = std::make_unique<InspectInfoRecord>();
    // A failed read leaves a zero-filled record and so an empty domain list.
    if (!coreHost.debugAccess().readInspectInfo(console, *m_record))
        *m_record = InspectInfoRecord();
    // readInspectionIdentity overwrites the word and name too. checkHardwareUnchanged compares
    // them with a new capture, so taking over the new values here would hide a change.
    const quint32 word = held.hardwareWord;
    const QString name = held.consoleName;
    held.inspection.resize(ScriptHardwareSnapshot::kInspectionSize);
    // Relies on the record being no larger than kInspectionSize.
    std::memcpy(held.inspection.data(), m_record.get(), sizeof(InspectInfoRecord));
    readInspectionIdentity(held);
    // The identity stays the one the scripts started on.
    held.hardwareWord = word;
    held.consoleName = name;
}

// Searches the list as last read; call refreshDomains first for current data. The pointer is good
// until the domains are read again or the runtime goes.
const InspectDomainDescriptor* ScriptRuntime::findDomain(quint32 console, quint32 id) const
{
    if (console >= hardware.consoleCount || console >= hardware.consoles.size())
        return nullptr;
    for (const InspectDomainDescriptor& domain : hardware.consoles[console].domains) {
        if (domain.id == id)
            return &domain;
    }
    return nullptr;
}

ScriptHost::ScriptHost()
    : m_probe(ScriptHardwareProbe::ofCore())
{
    m_controls.reserve(size_t(kMaxControls));
    m_messages.reserve(kMaxMessages);
}

ScriptHost::~ScriptHost()
{
    // Scripts hold a reference to the host, so they are destroyed while its other members still
    // exist.
    m_runtime.reset();
}

void ScriptHost::applyContext(ScriptContext context)
{
    // Goes through setContext so that the effects of a withdrawn or granted permission take place;
    // the callbacks are then moved in.
    setContext(context.inputOverridesAllowed, context.machineControlAllowed, context.saveObjectsAllowed,
               context.memoryWritesAllowed, context.accessHooksAllowed);
    m_context.captureState = std::move(context.captureState);
    m_context.movieStatus = std::move(context.movieStatus);
    m_context.movieCheck = std::move(context.movieCheck);
}

void ScriptHost::setContext(bool inputOverrides, bool machineControl, bool saveObjects, bool memoryWrites,
                            bool accessHooks)
{
    // On the change from allowed to forbidden, overrides already set are cleared; blocking new
    // ones would leave the old in force.
    if (m_context.inputOverridesAllowed && !inputOverrides && m_runtime) {
        for (const auto& script : m_runtime->scripts)
            script->clearInputOverrides();
    }
    // Either direction changes which hooks may run, so the generation moves although the hook
    // lists stay the same.
    if (m_context.accessHooksAllowed != accessHooks && hookCount > 0)
        ++hookGeneration;
    m_context.inputOverridesAllowed = inputOverrides;
    m_context.machineControlAllowed = machineControl;
    m_context.saveObjectsAllowed = saveObjects;
    m_context.memoryWritesAllowed = memoryWrites;
    m_context.accessHooksAllowed = accessHooks;
}

void ScriptHost::postMessage(ScriptMessage message)
{
    appendBoundedMessage(m_messages, std::move(message), kMaxMessages, true);
}

QList<ScriptMessage> ScriptHost::takeMessages()
{
    // Hands over the whole queue and leaves an empty one, so a message is taken once.
    return std::exchange(m_messages, {});
}

// Needs a runtime. The ports are read at most once between two clearCaches calls, and the
// reference must not outlive the runtime.
const PortInputSnapshot& ScriptHost::portDevices(CoreHost& coreHost)
{
    ScriptHardwareSnapshot& hardware = m_runtime->hardware;
    if (!hardware.portDevicesFresh) {
        hardware.portDevices = m_probe.portDevices(coreHost);
        hardware.portDevicesFresh = true;
    }
    return hardware.portDevices;
}

// Serial 0 matches any run of the script. Another serial matches that run alone, so a request from
// before a restart does not reach the new instance.
ScriptInstance* ScriptHost::findScript(quint64 scriptId, quint64 serial) const
{
    if (!m_runtime)
        return nullptr;
    for (const auto& script : m_runtime->scripts) {
        if (script->scriptId == scriptId && (serial == 0 || script->serial == serial))
            return script.get();
    }
    return nullptr;
}

void ScriptHost::dropEmptyRuntime()
{
    if (m_runtime && m_runtime->scripts.empty())
        m_runtime.reset();
}

// Destroys the instance and, if it was the last, the runtime; the caller must not use either
// afterwards. A pointer that is not in the list removes nothing.
void ScriptHost::removeScript(ScriptInstance* script)
{
    if (!m_runtime)
        return;
    std::erase_if(m_runtime->scripts, [script](const auto& held) { return held.get() == script; });
    dropEmptyRuntime();
}

void ScriptHost::removeFailed(std::vector<ScriptInstance*>& failed)
{
    // The first removals may empty the runtime; removeScript then returns at once for the rest.
    for (ScriptInstance* script : failed)
        removeScript(script);
    failed.clear();
}

void ScriptHost::stopAll(const QString& reason)
{
    if (!m_runtime)
        return;
    // Messages go out first, since the reset destroys the scripts that post them.
    for (const auto& script : m_runtime->scripts)
        script->postMessage(ScriptMessage::Stopped, reason);
    m_runtime.reset();
}

bool ScriptHost::checkHardwareUnchanged(CoreHost& coreHost) const
{
    if (!hasActiveScripts())
        return true;
    return sameScriptHardware(m_runtime->hardware, m_probe.capture(coreHost));
}

// A refused start also ends the previous run under the same id, so the old version does not go on
// under an error message.
void ScriptHost::failStart(const ScriptCommand& command, const QString& text)
{
    if (ScriptInstance* previous = findScript(quint64(command.scriptId)))
        removeScript(previous);
    postMessage({quint64(command.scriptId), command.path.left(4096), ScriptMessage::Error, text, 0});
    dropEmptyRuntime();
}

bool ScriptHost::checkStartLimits(const ScriptCommand& command, bool replacing, QString* error) const
{
    if (m_runtime->hardware.consoleCount == 0) {
        *error = QStringLiteral("No game is loaded");
        return false;
    }
    // A replacement takes the place of a running script, so it is allowed even when the list is
    // full.
    if (!replacing && m_runtime->scripts.size() >= size_t(kMaxScripts)) {
        *error = QStringLiteral("Too many active scripts");
        return false;
    }
    if (command.source.size() > kMaxSourceBytes || command.images.size() > kMaxImages) {
        *error = QStringLiteral("Script source or image count exceeds its limit");
        return false;
    }
    qint64 total = 0;
    for (auto it = command.images.cbegin(); it != command.images.cend(); ++it) {
        const QImage& image = it.value();
        total += image.isNull() ? 0 : qint64(image.sizeInBytes());
        // The 128 byte key limit is the one drawImage applies to names, so an accepted image can
        // be asked for. A pixel ratio of 1.0 makes the drawn size equal the pixel size. The total
        // is tested per image, which ends the loop at the first excess.
        if (it.key().isEmpty() || it.key().toUtf8().size() > 128 || image.isNull() || image.width() > 1024
            || image.height() > 1024 || image.devicePixelRatio() != 1.0 || total > kMaxImageBytes) {
            *error = QStringLiteral("Prepared images exceed their limits");
            return false;
        }
    }
    return true;
}

// The source without a byte order mark and without a "#!" first line (its
// line feed stays, so line numbers hold).
static QByteArray scriptSourceBytes(const QByteArray& source)
{
    QByteArray bytes = source;
    // The signature goes first; otherwise a "#!" behind it would not be at the start.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (bytes.startsWith("#!")) {
        const qsizetype feed = bytes.indexOf('\n');
        bytes = feed < 0 ? QByteArray() : bytes.mid(feed);
    }
    return bytes;
}

void ScriptHost::startScript(const ScriptCommand& command, CoreHost& coreHost)
{
    // Handled before the id check, as it concerns no single script.
    if (command.kind == ScriptCommand::StopAll) {
        stopAll(QString());
        return;
    }
    if (command.scriptId == 0)
        return;
    if (!m_runtime) {
        // Stopping a script that is not running is still answered with Stopped, here without
        // capturing the hardware for it.
        if (command.kind == ScriptCommand::Stop) {
            postMessage({quint64(command.scriptId), command.path.left(4096), ScriptMessage::Stopped, {}, 0});
            return;
        }
        m_runtime = std::make_unique<ScriptRuntime>();
        m_runtime->hardware = m_probe.capture(coreHost);
    }
    ScriptInstance* running = findScript(quint64(command.scriptId));
    if (command.kind == ScriptCommand::Stop) {
        if (running) {
            running->postMessage(ScriptMessage::Stopped, QString());
            removeScript(running);
        } else {
            postMessage({quint64(command.scriptId), command.path.left(4096), ScriptMessage::Stopped, {}, 0});
        }
        dropEmptyRuntime();
        return;
    }
    QString error;
    if (!checkStartLimits(command, running != nullptr, &error)) {
        failStart(command, error);
        return;
    }
    // Position of the replaced script; the new one goes back there, which keeps the order in which
    // scripts run and draw.
    qsizetype place = -1;
    if (running) {
        const auto it = std::find_if(m_runtime->scripts.begin(), m_runtime->scripts.end(),
                                     [running](const auto& held) { return held.get() == running; });
        place = it - m_runtime->scripts.begin();
        // Erased directly, not through removeScript, which would drop the runtime with its last
        // script while the code below still needs it.
        m_runtime->scripts.erase(it);
    }
    m_runtime->clearCaches();
    // A new serial per start tells this run from earlier ones with the same script id.
    auto script = std::make_unique<ScriptInstance>(*this, command, ++m_lastSerial);
    if (!script->createState()) {
        script->postMessage(ScriptMessage::Error, QStringLiteral("Unable to create Lua environment"));
        dropEmptyRuntime();
        return;
    }
    runStartedScript(std::move(script), scriptSourceBytes(command.source), coreHost, place);
}

void ScriptHost::runStartedScript(std::unique_ptr<ScriptInstance> script, const QByteArray& source,
                                  CoreHost& coreHost, qsizetype place)
{
    lua_State* state = script->state;
    // The script is not in the runtime's list yet; it enters once its main chunk has ended or
    // yielded without error.
    script->consoleInstance = 0;
    script->frameNumber = coreHost.frameCounter;
    script->coreHost = &coreHost;
    script->callbackBudget.load(ScriptBudget::kMainChunkInstructions, ScriptBudget::kMainChunkNanoseconds);
    bool failed = !ScriptCalls::callLoaded(*script, ScriptApiLibrary::open);
    // Mode "t" accepts source text only, so a precompiled chunk is refused.
    if (!failed && luaL_loadbufferx(state, source.constData(), size_t(source.size()), "=script", "t") != LUA_OK) {
        script->reportError(state);
        failed = true;
    }
    if (!failed) {
        // The compiled chunk moves to the coroutine's stack, where resume expects it; running
        // there is what lets the main chunk yield.
        lua_xmove(state, script->coroutine, 1);
        script->inMainChunk = true;
        // Loaded again so that the main chunk gets the full budget, whatever opening the library
        // used.
        script->callbackBudget.load(ScriptBudget::kMainChunkInstructions, ScriptBudget::kMainChunkNanoseconds);
        const int status = ScriptCalls::resume(*script);
        script->inMainChunk = false;
        // A finished main chunk has nothing to resume, so its thread is released to the collector.
        // After LUA_YIELD it is kept for runEventStep.
        if (status == LUA_OK) {
            luaL_unref(state, LUA_REGISTRYINDEX, script->coroutineRef);
            script->coroutineRef = LUA_NOREF;
            script->coroutine = nullptr;
        } else if (status != LUA_YIELD) {
            // The error value lies on the coroutine's stack, not on that of the main state.
            script->reportError(script->coroutine);
            failed = true;
        }
    }
    script->coreHost = nullptr;
    script->runtime = nullptr;
    if (failed) {
        // The instance goes before the runtime it was started under.
        script.reset();
        dropEmptyRuntime();
        return;
    }
    script->postMessage(ScriptMessage::Running, QString());
    auto& scripts = m_runtime->scripts;
    if (place >= 0 && place <= qsizetype(scripts.size()))
        scripts.insert(scripts.begin() + place, std::move(script));
    else
        scripts.push_back(std::move(script));
}

// Gives a script its turn for one event: first its handler, then, on a frame event, its waiting
// main chunk. Returns true when the script failed and has to be removed.
bool ScriptHost::runEventStep(ScriptInstance& script, int kind, quint64 frame, qint32 instance,
                              const MovieInput* input)
{
    script.eventKind = kind;
    script.frameNumber = frame;
    script.consoleInstance = instance;
    // Borrowed for this step; the exits below clear it so that no pointer to the caller's input
    // remains.
    script.frameInput = input;
    if (kind == FrameEvent)
        script.capturedAtBoundary = false;
    // The script whose serial is movieOperationOwner stays suspended; its handler still runs.
    const bool waiting = kind == FrameEvent && script.coroutine && script.serial != movieOperationOwner;
    if (script.handlers[size_t(kind)] != LUA_NOREF && !ScriptCalls::callHandler(script, callEventHandler)) {
        script.frameInput = nullptr;
        return true;
    }
    if (!waiting) {
        script.frameInput = nullptr;
        return false;
    }
    // The resumed main chunk gets a handler's budget of its own, apart from what the handler just
    // used.
    script.callbackBudget.load(ScriptBudget::kHandlerInstructions, ScriptBudget::kHandlerNanoseconds);
    const int status = ScriptCalls::resume(script);
    script.runtime = nullptr;
    script.frameInput = nullptr;
    if (status == LUA_OK) {
        luaL_unref(script.state, LUA_REGISTRYINDEX, script.coroutineRef);
        script.coroutineRef = LUA_NOREF;
        script.coroutine = nullptr;
        return false;
    }
    // It yielded again and waits for a later frame event.
    if (status == LUA_YIELD)
        return false;
    script.reportError(script.coroutine);
    return true;
}

ScriptOverlayPointer ScriptHost::collectOverlays(int kind, CoreHost& coreHost, quint64 frame, qint32 instance,
                                                 const MovieInput* input, bool collect, quint64 generation)
{
    if (!hasActiveScripts())
        return {};
    m_runtime->clearCaches();
    m_passItems.clear();
    // A pass mostly draws what the last one drew: one list allocation.
    if (collect)
        m_passItems.reserve(m_lastPassItemCount);
    // Failed scripts are removed after the loop, since erasing here would invalidate its
    // iteration.
    std::array<ScriptInstance*, kMaxScripts> failed {};
    size_t failures = 0;
    for (const auto& script : m_runtime->scripts) {
        script->coreHost = &coreHost;
        script->drawItems = collect ? &m_passItems : nullptr;
        // The base for the script's item limit in beginDraw and for the rollback below.
        script->firstDrawItem = m_passItems.size();
        if (runEventStep(*script, kind, frame, instance, kind == FrameEvent ? input : nullptr)) {
            // Drops what the failed script drew: if it began at 40 items and added 5, the list
            // returns to 40 and the earlier scripts' items stay.
            m_passItems.resize(script->firstDrawItem);
            if (failures < failed.size())
                failed[failures++] = script.get();
        }
        script->drawItems = nullptr;
        script->coreHost = nullptr;
    }
    // Removing the last script also destroys the runtime, so nothing after this loop may use
    // m_runtime.
    for (size_t i = 0; i < failures; ++i)
        removeScript(failed[i]);
    // Kept from collecting passes alone; a pass without drawing would set the next reservation to
    // 0.
    if (collect)
        m_lastPassItemCount = m_passItems.size();
    if (m_passItems.isEmpty())
        return {};
    auto overlay = std::make_shared<ScriptOverlay>();
    overlay->generation = generation;
    overlay->frame = frame;
    overlay->instance = instance;
    // The list moves into the overlay without a copy, and m_passItems is left empty for the next
    // pass.
    overlay->items = std::exchange(m_passItems, {});
    return overlay;
}
