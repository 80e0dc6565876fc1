// The draw table: items appended to the pass's list, which the host turns
// into the overlay of the pass.
#include "scripting/script_args.h"
#include "scripting/script_instance.h"
#include "scripting/script_library.h"

#include <lauxlib.h>
#include <lua.h>

#include <cmath>

namespace {

// beginDraw counts this from the script's own first item of the pass, so scripts drawing in the
// same pass do not use up each other's share.
constexpr qsizetype kMaxItemsPerScript = 128;
constexpr double kCoordinateLimit = 8192.0;
constexpr size_t kMaxTextBytes = 1024;
constexpr size_t kMaxImageName = 128;

// Shared range check for positions and sizes; minimum is the only difference between them.
// Anything outside raises a Lua argument error and does not return.
double checkCoordinate(lua_State* state, int index, double minimum)
{
    // luaL_checknumber also converts numeric strings, so a real string has its length checked
    // before the conversion.
    if (lua_type(state, index) == LUA_TSTRING)
        checkStringLength(state, index, 32);
    const double value = double(luaL_checknumber(state, index));
    // NaN compares false with both bounds, so the finite test is needed to reject it.
    if (!std::isfinite(value) || value < minimum || value > kCoordinateLimit)
        luaL_argerror(state, index, "coordinate outside supported range");
    return value;
}

double checkPosition(lua_State* state, int index)
{
    return checkCoordinate(state, index, -kCoordinateLimit);
}

double checkSize(lua_State* state, int index)
{
    return checkCoordinate(state, index, 0.0);
}

// A missing or nil argument means the game layer; a name other than the two raises.
qint32 checkLayer(lua_State* state, int index)
{
    if (lua_isnoneornil(state, index))
        return ScriptDrawItem::Game;
    const std::string_view name = checkStringLength(state, index, 16);
    if (name == "game")
        return ScriptDrawItem::Game;
    if (name != "hud")
        luaL_argerror(state, index, "expected 'game' or 'hud'");
    return ScriptDrawItem::Hud;
}

QColor checkColor(lua_State* state, int index, QColor fallback)
{
    if (lua_isnoneornil(state, index))
        return fallback;
    // Packed as 0xRRGGBBAA, alpha in the low byte: 0xFF800040 gives red 255, green 128, blue 0,
    // alpha 64.
    const quint32 rgba = checkUnsigned32(state, index);
    return QColor(int(rgba >> 24), int((rgba >> 16) & 0xFF), int((rgba >> 8) & 0xFF), int(rgba & 0xFF));
}

// Charges the call; null when the pass collects nothing. Raises once the
// script has drawn its share of the pass.
QList<ScriptDrawItem>* beginDraw(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    QList<ScriptDrawItem>* items = script.drawItems;
    // firstDrawItem is the list size when this script's turn began. With 40 items already there,
    // the script may append until the list holds 168; the next call raises.
    if (items && items->size() - script.firstDrawItem >= kMaxItemsPerScript)
        luaL_error(state, "drawing budget exceeded");
    return items;
}

const QColor kWhite(255, 255, 255, 255);
const QColor kTransparent(0, 0, 0, 0);

// rect and circle share their arguments after the geometry.
void appendBox(lua_State* state, QList<ScriptDrawItem>& items, ScriptDrawItem item, int first)
{
    // Pen, fill and layer follow each other from first: arguments 5, 6, 7 for a rect and 4, 5, 6
    // for a circle.
    item.layer = checkLayer(state, first + 2);
    item.pen = checkColor(state, first, kWhite);
    item.fill = checkColor(state, first + 1, kTransparent);
    items.append(std::move(item));
}

} // namespace

int drawText(lua_State* state)
{
    QList<ScriptDrawItem>* items = beginDraw(state);
    // With nothing collected the call ends here, after its charge, and the arguments go unchecked.
    if (!items)
        return 0;
    ScriptDrawItem item;
    item.kind = ScriptDrawItem::Text;
    item.x = checkPosition(state, 1);
    item.y = checkPosition(state, 2);
    const std::string_view text = checkStringLength(state, 3, kMaxTextBytes);
    item.layer = checkLayer(state, 5);
    item.pen = checkColor(state, 4, kWhite);
    // Charged by UTF-8 byte count, on top of the call charge from beginDraw, before the conversion
    // that costs the work.
    ScriptInstance::of(state).chargeWork(state, qint64(text.size()));
    // Converted after the argument checks, so an argument error leaves before any QString is
    // built.
    item.text = QString::fromUtf8(text.data(), qsizetype(text.size()));
    items->append(std::move(item));
    return 0;
}

int drawLine(lua_State* state)
{
    QList<ScriptDrawItem>* items = beginDraw(state);
    if (!items)
        return 0;
    ScriptDrawItem item;
    item.kind = ScriptDrawItem::Line;
    item.x = checkPosition(state, 1);
    item.y = checkPosition(state, 2);
    // A line keeps its end as a signed offset from its start: from (10, 20) to (4, 50) gives width
    // -6 and height 30. Hence checkPosition here, not checkSize, which would refuse negative
    // coordinates.
    item.width = checkPosition(state, 3) - item.x;
    item.height = checkPosition(state, 4) - item.y;
    item.layer = checkLayer(state, 6);
    item.pen = checkColor(state, 5, kWhite);
    items->append(std::move(item));
    return 0;
}

int drawRect(lua_State* state)
{
    QList<ScriptDrawItem>* items = beginDraw(state);
    if (!items)
        return 0;
    ScriptDrawItem item;
    item.kind = ScriptDrawItem::Rect;
    item.x = checkPosition(state, 1);
    item.y = checkPosition(state, 2);
    item.width = checkSize(state, 3);
    item.height = checkSize(state, 4);
    appendBox(state, *items, std::move(item), 5);
    return 0;
}

int drawCircle(lua_State* state)
{
    QList<ScriptDrawItem>* items = beginDraw(state);
    if (!items)
        return 0;
    ScriptDrawItem item;
    item.kind = ScriptDrawItem::Circle;
    const double x = checkPosition(state, 1);
    const double y = checkPosition(state, 2);
    const double radius = checkSize(state, 3);
    // A circle is stored as its bounding box: centre (100, 50) with radius 10 becomes x 90, y 40,
    // width 20, height 20. The limits apply to the centre and radius, so the box itself may reach
    // beyond them.
    item.x = x - radius;
    item.y = y - radius;
    item.width = 2 * radius;
    item.height = 2 * radius;
    appendBox(state, *items, std::move(item), 4);
    return 0;
}

int drawImage(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    const std::string_view name = checkStringLength(state, 1, kMaxImageName);
    // Looked up before beginDraw, so an unknown name is refused even in a pass that collects
    // nothing.
    const auto found = script.images.constFind(QString::fromUtf8(name.data(), qsizetype(name.size())));
    if (found == script.images.constEnd())
        return scriptRefusal(state, "image is not prepared");
    QList<ScriptDrawItem>* items = beginDraw(state);
    if (items) {
        ScriptDrawItem item;
        item.kind = ScriptDrawItem::Image;
        item.x = checkPosition(state, 2);
        item.y = checkPosition(state, 3);
        item.layer = checkLayer(state, 4);
        // Images are drawn at their own size; the script passes a position but no scale.
        const QSizeF size = found.value().deviceIndependentSize();
        item.width = size.width();
        item.height = size.height();
        item.image = found.value();
        items->append(std::move(item));
    }
    // True means the image is prepared, not that it was drawn: a pass without collection answers
    // the same.
    lua_pushboolean(state, 1);
    return 1;
}
