#include "core/debugger_hooks.h"

// The debugger creates its trace and coverage objects itself; until it has,
// there is nothing to record or to stop.
void DebuggerHooks::markDiscontinuity(int) {}

void DebuggerHooks::stopTraceCapture() {}

void DebuggerHooks::stopCoverageCapture() {}

void DebuggerHooks::hardwareChanged()
{
    m_connection.reset();
    m_coreDebugger.reset();
}

void DebuggerHooks::checkCaptureHardware()
{
    if (m_traceBuffer)
        checkTraceDevice();
    if (m_coverageMap)
        checkCoverageHardware();
}

void DebuggerHooks::checkTraceDevice() {}

void DebuggerHooks::checkCoverageHardware() {}

void DebuggerHooks::abandonSuspendedFrame() {}

void DebuggerHooks::disconnectTargets() {}

void DebuggerHooks::release(bool) {}
