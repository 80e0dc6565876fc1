#pragma once

// The debugger objects a console owns. Each is created on demand by the
// debugger and absent until then.
class DebugCoverageMap;
class DebugTraceBuffer;
class CoreDebugger;
class DebuggerConnection;

void deleteDebugCoverageMap(DebugCoverageMap* map);
void deleteDebugTraceBuffer(DebugTraceBuffer* buffer);
void deleteCoreDebugger(CoreDebugger* debugger);
void deleteDebuggerConnection(DebuggerConnection* connection);

// Deleter for owning pointers to the objects above.
struct DebugObjectDeleter {
    void operator()(DebugCoverageMap* p) const { deleteDebugCoverageMap(p); }
    void operator()(DebugTraceBuffer* p) const { deleteDebugTraceBuffer(p); }
    void operator()(CoreDebugger* p) const { deleteCoreDebugger(p); }
    void operator()(DebuggerConnection* p) const { deleteDebuggerConnection(p); }
};
