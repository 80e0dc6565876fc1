#pragma once

#include "debug/debug_capture_types.h"

#include <QString>

class CoreHost;

// The inspector windows' access to a primary console and its link peer:
// captures of the inspection info, a memory page, the video memories, the
// domain directory and watched values, and memory writes checked against
// the snapshot they were prepared from. Emulation thread only.
class DebugInspection {
public:
    static constexpr quint32 kMaxPageLength = 4096;
    static constexpr quint32 kMaxCaptureSize = 262144;
    static constexpr int kMaxUserWatches = 128;
    static constexpr int kMaxScriptWatches = 64;

    explicit DebugInspection(CoreHost& host)
        : m_host(host)
    {
    }

    DebugInspectionSnapshot capture(const DebugInspectionRequest& request) const;
    // Writes when the snapshot's generation and the bytes shown are still
    // current; false with a message otherwise.
    bool applyMemoryWrite(const DebugMemoryWrite& write, QString& error) const;

private:
    CoreHost* console(quint32 index) const;
    static bool validInfo(const InspectInfoRecord& record, bool checkFields);
    void addWritableDomains(DebugInspectionSnapshot& snapshot, CoreHost& console, const InspectInfoRecord& info) const;
    void addPage(DebugInspectionSnapshot& snapshot, CoreHost& console, const InspectInfoRecord& info,
                 const DebugInspectionRequest& request) const;
    void addVideoMemories(DebugInspectionSnapshot& snapshot, CoreHost& console, const InspectInfoRecord& info) const;
    void addDirectoryAndWatches(DebugInspectionSnapshot& snapshot, quint32 captured, const InspectInfoRecord& info,
                                const DebugInspectionRequest& request) const;

    CoreHost& m_host;
};
