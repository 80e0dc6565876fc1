#include "debug/debug_objects.h"

class DebugCoverageMap {};
class DebuggerConnection {};

void deleteDebugCoverageMap(DebugCoverageMap* map) { delete map; }
void deleteDebuggerConnection(DebuggerConnection* connection) { delete connection; }
