#pragma once

#include "core/controller_types.h"
#include "core/debug_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>

class CoreHost;

// One CPU of a console as the scripts see it.
struct ScriptCpu {
    quint32 id = 0;
    quint32 addressBits = 0;
    // 1 exec, 2 read, 4 write hooks possible.
    quint32 accessMask = 0;
    // log2 of the bytes per address unit: 0 or 1.
    quint32 addressShift = 0;
    QString name;
};

struct ScriptConsoleHardware {
    // The core's inspection record (zero-filled when it cannot be read).
    QByteArray inspection;
    // The domains of the record as they were last read.
    QList<InspectDomainDescriptor> domains;
    quint32 hardwareWord = 0;
    QString consoleName;
    QList<ScriptCpu> cpus;
    bool domainsFresh = false;
};

// What the running scripts were started against; a change of any of it
// stops them.
struct ScriptHardwareSnapshot {
    static constexpr qsizetype kInspectionSize = 39024;

    QString gamePath;
    QString gameFileName;
    quint32 consoleCount = 0;
    std::array<ScriptConsoleHardware, 2> consoles;
    PortInputSnapshot portDevices {};
    bool portDevicesFresh = false;

    const ScriptCpu* findCpu(quint32 console, quint32 cpuId) const;
};

// Where the host reads the hardware from; tests give consoles and CPUs of
// their own.
struct ScriptHardwareProbe {
    std::function<ScriptHardwareSnapshot(CoreHost&)> capture;
    std::function<PortInputSnapshot(CoreHost&)> portDevices;

    static ScriptHardwareProbe ofCore();
};

ScriptHardwareSnapshot captureScriptHardware(CoreHost& coreHost);
bool sameScriptHardware(const ScriptHardwareSnapshot& before, const ScriptHardwareSnapshot& now);
// Fills the word, name and domain fields of a console from its inspection
// record.
void readInspectionIdentity(ScriptConsoleHardware& console);
