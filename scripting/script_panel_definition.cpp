// Panel definitions and control values read from a script's Lua values;
// every misuse raises a Lua error.
#include "scripting/script_panel_definition.h"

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

using ScriptPanels::kGraphValueWork;
using ScriptPanels::kMaxIdBytes;
using ScriptPanels::kStackRoom;

constexpr lua_Integer kMaxTypeBytes = 8;
constexpr lua_Integer kMaxItems = 32;
constexpr lua_Integer kMaxItemBytes = 128;
constexpr lua_Integer kMaxGraphValues = 128;
constexpr int kMaxDepth = 4;

// The position of a name is stored as the control's type, so the order must match the
// ScriptPanelControl enumerators, with the containers row and group ahead of label.
constexpr const char* kTypeNames[] = {"row", "group", "label", "button", "checkbox", "text", "number", "select",
                                      "graph"};

[[noreturn]] void raiseTypeError(lua_State* state, int index, const char* expected)
{
    luaL_error(state, "%s expected, got %s", expected, luaL_typename(state, index));
    // Not reached, since luaL_error does not return; it is there to satisfy noreturn.
    std::abort();
}

// Work a panel's texts cost, taken from the budget without counting a call.
void chargePanelWork(lua_State* state, qint64 units)
{
    ScriptBudget& budget = ScriptInstance::of(state).currentBudget();
    // Worked out in 64 bits and held at -1 so that a large charge cannot wrap the 32-bit budget.
    // With 10 left, a charge of 50 gives -40, stored as -1. A charge that leaves exactly 0 still
    // passes.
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
    // The keys pushed during the walk would shift a relative index, so it is made absolute first.
    index = lua_absindex(state, index);
    if (lua_type(state, index) != LUA_TTABLE)
        raiseTypeError(state, index, "table");
    const lua_Integer length = lua_Integer(lua_rawlen(state, index));
    if (length > limit)
        luaL_error(state, "panel array exceeds %d entries", int(limit));
    // Rejects keys outside 1 to length, such as names. As length was checked first and the walk
    // stops at the first bad key, it takes at most limit + 1 steps. Nil holes do not show up in
    // lua_next; the callers catch them when they check the type of each entry.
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

// Accepts real strings only, since lua_tolstring would turn a number into a string in place. The
// view points into Lua's own memory, so callers must use or copy it before the value leaves the
// stack.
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

double checkFiniteNumber(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TNUMBER)
        raiseTypeError(state, index, "number");
    const double value = double(lua_tonumber(state, index));
    // NaN has to be stopped here, because it compares false with both bounds and would slip
    // through the range checks.
    if (!std::isfinite(value))
        luaL_error(state, "panel number must be finite");
    return value;
}

// Reads a value for the control by its type into value (and graph); a
// missing value in initial mode gives the type's initial value.
void readValue(lua_State* state, int index, ScriptPanelControl& control, bool initial)
{
    // Only a definition may omit a value. In an update, nil goes on to the type checks and raises
    // an error.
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
            // Labels and buttons show their value as their text, so each is kept equal to the
            // other. A text field starts empty, and its text is left alone as a separate caption.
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
        // A missing number starts at the minimum, so the range must already have been read.
        const double number = missing ? control.min : checkFiniteNumber(state, index);
        if (number < control.min || number > control.max)
            luaL_error(state, "panel number is outside its range");
        control.value = number;
        break;
    }
    case ScriptPanelControl::Select: {
        // Selections count from 1 as in Lua. The default of 1 is valid because readSelectItems
        // demands at least one item.
        const lua_Integer item = missing ? 1 : ScriptPanels::checkPanelInteger(state, index);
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
            // Works with the relative index -1 too, because each pass pops its entry before the
            // next one is fetched.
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
    // On true the caller must pop the value; on false the stack is already as it was.
    if (lua_getfield(state, table, name) != LUA_TNIL)
        return true;
    lua_pop(state, 1);
    return false;
}

// Fields that are absent keep the control's present settings. The bounds are compared once all
// three are read, so a lone min above the existing max is refused as well; equal bounds are
// allowed.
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
    // Charged once for all items; the limits above keep the sum to 32 * 128 = 4096 bytes.
    chargePanelWork(state, bytes);
}

void parseControls(lua_State* state, int array, int depth, qint32 parent, ScriptPanelState& panel);

// The control table at index, appended with its children.
void parseControl(lua_State* state, int table, int depth, qint32 parent, ScriptPanelState& panel)
{
    lua_getfield(state, table, "type");
    const std::string_view name = checkPanelString(state, -1, kMaxTypeBytes);
    qint32 type = -1;
    // The match is made while the type string is still on the stack, as name points into it.
    for (qint32 i = 0; i < qint32(std::size(kTypeNames)); ++i) {
        if (name == kTypeNames[i])
            type = i;
    }
    lua_pop(state, 1);
    if (type < 0)
        luaL_error(state, "unknown panel control type");
    // Children refer to their parent by this index, which stays right when the list grows. The
    // reference taken below may not survive that growth, so it must not be used after
    // parseControls has run.
    const qint32 index = qint32(panel.controls.size());
    ScriptPanelControl& control = panel.controls.emplace_back();
    control.parent = parent;
    control.type = type;

    const bool hasId = lua_getfield(state, table, "id") != LUA_TNIL;
    // Controls from label on must have an ID: a missing one arrives as nil and raises an error.
    // Rows and groups may go without.
    if (type >= ScriptPanelControl::Label || hasId) {
        QString id = ScriptPanels::checkControlId(state, -1);
        // The new control is already in the list, but its own ID is still unset and a checked ID
        // is not empty, so it does not clash with itself.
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
    // Comes after text, range and items because readValue takes its defaults and limits from them.
    // Fields named children on these controls are not read.
    if (type >= ScriptPanelControl::Label) {
        lua_getfield(state, table, "value");
        readValue(state, -1, control, true);
        lua_pop(state, 1);
    } else if (pushField(state, table, "children")) {
        parseControls(state, lua_gettop(state), depth + 1, index, panel);
        lua_pop(state, 1);
    }
}

// Recurses with parseControl and lays the tree out flat, each parent ahead of its children.
void parseControls(lua_State* state, int array, int depth, qint32 parent, ScriptPanelState& panel)
{
    const lua_Integer count = checkPanelArray(state, array, ScriptPanels::kMaxPanelControls);
    // The top level is depth 1, so controls may sit at most 4 deep. An empty children table one
    // level further is still accepted.
    if (count > 0 && depth > kMaxDepth)
        luaL_error(state, "panel nesting exceeds its depth limit");
    // Each level leaves tables on the Lua stack while its children are parsed, so room is
    // requested anew per level.
    if (!lua_checkstack(state, kStackRoom))
        luaL_error(state, "panel stack limit reached");
    ScriptInstance& script = ScriptInstance::of(state);
    for (lua_Integer i = 1; i <= count; ++i) {
        script.chargeCall(state);
        // The array check limits one level only; this one counts the controls of the whole panel,
        // nested ones included.
        if (panel.controls.size() >= ScriptPanels::kMaxPanelControls)
            luaL_error(state, "too many controls in a panel");
        lua_rawgeti(state, array, i);
        if (lua_type(state, -1) != LUA_TTABLE)
            raiseTypeError(state, -1, "table");
        parseControl(state, lua_gettop(state), depth, parent, panel);
        lua_pop(state, 1);
    }
}

} // namespace

lua_Integer ScriptPanels::checkPanelInteger(lua_State* state, int index)
{
    int exact = 0;
    // Whole floats such as 3.0 are accepted as 3, while 2.5 is refused. Strings fail the type test
    // and leave exact at 0.
    const lua_Integer value = lua_type(state, index) == LUA_TNUMBER ? lua_tointegerx(state, index, &exact) : 0;
    if (!exact)
        luaL_error(state, "expected a panel integer");
    return value;
}

QString ScriptPanels::checkControlId(lua_State* state, int index)
{
    const std::string_view id = checkPanelString(state, index, kMaxIdBytes);
    bool printable = !id.empty();
    // Bytes of 0x80 and above fail whether char is signed or not: as negative values they miss the
    // lower bound, otherwise the upper one.
    for (const char byte : id)
        printable = printable && byte >= 0x20 && byte <= 0x7E;
    if (!printable)
        luaL_error(state, "panel control IDs must contain printable ASCII");
    return QString::fromLatin1(id.data(), qsizetype(id.size()));
}

// For updating an existing control, whose type, range and items decide what is accepted.
void ScriptPanels::readPanelValue(lua_State* state, int index, ScriptPanelControl& control)
{
    readValue(state, index, control, false);
}

void ScriptPanels::readDefinition(lua_State* state, int title, int definition, ScriptPanelState& panel)
{
    if (!lua_checkstack(state, kStackRoom))
        luaL_error(state, "panel stack limit reached");
    panel.title = panelText(checkPanelString(state, title, kMaxTitleBytes));
    // The definition is itself the top-level array, and -1 marks its controls as having no parent.
    // The panel is filled in place, so after an error it holds what was parsed up to then.
    parseControls(state, definition, 1, -1, panel);
}
