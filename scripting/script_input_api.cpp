// The input table: the boundary's input snapshot and the scripts' overrides
// of players and of the Pico record.
#include "core/core_host.h"
#include "scripting/script_args.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/script_library.h"

#include <lauxlib.h>
#include <lua.h>

#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr size_t kPortRecordBytes = 10;
constexpr size_t kMaxFieldName = 16;

// The position of a name in buttons is its bit number in the 16-bit button word, and null marks a
// bit the device has no name for. On md6 "x" stands at position 10, so it is mask 0x0400.
struct DeviceKind {
    const char* name;
    std::array<const char*, 16> buttons;
    bool hasX;
    bool hasY;
    bool hasOffscreen;
};

// Indexed directly by the device code of a port, so the order of the entries is the code itself
// and must not change. Entry 0 is what the input functions treat as a disconnected player.
constexpr std::array<DeviceKind, 13> kDevices {{
    {"none", {}, false, false, false},
    {"md3", {"b", "a", nullptr, "start", "up", "down", "left", "right", "c"}, false, false, false},
    {"md6", {"b", "a", "mode", "start", "up", "down", "left", "right", "c", "y", "x", "z"}, false, false, false},
    {"sms", {"button1", nullptr, nullptr, "pause", "up", "down", "left", "right", "button2"}, false, false, false},
    {"gg", {"button1", nullptr, nullptr, "start", "up", "down", "left", "right", "button2"}, false, false, false},
    {"sg1000", {"button1", nullptr, nullptr, nullptr, "up", "down", "left", "right", "button2"}, false, false, false},
    {"lightphaser", {nullptr, "trigger", "reload"}, true, true, true},
    {"menacer", {"auxA", "trigger", "reload", "start", nullptr, nullptr, nullptr, nullptr, "auxB"}, true, true, true},
    {"justifier", {nullptr, "trigger", "reload", "start"}, true, true, true},
    {"mouse", {"right", "left", nullptr, "middle", nullptr, nullptr, nullptr, nullptr, "wheelDown"}, true, true, false},
    {"paddle", {"button"}, true, false, false},
    {"pico", {"red", nullptr, nullptr, nullptr, "up", "down", "left", "right", "pen"}, false, false, false},
    {"sportspad", {"button1", nullptr, nullptr, "pause", nullptr, nullptr, nullptr, nullptr, "button2"}, true, true,
     false},
}};

// Places one named field in the 32-byte Pico block. With bytes at 0 the field is a flag picked out
// by bit, and several flags share a byte; otherwise it is a little-endian number of that many
// bytes, and minimum and maximum bound what a script may set.
struct PicoField {
    const char* name;
    quint8 offset;
    quint8 bytes;
    quint8 bit;
    qint32 minimum;
    qint32 maximum;
};

// A negative minimum also makes inputGetPico sign-extend the value from 16 bits, so a signed field
// has to be two bytes wide.
constexpr std::array<PicoField, 20> kPicoFields {{
    {"page", 1, 1, 0, 0, 7},
    {"contact", 2, 0, 0x01, 0, 0},
    {"proximity", 2, 0, 0x02, 0, 0},
    {"tablet", 2, 0, 0x04, 0, 0},
    {"red", 2, 0, 0x08, 0, 0},
    {"microphone", 2, 0, 0x10, 0, 0},
    {"up", 3, 0, 0x01, 0, 0},
    {"down", 3, 0, 0x02, 0, 0},
    {"left", 3, 0, 0x04, 0, 0},
    {"right", 3, 0, 0x08, 0, 0},
    {"x", 4, 2, 0, 0, 1023},
    {"y", 6, 2, 0, 0, 1023},
    {"accessory", 8, 4, 0, 0, 2097151},
    {"dx", 12, 2, 0, -32768, 32767},
    {"dy", 14, 2, 0, -32768, 32767},
    {"mouseButtons", 16, 1, 0, 0, 7},
    {"key", 17, 1, 0, 0, 255},
    {"shift", 18, 1, 0, 0, 255},
    {"word", 19, 1, 0, 0, 10},
    {"keyboard", 20, 0, 0x01, 0, 0},
}};

// Turns the one-based player number into a zero-based port. Anything outside 1 to 8 raises a Lua
// error and does not return. Lua also accepts a numeric string here, so its length is bounded
// before it is parsed.
size_t checkPlayer(lua_State* state, int index)
{
    if (lua_type(state, index) == LUA_TSTRING)
        checkStringLength(state, index, 32);
    const lua_Integer player = luaL_checkinteger(state, index);
    if (player < 1 || player > 8)
        luaL_argerror(state, index, "invalid logical player number");
    return size_t(player - 1);
}

// An optional flag: nil or absent is false, else a boolean.
bool checkFlag(lua_State* state, int index)
{
    if (lua_isnoneornil(state, index))
        return false;
    luaL_checktype(state, index, LUA_TBOOLEAN);
    return lua_toboolean(state, index);
}

// The code is the first byte of the port's record, so player 3 is read at byte 20. Without a core
// or a runtime the result is 0, which callers see as a disconnected player.
quint8 deviceCode(ScriptInstance& script, size_t port)
{
    if (!script.coreHost || !script.runtime)
        return 0;
    return script.host.portDevices(*script.coreHost)[port * kPortRecordBytes];
}

// Codes from 13 up give null, so callers test the pointer before using it.
const DeviceKind* deviceOf(quint8 code)
{
    return code < kDevices.size() ? &kDevices[code] : nullptr;
}

int buttonBit(const DeviceKind& device, std::string_view name)
{
    for (size_t bit = 0; bit < device.buttons.size(); ++bit) {
        if (device.buttons[bit] && name == device.buttons[bit])
            return int(bit);
    }
    return -1;
}

bool picoLoaded(const ScriptInstance& script)
{
    return script.coreHost && script.coreHost->gameLoaded && script.coreHost->picoProfile != 0;
}

const PicoField* picoField(std::string_view name)
{
    for (const PicoField& field : kPicoFields) {
        if (name == field.name)
            return &field;
    }
    return nullptr;
}

// Writes the value on top of the stack into a 16-bit field of the device word, at shift 0 for x
// and 16 for y. With y = -2 the field becomes 0xFFFE, stored as 0xFFFE0000; the cast to 16 bits
// keeps the sign from spilling into the offscreen bit, and x stays as it was.
void setCoordinate(lua_State* state, PlayerInputOverride& override, int shift, bool offscreenDevice)
{
    if (lua_type(state, -1) == LUA_TSTRING)
        checkStringLength(state, -1, 32);
    int isInteger = 0;
    // Integral values in other forms pass, such as 5.0 or "5"; 5.5 does not.
    const lua_Integer value = lua_tointegerx(state, -1, &isInteger);
    if (!isInteger)
        luaL_argerror(state, 2, "controller coordinate out of range");
    // A device with an offscreen flag cannot be given -32768, though the field could hold it.
    const lua_Integer lowest = offscreenDevice ? -32767 : -32768;
    if (value < lowest || value > 32767)
        luaL_argerror(state, 2, "controller coordinate out of range");
    const quint64 field = quint64(0xFFFF) << shift;
    override.deviceMask |= field;
    override.deviceValues = (override.deviceValues & ~field) | ((quint64(quint16(qint16(value)))) << shift);
}

} // namespace

int inputDevices(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    const bool linked = script.runtime && script.runtime->hardware.consoleCount >= 2;
    lua_createtable(state, 0, 0);
    lua_Integer index = 0;
    for (size_t port = 0; port < 8; ++port) {
        const DeviceKind* device = deviceOf(deviceCode(script, port));
        if (!device || device == &kDevices[0])
            continue;
        lua_createtable(state, 0, 4);
        lua_pushinteger(state, lua_Integer(port + 1));
        lua_setfield(state, -2, "player");
        // With two or more consoles player 2 is reported on instance 1, the other players on
        // instance 0.
        lua_pushinteger(state, linked && port == 1 ? 1 : 0);
        lua_setfield(state, -2, "instance");
        lua_pushstring(state, device->name);
        lua_setfield(state, -2, "kind");
        lua_createtable(state, 0, 0);
        lua_Integer named = 0;
        for (const char* button : device->buttons) {
            if (!button)
                continue;
            // Unnamed bits are skipped and the list is packed, so a place in it is not a bit
            // number: for menacer "auxB" is fifth in the list but bit 8 in the button word.
            lua_pushstring(state, button);
            lua_rawseti(state, -2, ++named);
        }
        lua_setfield(state, -2, "buttons");
        lua_rawseti(state, -2, ++index);
    }
    return 1;
}

int inputGet(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    const size_t port = checkPlayer(state, 1);
    // A present frameInput is not enough: the main chunk, access events and panel handlers are
    // refused too. A bad player number has already raised an error by now, while this is a
    // refusal.
    if (!script.frameInput || script.inMainChunk || script.accessEvent || script.inUiHandler)
        return scriptRefusal(state, "No input snapshot at this boundary");
    const DeviceKind* device = deviceOf(deviceCode(script, port));
    if (!device || device == &kDevices[0])
        return scriptRefusal(state, "Player is disconnected");
    const quint16 buttons = script.frameInput->buttons[port];
    lua_createtable(state, 0, 16);
    for (size_t bit = 0; bit < device->buttons.size(); ++bit) {
        if (!device->buttons[bit])
            continue;
        lua_pushboolean(state, (buttons >> bit) & 1);
        lua_setfield(state, -2, device->buttons[bit]);
    }
    // The snapshot may hold device words for fewer ports than there are players; past its end the
    // table has buttons but no position fields.
    if (port < script.frameInput->devices.size()) {
        const quint64 value = script.frameInput->devices[port];
        if (device->hasX) {
            // The cast restores the sign that the 16-bit field carries: 0xFFFE is read as -2, not
            // 65534.
            lua_pushinteger(state, qint16(quint16(value & 0xFFFF)));
            lua_setfield(state, -2, "x");
        }
        if (device->hasY) {
            lua_pushinteger(state, qint16(quint16((value >> 16) & 0xFFFF)));
            lua_setfield(state, -2, "y");
        }
        if (device->hasOffscreen) {
            lua_pushboolean(state, (value >> 32) & 1);
            lua_setfield(state, -2, "offscreen");
        }
    }
    return 1;
}

// Collects the named fields in a local copy and stores it after the whole table has passed, so an
// error on one field leaves the earlier override untouched. Fields not named keep what an earlier
// call set: "a" set by one call and "b" by the next are both overridden.
int inputSet(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    const size_t port = checkPlayer(state, 1);
    luaL_checktype(state, 2, LUA_TTABLE);
    if (!script.mayOverrideInput())
        return scriptRefusal(state, "Input override unavailable here");
    const quint8 code = deviceCode(script, port);
    const DeviceKind* device = deviceOf(code);
    if (!device || device == &kDevices[0])
        return scriptRefusal(state, "Player is disconnected");
    // An earlier override is extended only while the same device is connected, because bits change
    // meaning between devices: bit 0 is "b" on md3 but "right" on mouse.
    PlayerInputOverride override = script.players[port].device == code ? script.players[port] : PlayerInputOverride {};
    // Players 4 to 8 can override buttons only; a position field for them ends in the
    // unsupported-field error.
    const bool positions = port < 3;
    lua_settop(state, 2);
    lua_pushnil(state);
    while (lua_next(state, 2)) {
        script.chargeCall(state);
        // The key's type is tested before lua_tolstring, which would convert a number key in place
        // and upset the lua_next walk.
        if (lua_type(state, -2) != LUA_TSTRING)
            luaL_argerror(state, 2, "expected named controller fields");
        size_t length = 0;
        const char* key = lua_tolstring(state, -2, &length);
        if (length > kMaxFieldName)
            luaL_argerror(state, 2, "string is too long");
        const std::string_view name(key, length);
        // One name can be a button or a coordinate depending on the device: "x" is button bit 10
        // on md6, but the low 16 bits of the device word on mouse.
        const int bit = buttonBit(*device, name);
        if (bit >= 0) {
            const bool pressed = checkFlag(state, -1);
            // The mask marks the button as overridden and the value gives its state, so false is
            // an override as well. On md3 start = false sets mask bit 3 and clears value bit 3,
            // which differs from leaving start out.
            override.buttonMask |= quint16(1u << bit);
            override.buttonValues = pressed ? quint16(override.buttonValues | (1u << bit))
                                            : quint16(override.buttonValues & ~(1u << bit));
        } else if (positions && name == "x" && device->hasX) {
            setCoordinate(state, override, 0, device->hasOffscreen);
        } else if (positions && name == "y" && device->hasY) {
            setCoordinate(state, override, 16, device->hasOffscreen);
        } else if (positions && name == "offscreen" && device->hasOffscreen) {
            const quint64 flag = quint64(1) << 32;
            override.deviceMask |= flag;
            override.deviceValues = checkFlag(state, -1) ? (override.deviceValues | flag) : (override.deviceValues & ~flag);
        } else {
            luaL_argerror(state, 2, "field is unsupported for this controller");
        }
        // Drops the value but leaves the key, which lua_next needs to find the next entry.
        lua_pop(state, 1);
    }
    override.device = code;
    script.players[port] = override;
    lua_pushboolean(state, 1);
    return 1;
}

int inputClear(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    // A nil or absent player means all overrides, not an error.
    const bool one = !lua_isnoneornil(state, 1);
    const size_t port = one ? checkPlayer(state, 1) : 0;
    if (!script.mayOverrideInput())
        return scriptRefusal(state, "Input override unavailable here");
    if (one) {
        script.players[port] = {};
        // The Pico overrides go together with player 1. Clearing the mask suffices, since
        // inputSetPico writes the value of every bit it marks again.
        if (port == 0)
            script.pico.mask.fill(0);
    } else {
        script.clearInputOverrides();
    }
    lua_pushboolean(state, 1);
    return 1;
}

int inputGetPico(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    if (!picoLoaded(script))
        return scriptRefusal(state, "Pico is not loaded");
    if (!script.frameInput || script.inMainChunk || script.accessEvent || script.inUiHandler)
        return scriptRefusal(state, "No input snapshot at this boundary");
    const std::array<quint8, 32>& block = script.frameInput->extension;
    lua_createtable(state, 0, int(kPicoFields.size()));
    for (const PicoField& field : kPicoFields) {
        if (field.bytes == 0) {
            lua_pushboolean(state, block[field.offset] & field.bit);
        } else {
            quint32 value = 0;
            // Builds the number from its highest byte down: 0x2C at offset 4 and 0x01 at offset 5
            // give x = 300.
            for (int i = field.bytes - 1; i >= 0; --i)
                value = (value << 8) | block[size_t(field.offset + i)];
            lua_Integer result = value;
            // Offset 1 is the page. 255 lies outside the 0 to 7 a script can set, and in its place
            // the script gets the page the core reports.
            if (field.offset == 1 && value == 255)
                result = script.coreHost->picoPage();
            else if (field.minimum < 0)
                result = qint16(quint16(value));
            lua_pushinteger(state, result);
        }
        lua_setfield(state, -2, field.name);
    }
    return 1;
}

int inputSetPico(lua_State* state)
{
    ScriptInstance& script = ScriptInstance::of(state);
    script.chargeCall(state);
    luaL_checktype(state, 1, LUA_TTABLE);
    if (!picoLoaded(script))
        return scriptRefusal(state, "Pico is not loaded");
    if (!script.mayOverrideInput())
        return scriptRefusal(state, "Input override unavailable here");
    // Edited as a copy that starts from the earlier overrides, so fields add up over calls and an
    // error halfway through the table changes nothing.
    PicoInputOverride pico = script.pico;
    lua_settop(state, 1);
    lua_pushnil(state);
    while (lua_next(state, 1)) {
        script.chargeCall(state);
        if (lua_type(state, -2) != LUA_TSTRING)
            luaL_argerror(state, 1, "expected named Pico fields");
        size_t length = 0;
        const char* key = lua_tolstring(state, -2, &length);
        if (length > kMaxFieldName)
            luaL_argerror(state, 1, "string is too long");
        const PicoField* field = picoField(std::string_view(key, length));
        if (!field)
            luaL_argerror(state, 1, "unknown Pico field");
        if (field->bytes == 0) {
            const bool on = checkFlag(state, -1);
            // Marks the flag's own bit alone, because its neighbours in the byte are separate
            // fields that the script may not have named.
            pico.mask[field->offset] |= field->bit;
            pico.values[field->offset] = on ? quint8(pico.values[field->offset] | field->bit)
                                            : quint8(pico.values[field->offset] & ~field->bit);
        } else {
            if (lua_type(state, -1) == LUA_TSTRING)
                checkStringLength(state, -1, 32);
            int isInteger = 0;
            const lua_Integer value = lua_tointegerx(state, -1, &isInteger);
            if (!isInteger || value < field->minimum || value > field->maximum)
                luaL_error(state, "Pico input out of range");
            // A negative number wraps to two's complement and its low bytes are kept: dx = -2 is
            // stored as 0xFE, 0xFF, which inputGetPico turns back into -2.
            const quint32 bits = quint32(value);
            for (int i = 0; i < field->bytes; ++i) {
                pico.values[size_t(field->offset + i)] = quint8(bits >> (8 * i));
                // A number owns its bytes entirely, so they are masked whole; a partial mask would
                // mix its bits with those of another value.
                pico.mask[size_t(field->offset + i)] = 0xFF;
            }
        }
        lua_pop(state, 1);
    }
    script.pico = pico;
    lua_pushboolean(state, 1);
    return 1;
}
