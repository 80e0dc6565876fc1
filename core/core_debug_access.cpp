/*
 * Lets debugging tools and scripts reach the processors and memory of a console or a linked pair.
 * Console 0 is the host itself and console 1 its peer; a request turns the number into a loaded
 * host, checks that the needed entry points are bound and calls the core inside a scope for that
 * host. Writes that take effect raise the primary console's machine epoch and mark a discontinuity
 * in its debugger. Access hooks live in one table, built from requests, connected through the
 * debugger and consulted for each dispatched access.
 */
#include "core/core_debug_access.h"

#include "core/core_debugger.h"
#include "core/core_host.h"
#include "core/cpu_access_hook_table.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kTargetListVersion = 2;
constexpr quint32 kInspectInfoVersion = 1;
constexpr quint32 kInspectInfoMask = 1; // the memory domains
constexpr int kRegisterWriteDiscontinuity = 4;
constexpr int kMemoryWriteDiscontinuity = 5;
constexpr quint32 kHookedAccessBits = DebugCanStopOnExecute | DebugCanStopOnRead | DebugCanStopOnWrite;

bool isSingleTargetBit(quint32 id)
{
    // A power of two has a single bit, so clearing its lowest bit leaves 0: 8 & 7 is 0, while 6 &
    // 5 is 4 and fails.
    return id != 0 && id <= CpuSsp1601 && (id & (id - 1)) == 0;
}

bool isUsableTarget(const DebugTargetRecord& record)
{
    // The width feeds the address mask in installCpuAccessHook, where 0 bits would leave address 0
    // alone reachable.
    return isSingleTargetBit(record.id) && record.addressBits >= 1 && record.addressBits <= 32
        && record.addressShift <= 1;
}

DebugTargetRecord builtInTarget(quint32 id, quint32 capabilities)
{
    DebugTargetRecord record;
    record.id = id;
    record.addressBits = id == CpuMain68000 ? 24 : 16;
    record.capabilities = capabilities;
    const char* name = id == CpuMain68000 ? "Main 68000" : "Z80";
    std::memcpy(record.name, name, std::strlen(name));
    return record;
}

} // namespace

CoreDebugAccess::CoreDebugAccess(CoreHost& host)
    : m_host(host)
{
}

CoreDebugAccess::~CoreDebugAccess() = default;

int CoreDebugAccess::debugConsoleCount() const
{
    // Without a game of its own the host reports 0, even if the peer has one loaded.
    if (!m_host.gameLoaded)
        return 0;
    if (!m_host.peer)
        return 1;
    return m_host.peer->gameLoaded ? 2 : 1;
}

CoreHost* CoreDebugAccess::debugConsole(quint32 console) const
{
    CoreHost* host = nullptr;
    if (console == 0)
        host = &m_host;
    else if (console == 1)
        host = m_host.peer.get();
    // Null covers a number above 1, an absent peer and a console without a game alike, so callers
    // need one test.
    return host && host->gameLoaded ? host : nullptr;
}

QList<DebugTargetRecord> CoreDebugAccess::debugCpuList(quint32 console) const
{
    CoreHost* const host = debugConsole(console);
    if (!host || !host->coreApi.debugState || !host->coreApi.debugPeek)
        return {};
    return host->coreApi.debugTargetsV2 ? listedTargets(*host, console) : builtInTargets(*host, console);
}

// The core's own listing: six records at most, each processor once; without
// the core's full hook connection only the legacy one can stop on accesses.
QList<DebugTargetRecord> CoreDebugAccess::listedTargets(CoreHost& console, quint32 consoleIndex) const
{
    DebugTargetRecord records[kMaxTargets] {};
    quint32 count = 0;
    {
        CurrentCoreHostScope scope(&console);
        count = console.coreApi.debugTargetsV2(kTargetListVersion, records, kMaxTargets);
    }
    // Capped so that the loop cannot index past the array, whatever count the core returns.
    count = std::min<quint32>(count, kMaxTargets);
    QList<DebugTargetRecord> targets;
    quint32 listed = 0;
    for (quint32 i = 0; i < count; ++i) {
        DebugTargetRecord record = records[i];
        if (!isUsableTarget(record) || (listed & record.id))
            continue;
        // Noted only once a record is accepted, so an unusable record does not block a later good
        // one for the same processor.
        listed |= record.id;
        if (!console.coreApi.debugConnectV2 && !hasLegacyConnection(consoleIndex, record.id))
            record.capabilities &= ~kHookedAccessBits;
        record.name[sizeof record.name - 1] = 0;
        targets.append(record);
    }
    return targets;
}

// Without a listing: the main 68000 and the Z80, each when its state reads.
QList<DebugTargetRecord> CoreDebugAccess::builtInTargets(CoreHost& console, quint32 consoleIndex) const
{
    QList<DebugTargetRecord> targets;
    for (const quint32 id : {quint32(CpuMain68000), quint32(CpuZ80)}) {
        DebugStateRecord state;
        bool answered = false;
        {
            CurrentCoreHostScope scope(&console);
            // The state itself is discarded; a successful answer is what shows that the processor
            // is there.
            answered = console.coreApi.debugState(id, &state, sizeof state);
        }
        if (answered)
            targets.append(builtInTarget(id, hasLegacyConnection(consoleIndex, id) ? kHookedAccessBits : 0));
    }
    return targets;
}

// The legacy connection reaches the main 68000 and the Z80 of a console
// that runs alone.
bool CoreDebugAccess::hasLegacyConnection(quint32 console, quint32 cpu) const
{
    return console == 0 && m_host.coreApi.debugConnect && !m_host.peer && !m_host.owner
        && (cpu == CpuMain68000 || cpu == CpuZ80);
}

bool CoreDebugAccess::readInspectInfo(quint32 console, InspectInfoRecord& record) const
{
    CoreHost* const host = debugConsole(console);
    if (!host || !host->coreApi.inspectInfo || !host->coreApi.inspectRead)
        return false;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    bool answered = false;
    {
        CurrentCoreHostScope scope(host);
        answered = host->coreApi.inspectInfo(kInspectInfoVersion, kInspectInfoMask, &record, sizeof record);
    }
    // The domain count is checked before the loop below uses it as an index limit. On false the
    // record may still hold what the core wrote.
    if (!answered || record.version != InspectInfoRecord::kVersion || record.size != InspectInfoRecord::kSize
        || record.domainCount > InspectInfoRecord::kMaxDomains)
        return false;
    record.systemName[sizeof record.systemName - 1] = 0;
    for (quint32 i = 0; i < record.domainCount; ++i)
        record.domains[i].name[sizeof record.domains[i].name - 1] = 0;
    return true;
}

bool CoreDebugAccess::inspectRead(quint32 console, quint32 domain, quint32 offset, void* data, quint32 length) const
{
    CoreHost* const host = debugConsole(console);
    if (!host || !host->coreApi.inspectRead || !data || length == 0 || length > kMaxInspectReadLength)
        return false;
    CurrentCoreHostScope scope(host);
    // A short read counts as failure, although part of the data may already be overwritten.
    return host->coreApi.inspectRead(domain, offset, data, length) == length;
}

bool CoreDebugAccess::isInspectWritable(quint32 console, quint32 domain) const
{
    CoreHost* const host = debugConsole(console);
    if (!host || !host->coreApi.inspectWrite || !host->coreApi.inspectWritable)
        return false;
    CurrentCoreHostScope scope(host);
    return host->coreApi.inspectWritable(domain);
}

bool CoreDebugAccess::inspectWrite(quint32 console, quint32 domain, quint32 offset, const void* data, quint32 length)
{
    if (!isDebugWriteAllowed() || !data || length == 0 || length > kMaxInspectWriteLength)
        return false;
    CoreHost* const host = debugConsole(console);
    if (!host || !host->coreApi.inspectWrite || !host->coreApi.inspectWritable)
        return false;
    quint32 written = 0;
    {
        CurrentCoreHostScope scope(host);
        if (!host->coreApi.inspectWritable(domain))
            return false;
        written = host->coreApi.inspectWrite(domain, offset, data, length);
    }
    // Any byte written changes the machine, a short write included.
    if (written != 0) {
        // A console with an owner reports to that owner, so a linked pair shares one epoch and one
        // debugger.
        CoreHost& primary = m_host.owner ? *m_host.owner : m_host;
        ++primary.machineEpoch;
        primary.debugger().markDiscontinuity(kMemoryWriteDiscontinuity);
    }
    // False does not mean that nothing changed: 3 of 4 bytes written returns false after the epoch
    // has moved on.
    return written == length;
}

// Judged on the primary console, whose flags cover the linked pair.
bool CoreDebugAccess::isDebugWriteAllowed() const
{
    CoreHost& primary = m_host.owner ? *m_host.owner : m_host;
    // The hook flag is read from the primary's access object because installCpuAccessHook refuses
    // a console that has an owner.
    return primary.gameLoaded && !primary.movieActive && !primary.presentationMuted
        && !primary.debugger().isFrameSuspended() && !primary.debugAccess().isInAccessHook();
}

bool CoreDebugAccess::setCpuAccessHook(const QList<CpuAccessHookRequest>& requests, CpuAccessCallback callback,
                                      void* owner)
{
    return installCpuAccessHook(requests, callback, owner, false);
}

bool CoreDebugAccess::installCpuAccessHook(const QList<CpuAccessHookRequest>& requests, CpuAccessCallback callback,
                                          void* owner, bool lenient)
{
    if (m_inAccessHook || m_host.owner)
        return false;
    const CoreDebugger* const debugger = m_host.debugger().coreDebugger();
    // What the core debugger has connected already, or zeros without one. It goes into each
    // connectTargets call, so changing script hooks starts from the debugger's own connections.
    const std::array<quint32, 12> base = debugger ? debugger->connectedMask() : std::array<quint32, 12> {};
    if (requests.isEmpty()) {
        if (!m_hookTable)
            return true;
        // Emptied before connecting, so that scriptHookMask() already gives zeros by then; a
        // failed connect puts the old table back.
        std::unique_ptr<CpuAccessHookTable> old = std::move(m_hookTable);
        if (!m_host.debugger().connectTargets(base)) {
            m_hookTable = std::move(old);
            return false;
        }
        return true;
    }
    if (!callback || m_host.debugger().isFrameSuspended() || requests.size() > kMaxHookRequests)
        return false;
    auto table = std::make_unique<CpuAccessHookTable>(callback, owner);
    QList<DebugTargetRecord> cpus[2];
    bool listed[2] = {false, false};
    for (const CpuAccessHookRequest& request : requests) {
        // The kind must be a single bit, so 3 is refused and needs two requests. The console test
        // also guards the two-element arrays below.
        const bool known = request.console <= 1 && (request.kind == 1 || request.kind == 2 || request.kind == 4);
        if (known && !listed[request.console]) {
            cpus[request.console] = debugCpuList(request.console);
            listed[request.console] = true;
        }
        const DebugTargetRecord* record = nullptr;
        if (known) {
            for (const DebugTargetRecord& cpu : cpus[request.console]) {
                if (cpu.id == request.target)
                    record = &cpu;
            }
        }
        quint32 mask = 0;
        if (record) {
            // On console 0 this processor takes its mask from the kind, not from its record.
            // Elsewhere 16 address bits give (1 << 16) - 1 = 0xFFFF; 32 bits are handled apart
            // because shifting a 32-bit value by 32 is undefined.
            if (request.target == CpuSsp1601 && request.console == 0)
                mask = request.kind == 1 ? 0xFFFF : 0xFFFFFF;
            else
                mask = record->addressBits >= 32 ? 0xFFFFFFFFu : (1u << record->addressBits) - 1;
        }
        // The range includes both ends: with mask 0xFFFF, a last address of 0xFFFF passes and
        // 0x10000 is refused.
        const bool accepted = record && (record->capabilities & request.kind) && request.first <= request.last
            && request.last <= mask;
        if (!accepted) {
            // A strict install fails as a whole and leaves the present table in place; a lenient
            // one skips just the request that does not fit.
            if (!lenient)
                return false;
            continue;
        }
        // Turns the processor's bit into its index, so target 4 gives 2. The loop relies on the id
        // being a single bit.
        int position = 0;
        while ((1u << position) != request.target)
            ++position;
        table->add(request, position, mask);
    }
    // A lenient run may have dropped each request; the null table then connects as if the hooks
    // had been cleared.
    if (table->requests().isEmpty())
        table.reset();
    else
        table->finish();
    std::unique_ptr<CpuAccessHookTable> old = std::move(m_hookTable);
    // Put in place before connecting, so that scriptHookMask() already answers from the new table.
    m_hookTable = std::move(table);
    if (!m_host.debugger().connectTargets(base)) {
        m_hookTable = std::move(old);
        return false;
    }
    return true;
}

void CoreDebugAccess::reinstallCpuAccessHook()
{
    if (!m_hookTable)
        return;
    // The local keeps the old table alive while its requests, callback and owner are passed on. If
    // the install fails, no hook remains, because the member is already empty.
    std::unique_ptr<CpuAccessHookTable> old = std::move(m_hookTable);
    installCpuAccessHook(old->requests(), old->callback(), old->owner(), true);
}

void CoreDebugAccess::dropCpuAccessHook()
{
    // No connectTargets call is made here; dispatchScriptAccess simply returns once the table is
    // gone.
    m_hookTable.reset();
}

std::array<quint32, 12> CoreDebugAccess::scriptHookMask() const
{
    return m_hookTable ? m_hookTable->hookMask() : std::array<quint32, 12> {};
}

void CoreDebugAccess::dispatchScriptAccess(int slot, quint32 console, quint32 cpu, quint32 kind, quint32 address,
                                          quint32 value, quint32 size)
{
    // The in-hook flag also stops recursion: an access caused by the callback itself raises no
    // second event.
    if (!m_hookTable || !(m_hookTable->hookMask()[slot] & kind) || m_host.presentationMuted || m_inAccessHook)
        return;
    // The 12 slots are two runs of six, so slot 8 becomes position 2, with the console passed
    // separately.
    if (!m_hookTable->covers(console, slot % 6, kind, address, size))
        return;
    const CpuAccessEvent event {console, cpu, kind, m_hookTable->maskedAddress(console, slot % 6, kind, address), value,
                                size};
    // The destructor clears the flag however the callback is left, even by an exception; a flag
    // left set would silence later accesses and block new installs.
    struct InHook {
        bool& flag;
        explicit InHook(bool& f) : flag(f) { flag = true; }
        ~InHook() { flag = false; }
    } inHook(m_inAccessHook);
    m_hookTable->callback()(m_hookTable->owner(), event);
}

bool CoreDebugAccess::readDebugState(quint32 console, quint32 cpu, DebugStateRecord& record) const
{
    // Cleared before the checks, so a refused call leaves zeros instead of earlier data.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    CoreHost* const host = debugConsole(console);
    if (!host || !host->coreApi.debugState)
        return false;
    bool answered = false;
    {
        CurrentCoreHostScope scope(host);
        answered = host->coreApi.debugState(cpu, &record, sizeof record);
    }
    if (!answered)
        return false;
    record.settle(cpu);
    return true;
}

bool CoreDebugAccess::debugPeek(quint32 console, quint32 cpu, quint32 address, quint8* out, quint32 length) const
{
    CoreHost* const host = debugConsole(console);
    if (!host || !host->coreApi.debugPeek || !out || length == 0 || length > kMaxPeekLength)
        return false;
    quint8 validity[kMaxPeekLength];
    std::memset(validity, 0, length);
    quint32 count = 0;
    {
        CurrentCoreHostScope scope(host);
        count = host->coreApi.debugPeek(cpu, address, out, validity, length);
    }
    // One invalid byte fails the whole peek: 15 valid bytes of 16 give false, though out may have
    // been written.
    return count == length && std::all_of(validity, validity + length, [](quint8 v) { return v != 0; });
}

bool CoreDebugAccess::resolveDebugLocation(quint32 console, quint32 cpu, quint32 address,
                                          DebugLocationRecord& out) const
{
    out = DebugLocationRecord {};
    CoreHost* const host = debugConsole(console);
    if (!host || !host->coreApi.debugLocationsV1)
        return false;
    quint32 count = 0;
    {
        CurrentCoreHostScope scope(host);
        count = host->coreApi.debugLocationsV1(1, cpu, &address, &out, 1, 0);
    }
    // A count of 1 is not enough, since a record with source 0 also counts as unresolved.
    return count == 1 && out.source != 0;
}

bool CoreDebugAccess::isRegisterWritable(quint32 console, quint32 cpu, const char* name) const
{
    CoreHost* const host = debugConsole(console);
    // Both entry points are required, so a true answer means that writeRegister can make its call.
    if (!host || !name || !host->coreApi.debugRegisterWritableV2 || !host->coreApi.debugWriteRegisterV2)
        return false;
    CurrentCoreHostScope scope(host);
    return host->coreApi.debugRegisterWritableV2(cpu, name);
}

bool CoreDebugAccess::writeRegister(quint32 console, quint32 cpu, const char* name, quint32 value)
{
    // This also proves the host, the name and the write entry point non-null, so they are used
    // below without another test.
    if (!isRegisterWritable(console, cpu, name))
        return false;
    CoreHost* const host = debugConsole(console);
    bool written = false;
    {
        CurrentCoreHostScope scope(host);
        written = host->coreApi.debugWriteRegisterV2(cpu, name, value);
    }
    if (!written)
        return false;
    CoreHost& primary = m_host.owner ? *m_host.owner : m_host;
    ++primary.machineEpoch;
    primary.debugger().markDiscontinuity(kRegisterWriteDiscontinuity);
    return true;
}

bool CoreDebugAccess::writeRegisterChecked(quint32 console, quint32 cpu, const char* name, quint32 value)
{
    // writeRegister does not ask whether writing is allowed; this method does, and a refusal ends
    // it before the core is called.
    return isDebugWriteAllowed() && writeRegister(console, cpu, name, value);
}
