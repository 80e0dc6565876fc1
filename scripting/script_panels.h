#pragma once

#include "scripting/script_panel_state.h"
#include "scripting/script_ui_event.h"

#include <QByteArray>

struct lua_State;
class ScriptInstance;

// A panel as its script keeps it: the state and the registry reference of
// the handler given to ui.on (none at creation).
struct ScriptPanel {
    ScriptPanelState state;
    int handler = -2;
};

// The event a panel handler receives, prepared before the call.
struct ScriptUiDelivery {
    qint64 panelId = 0;
    qint32 kind = ScriptUiEvent::Close;
    // Latin-1 bytes of the control id; empty for a close.
    QByteArray control;
    QVariant value;
    // UTF-8 bytes of a string value.
    QByteArray text;
    int handler = -2;
};

namespace ScriptPanels {

constexpr qsizetype kMaxPanelsPerScript = 2;
constexpr qint32 kMaxPanels = 8;
constexpr qint32 kMaxControls = 256;
constexpr qsizetype kMaxPanelControls = 64;
constexpr qsizetype kMaxTextBytes = 1024;

// The script's panel with the id, or -1.
qsizetype indexOf(const ScriptInstance& script, qint64 panelId);
// Takes the panel out of its script and the host's counts; the handler
// reference stays with the returned panel.
ScriptPanel take(ScriptInstance& script, qsizetype index);
// The host's counts without all of the script's panels, as its teardown.
void releaseAll(ScriptInstance& script);
// Whether value is one a user change may give the control.
bool isAcceptableChange(const ScriptPanelControl& control, const QVariant& value);

} // namespace ScriptPanels

// The ui table.
void openScriptUiTable(lua_State* state);
// Run in protected mode for a panel handler call: the handler of the
// script's current ui event with its event table.
int callPanelHandler(lua_State* state);
