#pragma once

#include "debug/debug_objects.h"

#include <memory>

class CoreHost;

// What a console tells its debugger: discontinuities of the emulated time,
// captures to stop, hardware that changed, and targets to let go. The
// debugger creates its objects on demand; while one is absent, the hooks
// that serve it do nothing.
class DebuggerHooks {
public:
    explicit DebuggerHooks(CoreHost& host) : m_host(host) {}

    void markDiscontinuity(int reason);
    void stopTraceCapture();
    void stopCoverageCapture();
    void hardwareChanged();
    // Before each frame: the trace and coverage objects check the device
    // and hardware they record.
    void checkCaptureHardware();
    void abandonSuspendedFrame();
    void disconnectTargets();
    void release(bool hardwareChanged);

    // True while a breakpoint or step holds a frame suspended mid-way. The
    // debugger suspends no frames yet; tests set it.
    bool isFrameSuspended() const { return m_frameSuspended; }
    void setFrameSuspended(bool suspended) { m_frameSuspended = suspended; }

private:
    void checkTraceDevice();
    void checkCoverageHardware();

    CoreHost& m_host;
    std::unique_ptr<DebugCoverageMap, DebugObjectDeleter> m_coverageMap;
    std::unique_ptr<DebugTraceBuffer, DebugObjectDeleter> m_traceBuffer;
    std::unique_ptr<CoreDebugger, DebugObjectDeleter> m_coreDebugger;
    std::unique_ptr<DebuggerConnection, DebugObjectDeleter> m_connection;
    bool m_frameSuspended = false;
};
