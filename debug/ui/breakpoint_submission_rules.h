#pragma once

#include "debug/debug_breakpoint.h"
#include "core/debug_records.h"

#include <QList>
#include <QString>

// Decisions of the breakpoint submission that depend on lists alone.
namespace BreakpointSubmissionRules {

// The entries whose processor is one of targets, in list order.
QList<DebugBreakpoint> entriesOnTargets(const QList<DebugBreakpoint>& list, const QList<DebugTargetRecord>& targets);

// Whether the edited list must be sent again after the targets changed or
// a project was checked: the back-end's applied list no longer matches the
// edited entries of the current processors (or, from a project, any exist).
bool resubmissionNeeded(const QList<DebugBreakpoint>& edited, const QList<DebugTargetRecord>& targets,
                        const QList<DebugBreakpoint>& applied, bool fromProject);

// The game's display name within an identity text (path, line feed, file
// name): the part after the last line feed, or the whole text without one.
QString gameDisplayName(const QString& identityText);

} // namespace BreakpointSubmissionRules
