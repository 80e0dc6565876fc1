#pragma once

#include "core/debug_records.h"

#include <QList>

class CoreHost;

// What scripts and tools read and write of the emulated machine through the
// core's debug and inspection entry points: the consoles open to debugging,
// their processors, the memory domains and their bytes. Console 0 is the
// host itself, 1 its link peer; an absent console, one without a game or a
// missing entry point makes an operation fail (false, empty or null) without
// calling the core, and no operation reports a message. Every core call runs
// with the console called as the current one. Emulation thread only.
class CoreInspection {
public:
    static constexpr int kMaxTargets = 6;
    static constexpr quint32 kMaxInspectReadLength = 262144;
    static constexpr quint32 kMaxInspectWriteLength = 4;
    static constexpr quint32 kMaxPeekLength = 4096;
    static constexpr int kMaxHookRequests = 128;

    explicit CoreInspection(CoreHost& host) : m_host(host) {}

    // ---- Consoles and processors ---------------------------------------------

    // 0 without a game, 1 without a link peer, else 1 + whether the peer
    // has a game.
    int debugConsoleCount() const;
    // The host of console 0 or 1 when it has a game, else null.
    CoreHost* debugConsole(quint32 console) const;
    // The processors of one console with bare CPU target bits, at most six;
    // empty without the core's processor state and peek.
    QList<DebugTargetRecord> debugCpuList(quint32 console) const;

    // ---- Memory domains --------------------------------------------------------

    // The console's inspection info (domains, names terminated); false on a
    // failed call, a wrong header or more than 32 domains.
    bool readInspectInfo(quint32 console, InspectInfoRecord& record) const;
    // Exactly length bytes (1 to 262144) of a domain.
    bool inspectRead(quint32 console, quint32 domain, quint32 offset, void* data, quint32 length) const;
    bool isInspectWritable(quint32 console, quint32 domain) const;
    // Writes 1 to 4 bytes into a domain the core reports writable now, only
    // while isDebugWriteAllowed; false when the core wrote fewer.
    bool inspectWrite(quint32 console, quint32 domain, quint32 offset, const void* data, quint32 length);
    // A game runs, no movie records or plays, no hidden frame runs, no debug
    // frame is suspended and no script access hook runs.
    bool isDebugWriteAllowed() const;

    // ---- Script access hooks -----------------------------------------------------

    // Installs the ranges scripts watch; an empty list removes them. Only
    // removal is possible yet: any other list is refused.
    bool setCpuAccessHook(const QList<CpuAccessHookRequest>& requests, CpuAccessCallback callback, void* owner);
    // Set while a script access hook callback runs.
    bool isInAccessHook() const { return m_inAccessHook; }
    void setInAccessHook(bool running) { m_inAccessHook = running; }

    // ---- Processor state and registers ---------------------------------------------
    // The debugger provides these; until it does they fail and leave their
    // outputs zeroed.

    bool readDebugState(quint32 console, quint32 cpu, DebugStateRecord& record) const;
    bool debugPeek(quint32 console, quint32 cpu, quint32 address, quint8* out, quint32 length) const;
    bool resolveDebugLocation(quint32 console, quint32 cpu, quint32 address, DebugLocationRecord& out) const;
    bool isRegisterWritable(quint32 console, quint32 cpu, const char* name) const;
    bool writeRegisterChecked(quint32 console, quint32 cpu, const char* name, quint32 value);

private:
    bool hasLegacyConnection(quint32 console, quint32 cpu) const;
    QList<DebugTargetRecord> listedTargets(CoreHost& console, quint32 consoleIndex) const;
    QList<DebugTargetRecord> builtInTargets(CoreHost& console, quint32 consoleIndex) const;

    CoreHost& m_host;
    bool m_inAccessHook = false;
};
