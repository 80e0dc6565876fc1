/*
 * Compares the edited breakpoints with those the back-end applied, after narrowing them to the
 * processors that exist now. Nothing is changed or sent here; the caller acts on the answer.
 */
#include "debug/ui/breakpoint_submission_rules.h"

#include "debug/ui/breakpoint_rules.h"

namespace BreakpointSubmissionRules {

QList<DebugBreakpoint> entriesOnTargets(const QList<DebugBreakpoint>& list, const QList<DebugTargetRecord>& targets)
{
    QList<DebugBreakpoint> entries;
    for (const DebugBreakpoint& entry : list) {
        for (const DebugTargetRecord& target : targets) {
            if (target.id == entry.target) {
                entries.append(entry);
                // Stops at the first match, so a repeated target id cannot add the entry twice.
                break;
            }
        }
    }
    return entries;
}

bool resubmissionNeeded(const QList<DebugBreakpoint>& edited, const QList<DebugTargetRecord>& targets,
                        const QList<DebugBreakpoint>& applied, bool fromProject)
{
    // An emptied list must still be sent while something is applied, or the old stops would stay.
    if (edited.isEmpty())
        return !applied.isEmpty();
    const QList<DebugBreakpoint> current = entriesOnTargets(edited, targets);
    if (fromProject && !current.isEmpty())
        return true;
    if (current.size() != applied.size())
        return true;
    for (qsizetype i = 0; i < current.size(); ++i) {
        // A difference in enabled state alone does not count.
        if (!BreakpointRules::sameDefinition(current.at(i), applied.at(i)))
            return true;
    }
    return false;
}

QString gameDisplayName(const QString& identityText)
{
    const qsizetype lineFeed = identityText.lastIndexOf(QLatin1Char('\n'));
    return lineFeed < 0 ? identityText : identityText.mid(lineFeed + 1);
}

} // namespace BreakpointSubmissionRules
