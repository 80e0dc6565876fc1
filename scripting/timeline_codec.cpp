/*
 * Turns a Lua value into a compact byte string and back. Encoding walks the value inside a
 * protected call, writes a tag byte before each item and sorts table entries by their key bytes,
 * so the result does not depend on Lua's iteration order. Decoding uses one routine for two
 * passes: the first only checks the bytes, the second pushes the value. Both directions keep the
 * same limits on depth, nodes and string length, and the decoder accepts only the key order the
 * encoder produces.
 */
#include "scripting/timeline_codec.h"

#include <lauxlib.h>
#include <lua.h>

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// These numbers are written into the encoded bytes, so changing one makes existing values
// unreadable or gives them another meaning. They also decide key order: integer keys sort before
// string keys because 3 is below 5.
enum Tag : quint8 { NilTag = 0, FalseTag = 1, TrueTag = 2, IntegerTag = 3, FloatTag = 4, StringTag = 5, TableTag = 6 };
// Tells decodeValue which tags may appear. Nil is allowed only as the whole value, since a Lua
// table cannot hold it, and keys must be integers or strings.
enum Role { WholeValue, TableKey, TableValue };

// The finished encoding of one table, kept for when the same table turns up again. While complete
// is false the table is still being walked, so meeting it then means a cycle. Depth is 1 for an
// empty table, and nodes includes the table itself.
struct MemoEntry {
    QByteArray bytes;
    int depth = 0;
    int nodes = 0;
    bool complete = false;
};

// Failures are recorded in error and reported by returning false, not raised in Lua. The memo can
// use table addresses as keys because the root value stays on the stack during the walk and keeps
// its tables from being collected.
struct Encoder {
    QByteArray output;
    int nodes = 0;
    qint64 bytes = 0;
    QString error;
    QHash<const void*, MemoEntry> memo;

    // Keeps the first message only. It returns false so that callers can fail and return in one
    // statement.
    bool fail(const char* text)
    {
        if (error.isEmpty())
            error = QString::fromLatin1(text);
        return false;
    }

    bool countNode()
    {
        if (nodes >= TimelineCodec::kMaxNodes)
            return fail("Timeline value exceeds 512 nodes");
        ++nodes;
        return true;
    }

    // Counts bytes before they are written, so an oversized string is refused before it is copied.
    // The total covers the whole value, including entries still waiting to be sorted.
    bool reserve(qint64 size)
    {
        if (bytes + size > TimelineCodec::kMaxBytes)
            return fail("Timeline value exceeds 16 KiB");
        bytes += size;
        return true;
    }

    static void appendInteger(QByteArray& out, lua_Integer value)
    {
        char raw[8];
        qToLittleEndian<qint64>(qint64(value), raw);
        out.append(char(IntegerTag));
        out.append(raw, 8);
    }

    // The length is stored in 16 bits, so callers must check it against kMaxString first. "ab"
    // becomes the five bytes 5, 2, 0, 'a', 'b', matching the 3 + length they reserve.
    static void appendString(QByteArray& out, const char* text, size_t length)
    {
        char raw[2];
        qToLittleEndian<quint16>(quint16(length), raw);
        out.append(char(StringTag));
        out.append(raw, 2);
        out.append(text, qsizetype(length));
    }

    // Encodes the value at index (a node already counted) into out; depth
    // receives 1 for a scalar.
    bool encodeValue(lua_State* state, int index, int level, QByteArray& out, int& depth)
    {
        depth = 1;
        switch (lua_type(state, index)) {
        case LUA_TNIL:
            if (!reserve(1))
                return false;
            out.append(char(NilTag));
            return true;
        case LUA_TBOOLEAN:
            if (!reserve(1))
                return false;
            out.append(char(lua_toboolean(state, index) ? TrueTag : FalseTag));
            return true;
        case LUA_TNUMBER: {
            // Lua keeps integers and floats apart, and so does the encoding: 1 and 1.0 get
            // different tags and come back with their own subtype.
            if (lua_isinteger(state, index)) {
                if (!reserve(9))
                    return false;
                appendInteger(out, lua_tointeger(state, index));
                return true;
            }
            const double value = double(lua_tonumber(state, index));
            // Infinities and NaN are refused here because decodeValue rejects them too.
            if (!std::isfinite(value))
                return fail("Timeline numbers must be finite");
            if (!reserve(9))
                return false;
            char raw[8];
            std::memcpy(raw, &value, 8);
            out.append(char(FloatTag));
            out.append(raw, 8);
            return true;
        }
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(state, index, &length);
            if (length > size_t(TimelineCodec::kMaxString))
                return fail("Timeline strings cannot exceed 4096 bytes");
            if (!reserve(qint64(3 + length)))
                return false;
            appendString(out, text, length);
            return true;
        }
        case LUA_TTABLE:
            return encodeTable(state, index, level, out, depth);
        default:
            return fail("Unsupported timeline value type");
        }
    }

    bool encodeTable(lua_State* state, int index, int level, QByteArray& out, int& depth)
    {
        // lua_next pushes keys and values, which would shift a relative index.
        index = lua_absindex(state, index);
        const void* identity = lua_topointer(state, index);
        const auto found = memo.constFind(identity);
        // A table reached by several paths is encoded once and its bytes are appended again, but
        // each copy counts in full towards the limits. Decoding therefore gives separate tables
        // where the original shared one.
        if (found != memo.constEnd()) {
            const MemoEntry& entry = found.value();
            if (!entry.complete)
                return fail("Timeline tables cannot contain cycles");
            // A table of depth d at level n reaches level n + d - 1. With depth 3 it fits at level
            // 6, where 6 + 3 = 9 is allowed, but not at level 7, where the sum is 10.
            if (level + entry.depth > TimelineCodec::kMaxDepth + 1)
                return fail("Timeline value exceeds depth 8");
            // One is subtracted because the caller has already counted this table's own node. A
            // stored {true} has 3 nodes (table, key and value), so a repeat adds 2.
            if (entry.nodes - 1 > TimelineCodec::kMaxNodes - nodes)
                return fail("Timeline value exceeds 512 nodes");
            if (bytes + entry.bytes.size() > TimelineCodec::kMaxBytes)
                return fail("Timeline value exceeds 16 KiB");
            nodes += entry.nodes - 1;
            bytes += entry.bytes.size();
            out.append(entry.bytes);
            depth = entry.depth;
            return true;
        }
        // The unfinished entry must be in place before the children are walked, or a table
        // containing itself would recurse without end.
        memo.insert(identity, MemoEntry {});
        if (lua_getmetatable(state, index)) {
            lua_pop(state, 1);
            return fail("Timeline tables cannot have metatables");
        }
        if (!reserve(3))
            return false;
        // Steps back over this table's own node, counted by the caller, so that entry.nodes below
        // includes it.
        const int nodesBefore = nodes - 1;
        std::vector<std::pair<QByteArray, QByteArray>> pairs;
        depth = 1;
        lua_pushnil(state);
        while (lua_next(state, index)) {
            // Tested inside the loop, so an empty table is still allowed at the deepest level.
            // Each early exit here pops both the key and the value.
            if (level >= TimelineCodec::kMaxDepth) {
                lua_pop(state, 2);
                return fail("Timeline value exceeds depth 8");
            }
            if (!countNode() || !encodeKey(state, pairs) || !countNode()) {
                lua_pop(state, 2);
                return false;
            }
            int valueDepth = 1;
            // The reference into pairs stays valid during the recursion, because each nested table
            // fills its own vector.
            if (!encodeValue(state, -1, level + 1, pairs.back().second, valueDepth)) {
                lua_pop(state, 2);
                return false;
            }
            depth = std::max(depth, lua_type(state, -1) == LUA_TTABLE ? 1 + valueDepth : 2);
            // Pops the value only; lua_next needs the key to find the next entry.
            lua_pop(state, 1);
        }
        // Compares bytes as unsigned, as decodeValue does; plain char may be signed. Integer keys
        // are little-endian, so the order is not numeric: 256 starts with byte 0 and comes before
        // 1.
        std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
            return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                                                [](char x, char y) { return quint8(x) < quint8(y); });
        });
        QByteArray table;
        char count[2];
        // The count fits in 16 bits because the node limit is reached long before: 255 pairs
        // already use 1 + 2 * 255 = 511 of the 512 nodes.
        qToLittleEndian<quint16>(quint16(pairs.size()), count);
        table.append(char(TableTag));
        table.append(count, 2);
        for (const auto& pair : pairs) {
            table.append(pair.first);
            table.append(pair.second);
        }
        // Looked up again because nested tables have been added to the hash since the first
        // insert, which can move its entries.
        MemoEntry& entry = memo[identity];
        entry.bytes = table;
        entry.depth = depth;
        entry.nodes = nodes - nodesBefore;
        entry.complete = true;
        out.append(table);
        return true;
    }

    // Adds a pair with the encoded key and an empty value for the caller to fill. lua_tolstring is
    // called on real strings only, since it would convert a number key in place and confuse
    // lua_next.
    bool encodeKey(lua_State* state, std::vector<std::pair<QByteArray, QByteArray>>& pairs)
    {
        QByteArray key;
        if (lua_type(state, -2) == LUA_TNUMBER && lua_isinteger(state, -2)) {
            if (!reserve(9))
                return false;
            appendInteger(key, lua_tointeger(state, -2));
        } else if (lua_type(state, -2) == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(state, -2, &length);
            if (length > size_t(TimelineCodec::kMaxString))
                return fail("Timeline strings cannot exceed 4096 bytes");
            if (!reserve(qint64(3 + length)))
                return false;
            appendString(key, text, length);
        } else {
            return fail("Timeline table keys must be integers or strings");
        }
        pairs.emplace_back(std::move(key), QByteArray());
        return true;
    }
};

// Runs under lua_pcall, so an error raised by Lua ends here and not in the caller. The encoder is
// owned by TimelineCodec::encode and only borrowed through the light userdata.
int encodeTimelineRoot(lua_State* state)
{
    auto* encoder = static_cast<Encoder*>(lua_touserdata(state, 2));
    // Each open table keeps a key and a value on the stack, 16 slots for 8 levels, which this
    // reservation covers.
    if (!lua_checkstack(state, 24))
        luaL_error(state, "Timeline stack limit reached");
    int depth = 1;
    if (encoder->countNode())
        encoder->encodeValue(state, 1, 1, encoder->output, depth);
    return 0;
}

// A cursor over the encoded bytes. take moves forward only when enough bytes are left; otherwise
// it changes nothing.
struct Reader {
    const quint8* data;
    qsizetype left;

    bool take(qsizetype count, const quint8** at)
    {
        if (left < count)
            return false;
        *at = data;
        data += count;
        left -= count;
        return true;
    }
};

// With a null state it only checks the bytes; with a state it also pushes the value. A failure
// partway can leave half-built tables on the stack, so callers that push must check the bytes
// first.
bool decodeValue(Reader& reader, int level, int& budget, lua_State* state, Role role)
{
    if (level > TimelineCodec::kMaxDepth || --budget < 0)
        return false;
    const quint8* at = nullptr;
    if (!reader.take(1, &at))
        return false;
    const quint8 tag = *at;
    if (role == TableKey && tag != IntegerTag && tag != StringTag)
        return false;
    switch (tag) {
    case NilTag:
        if (role != WholeValue)
            return false;
        if (state)
            lua_pushnil(state);
        return true;
    case FalseTag:
    case TrueTag:
        if (state)
            lua_pushboolean(state, tag == TrueTag);
        return true;
    case IntegerTag:
        if (!reader.take(8, &at))
            return false;
        if (state)
            lua_pushinteger(state, lua_Integer(qFromLittleEndian<qint64>(at)));
        return true;
    case FloatTag: {
        if (!reader.take(8, &at))
            return false;
        double value = 0;
        std::memcpy(&value, at, 8);
        if (!std::isfinite(value))
            return false;
        if (state)
            lua_pushnumber(state, lua_Number(value));
        return true;
    }
    case StringTag: {
        if (!reader.take(2, &at))
            return false;
        const quint16 length = qFromLittleEndian<quint16>(at);
        if (length > TimelineCodec::kMaxString || !reader.take(length, &at))
            return false;
        if (state)
            lua_pushlstring(state, reinterpret_cast<const char*>(at), length);
        return true;
    }
    case TableTag: {
        if (!reader.take(2, &at))
            return false;
        const quint16 count = qFromLittleEndian<quint16>(at);
        // Each pair needs two nodes, so a count that cannot fit is refused before the table is
        // created. A count of 300 would need 600 nodes.
        if (budget < 2 * int(count))
            return false;
        if (state)
            lua_createtable(state, 0, int(count));
        const quint8* previous = nullptr;
        qsizetype previousLength = 0;
        for (quint16 i = 0; i < count; ++i) {
            const quint8* keyStart = reader.data;
            if (!decodeValue(reader, level + 1, budget, state, TableKey))
                return false;
            const qsizetype keyLength = reader.data - keyStart;
            // Each key, tag included, must be strictly greater than the one before. This refuses
            // duplicate keys as well as unsorted ones, so a table has only one valid order.
            if (previous
                && !std::lexicographical_compare(previous, previous + previousLength, keyStart, keyStart + keyLength))
                return false;
            previous = keyStart;
            previousLength = keyLength;
            if (!decodeValue(reader, level + 1, budget, state, TableValue))
                return false;
            // The key and value lie above the table, which is therefore at -3; rawset pops both.
            if (state)
                lua_rawset(state, -3);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

TimelineEncoding TimelineCodec::encode(lua_State* state, int index)
{
    Encoder encoder;
    TimelineEncoding result;
    // Made absolute before the pushes below move the top of the stack.
    index = lua_absindex(state, index);
    lua_pushcfunction(state, encodeTimelineRoot);
    lua_pushvalue(state, index);
    lua_pushlightuserdata(state, &encoder);
    result.status = lua_pcall(state, 2, 0, 0);
    // Set even when encoding failed, so the caller can charge for the work done. For {true} it is
    // 13 bytes plus 8 * 3 nodes, 37 in all.
    result.cost = encoder.bytes + 8 * qint64(encoder.nodes);
    result.error = encoder.error;
    // Output is handed over only on full success, so a partly encoded value never reaches the
    // caller.
    if (result.status == 0 && result.error.isEmpty())
        result.bytes = std::move(encoder.output);
    return result;
}

bool TimelineCodec::isValid(const QByteArray& bytes)
{
    Reader reader {reinterpret_cast<const quint8*>(bytes.constData()), bytes.size()};
    int budget = kMaxNodes;
    // Bytes left over after the value make it invalid. An empty array is invalid too, because
    // there is no tag to read.
    return decodeValue(reader, 1, budget, nullptr, WholeValue) && reader.left == 0;
}

int TimelineCodec::push(lua_State* state, const QByteArray& bytes)
{
    if (!lua_checkstack(state, 24))
        luaL_error(state, "Timeline stack limit reached");
    // Checking everything first means the second pass over the same bytes cannot fail, so its
    // result is ignored and exactly one value is pushed.
    if (!isValid(bytes))
        luaL_error(state, "Invalid timeline value");
    Reader reader {reinterpret_cast<const quint8*>(bytes.constData()), bytes.size()};
    int budget = kMaxNodes;
    decodeValue(reader, 1, budget, state, WholeValue);
    return 1;
}
