#pragma once

#include "scripting/script_panel_state.h"

#include <lua.h>

// Reading panels from Lua values; each raises a Lua error on misuse.
namespace ScriptPanels {

constexpr lua_Integer kMaxIdBytes = 64;
constexpr lua_Integer kMaxTitleBytes = 128;
constexpr qint64 kGraphValueWork = 8;
constexpr int kStackRoom = 16;

// An integer-valued number; a numeric string is not one.
lua_Integer checkPanelInteger(lua_State* state, int index);
// 1 to 64 printable ASCII bytes.
QString checkControlId(lua_State* state, int index);
// A new value for the control by its type, as ui.set gives it.
void readPanelValue(lua_State* state, int index, ScriptPanelControl& control);
// The title and control array of ui.window into panel, controls with their
// initial values.
void readDefinition(lua_State* state, int title, int definition, ScriptPanelState& panel);

} // namespace ScriptPanels
