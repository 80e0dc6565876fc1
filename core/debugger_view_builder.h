#pragma once

#include "debug/debugger_types.h"

class CoreHost;

// Builds the CPU debugger window's view of a primary console from its host,
// its debugger and the core's debug entry points. Reads only; whatever
// cannot be read stays empty. Emulation thread, outside the frame context.
class DebuggerViewBuilder {
public:
    static constexpr int kMaxLines = 32;
    static constexpr int kMaxSources = 64;
    static constexpr int kStackBytes = 64;

    explicit DebuggerViewBuilder(CoreHost& host)
        : m_host(host)
    {
    }

    DebuggerSnapshot build() const;

private:
    void addCpuStates(DebuggerSnapshot& view) const;
    void addDisassembly(DebuggerSnapshot& view, CoreHost& console, const DebugTargetRecord& target,
                        const DebugStateRecord& state) const;
    void addLineBindings(DebuggerSnapshot& view, CoreHost& console, quint32 cpu) const;
    void addMemorySources(DebuggerSnapshot& view, CoreHost& console) const;
    void addWritableRegisters(DebuggerSnapshot& view, CoreHost& console, const DebugStateRecord& state) const;
    void addStack(DebuggerSnapshot& view, CoreHost& console, const DebugTargetRecord& target,
                  const DebugStateRecord& state) const;
    CoreHost* consoleOf(quint32 target) const;

    CoreHost& m_host;
};
