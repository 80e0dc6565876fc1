#pragma once

#include "core/debug_records.h"

#include <QList>

#include <array>
#include <memory>

class CoreHost;
class CpuAccessHookTable;

// What scripts and tools read and write of the emulated machine through the
// core's debug and inspection entry points: the consoles open to debugging,
// their processors, the memory domains and their bytes. Console 0 is the
// host itself, 1 its link peer; an absent console, one without a game or a
// missing entry point makes an operation fail (false, empty or null) without
// calling the core, and no operation reports a message. Every core call runs
// with the console called as the current one. Emulation thread only.
class CoreDebugAccess {
public:
    static constexpr int kMaxTargets = 6;
    static constexpr quint32 kMaxInspectReadLength = 262144;
    static constexpr quint32 kMaxInspectWriteLength = 4;
    static constexpr quint32 kMaxPeekLength = 4096;
    static constexpr int kMaxHookRequests = 128;

    explicit CoreDebugAccess(CoreHost& host);
    ~CoreDebugAccess();
    CoreDebugAccess(const CoreDebugAccess&) = delete;
    CoreDebugAccess& operator=(const CoreDebugAccess&) = delete;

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
    // while isDebugWriteAllowed; false when the core wrote fewer. Any byte
    // written raises the primary's machineEpoch and marks a discontinuity.
    bool inspectWrite(quint32 console, quint32 domain, quint32 offset, const void* data, quint32 length);
    // A game runs, no movie records or plays, no hidden frame runs, no debug
    // frame is suspended and no script access hook runs.
    bool isDebugWriteAllowed() const;

    // ---- Script access hooks -----------------------------------------------------

    // Installs the ranges scripts watch and connects the kinds they need;
    // an empty list removes them. Refused (nothing changed) inside a hook
    // callback, on a link peer, while a debug frame is suspended, for over
    // 128 requests or for any request a processor cannot serve.
    bool setCpuAccessHook(const QList<CpuAccessHookRequest>& requests, CpuAccessCallback callback, void* owner);
    // As setCpuAccessHook; lenient drops the requests that cannot be served.
    bool installCpuAccessHook(const QList<CpuAccessHookRequest>& requests, CpuAccessCallback callback, void* owner,
                              bool lenient);
    // Installs the present requests again, dropping those of processors
    // that vanished.
    void reinstallCpuAccessHook();
    // Deletes the table without connecting anything.
    void dropCpuAccessHook();
    // The kinds the scripts need per hook slot (console * 6 + bit position).
    std::array<quint32, 12> scriptHookMask() const;
    // True while scripts hold an access hook table (a cheap test per access).
    bool hasScriptHooks() const { return m_hookTable != nullptr; }
    // Calls the scripts' callback when an access falls into a watched range.
    void dispatchScriptAccess(int slot, quint32 console, quint32 cpu, quint32 kind, quint32 address, quint32 value,
                              quint32 size);
    // Set while a script access hook callback runs.
    bool isInAccessHook() const { return m_inAccessHook; }
    void setInAccessHook(bool running) { m_inAccessHook = running; }

    // ---- Processor state and registers ---------------------------------------------

    // The processor's state record, settled as the debugger view keeps it
    // (the CPU asked for, at most 32 registers, names terminated); false
    // when the core fails.
    bool readDebugState(quint32 console, quint32 cpu, DebugStateRecord& record) const;
    // 1 to 4096 bytes as the processor sees them; false unless every byte is valid.
    bool debugPeek(quint32 console, quint32 cpu, quint32 address, quint8* out, quint32 length) const;
    // The physical place of an address; false for none (source 0).
    bool resolveDebugLocation(quint32 console, quint32 cpu, quint32 address, DebugLocationRecord& out) const;
    bool isRegisterWritable(quint32 console, quint32 cpu, const char* name) const;
    // Writes a register the core reports writable; a success changes the
    // machine outside of frames (epoch and discontinuity).
    bool writeRegister(quint32 console, quint32 cpu, const char* name, quint32 value);
    // writeRegister for scripts: only while isDebugWriteAllowed.
    bool writeRegisterChecked(quint32 console, quint32 cpu, const char* name, quint32 value);

private:
    bool hasLegacyConnection(quint32 console, quint32 cpu) const;
    QList<DebugTargetRecord> listedTargets(CoreHost& console, quint32 consoleIndex) const;
    QList<DebugTargetRecord> builtInTargets(CoreHost& console, quint32 consoleIndex) const;

    CoreHost& m_host;
    std::unique_ptr<CpuAccessHookTable> m_hookTable;
    bool m_inAccessHook = false;
};
