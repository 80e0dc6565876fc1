/*
 * Compares what the window holds with what arrives, in functions that keep nothing between calls.
 * chooseProcessor takes the answer about a new stop as an argument, so it has to be settled
 * against the previous snapshot first.
 */
#include "debug/ui/debugger_view_intake.h"

#include "debug/ui/debugger_view_text.h"

namespace DebuggerViewIntake {

bool identityChanged(const QString& held, const QString& incoming)
{
    // An empty side is unknown, so the first text to arrive is no change.
    return !held.isEmpty() && !incoming.isEmpty() && held != incoming;
}

bool generationChanged(quint64 held, quint64 incoming)
{
    return held != 0 && incoming != 0 && held != incoming;
}

bool showsNewStop(const DebuggerSnapshot& previous, const DebuggerSnapshot& view)
{
    if (!view.paused || view.stopKind == 0)
        return false;
    // Two paused views with equal fields are one stop; a second hit at the same address counts
    // only after a running view.
    return !previous.paused || previous.stopCpu != view.stopCpu || previous.stopKind != view.stopKind
        || previous.stopAddress != view.stopAddress;
}

bool sameTargets(const DebuggerSnapshot& previous, const DebuggerSnapshot& view)
{
    if (!previous.available || previous.targets.size() != view.targets.size())
        return false;
    for (qsizetype i = 0; i < view.targets.size(); ++i) {
        const DebugTargetRecord& before = previous.targets.at(i);
        const DebugTargetRecord& now = view.targets.at(i);
        if (before.id != now.id || before.addressBits != now.addressBits || before.capabilities != now.capabilities)
            return false;
    }
    return true;
}

ProcessorChoice chooseProcessor(const DebuggerSnapshot& view, quint32 selected, bool newStop)
{
    auto listed = [&view](quint32 cpu) { return DebuggerViewText::findTarget(view, cpu) != nullptr; };
    // A stopCpu of 0 names no processor, so the view's own stands in.
    const quint32 hint = view.stopCpu != 0 ? view.stopCpu : view.viewCpu;
    if (newStop && listed(hint))
        return {hint, true};
    if (listed(selected))
        return {selected, false};
    if (listed(view.viewCpu))
        return {view.viewCpu, true};
    // With no targets the selection is returned as it was and followPc stays false.
    return {view.targets.isEmpty() ? selected : view.targets.first().id, !view.targets.isEmpty()};
}

} // namespace DebuggerViewIntake
