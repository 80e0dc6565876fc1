// The ui table: panel windows a script defines, their controls' values and
// the handler that receives the user's events.
#include "scripting/script_args.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/script_panels.h"

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string_view>

namespace {

constexpr lua_Integer kMaxIdBytes = 64;
constexpr lua_Integer kMaxTitleBytes = 128;
constexpr lua_Integer kMaxTypeBytes = 8;
constexpr lua_Integer kMaxItems = 32;
constexpr lua_Integer kMaxItemBytes = 128;
constexpr lua_Integer kMaxGraphValues = 128;
constexpr qint64 kGraphValueWork = 8;
constexpr int kMaxDepth = 4;
constexpr int kStackRoom = 16;

constexpr const char* kTypeNames[] = {"row", "group", "label", "button", "checkbox", "text", "number", "select",
                                      "graph"};

[[noreturn]] void raiseTypeError(lua_State* state, int index, const char* expected)
{
    luaL_error(state, "%s expected, got %s", expected, luaL_typename(state, index));
    std::abort();
}

// Work a panel's texts cost, taken from the budget without counting a call.
void chargePanelWork(lua_State* state, qint64 units)
{
    ScriptBudget& budget = ScriptInstance::of(state).currentBudget();
    const qint64 left = qint64(budget.nativeWork) - units;
    budget.nativeWork = qint32(std::max<qint64>(left, -1));
    if (budget.nativeWork < 0)
        luaL_error(state, "native work budget exceeded");
    if (budget.pastDeadline())
        luaL_error(state, "callback time budget exceeded");
}

// The length of a table that is a dense array of at most limit entries.
lua_Integer checkPanelArray(lua_State* state, int index, lua_Integer limit)
{
    index = lua_absindex(state, index);
    if (lua_type(state, index) != LUA_TTABLE)
        raiseTypeError(state, index, "table");
    const lua_Integer length = lua_Integer(lua_rawlen(state, index));
    if (length > limit)
        luaL_error(state, "panel array exceeds %d entries", int(limit));
    lua_pushnil(state);
    while (lua_next(state, index)) {
        lua_pop(state, 1);
        const bool dense = lua_isinteger(state, -1) && lua_tointeger(state, -1) >= 1
            && lua_tointeger(state, -1) <= length;
        if (!dense)
            luaL_error(state, "expected a dense panel array");
    }
    return length;
}

std::string_view checkPanelString(lua_State* state, int index, lua_Integer limit)
{
    if (lua_type(state, index) != LUA_TSTRING)
        luaL_error(state, "expected a panel string");
    size_t length = 0;
    const char* bytes = lua_tolstring(state, index, &length);
    if (lua_Integer(length) > limit)
        luaL_error(state, "panel string exceeds %d bytes", int(limit));
    return {bytes, length};
}

QString panelText(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

lua_Integer checkPanelInteger(lua_State* state, int index)
{
    int exact = 0;
    const lua_Integer value = lua_type(state, index) == LUA_TNUMBER ? lua_tointegerx(state, index, &exact) : 0;
    if (!exact)
        luaL_error(state, "expected a panel integer");
    return value;
}

QString checkControlId(lua_State* state, int index)
{
    const std::string_view id = checkPanelString(state, index, kMaxIdBytes);
    bool printable = !id.empty();
    for (const char byte : id)
        printable = printable && byte >= 0x20 && byte <= 0x7E;
    if (!printable)
        luaL_error(state, "panel control IDs must contain printable ASCII");
    return QString::fromLatin1(id.data(), qsizetype(id.size()));
}

double checkFiniteNumber(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TNUMBER)
        raiseTypeError(state, index, "number");
    const double value = double(lua_tonumber(state, index));
    if (!std::isfinite(value))
        luaL_error(state, "panel number must be finite");
    return value;
}

// Reads a value for the control by its type into value (and graph); a
// missing value in initial mode gives the type's initial value.
void readPanelValue(lua_State* state, int index, ScriptPanelControl& control, bool initial)
{
    const bool missing = initial && lua_isnoneornil(state, index);
    switch (control.type) {
    case ScriptPanelControl::Row:
    case ScriptPanelControl::Group:
        luaL_error(state, "panel container has no value");
        break;
    case ScriptPanelControl::Label:
    case ScriptPanelControl::Button:
    case ScriptPanelControl::Text:
        if (missing) {
            control.value = control.type == ScriptPanelControl::Text ? QString() : control.text;
        } else {
            const std::string_view text = checkPanelString(state, index, ScriptPanels::kMaxTextBytes);
            chargePanelWork(state, qint64(text.size()));
            control.value = panelText(text);
            if (control.type != ScriptPanelControl::Text)
                control.text = control.value.toString();
        }
        break;
    case ScriptPanelControl::Checkbox:
        if (!missing && lua_type(state, index) != LUA_TBOOLEAN)
            raiseTypeError(state, index, "boolean");
        control.value = !missing && lua_toboolean(state, index);
        break;
    case ScriptPanelControl::Number: {
        const double number = missing ? control.min : checkFiniteNumber(state, index);
        if (number < control.min || number > control.max)
            luaL_error(state, "panel number is outside its range");
        control.value = number;
        break;
    }
    case ScriptPanelControl::Select: {
        const lua_Integer item = missing ? 1 : checkPanelInteger(state, index);
        if (item < 1 || item > control.items.size())
            luaL_error(state, "panel selection is outside its item list");
        control.value = int(item);
        break;
    }
    case ScriptPanelControl::Graph: {
        control.graph.clear();
        if (missing)
            break;
        const lua_Integer count = checkPanelArray(state, index, kMaxGraphValues);
        chargePanelWork(state, count * kGraphValueWork);
        control.graph.reserve(qsizetype(count));
        for (lua_Integer i = 1; i <= count; ++i) {
            lua_rawgeti(state, index, i);
            control.graph.append(checkFiniteNumber(state, -1));
            lua_pop(state, 1);
        }
        break;
    }
    default:
        break;
    }
}

// The field's value pushed; true when it is not nil.
bool pushField(lua_State* state, int table, const char* name)
{
    if (lua_getfield(state, table, name) != LUA_TNIL)
        return true;
    lua_pop(state, 1);
    return false;
}

void readNumberRange(lua_State* state, int table, ScriptPanelControl& control)
{
    if (pushField(state, table, "min")) {
        control.min = checkFiniteNumber(state, -1);
        lua_pop(state, 1);
    }
    if (pushField(state, table, "max")) {
        control.max = checkFiniteNumber(state, -1);
        lua_pop(state, 1);
    }
    if (pushField(state, table, "step")) {
        control.step = checkFiniteNumber(state, -1);
        lua_pop(state, 1);
    }
    if (control.min > control.max || control.step <= 0.0)
        luaL_error(state, "invalid panel number range or step");
}

void readSelectItems(lua_State* state, int table, ScriptPanelControl& control)
{
    lua_getfield(state, table, "items");
    const lua_Integer count = checkPanelArray(state, -1, kMaxItems);
    if (count == 0)
        luaL_error(state, "panel selection needs at least one item");
    qint64 bytes = 0;
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(state, -1, i);
        const std::string_view item = checkPanelString(state, -1, kMaxItemBytes);
        bytes += qint64(item.size());
        control.items.append(panelText(item));
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
    chargePanelWork(state, bytes);
}

void parseControls(lua_State* state, int array, int depth, qint32 parent, ScriptPanelState& panel);

// The control table at index, appended with its children.
void parseControl(lua_State* state, int table, int depth, qint32 parent, ScriptPanelState& panel)
{
    lua_getfield(state, table, "type");
    const std::string_view name = checkPanelString(state, -1, kMaxTypeBytes);
    qint32 type = -1;
    for (qint32 i = 0; i < qint32(std::size(kTypeNames)); ++i) {
        if (name == kTypeNames[i])
            type = i;
    }
    lua_pop(state, 1);
    if (type < 0)
        luaL_error(state, "unknown panel control type");
    const qint32 index = qint32(panel.controls.size());
    ScriptPanelControl& control = panel.controls.emplace_back();
    control.parent = parent;
    control.type = type;

    const bool hasId = lua_getfield(state, table, "id") != LUA_TNIL;
    if (type >= ScriptPanelControl::Label || hasId) {
        QString id = checkControlId(state, -1);
        if (panel.indexOf(id) >= 0)
            luaL_error(state, "duplicate panel control ID");
        control.id = std::move(id);
    }
    lua_pop(state, 1);
    if (pushField(state, table, "text")) {
        const std::string_view text = checkPanelString(state, -1, ScriptPanels::kMaxTextBytes);
        chargePanelWork(state, qint64(text.size()));
        control.text = panelText(text);
        lua_pop(state, 1);
    }
    if (type == ScriptPanelControl::Number)
        readNumberRange(state, table, control);
    if (type == ScriptPanelControl::Select)
        readSelectItems(state, table, control);
    if (type >= ScriptPanelControl::Label) {
        lua_getfield(state, table, "value");
        readPanelValue(state, -1, control, true);
        lua_pop(state, 1);
    } else if (pushField(state, table, "children")) {
        parseControls(state, lua_gettop(state), depth + 1, index, panel);
        lua_pop(state, 1);
    }
}

void parseControls(lua_State* state, int array, int depth, qint32 parent, ScriptPanelState& panel)
{
    const lua_Integer count = checkPanelArray(state, array, ScriptPanels::kMaxPanelControls);
    if (count > 0 && depth > kMaxDepth)
        luaL_error(state, "panel nesting exceeds its depth limit");
    if (!lua_checkstack(state, kStackRoom))
        luaL_error(state, "panel stack limit reached");
    ScriptInstance& script = ScriptInstance::of(state);
    for (lua_Integer i = 1; i <= count; ++i) {
        script.chargeCall(state);
        if (panel.controls.size() >= ScriptPanels::kMaxPanelControls)
            luaL_error(state, "too many controls in a panel");
        lua_rawgeti(state, array, i);
        if (lua_type(state, -1) != LUA_TTABLE)
            raiseTypeError(state, -1, "table");
        parseControl(state, lua_gettop(state), depth, parent, panel);
        lua_pop(state, 1);
    }
}

// The calling script's panel named by the argument, or null.
ScriptPanel* findPanel(lua_State* state, ScriptInstance& script, int index)
{
    const lua_Integer id = checkPanelInteger(state, index);
    const qsizetype at = id > 0 ? ScriptPanels::indexOf(script, qint64(id)) : -1;
    return at >= 0 ? &script.panels[size_t(at)] : nullptr;
}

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

int pushTrue(lua_State* state)
{
    lua_pushboolean(state, 1);
    return 1;
}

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
    if (qsizetype(script.panels.size()) >= ScriptPanels::kMaxPanelsPerScript || host.panelCount >= ScriptPanels::kMaxPanels
        || host.lastPanelId == std::numeric_limits<qint64>::max())
        return scriptRefusal(state, "Panel window limit reached");
    luaL_checktype(state, 1, LUA_TSTRING);
    luaL_checktype(state, 2, LUA_TTABLE);
    lua_settop(state, 2);
    if (!lua_checkstack(state, kStackRoom))
        luaL_error(state, "panel stack limit reached");
    // A Lua error unwinds as an exception and frees the half-built panel.
    ScriptPanel panel;
    panel.state.title = panelText(checkPanelString(state, 1, kMaxTitleBytes));
    parseControls(state, 2, 1, -1, panel.state);
    const qint32 controls = qint32(panel.state.controls.size());
    if (host.panelControlCount + controls > ScriptPanels::kMaxControls)
        return scriptRefusal(state, "Panel control limit reached");
    panel.state.panelId = ++host.lastPanelId;
    panel.state.scriptId = qint64(script.scriptId);
    panel.state.scriptSerial = qint64(script.serial);
    script.panels.push_back(std::move(panel));
    host.panelCount += 1;
    host.panelControlCount += controls;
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
    luaL_checkany(state, 2);
    if (!lua_isnil(state, 2))
        luaL_checktype(state, 2, LUA_TFUNCTION);
    lua_settop(state, 2);
    const int reference = lua_isnil(state, 2) ? LUA_NOREF : luaL_ref(state, LUA_REGISTRYINDEX);
    luaL_unref(state, LUA_REGISTRYINDEX, panel->handler);
    panel->handler = reference;
    return pushTrue(state);
}

int uiGet(lua_State* state)
{
    ScriptInstance& script = chargedScript(state);
    ScriptPanel* panel = findPanel(state, script, 1);
    if (!panel)
        return unknownPanel(state);
    const qsizetype index = panel->state.indexOf(checkControlId(state, 2));
    if (index < 0)
        return unknownControl(state);
    const ScriptPanelControl& control = panel->state.controls[index];
    if (control.type == ScriptPanelControl::Graph) {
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
    ScriptPanel* panel = findPanel(state, script, 1);
    if (!panel)
        return unknownPanel(state);
    const qsizetype index = panel->state.indexOf(checkControlId(state, 2));
    if (index < 0)
        return unknownControl(state);
    if (lua_isnone(state, 3))
        luaL_argerror(state, 3, "panel value required");
    ScriptPanelControl& control = panel->state.controls[index];
    ScriptPanelControl parsed = control;
    readPanelValue(state, 3, parsed, false);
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
    ScriptPanel* panel = findPanel(state, script, 1);
    if (!panel)
        return unknownPanel(state);
    const QString id = checkControlId(state, 2);
    luaL_checktype(state, 3, LUA_TBOOLEAN);
    const bool enabled = lua_toboolean(state, 3);
    const qsizetype index = panel->state.indexOf(id);
    if (index < 0)
        return unknownControl(state);
    ScriptPanelControl& control = panel->state.controls[index];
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
    const int handler = ScriptPanels::take(script, index).handler;
    luaL_unref(state, LUA_REGISTRYINDEX, handler);
    return pushTrue(state);
}

} // namespace

void openScriptUiTable(lua_State* state)
{
    static const luaL_Reg uiFunctions[] = {{"window", uiWindow}, {"on", uiOn},         {"get", uiGet},
                                           {"set", uiSet},       {"enable", uiEnable}, {"close", uiClose},
                                           {nullptr, nullptr}};
    luaL_newlib(state, uiFunctions);
    lua_setglobal(state, "ui");
}

int callPanelHandler(lua_State* state)
{
    const ScriptUiDelivery& delivery = *ScriptInstance::of(state).uiEvent;
    lua_rawgeti(state, LUA_REGISTRYINDEX, delivery.handler);
    lua_createtable(state, 0, 4);
    lua_pushinteger(state, delivery.panelId);
    lua_setfield(state, -2, "window");
    static constexpr const char* kEventNames[] = {"close", "click", "change"};
    lua_pushstring(state, kEventNames[delivery.kind]);
    lua_setfield(state, -2, "event");
    if (delivery.kind != ScriptUiEvent::Close) {
        lua_pushlstring(state, delivery.control.constData(), size_t(delivery.control.size()));
        lua_setfield(state, -2, "control");
        if (delivery.value.typeId() == QMetaType::QString)
            lua_pushlstring(state, delivery.text.constData(), size_t(delivery.text.size()));
        else
            pushValue(state, delivery.value);
        lua_setfield(state, -2, "value");
    }
    lua_call(state, 1, 0);
    return 0;
}
