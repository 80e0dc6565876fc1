// The memory table's reads, register reads and queued writes.
#include "core/core_host.h"
#include "core/core_debug_access.h"
#include "scripting/script_args.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/script_library.h"

#include <lauxlib.h>
#include <lua.h>

#include <cstring>
#include <memory>

namespace {

constexpr quint32 kMaxRange = 4096;
// A register read is charged by the size of the whole record, however few registers the CPU fills
// in.
constexpr qint64 kRegisterRecordWork = qint64(sizeof(DebugStateRecord));

enum class ByteOrder { Native, Big, Little };

quint32 optionalUnsigned(lua_State* state, int index, quint32 fallback)
{
    return lua_isnoneornil(state, index) ? fallback : checkUnsigned32(state, index);
}

// Missing or nil means 1. The accepted widths fit the four-byte buffers of memoryRead and
// memoryPeek and keep the shifts in composeValue and memoryWrite in range.
quint32 checkWidth(lua_State* state, int index)
{
    const quint32 width = optionalUnsigned(state, index, 1);
    if (width != 1 && width != 2 && width != 4)
        luaL_argerror(state, index, "expected width 1, 2 or 4");
    return width;
}

// The fallback is the target's own order, chosen both by a missing argument and by 'native'. The
// length limit of 6 is that of 'native', the longest accepted word.
bool checkBigEndian(lua_State* state, int index, bool fallback)
{
    if (lua_isnoneornil(state, index))
        return fallback;
    const std::string_view order = checkStringLength(state, index, 6);
    if (order == "native")
        return fallback;
    if (order == "be")
        return true;
    if (order == "le")
        return false;
    luaL_argerror(state, index, "expected 'native', 'be' or 'le'");
    return fallback;
}

bool checkSigned(lua_State* state, int index)
{
    if (lua_isnoneornil(state, index))
        return false;
    // Insists on a real boolean because lua_toboolean alone would take the number 0 or any string
    // as true.
    luaL_checktype(state, index, LUA_TBOOLEAN);
    return lua_toboolean(state, index);
}

// Folds the bytes most significant first, walking backwards for little endian. Bytes 12 34 (hex)
// with width 2 give 0x1234 as big endian and 0x3412 as little endian.
lua_Integer composeValue(const quint8* bytes, quint32 width, bool bigEndian, bool isSigned)
{
    quint64 value = 0;
    for (quint32 i = 0; i < width; ++i)
        value = (value << 8) | bytes[bigEndian ? i : width - 1 - i];
    // The sign bit of the chosen width. For width 1 it is 128, so a signed byte 255 becomes 255 -
    // 256 = -1. The 64-bit type matters for width 4, where top << 1 is 2^32.
    const quint64 top = quint64(1) << (8 * width - 1);
    if (isSigned && value >= top)
        return lua_Integer(value) - lua_Integer(top << 1);
    return lua_Integer(value);
}

quint32 consoleArgument(lua_State* state, int index, const ScriptInstance& script)
{
    return optionalUnsigned(state, index, quint32(script.consoleInstance));
}

// Must pass before hardware.consoles is indexed, as memoryDomains and memoryCpus do. It also
// covers a missing runtime, so those two can use script.runtime without another test.
bool consoleAvailable(const ScriptInstance& script, quint32 console)
{
    return script.runtime && console < script.runtime->hardware.consoleCount && console < 2;
}

const ScriptCpu* findCpu(const ScriptInstance& script, quint32 console, quint32 cpu)
{
    return script.runtime ? script.runtime->hardware.findCpu(console, cpu) : nullptr;
}

// Writes are queued only from a control context, not while an access event is being handled, and
// only if the host's context permits them. memoryWrite and memorySetRegister share this rule.
bool memoryWritesAllowed(const ScriptInstance& script)
{
    return !script.accessEvent && script.inControlContext() && script.host.context().memoryWritesAllowed;
}

// The CPU's register record; false when it cannot be read.
bool readRegisters(const ScriptInstance& script, quint32 console, quint32 cpu, DebugStateRecord& record)
{
    // A true result therefore also proves that coreHost is set, which memoryWritableRegisters and
    // memorySetRegister rely on when they use it without a test of their own.
    if (!script.coreHost || !findCpu(script, console, cpu))
        return false;
    return script.coreHost->debugAccess().readDebugState(console, cpu, record);
}

// The name may fill its array with no terminating zero, so the length is bounded by the array. The
// QByteArray adds the terminator that isRegisterWritable's C string argument needs.
QByteArray registerName(const DebugRegisterEntry& entry)
{
    return QByteArray(entry.name, qsizetype(strnlen(entry.name, sizeof entry.name)));
}

void pushLatin1(lua_State* state, const char* text, size_t maximum)
{
    lua_pushlstring(state, text, strnlen(text, maximum));
}

} // namespace

// Returns the known descriptor when it can still be relied on, else refreshes the console's
// domains first. The result may still be smaller than end, as the refresh need not make the domain
// larger, so a non-null pointer does not prove that the access fits.
const InspectDomainDescriptor* findScriptDomain(ScriptInstance& script, quint32 console, quint32 id, quint64 end)
{
    ScriptRuntime* runtime = script.runtime;
    if (!runtime || !consoleAvailable(script, console))
        return nullptr;
    const InspectDomainDescriptor* found = runtime->findDomain(console, id);
    // A handler for a reset or a loaded state may run after the domains moved, so the known
    // descriptor is not used there, even if it looks large enough.
    const bool eventMayHaveMoved = !script.inMainChunk && !script.inUiHandler
        && (script.eventKind == ResetEvent || script.eventKind == LoadStateEvent);
    // Domains 4 to 7 take the refresh path on each lookup. The others take it only when missing,
    // too small for end, or after one of the two events above.
    if (found && !eventMayHaveMoved && (id < 4 || id > 7) && quint64(found->size) >= end)
        return found;
    if (script.coreHost)
        runtime->refreshDomains(console, *script.coreHost);
    // Looked up anew because the refresh may have replaced the descriptor that found points to.
    // With no core host there was no refresh, and this gives the known entry, if there is one.
    return runtime->findDomain(console, id);
}

int memoryDomains(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    const quint32 console = consoleArgument(state, 1, script);
    if (!consoleAvailable(script, console))
        return scriptRefusal(state, "console unavailable");
    // Refreshed before the list is referenced below, so that the script sees current sizes and the
    // loop does not run over a list that is being replaced.
    if (script.coreHost)
        script.runtime->refreshDomains(console, *script.coreHost);
    const QList<InspectDomainDescriptor>& domains = script.runtime->hardware.consoles[console].domains;
    lua_createtable(state, int(domains.size()), 0);
    for (qsizetype i = 0; i < domains.size(); ++i) {
        const InspectDomainDescriptor& domain = domains[i];
        lua_createtable(state, 0, 6);
        lua_pushinteger(state, domain.id);
        lua_setfield(state, -2, "id");
        lua_pushinteger(state, domain.size);
        lua_setfield(state, -2, "size");
        lua_pushinteger(state, domain.base);
        lua_setfield(state, -2, "base");
        pushLatin1(state, domain.name, sizeof domain.name);
        lua_setfield(state, -2, "name");
        lua_pushstring(state, domain.byteOrder ? "be" : "le");
        lua_setfield(state, -2, "endian");
        lua_pushboolean(state, script.coreHost && script.coreHost->debugAccess().isInspectWritable(console, domain.id));
        lua_setfield(state, -2, "writable");
        // Lua arrays start at 1, so domain i goes to slot i + 1. The id field, not this slot, is
        // what the read and write calls take.
        lua_rawseti(state, -2, lua_Integer(i + 1));
    }
    return 1;
}

int memoryCpus(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    const quint32 console = consoleArgument(state, 1, script);
    if (!consoleAvailable(script, console))
        return scriptRefusal(state, "console unavailable");
    const QList<ScriptCpu>& cpus = script.runtime->hardware.consoles[console].cpus;
    lua_createtable(state, int(cpus.size()), 0);
    for (qsizetype i = 0; i < cpus.size(); ++i) {
        const ScriptCpu& cpu = cpus[i];
        lua_createtable(state, 0, 6);
        lua_pushinteger(state, cpu.id);
        lua_setfield(state, -2, "id");
        lua_pushinteger(state, cpu.addressBits);
        lua_setfield(state, -2, "addressBits");
        // Bytes covered by one address: a shift of 0 gives 1, a shift of 1 gives 2. memoryPeek
        // scales its range check by the same unit.
        lua_pushinteger(state, lua_Integer(1) << cpu.addressShift);
        lua_setfield(state, -2, "addressUnit");
        const QByteArray name = cpu.name.toLatin1();
        lua_pushlstring(state, name.constData(), size_t(name.size()));
        lua_setfield(state, -2, "name");
        // Has to agree with the default order in memoryPeek, which also treats only CPU 2 as
        // little endian.
        lua_pushstring(state, cpu.id == 2 ? "le" : "be");
        lua_setfield(state, -2, "endian");
        lua_createtable(state, 0, 3);
        lua_pushboolean(state, cpu.accessMask & 1);
        lua_setfield(state, -2, "exec");
        lua_pushboolean(state, cpu.accessMask & 2);
        lua_setfield(state, -2, "read");
        lua_pushboolean(state, cpu.accessMask & 4);
        lua_setfield(state, -2, "write");
        // The hooks table is on top here and the CPU's table just below it, so this call stores
        // the finished inner table and pops it.
        lua_setfield(state, -2, "hooks");
        lua_rawseti(state, -2, lua_Integer(i + 1));
    }
    return 1;
}

int memoryRead(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    const quint32 id = checkUnsigned32(state, 1);
    const quint32 offset = checkUnsigned32(state, 2);
    const quint32 width = checkWidth(state, 3);
    const quint32 console = consoleArgument(state, 6, script);
    // Charged before the lookup, so a call that ends in a refusal still costs its width, and a
    // script out of budget does not reach the refresh.
    script.chargeWork(state, width);
    const InspectDomainDescriptor* domain = findScriptDomain(script, console, id, quint64(offset) + width);
    if (!domain)
        return scriptRefusal(state, "memory domain unavailable");
    // Read only now because the default order comes from the domain. A bad order or sign argument
    // thus raises an error only once the domain is found; before that the call returns a refusal.
    const bool bigEndian = checkBigEndian(state, 4, domain->byteOrder != 0);
    const bool isSigned = checkSigned(state, 5);
    // The sum is made in 64 bits. In 32 bits, offset 0xFFFFFFFF with width 4 would wrap to 3 and
    // pass.
    if (quint64(offset) + width > domain->size)
        return scriptRefusal(state, "offset outside memory domain");
    quint8 bytes[4] = {};
    if (!script.coreHost || !script.coreHost->debugAccess().inspectRead(console, id, offset, bytes, width))
        return scriptRefusal(state, "memory bytes unavailable");
    lua_pushinteger(state, composeValue(bytes, width, bigEndian, isSigned));
    return 1;
}

// Returns raw bytes as one Lua string, with no byte order applied. An oversized length raises an
// error, while a range outside the domain returns a refusal.
int memoryRange(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    const quint32 id = checkUnsigned32(state, 1);
    const quint32 offset = checkUnsigned32(state, 2);
    const quint32 length = checkUnsigned32(state, 3);
    if (length > kMaxRange)
        luaL_argerror(state, 3, "range exceeds 4096 bytes");
    const quint32 console = consoleArgument(state, 4, script);
    script.chargeWork(state, length);
    const InspectDomainDescriptor* domain = findScriptDomain(script, console, id, quint64(offset) + length);
    if (!domain)
        return scriptRefusal(state, "memory domain unavailable");
    if (quint64(offset) + length > domain->size)
        return scriptRefusal(state, "offset outside memory domain");
    // Placed after the range check, so an empty range is still refused beyond the end, while an
    // offset equal to the domain's size gives an empty string.
    if (length == 0) {
        lua_pushliteral(state, "");
        return 1;
    }
    luaL_Buffer buffer;
    // Lua owns this memory, so the core reads straight into the later string. Nothing may be left
    // on the stack between here and luaL_pushresultsize, and on a refusal the unfinished buffer
    // goes with the call's stack.
    char* bytes = luaL_buffinitsize(state, &buffer, length);
    if (!script.coreHost || !script.coreHost->debugAccess().inspectRead(console, id, offset, bytes, length))
        return scriptRefusal(state, "memory bytes unavailable");
    luaL_pushresultsize(&buffer, length);
    return 1;
}

int memoryPeek(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    const quint32 cpuId = checkUnsigned32(state, 1);
    const quint32 address = checkUnsigned32(state, 2);
    const quint32 width = checkWidth(state, 3);
    const quint32 console = consoleArgument(state, 6, script);
    const ScriptCpu* cpu = findCpu(script, console, cpuId);
    script.chargeWork(state, width);
    if (!cpu)
        return scriptRefusal(state, "CPU unavailable");
    // Addresses count units of the CPU, not bytes, so both sides of the check are in bytes. With
    // 16 address bits and a shift of 1, the limit is 65536 * 2 = 131072: address 0xFFFF passes
    // with width 2 (131070 + 2) and is refused with width 4. Widths of 32 bits and more are capped
    // at 2^32, the reach of the address argument.
    const quint64 unit = quint64(1) << cpu->addressShift;
    const quint64 span = cpu->addressBits >= 32 ? (quint64(1) << 32) : (quint64(1) << cpu->addressBits);
    if (quint64(address) * unit + width > span * unit)
        return scriptRefusal(state, "address outside CPU range");
    // There is no domain to give a default order here, so it follows from the CPU number.
    const bool bigEndian = checkBigEndian(state, 4, cpuId != 2);
    const bool isSigned = checkSigned(state, 5);
    quint8 bytes[4] = {};
    if (!script.coreHost || !script.coreHost->debugAccess().debugPeek(console, cpuId, address, bytes, width))
        return scriptRefusal(state, "logical memory bytes unavailable");
    lua_pushinteger(state, composeValue(bytes, width, bigEndian, isSigned));
    return 1;
}

// The register record of the CPU the first argument names, on the console
// of the second, charged as one record read.
bool readArgumentRegisters(lua_State* state, ScriptInstance& script, quint32& cpu, quint32& console,
                           DebugStateRecord& record)
{
    // The CPU and console are handed back through the references because memoryWritableRegisters
    // needs them again for its per-register question.
    cpu = checkUnsigned32(state, 1);
    console = consoleArgument(state, 2, script);
    script.chargeWork(state, kRegisterRecordWork);
    return readRegisters(script, console, cpu, record);
}

int memoryRegisters(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    quint32 cpu = 0;
    quint32 console = 0;
    DebugStateRecord record;
    if (!readArgumentRegisters(state, script, cpu, console, record))
        return scriptRefusal(state, "CPU registers unavailable");
    lua_createtable(state, 0, 4);
    lua_pushinteger(state, record.programCounter);
    lua_setfield(state, -2, "pc");
    lua_pushinteger(state, record.stackPointer);
    lua_setfield(state, -2, "sp");
    lua_pushinteger(state, lua_Integer(record.frameCycles));
    lua_setfield(state, -2, "cycles");
    // The count comes with the record, so it is capped to the array's capacity before it is used
    // as a loop bound.
    const quint32 count = std::min(record.registerCount, DebugStateRecord::kMaxRegisters);
    lua_createtable(state, 0, int(count));
    for (quint32 i = 0; i < count; ++i) {
        pushLatin1(state, record.registers[i].name, sizeof record.registers[i].name);
        lua_pushinteger(state, record.registers[i].value);
        // Keyed by register name; should two entries share a name, the later one replaces the
        // earlier.
        lua_rawset(state, -3);
    }
    lua_setfield(state, -2, "values");
    return 1;
}

// Gives a table from register name to its number of hex digits, leaving out those that cannot be
// written. The digits tell a script the range memorySetRegister accepts: 4 digits allow up to
// 0xFFFF.
int memoryWritableRegisters(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    quint32 cpu = 0;
    quint32 console = 0;
    DebugStateRecord record;
    if (!readArgumentRegisters(state, script, cpu, console, record))
        return scriptRefusal(state, "CPU registers unavailable");
    const quint32 count = std::min(record.registerCount, DebugStateRecord::kMaxRegisters);
    lua_createtable(state, 0, int(count));
    for (quint32 i = 0; i < count; ++i) {
        const QByteArray name = registerName(record.registers[i]);
        if (!script.coreHost->debugAccess().isRegisterWritable(console, cpu, name.constData()))
            continue;
        lua_pushlstring(state, name.constData(), size_t(name.size()));
        lua_pushinteger(state, record.registers[i].hexDigits);
        lua_rawset(state, -3);
    }
    return 1;
}

// Checks everything, then queues the write; the domain is not changed here. A true result means
// queued, so a read right after it in the same callback should not be expected to show the new
// value.
int memoryWrite(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    const quint32 id = checkUnsigned32(state, 1);
    const quint32 offset = checkUnsigned32(state, 2);
    const quint32 width = checkWidth(state, 4);
    // luaL_checkinteger also converts numeric strings, so their length is bounded before it parses
    // them.
    if (lua_type(state, 3) == LUA_TSTRING)
        checkStringLength(state, 3, 32);
    const lua_Integer value = luaL_checkinteger(state, 3);
    // Signed and unsigned readings of the width are both accepted. Width 1 takes -128 to 255, and
    // both -1 and 255 end up as the byte 0xFF.
    const lua_Integer lowest = -(lua_Integer(1) << (8 * width - 1));
    const lua_Integer highest = (lua_Integer(1) << (8 * width)) - 1;
    if (value < lowest || value > highest)
        luaL_argerror(state, 3, "value does not fit the selected width");
    const quint32 console = consoleArgument(state, 6, script);
    script.chargeWork(state, width);
    if (!memoryWritesAllowed(script))
        return scriptRefusal(state, "Memory writes unavailable here");
    const InspectDomainDescriptor* domain = findScriptDomain(script, console, id, quint64(offset) + width);
    if (!domain) {
        // Called only to validate the argument, so that a misspelt order raises an error even when
        // no domain is there. The fallback passed has no effect.
        checkBigEndian(state, 5, true);
        return scriptRefusal(state, "Memory write outside an available domain");
    }
    const bool bigEndian = checkBigEndian(state, 5, domain->byteOrder != 0);
    if (quint64(offset) + width > domain->size)
        return scriptRefusal(state, "Memory write outside an available domain");
    if (!script.coreHost || !script.coreHost->debugAccess().isInspectWritable(console, id))
        return scriptRefusal(state, "Memory domain is read-only");
    // All refusals that depend on the request come before this step, because the entry returned is
    // already in the queue and is filled in place below.
    ScriptControl* control = script.queueControl(ScriptControl::MemoryWrite, false);
    if (!control)
        return scriptRefusal(state, "Control queue is full");
    // Keeps the low 32 bits, which turns a negative value into its two's complement pattern. The
    // range check above ensures that no meaningful bit is lost.
    const quint32 bits = quint32(value);
    control->console = console;
    control->target = id;
    control->offset = offset;
    control->data.resize(qsizetype(width));
    // Lays the bytes out in domain order, so the entry needs no order of its own. For 0x1234 with
    // width 2, big endian stores 12 34 and little endian 34 12.
    for (quint32 i = 0; i < width; ++i) {
        const quint32 shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
        control->data[qsizetype(i)] = char((bits >> shift) & 0xFF);
    }
    lua_pushboolean(state, 1);
    return 1;
}

// Follows the same pattern as memoryWrite, but reads the CPU's record first to resolve the name
// and the register's size.
int memorySetRegister(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    const quint32 cpu = checkUnsigned32(state, 1);
    luaL_checktype(state, 2, LUA_TSTRING);
    const std::string_view name = checkStringLength(state, 2, 11);
    // Register names end at the first zero byte, so a name holding one could not match and is
    // reported as a misuse.
    if (name.empty() || name.find('\0') != std::string_view::npos)
        luaL_argerror(state, 2, "expected a native register name");
    const quint32 value = checkUnsigned32(state, 3);
    const quint32 console = consoleArgument(state, 4, script);
    script.chargeWork(state, kRegisterRecordWork);
    if (!memoryWritesAllowed(script))
        return scriptRefusal(state, "Register writes unavailable here");
    DebugStateRecord record;
    if (!readRegisters(script, console, cpu, record))
        return scriptRefusal(state, "CPU registers unavailable");
    const DebugRegisterEntry* entry = nullptr;
    const quint32 count = std::min(record.registerCount, DebugStateRecord::kMaxRegisters);
    for (quint32 i = 0; i < count && !entry; ++i) {
        // Compares the exact bytes, so upper and lower case differ. The loop ends at the first
        // match, and entry then points into the local record.
        if (registerName(record.registers[i]) == QByteArrayView(name.data(), qsizetype(name.size())))
            entry = &record.registers[i];
    }
    if (!entry || !script.coreHost->debugAccess().isRegisterWritable(console, cpu, registerName(*entry).constData()))
        return scriptRefusal(state, "Register is unavailable or read-only");
    // Four bits per digit: a register of 2 digits accepts values below 0x100. From 8 digits on,
    // each 32-bit value fits, and skipping the test keeps the shift small.
    if (entry->hexDigits <= 7 && quint64(value) >= (quint64(1) << (4 * entry->hexDigits)))
        luaL_argerror(state, 3, "value does not fit the register");
    ScriptControl* control = script.queueControl(ScriptControl::RegisterWrite, false);
    if (!control)
        return scriptRefusal(state, "Control queue is full");
    control->console = console;
    control->target = cpu;
    control->value = value;
    // Stores an owned copy of the name, because the record that entry points into ends with this
    // call.
    control->registerName = registerName(*entry);
    lua_pushboolean(state, 1);
    return 1;
}
