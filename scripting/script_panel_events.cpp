// Delivery of the GUI's panel events: checked against the panel as the
// script last defined it, applied, then handed to the panel's handler.
#include "core/core_host.h"
#include "scripting/script_calls.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/script_panels.h"

#include <lauxlib.h>
#include <lua.h>

namespace {

// Applies a click or change to the panel; false when it calls no handler.
bool applyUserAction(ScriptPanelState& panel, const ScriptUiEvent& event, ScriptUiDelivery& delivery)
{
    // Rows and groups may have an empty id, so an event without one names no control a user can
    // act on.
    if (event.control.isEmpty())
        return false;
    const qsizetype index = panel.indexOf(event.control);
    // The index is tested first because acceptsUserEvents gives true for -1.
    if (index < 0 || !panel.acceptsUserEvents(index))
        return false;
    ScriptPanelControl& control = panel.controls[index];
    if (event.kind == ScriptUiEvent::Click) {
        if (control.type != ScriptPanelControl::Button)
            return false;
        // A click delivers the value the script gave the button; whatever value the event carries
        // is ignored.
        delivery.value = control.value;
    } else {
        // A change to the value already held is dropped here, so the handler runs only for a real
        // change.
        if (!ScriptPanels::isAcceptableChange(control, event.value) || event.value == control.value)
            return false;
        // Stored before the handler is called, so the panel already holds the new value when the
        // script runs.
        control.value = event.value;
        delivery.value = event.value;
    }
    delivery.control = control.id.toLatin1();
    if (delivery.value.typeId() == QMetaType::QString)
        delivery.text = delivery.value.toString().toUtf8();
    return true;
}

} // namespace

// True means the event was taken, even when the panel has no handler or the handler call failed;
// false means it was dropped.
bool ScriptHost::handleUiEvent(const ScriptUiEvent& event, CoreHost& coreHost, quint64 frame, qint32 instance)
{
    if (panelCount <= 0 || accessFrameArmed() || coreHost.debugger().isFrameSuspended() || event.epoch != uiEpoch
        || event.sequence <= 0 || event.scriptSerial <= 0)
        return false;
    ScriptInstance* script = findScript(quint64(event.scriptId), quint64(event.scriptSerial));
    if (!script)
        return false;
    const qsizetype index = ScriptPanels::indexOf(*script, event.panelId);
    // Sequences must rise within a panel: after 5 was recorded, 4 and a repeated 5 are dropped and
    // 6 goes on.
    if (index < 0 || event.sequence <= script->panels[size_t(index)].state.lastEventSequence)
        return false;

    ScriptUiDelivery delivery;
    delivery.panelId = event.panelId;
    delivery.kind = event.kind;
    if (event.kind == ScriptUiEvent::Close) {
        // The reference leaves with the panel and is released once, after
        // the call.
        delivery.handler = ScriptPanels::take(*script, index).handler;
    } else if (event.kind == ScriptUiEvent::Click || event.kind == ScriptUiEvent::Change) {
        ScriptPanel& panel = script->panels[size_t(index)];
        // Recorded before the event is applied, so a click or change that applyUserAction turns
        // down still uses up its sequence number.
        panel.state.lastEventSequence = event.sequence;
        ++uiGeneration;
        if (!applyUserAction(panel.state, event, delivery))
            return false;
        delivery.handler = panel.handler;
    } else {
        return false;
    }
    m_runtime->clearCaches();
    // LUA_NOREF is -2, the value a panel's handler field starts with, so a panel that never got a
    // handler ends here.
    if (delivery.handler == LUA_NOREF)
        return true;

    // These fields describe the running call only. The delivery is a local of this function, so
    // the pointer to it has to be cleared before returning.
    script->coreHost = &coreHost;
    script->frameNumber = frame;
    script->consoleInstance = instance;
    script->uiEvent = &delivery;
    script->inUiHandler = true;
    // Gives the handler a capture of its own, as savestateSave refuses while this flag is set.
    script->capturedAtBoundary = false;
    const bool called = ScriptCalls::callHandler(*script, callPanelHandler);
    script->inUiHandler = false;
    script->uiEvent = nullptr;
    script->coreHost = nullptr;
    // The reference must last through the call that uses it, and it is released through
    // script->state, so this comes before removeScript.
    if (event.kind == ScriptUiEvent::Close)
        luaL_unref(script->state, LUA_REGISTRYINDEX, delivery.handler);
    if (!called)
        removeScript(script);
    return true;
}
