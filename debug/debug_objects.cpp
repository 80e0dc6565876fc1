/*
 * Deletes two debugger objects where their types are complete, so destructors run.
 */
#include "debug/debug_objects.h"

#include "debug/debug_coverage_map.h"

class DebuggerConnection {};

void deleteDebugCoverageMap(DebugCoverageMap* map) { delete map; }
void deleteDebuggerConnection(DebuggerConnection* connection) { delete connection; }
