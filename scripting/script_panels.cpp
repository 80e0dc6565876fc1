/*
 * Looks up, removes and validates script panels, and copies their states out for the GUI. The host
 * keeps running totals of panels and controls, so code that drops panels has to lower both totals
 * and raise uiGeneration in the same step. Event delivery finds a panel and its control here, asks
 * whether the control takes user input and whether the new value fits, and takes a closed panel
 * out.
 */
#include "scripting/script_panels.h"

#include "scripting/script_host.h"
#include "scripting/script_instance.h"

#include <cmath>

qsizetype ScriptPanelState::indexOf(const QString& id) const
{
    for (qsizetype i = 0; i < controls.size(); ++i) {
        // Rows and groups with an empty id are passed over, so looking up an empty id gives -1.
        if (!controls[i].id.isEmpty() && controls[i].id == id)
            return i;
    }
    return -1;
}

// An index outside the list skips the loop and gives true, so callers rule out -1 first.
bool ScriptPanelState::acceptsUserEvents(qsizetype index) const
{
    // Parents come before their children, so the walk up ends.
    for (qsizetype at = index; at >= 0 && at < controls.size(); at = controls[at].parent) {
        if (!controls[at].enabled)
            return false;
        // Each step must go to a smaller index; a parent at or after its child would make the walk
        // loop for good.
        if (controls[at].parent >= at)
            return false;
    }
    return true;
}

qsizetype ScriptPanels::indexOf(const ScriptInstance& script, qint64 panelId)
{
    for (size_t i = 0; i < script.panels.size(); ++i) {
        if (script.panels[i].state.panelId == panelId)
            return qsizetype(i);
    }
    return -1;
}

// The index must be valid. Later panels move down one place, so indexes and references into the
// list are stale afterwards.
ScriptPanel ScriptPanels::take(ScriptInstance& script, qsizetype index)
{
    ScriptPanel panel = std::move(script.panels[size_t(index)]);
    script.panels.erase(script.panels.begin() + index);
    ScriptHost& host = script.host;
    host.panelCount -= 1;
    host.panelControlCount -= qint32(panel.state.controls.size());
    ++host.uiGeneration;
    return panel;
}

// Handler references are not released here, only the counts and the panels.
void ScriptPanels::releaseAll(ScriptInstance& script)
{
    if (script.panels.empty())
        return;
    ScriptHost& host = script.host;
    for (const ScriptPanel& panel : script.panels) {
        host.panelCount -= 1;
        host.panelControlCount -= qint32(panel.state.controls.size());
    }
    script.panels.clear();
    ++host.uiGeneration;
}

// Types must match exactly, with no conversion: a Number refuses an int or the string "5".
bool ScriptPanels::isAcceptableChange(const ScriptPanelControl& control, const QVariant& value)
{
    switch (control.type) {
    case ScriptPanelControl::Number: {
        if (value.typeId() != QMetaType::Double)
            return false;
        const double number = value.toDouble();
        // The finite test also keeps infinity out when a bound is itself infinite.
        return std::isfinite(number) && number >= control.min && number <= control.max;
    }
    case ScriptPanelControl::Checkbox:
        return value.typeId() == QMetaType::Bool;
    case ScriptPanelControl::Text:
        // The limit counts UTF-8 bytes, not characters: 512 two-byte letters fill the 1024.
        return value.typeId() == QMetaType::QString && value.toString().toUtf8().size() <= kMaxTextBytes;
    case ScriptPanelControl::Select:
        // Choices count from 1 as in Lua: with three items 1 to 3 pass, 0 and 4 do not, and an
        // empty list accepts nothing.
        return value.typeId() == QMetaType::Int && value.toInt() >= 1 && value.toInt() <= control.items.size();
    default:
        return false;
    }
}

ScriptUiState ScriptHost::collectPanelState() const
{
    ScriptUiState state;
    state.generation = uiGeneration;
    state.epoch = uiEpoch;
    if (panelCount <= 0 || !m_runtime)
        return state;
    state.panels.reserve(panelCount);
    for (const auto& script : m_runtime->scripts) {
        for (const ScriptPanel& panel : script->panels)
            state.panels.append(panel.state);
    }
    return state;
}
