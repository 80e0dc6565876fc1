#include "scripting/script_hardware.h"

#include "core/core_host.h"

#include <QtEndian>

#include <cstring>

const ScriptCpu* ScriptHardwareSnapshot::findCpu(quint32 console, quint32 cpuId) const
{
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
    if (console.inspection.size() < ScriptHardwareSnapshot::kInspectionSize)
        console.inspection = QByteArray(ScriptHardwareSnapshot::kInspectionSize, '\0');
    const char* record = console.inspection.constData();
    console.hardwareWord = qFromLittleEndian<quint32>(record + 8);
    console.consoleName = QString::fromLatin1(record + 32, qsizetype(strnlen(record + 32, 48)));
}

// Without the core's inspection functions the consoles are counted from the
// loaded game and carry empty records and no CPUs.
ScriptHardwareSnapshot captureScriptHardware(CoreHost& coreHost)
{
    ScriptHardwareSnapshot snapshot;
    snapshot.gamePath = coreHost.gamePath;
    snapshot.gameFileName = coreHost.displayFileName;
    snapshot.consoleCount = coreHost.gameLoaded ? (coreHost.peer && coreHost.peer->gameLoaded ? 2 : 1) : 0;
    for (quint32 i = 0; i < snapshot.consoleCount; ++i) {
        readInspectionIdentity(snapshot.consoles[i]);
        snapshot.consoles[i].domainsFresh = true;
    }
    return snapshot;
}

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
