#pragma once

#include "debug/debug_capture_types.h"

#include <QMutex>

#include <atomic>

// The inspector windows' request, their answer and one memory write between
// the GUI thread and the emulation thread. The latest request replaces the
// stored one; a write waits in its slot until the run loop takes it.
class InspectionChannel {
public:
    void postRequest(const DebugInspectionRequest& request);
    // False when the write is malformed or another one is still pending.
    bool postWrite(const DebugMemoryWrite& write);
    // Emulation thread: the stored request when a capture was asked for.
    bool takeRequest(DebugInspectionRequest& out);
    bool takeWrite(DebugMemoryWrite& out);
    // Asks for a capture of the stored request (after a write).
    void requestCapture() { m_captureRequested.store(true); }
    // Stores the answer unless a newer request superseded it; true when it
    // is to be announced.
    bool publish(DebugInspectionSnapshot&& snapshot);
    bool take(DebugInspectionSnapshot& out);

private:
    QMutex m_lock;
    DebugInspectionRequest m_request;
    std::atomic<bool> m_captureRequested {false};
    DebugMemoryWrite m_write;
    bool m_writePending = false;
    std::atomic<bool> m_writeRequested {false};
    DebugInspectionSnapshot m_snapshot;
    bool m_pending = false;
};
