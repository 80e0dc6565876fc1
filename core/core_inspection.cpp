/*
 * Lists a console's processors, reads and writes its memory domains through the core's optional
 * entry points, and decides when debug writes are allowed. Consoles count from 0 for this host and
 * 1 for its peer; debugConsole() turns the number into a host with a loaded game, or null. Calls
 * into a core run inside a CurrentCoreHostScope, so that the core's callbacks find the right
 * console. Counts, versions and lengths reported by the core are checked before a result is passed
 * on. The state, peek and register calls at the end answer false.
 */
#include "core/core_inspection.h"

#include "core/core_host.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kTargetListVersion = 2;
constexpr quint32 kInspectInfoVersion = 1;
constexpr quint32 kInspectInfoMask = 1; // the memory domains
// The abilities that depend on a hook connection; they are cleared for a processor that has none.
constexpr quint32 kHookedAccessBits = DebugCanStopOnExecute | DebugCanStopOnRead | DebugCanStopOnWrite;

bool isSingleTargetBit(quint32 id)
{
    // Clearing the lowest set bit of a power of two leaves 0: for 4, 4 & 3 is 0 and passes, while
    // for 6, 6 & 5 is 4 and is refused. Zero would pass that test, so it is excluded first.
    return id != 0 && id <= CpuSsp1601 && (id & (id - 1)) == 0;
}

// Refuses records whose address width or shift is out of range, so that users of the list need not
// guard against a shift by more bits than an address has.
bool isUsableTarget(const DebugTargetRecord& record)
{
    return isSingleTargetBit(record.id) && record.addressBits >= 1 && record.addressBits <= 32
        && record.addressShift <= 1;
}

DebugTargetRecord builtInTarget(quint32 id, quint32 capabilities)
{
    DebugTargetRecord record;
    record.id = id;
    // The 68000 has 24 address lines, which reach 16 MB; the Z80 has 16, which reach 64 KB.
    record.addressBits = id == CpuMain68000 ? 24 : 16;
    record.capabilities = capabilities;
    const char* name = id == CpuMain68000 ? "Main 68000" : "Z80";
    std::memcpy(record.name, name, std::strlen(name));
    return record;
}

} // namespace

int CoreInspection::debugConsoleCount() const
{
    if (!m_host.gameLoaded)
        return 0;
    if (!m_host.peer)
        return 1;
    // A peer without a loaded game is not counted, which matches debugConsole(1) giving null for
    // it.
    return m_host.peer->gameLoaded ? 2 : 1;
}

CoreHost* CoreInspection::debugConsole(quint32 console) const
{
    CoreHost* host = nullptr;
    if (console == 0)
        host = &m_host;
    else if (console == 1)
        host = m_host.peer.get();
    return host && host->gameLoaded ? host : nullptr;
}

QList<DebugTargetRecord> CoreInspection::debugCpuList(quint32 console) const
{
    CoreHost* const host = debugConsole(console);
    // State and peek must both be present even though only the listing is wanted here; without
    // them a listed processor could not be examined.
    if (!host || !host->coreApi.debugState || !host->coreApi.debugPeek)
        return {};
    return host->coreApi.debugTargetsV2 ? listedTargets(*host, console) : builtInTargets(*host, console);
}

// The core's own listing: six records at most, each processor once; without
// the core's full hook connection only the legacy one can stop on accesses.
QList<DebugTargetRecord> CoreInspection::listedTargets(CoreHost& console, quint32 consoleIndex) const
{
    DebugTargetRecord records[kMaxTargets] {};
    quint32 count = 0;
    {
        CurrentCoreHostScope scope(&console);
        count = console.coreApi.debugTargetsV2(kTargetListVersion, records, kMaxTargets);
    }
    // The core's count may be larger than the array it was given, so it is cut to the array's size
    // before the records are read.
    count = std::min<quint32>(count, kMaxTargets);
    QList<DebugTargetRecord> targets;
    quint32 listed = 0;
    for (quint32 i = 0; i < count; ++i) {
        DebugTargetRecord record = records[i];
        // The first record of a processor wins. A later one with the same id is dropped, as is an
        // unusable one, and the rest keep the core's order.
        if (!isUsableTarget(record) || (listed & record.id))
            continue;
        listed |= record.id;
        if (!console.coreApi.debugConnectV2 && !hasLegacyConnection(consoleIndex, record.id))
            record.capabilities &= ~kHookedAccessBits;
        // The name comes from the core and may fill the whole field; ending it at the last byte
        // makes it readable as a C string.
        record.name[sizeof record.name - 1] = 0;
        targets.append(record);
    }
    return targets;
}

// Without a listing: the main 68000 and the Z80, each when its state reads.
QList<DebugTargetRecord> CoreInspection::builtInTargets(CoreHost& console, quint32 consoleIndex) const
{
    QList<DebugTargetRecord> targets;
    for (const quint32 id : {quint32(CpuMain68000), quint32(CpuZ80)}) {
        DebugStateRecord state;
        // The state itself is thrown away; asking for it only shows whether the core answers for
        // this processor.
        bool answered = false;
        {
            CurrentCoreHostScope scope(&console);
            answered = console.coreApi.debugState(id, &state, sizeof state);
        }
        // Without the legacy connection the processor is still listed, but with no abilities set.
        if (answered)
            targets.append(builtInTarget(id, hasLegacyConnection(consoleIndex, id) ? kHookedAccessBits : 0));
    }
    return targets;
}

// The legacy connection reaches the main 68000 and the Z80 of a console
// that runs alone.
bool CoreInspection::hasLegacyConnection(quint32 console, quint32 cpu) const
{
    // It counts only for console 0, and neither a peer nor an owner may exist, so both halves of a
    // linked pair are left out.
    return console == 0 && m_host.coreApi.debugConnect && !m_host.peer && !m_host.owner
        && (cpu == CpuMain68000 || cpu == CpuZ80);
}

bool CoreInspection::readInspectInfo(quint32 console, InspectInfoRecord& record) const
{
    CoreHost* const host = debugConsole(console);
    // Reading is required as well as the info call, since a list of domains is of no use if their
    // bytes cannot be fetched.
    if (!host || !host->coreApi.inspectInfo || !host->coreApi.inspectRead)
        return false;
    // Cleared so that fields the core leaves alone read as zero. After a failure beyond this point
    // the contents are not to be used.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    bool answered = false;
    {
        CurrentCoreHostScope scope(host);
        answered = host->coreApi.inspectInfo(kInspectInfoVersion, kInspectInfoMask, &record, sizeof record);
    }
    // Version and size must match exactly. The domain count is checked before the loop below uses
    // it as an index limit.
    if (!answered || record.version != InspectInfoRecord::kVersion || record.size != InspectInfoRecord::kSize
        || record.domainCount > InspectInfoRecord::kMaxDomains)
        return false;
    record.systemName[sizeof record.systemName - 1] = 0;
    for (quint32 i = 0; i < record.domainCount; ++i)
        record.domains[i].name[sizeof record.domains[i].name - 1] = 0;
    return true;
}

bool CoreInspection::inspectRead(quint32 console, quint32 domain, quint32 offset, void* data, quint32 length) const
{
    CoreHost* const host = debugConsole(console);
    if (!host || !host->coreApi.inspectRead || !data || length == 0 || length > kMaxInspectReadLength)
        return false;
    CurrentCoreHostScope scope(host);
    // A short read counts as a failure, though the buffer may then already hold some of the bytes.
    return host->coreApi.inspectRead(domain, offset, data, length) == length;
}

// Tells what the core permits for the domain, not whether a write would pass now; that also
// depends on isDebugWriteAllowed().
bool CoreInspection::isInspectWritable(quint32 console, quint32 domain) const
{
    CoreHost* const host = debugConsole(console);
    if (!host || !host->coreApi.inspectWrite || !host->coreApi.inspectWritable)
        return false;
    CurrentCoreHostScope scope(host);
    return host->coreApi.inspectWritable(domain);
}

bool CoreInspection::inspectWrite(quint32 console, quint32 domain, quint32 offset, const void* data, quint32 length)
{
    if (!isDebugWriteAllowed() || !data || length == 0 || length > kMaxInspectWriteLength)
        return false;
    CoreHost* const host = debugConsole(console);
    if (!host || !host->coreApi.inspectWrite || !host->coreApi.inspectWritable)
        return false;
    CurrentCoreHostScope scope(host);
    // The core is asked again at each write, within the same scope, so callers need not have
    // called isInspectWritable() first.
    if (!host->coreApi.inspectWritable(domain))
        return false;
    return host->coreApi.inspectWrite(domain, offset, data, length) == length;
}

// Judged on the primary console, whose flags cover the linked pair.
bool CoreInspection::isDebugWriteAllowed() const
{
    CoreHost& primary = m_host.owner ? *m_host.owner : m_host;
    // Writes are refused during a movie, while presentation is muted as in hidden frames, while a
    // frame is suspended, and from inside an access hook.
    return primary.gameLoaded && !primary.movieActive && !primary.presentationMuted
        && !primary.debugger().isFrameSuspended() && !primary.inspection().isInAccessHook();
}

// Nothing can be hooked yet, so only removing hooks succeeds.
bool CoreInspection::setCpuAccessHook(const QList<CpuAccessHookRequest>& requests, CpuAccessCallback, void*)
{
    // Refused during a hook call and on a peer, even for an empty list.
    if (m_inAccessHook || m_host.owner)
        return false;
    return requests.isEmpty();
}

bool CoreInspection::readDebugState(quint32, quint32, DebugStateRecord& record) const
{
    // The record is cleared although the call fails, so the caller never sees values left from an
    // earlier read.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    return false;
}

bool CoreInspection::debugPeek(quint32, quint32, quint32, quint8*, quint32) const
{
    return false;
}

bool CoreInspection::resolveDebugLocation(quint32, quint32, quint32, DebugLocationRecord& out) const
{
    out = DebugLocationRecord {};
    return false;
}

bool CoreInspection::isRegisterWritable(quint32, quint32, const char*) const
{
    return false;
}

bool CoreInspection::writeRegisterChecked(quint32, quint32, const char*, quint32)
{
    return false;
}
