#include "debug/debug_objects.h"

class DebugCoverageMap {};
class DebugTraceBuffer {};
class CoreDebugger {};
class DebuggerConnection {};

void deleteDebugCoverageMap(DebugCoverageMap* map) { delete map; }
void deleteDebugTraceBuffer(DebugTraceBuffer* buffer) { delete buffer; }
void deleteCoreDebugger(CoreDebugger* debugger) { delete debugger; }
void deleteDebuggerConnection(DebuggerConnection* connection) { delete connection; }
