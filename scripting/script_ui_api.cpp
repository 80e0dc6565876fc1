// The ui table: panel windows a script defines, their controls' values and
// the handler that receives the user's events.
#include "scripting/script_args.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/script_panel_definition.h"
#include "scripting/script_panels.h"

#include <lauxlib.h>
#include <lua.h>

#include <limits>

using ScriptPanels::checkControlId;
using ScriptPanels::checkPanelInteger;
using ScriptPanels::kGraphValueWork;

namespace {

// The calling script's panel named by the argument, or null.
ScriptPanel* findPanel(lua_State* state, ScriptInstance& script, int index)
{
    const lua_Integer id = checkPanelInteger(state, index);
    const qsizetype at = id > 0 ? ScriptPanels::indexOf(script, qint64(id)) : -1;
    return at >= 0 ? &script.panels[size_t(at)] : nullptr;
}

// Charges the call before the caller looks at its context or arguments, so refused calls cost as
// much as successful ones here.
ScriptInstance& chargedScript(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    return script;
}

int unknownPanel(lua_State* state)
{
    return scriptRefusal(state, "Unknown panel window");
}

int unknownControl(lua_State* state)
{
    return scriptRefusal(state, "Unknown panel control");
}

// Finds the calling script's panel (argument 1) and its control (argument 2),
// running checkRest on the further arguments in between. Answers 0 when
// found, else the result count of the refusal it pushed.
int lookUpControl(lua_State* state, ScriptInstance& script, ScriptPanelControl*& control,
                  void (*checkRest)(lua_State*) = nullptr)
{
    ScriptPanel* panel = findPanel(state, script, 1);
    if (!panel)
        return unknownPanel(state);
    const QString id = checkControlId(state, 2);
    // Runs before the control is looked up, so a wrong further argument raises its error even when
    // the control does not exist. An unknown panel is refused earlier, without reaching this
    // check.
    if (checkRest)
        checkRest(state);
    const qsizetype index = panel->state.indexOf(id);
    if (index < 0)
        return unknownControl(state);
    control = &panel->state.controls[index];
    return 0;
}

int pushTrue(lua_State* state)
{
    lua_pushboolean(state, 1);
    return 1;
}

// Text goes out as UTF-8. A type not listed here, including an invalid QVariant, becomes nil.
void pushValue(lua_State* state, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QByteArray bytes = value.toString().toUtf8();
        lua_pushlstring(state, bytes.constData(), size_t(bytes.size()));
        break;
    }
    case QMetaType::Bool:
        lua_pushboolean(state, value.toBool());
        break;
    case QMetaType::Int:
        lua_pushinteger(state, value.toInt());
        break;
    case QMetaType::Double:
        lua_pushnumber(state, value.toDouble());
        break;
    default:
        lua_pushnil(state);
        break;
    }
}

int uiWindow(lua_State* state)
{
    ScriptInstance& script = chargedScript(state);
    if (!script.inControlContext())
        return scriptRefusal(state, "Panel creation unavailable here");
    ScriptHost& host = script.host;
    // These limits are tested before the arguments are read, so a script at its limit is refused
    // without its definition being parsed. The ID test keeps the increment below from overflowing.
    if (qsizetype(script.panels.size()) >= ScriptPanels::kMaxPanelsPerScript || host.panelCount >= ScriptPanels::kMaxPanels
        || host.lastPanelId == std::numeric_limits<qint64>::max())
        return scriptRefusal(state, "Panel window limit reached");
    luaL_checktype(state, 1, LUA_TSTRING);
    luaL_checktype(state, 2, LUA_TTABLE);
    // Drops extra arguments, so the definition is read with a known stack of title and table.
    lua_settop(state, 2);
    // A Lua error unwinds as an exception and frees the half-built panel.
    ScriptPanel panel;
    // The panel stays local until every check has passed. An error in the definition therefore
    // leaves the host's counters and the script's panels as they were.
    ScriptPanels::readDefinition(state, 1, 2, panel.state);
    const qint32 controls = qint32(panel.state.controls.size());
    // The number of controls is known only after parsing, so this limit cannot be tested with the
    // others above. The total covers the panels of all scripts.
    if (host.panelControlCount + controls > ScriptPanels::kMaxControls)
        return scriptRefusal(state, "Panel control limit reached");
    // Taken after the last refusal, so a refused window uses up no ID.
    panel.state.panelId = ++host.lastPanelId;
    panel.state.scriptId = qint64(script.scriptId);
    panel.state.scriptSerial = qint64(script.serial);
    script.panels.push_back(std::move(panel));
    host.panelCount += 1;
    host.panelControlCount += controls;
    // Counts changes to the panels. uiSet and uiEnable raise it as well, but only when something
    // really differs.
    ++host.uiGeneration;
    lua_pushinteger(state, host.lastPanelId);
    return 1;
}

int uiOn(lua_State* state)
{
    ScriptInstance& script = chargedScript(state);
    if (!script.inControlContext())
        return scriptRefusal(state, "Panel callback registration unavailable here");
    ScriptPanel* panel = findPanel(state, script, 1);
    if (!panel)
        return unknownPanel(state);
    // An argument must be present, so removing a handler takes an explicit nil and cannot happen
    // by leaving the function out.
    luaL_checkany(state, 2);
    if (!lua_isnil(state, 2))
        luaL_checktype(state, 2, LUA_TFUNCTION);
    lua_settop(state, 2);
    // The new reference is made before the old one is released, so if luaL_ref raises an error the
    // panel still has its old handler. luaL_ref pops the function, which settop left on top. For
    // nil LUA_NOREF is stored, a value luaL_unref ignores.
    const int reference = lua_isnil(state, 2) ? LUA_NOREF : luaL_ref(state, LUA_REGISTRYINDEX);
    luaL_unref(state, LUA_REGISTRYINDEX, panel->handler);
    panel->handler = reference;
    return pushTrue(state);
}

int uiGet(lua_State* state)
{
    ScriptInstance& script = chargedScript(state);
    ScriptPanelControl* found = nullptr;
    if (const int refused = lookUpControl(state, script, found))
        return refused;
    const ScriptPanelControl& control = *found;
    if (control.type == ScriptPanelControl::Graph) {
        // Charged by the number of points and before the table is built, so an exhausted budget
        // stops the call before the copying.
        script.chargeWork(state, kGraphValueWork * control.graph.size());
        lua_createtable(state, int(control.graph.size()), 0);
        for (qsizetype i = 0; i < control.graph.size(); ++i) {
            lua_pushnumber(state, control.graph[i]);
            lua_rawseti(state, -2, lua_Integer(i + 1));
        }
        return 1;
    }
    pushValue(state, control.value);
    return 1;
}

int uiSet(lua_State* state)
{
    ScriptInstance& script = chargedScript(state);
    if (!script.inControlContext())
        return scriptRefusal(state, "Panel update unavailable here");
    ScriptPanelControl* found = nullptr;
    if (const int refused = lookUpControl(state, script, found))
        return refused;
    // Checked after the lookup, so an unknown control is refused even when the value is missing.
    // uiEnable does it the other way round through checkRest.
    if (lua_isnone(state, 3))
        luaL_argerror(state, 3, "panel value required");
    ScriptPanelControl& control = *found;
    // The value is parsed into a copy. If readPanelValue raises an error partway, the real control
    // keeps its old value, graph and text together.
    ScriptPanelControl parsed = control;
    ScriptPanels::readPanelValue(state, 3, parsed);
    // Both fields are compared because a graph keeps its points in graph rather than in value.
    // Setting what is already there answers true without raising uiGeneration.
    if (parsed.value == control.value && parsed.graph == control.graph)
        return pushTrue(state);
    control.value = std::move(parsed.value);
    control.graph = std::move(parsed.graph);
    control.text = std::move(parsed.text);
    ++script.host.uiGeneration;
    return pushTrue(state);
}

int uiEnable(lua_State* state)
{
    ScriptInstance& script = chargedScript(state);
    if (!script.inControlContext())
        return scriptRefusal(state, "Panel update unavailable here");
    ScriptPanelControl* found = nullptr;
    // The type of argument 3 is checked during the lookup, before the control is searched for.
    // That makes the lua_toboolean below exact, as it would otherwise count any value except nil
    // and false as true.
    if (const int refused = lookUpControl(state, script, found, [](lua_State* s) { luaL_checktype(s, 3, LUA_TBOOLEAN); }))
        return refused;
    const bool enabled = lua_toboolean(state, 3);
    ScriptPanelControl& control = *found;
    if (control.enabled != enabled) {
        control.enabled = enabled;
        ++script.host.uiGeneration;
    }
    return pushTrue(state);
}

int uiClose(lua_State* state)
{
    ScriptInstance& script = chargedScript(state);
    if (!script.inControlContext())
        return scriptRefusal(state, "Panel close unavailable here");
    const lua_Integer id = checkPanelInteger(state, 1);
    const qsizetype index = id > 0 ? ScriptPanels::indexOf(script, qint64(id)) : -1;
    if (index < 0)
        return unknownPanel(state);
    // The panel leaves the script first, and only its handler reference is kept long enough to
    // release it. A handler may close its own panel: the running function is still on the Lua
    // stack, so it is not collected.
    const int handler = ScriptPanels::take(script, index).handler;
    luaL_unref(state, LUA_REGISTRYINDEX, handler);
    return pushTrue(state);
}

} // namespace

// The functions carry no upvalues; each finds its script through ScriptInstance::of when it is
// called.
void openScriptUiTable(lua_State* state)
{
    static const luaL_Reg uiFunctions[] = {{"window", uiWindow}, {"on", uiOn},         {"get", uiGet},
                                           {"set", uiSet},       {"enable", uiEnable}, {"close", uiClose},
                                           {nullptr, nullptr}};
    luaL_newlib(state, uiFunctions);
    lua_setglobal(state, "ui");
}

// Calls the handler named by the delivery with one event table. uiEvent must be set before this
// runs, since it is used without a null test. Errors in the handler pass through lua_call to
// whoever called this function.
int callPanelHandler(lua_State* state)
{
    const ScriptUiDelivery& delivery = *ScriptInstance::of(state).uiEvent;
    lua_rawgeti(state, LUA_REGISTRYINDEX, delivery.handler);
    lua_createtable(state, 0, 4);
    lua_pushinteger(state, delivery.panelId);
    lua_setfield(state, -2, "window");
    // Indexed by ScriptUiEvent::Kind, so the order must follow the enum: kind 2 gives "change". A
    // new kind needs a name here.
    static constexpr const char* kEventNames[] = {"close", "click", "change"};
    lua_pushstring(state, kEventNames[delivery.kind]);
    lua_setfield(state, -2, "event");
    // A close concerns the whole window, so its event table has only window and event.
    if (delivery.kind != ScriptUiEvent::Close) {
        lua_pushlstring(state, delivery.control.constData(), size_t(delivery.control.size()));
        lua_setfield(state, -2, "control");
        // A string is pushed from the delivery's ready bytes instead of being converted again. For
        // a click the value is invalid and becomes nil, so the event table ends up without a value
        // field.
        if (delivery.value.typeId() == QMetaType::QString)
            lua_pushlstring(state, delivery.text.constData(), size_t(delivery.text.size()));
        else
            pushValue(state, delivery.value);
        lua_setfield(state, -2, "value");
    }
    lua_call(state, 1, 0);
    return 0;
}
