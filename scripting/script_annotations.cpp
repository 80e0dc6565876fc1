// The memory table's labels and watches for the debugger windows.
#include "scripting/script_annotations.h"

#include "scripting/script_args.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/script_library.h"

#include <lauxlib.h>
#include <lua.h>

namespace {

constexpr quint32 kSvpCpu = 32;

// False while an access handler runs, because accessEvent is set for the length of that call.
bool annotationsUsable(const ScriptInstance& script)
{
    return !script.accessEvent && script.inControlContext();
}

quint32 optionalConsole(lua_State* state, int index, const ScriptInstance& script)
{
    return lua_isnoneornil(state, index) ? quint32(script.consoleInstance) : checkUnsigned32(state, index);
}

// The largest address a label may have, inclusive. The shift is done in 64 bits and only for
// widths below 32: 24 bits give 0xFFFFFF.
quint32 highestLabelAddress(const ScriptCpu& cpu)
{
    if (cpu.id == kSvpCpu)
        return 0xFFFFu;
    if (cpu.addressBits >= 32)
        return 0xFFFFFFFFu;
    return quint32((quint64(1) << cpu.addressBits) - 1);
}

QString nameOf(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Removes the first record with the id from the script's own list.
template<typename Record>
int removeAnnotation(lua_State* state, QList<Record>& records, qsizetype& count)
{
    ScriptInstance& script = ScriptInstance::of(state);
    const quint32 id = checkUnsigned32(state, 1);
    script.chargeCall(state);
    if (!annotationsUsable(script))
        return scriptRefusal(state, "Annotation removal unavailable here");
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records[i].id != id)
            continue;
        records.removeAt(i);
        --count;
        ++script.host.annotationGeneration;
        lua_pushboolean(state, 1);
        return 1;
    }
    return scriptRefusal(state, "Unknown annotation");
}

} // namespace

// Malformed arguments raise a Lua error, while a wrong context, an unknown CPU or a full ledger
// returns nil and a text the script can handle. On success the new id is returned.
int memoryLabel(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    const quint32 cpuId = checkUnsigned32(state, 1);
    const quint32 address = checkUnsigned32(state, 2);
    const std::string_view name = checkName(state, 3);
    const quint32 console = optionalConsole(state, 4, script);
    script.chargeWork(state, qint64(name.size()));
    if (!annotationsUsable(script))
        return scriptRefusal(state, "Labels unavailable here");
    const ScriptCpu* cpu = script.runtime ? script.runtime->hardware.findCpu(console, cpuId) : nullptr;
    if (!cpu || address > highestLabelAddress(*cpu))
        return scriptRefusal(state, "CPU or address unavailable");
    ScriptAnnotationLedger& ledger = script.host.annotations;
    // Three limits apply: 32 labels in this script, 128 in all scripts, and the end of the id
    // range. Four full scripts use up the shared limit. Removal lowers the counts but not
    // lastLabelId, so an id is not issued twice.
    if (script.labels.size() >= ScriptAnnotationLedger::kMaxLabelsPerScript
        || ledger.labelCount >= ScriptAnnotationLedger::kMaxLabels
        || ledger.lastLabelId >= ScriptAnnotationLedger::kLastLabelId)
        return scriptRefusal(state, "Label limit reached");
    const quint32 id = ++ledger.lastLabelId;
    // name still points into Lua's memory; nameOf makes the copy that the label keeps.
    script.labels.append({id, console, cpuId, address, nameOf(name), 0});
    ++ledger.labelCount;
    ++script.host.annotationGeneration;
    lua_pushinteger(state, lua_Integer(id));
    return 1;
}

int memoryWatch(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    const quint32 domainId = checkUnsigned32(state, 1);
    const quint32 offset = checkUnsigned32(state, 2);
    // Width may be nil but the name after it is required, so a script passes nil here to name a
    // one-byte watch.
    const quint32 width = lua_isnoneornil(state, 3) ? 1 : checkUnsigned32(state, 3);
    if (width != 1 && width != 2 && width != 4)
        luaL_argerror(state, 3, "expected width 1, 2 or 4");
    const std::string_view name = checkName(state, 4);
    const quint32 console = optionalConsole(state, 5, script);
    script.chargeWork(state, qint64(name.size()));
    if (!annotationsUsable(script))
        return scriptRefusal(state, "RAM watches unavailable here");
    // Added in 64 bits so the sum cannot wrap: offset 0xFFFFFFFF with width 4 gives 0x100000003,
    // not 3. A watch may end exactly at the domain's size: with size 0x1000, offset 0xFFC and
    // width 4 fit, 0xFFD does not.
    const quint64 end = quint64(offset) + width;
    const InspectDomainDescriptor* domain = findScriptDomain(script, console, domainId, end);
    if (!domain || end > domain->size)
        return scriptRefusal(state, "Watch outside an available domain");
    ScriptAnnotationLedger& ledger = script.host.annotations;
    // The id test comes before the increment below, which would otherwise wrap from 0xFFFFFFFF to
    // 0.
    if (script.watches.size() >= ScriptAnnotationLedger::kMaxWatchesPerScript
        || ledger.watchCount >= ScriptAnnotationLedger::kMaxWatches
        || ledger.lastWatchId >= ScriptAnnotationLedger::kLastWatchId)
        return scriptRefusal(state, "Watch limit reached");
    const quint32 id = ++ledger.lastWatchId;
    // Built only after the argument checks: Lua compiled as C raises errors by longjmp, which
    // would skip the destructor of its QString.
    ScriptWatch watch;
    watch.id = id;
    watch.instance = console;
    watch.domain = domainId;
    watch.offset = offset;
    watch.width = width;
    watch.format = 1;
    watch.order = 0;
    watch.name = nameOf(name);
    script.watches.append(std::move(watch));
    ++ledger.watchCount;
    ++script.host.annotationGeneration;
    lua_pushinteger(state, lua_Integer(id));
    return 1;
}

// Label and watch ids come from separate ranges, so a watch id passed here is refused as unknown.
int memoryUnlabel(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    return removeAnnotation(state, script.labels, script.host.annotations.labelCount);
}

int memoryUnwatch(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    return removeAnnotation(state, script.watches, script.host.annotations.watchCount);
}

ScriptAnnotations ScriptHost::collectDebugAnnotations() const
{
    ScriptAnnotations collected;
    if (!hasActiveScripts())
        return collected;
    // The ledger's totals only size the lists in advance; the contents come from the scripts' own
    // lists.
    collected.labels.reserve(annotations.labelCount);
    collected.watches.reserve(annotations.watchCount);
    for (const auto& script : m_runtime->scripts) {
        collected.labels.append(script->labels);
        collected.watches.append(script->watches);
    }
    return collected;
}
