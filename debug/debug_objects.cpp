#include "debug/debug_objects.h"

class DebugCoverageMap {};
class DebugTraceBuffer {};
class DebuggerConnection {};

void deleteDebugCoverageMap(DebugCoverageMap* map) { delete map; }
void deleteDebugTraceBuffer(DebugTraceBuffer* buffer) { delete buffer; }
void deleteDebuggerConnection(DebuggerConnection* connection) { delete connection; }
