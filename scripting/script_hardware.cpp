/*
 * Takes a snapshot of the loaded game, its consoles, their CPUs and memory domains, and compares
 * two snapshots. captureScriptHardware copies the core's inspection record for a console into a
 * byte array, and readInspectionIdentity decodes the fields from those bytes. The same decoder
 * serves later refreshes of a held record. ofCore bundles the capture with the port query so that
 * the host can call both through replaceable functions.
 */
#include "scripting/script_hardware.h"

#include "core/core_host.h"
#include "core/core_debug_access.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>

const ScriptCpu* ScriptHardwareSnapshot::findCpu(quint32 console, quint32 cpuId) const
{
    // consoleCount may be smaller than the array, whose unused entries must not be searched.
    if (console >= consoleCount || console >= consoles.size())
        return nullptr;
    for (const ScriptCpu& cpu : consoles[console].cpus) {
        if (cpu.id == cpuId)
            return &cpu;
    }
    return nullptr;
}

ScriptHardwareProbe ScriptHardwareProbe::ofCore()
{
    return {captureScriptHardware, [](CoreHost& coreHost) { return coreHost.portInputSnapshot(false); }};
}

void readInspectionIdentity(ScriptConsoleHardware& console)
{
    // A short record is replaced by zeros as a whole, so the fixed offsets below stay inside the
    // array.
    if (console.inspection.size() < ScriptHardwareSnapshot::kInspectionSize)
        console.inspection = QByteArray(ScriptHardwareSnapshot::kInspectionSize, '\0');
    const char* record = console.inspection.constData();
    console.hardwareWord = qFromLittleEndian<quint32>(record + 8);
    // The length is bounded to the 48 bytes of the field, so a name that fills it needs no
    // terminator.
    console.consoleName = QString::fromLatin1(record + 32, qsizetype(strnlen(record + 32, 48)));
    // Clamped because the count comes from the record: a larger value would make the loop read
    // past the domain array.
    const quint32 count = std::min(qFromLittleEndian<quint32>(record + offsetof(InspectInfoRecord, domainCount)),
                                   InspectInfoRecord::kMaxDomains);
    console.domains.resize(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        InspectDomainDescriptor& domain = console.domains[qsizetype(i)];
        // Copied instead of cast, since the byte array promises no alignment for the descriptor
        // type.
        std::memcpy(&domain, record + offsetof(InspectInfoRecord, domains) + i * sizeof(InspectDomainDescriptor),
                    sizeof domain);
        // Later readers may treat the name as a C string even if the record filled the whole
        // field.
        domain.name[sizeof domain.name - 1] = '\0';
    }
}

ScriptHardwareSnapshot captureScriptHardware(CoreHost& coreHost)
{
    ScriptHardwareSnapshot snapshot;
    snapshot.gamePath = coreHost.gamePath;
    snapshot.gameFileName = coreHost.displayFileName;
    CoreDebugAccess& inspection = coreHost.debugAccess();
    // Bounded to 0..2 because consoles has two entries; a negative count becomes 0.
    snapshot.consoleCount = quint32(std::clamp(inspection.debugConsoleCount(), 0, 2));
    auto record = std::make_unique<InspectInfoRecord>();
    for (quint32 i = 0; i < snapshot.consoleCount; ++i) {
        ScriptConsoleHardware& console = snapshot.consoles[i];
        *record = InspectInfoRecord();
        // A failed read may have filled part of the record, so it is cleared again; the console
        // then has an empty name and no domains.
        if (!inspection.readInspectInfo(i, *record))
            *record = InspectInfoRecord();
        console.inspection = QByteArray(reinterpret_cast<const char*>(record.get()), sizeof(InspectInfoRecord));
        readInspectionIdentity(console);
        for (const DebugTargetRecord& cpu : inspection.debugCpuList(i))
            console.cpus.append({cpu.id, cpu.addressBits, cpu.capabilities & 7u, cpu.addressShift & 1u,
                                 QString::fromLatin1(cpu.name, qsizetype(strnlen(cpu.name, 31)))});
        console.domainsFresh = true;
    }
    return snapshot;
}

// A snapshot without consoles matches nothing, not even another empty one. CPUs are compared in
// list order. Domains are left out, so their refresh during a run does not count as a hardware
// change.
bool sameScriptHardware(const ScriptHardwareSnapshot& before, const ScriptHardwareSnapshot& now)
{
    if (before.consoleCount == 0 || before.consoleCount != now.consoleCount || before.gamePath != now.gamePath
        || before.gameFileName != now.gameFileName)
        return false;
    for (quint32 i = 0; i < before.consoleCount && i < before.consoles.size(); ++i) {
        const ScriptConsoleHardware& a = before.consoles[i];
        const ScriptConsoleHardware& b = now.consoles[i];
        if (a.hardwareWord != b.hardwareWord || a.consoleName != b.consoleName || a.cpus.size() != b.cpus.size())
            return false;
        for (qsizetype c = 0; c < a.cpus.size(); ++c) {
            if (a.cpus[c].id != b.cpus[c].id || a.cpus[c].addressBits != b.cpus[c].addressBits
                || a.cpus[c].accessMask != b.cpus[c].accessMask)
                return false;
        }
    }
    return true;
}
