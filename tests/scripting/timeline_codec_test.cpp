// The timeline value's byte form: canonical encodings, every limit and the
// decoder's refusals.
#include "scripting/timeline_codec.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <gtest/gtest.h>

namespace {

class TimelineCodecTest : public ::testing::Test {
protected:
    // Each test owns a fresh Lua state. The standard libraries are needed because the expressions
    // call string.rep, setmetatable and math.huge.
    TimelineCodecTest() : state(luaL_newstate()) { luaL_openlibs(state); }
    ~TimelineCodecTest() override { lua_close(state); }

    // Encodes what the expression gives.
    TimelineEncoding encodeOf(const char* expression)
    {
        const std::string chunk = std::string("return ") + expression;
        // The chunk leaves its result on top of the stack, where encode reads it at index -1. This
        // is EXPECT and not ASSERT because a fatal assertion needs a function that returns void.
        EXPECT_EQ(luaL_dostring(state, chunk.c_str()), LUA_OK) << lua_tostring(state, -1);
        TimelineEncoding result = TimelineCodec::encode(state, -1);
        lua_settop(state, 0);
        return result;
    }

    QByteArray hexOf(const char* expression) { return encodeOf(expression).bytes.toHex(' '); }

    lua_State* state;
};

TEST_F(TimelineCodecTest, CanonicalBytes)
{
    // The first byte is the type: 00 nil, 01 false, 02 true, 03 integer, 04 float, 05 string, 06
    // table. Integers take 8 bytes, low byte first; string lengths and pair counts take 2.
    EXPECT_EQ(hexOf("nil"), "00");
    EXPECT_EQ(hexOf("{}"), "06 00 00");
    EXPECT_EQ(hexOf("2"), "03 02 00 00 00 00 00 00 00");
    EXPECT_EQ(hexOf("2.0").left(2), "04");
    EXPECT_EQ(hexOf("'ab'"), "05 02 00 61 62");
    // Pairs are sorted by the bytes of their encoded keys, not by number: 256 is stored as 00 01
    // and so comes before 1, stored as 01 00. String keys follow, since 05 is above 03.
    EXPECT_EQ(hexOf("{[1] = true, a = false, [256] = 1}"),
              "06 03 00 03 00 01 00 00 00 00 00 00 03 01 00 00 00 00 00 00 00 "
              "03 01 00 00 00 00 00 00 00 02 05 01 00 61 01");
    const TimelineEncoding small = encodeOf("{x = 1}");
    // The cost adds 8 for each node to the byte count. Here the table, its key and its value are 3
    // nodes in 3 + 4 + 9 = 16 bytes, which gives 40.
    EXPECT_EQ(small.cost, small.bytes.size() + 8 * 3);
}

TEST_F(TimelineCodecTest, LimitsGiveTheirTexts)
{
    // Most limits are tested on both sides. A table of 255 pairs has 1 + 2 * 255 = 511 nodes and
    // fits, while 256 pairs make 513. Eight nested tables pass, but a number inside the innermost
    // one is a ninth level. Four strings of 4096 bytes are each allowed, yet their text alone
    // fills 16 KiB before types, lengths and keys are added.
    const struct {
        const char* expression;
        const char* error;
    } cases[] = {
        {"(function() local t = {} for i = 1, 255 do t[i] = i end return t end)()", ""},
        {"(function() local t = {} for i = 1, 256 do t[i] = i end return t end)()", "Timeline value exceeds 512 nodes"},
        {"{{{{{{{{}}}}}}}}", ""},
        {"{{{{{{{{1}}}}}}}}", "Timeline value exceeds depth 8"},
        {"string.rep('a', 4096)", ""},
        {"string.rep('a', 4097)", "Timeline strings cannot exceed 4096 bytes"},
        {"{[string.rep('a', 4097)] = 1}", "Timeline strings cannot exceed 4096 bytes"},
        {"{string.rep('a', 4096), string.rep('b', 4096), string.rep('c', 4096), string.rep('d', 4096)}",
         "Timeline value exceeds 16 KiB"},
        {"0/0", "Timeline numbers must be finite"},
        {"{math.huge}", "Timeline numbers must be finite"},
        {"(function() local t = {} t.self = t return t end)()", "Timeline tables cannot contain cycles"},
        {"(function() local a, b = {}, {} a.b = b b.a = a return a end)()", "Timeline tables cannot contain cycles"},
        {"{setmetatable({}, {})}", "Timeline tables cannot have metatables"},
        {"{[1.5] = 1}", "Timeline table keys must be integers or strings"},
        {"{[true] = 1}", "Timeline table keys must be integers or strings"},
        {"{print}", "Unsupported timeline value type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const TimelineEncoding result = encodeOf(c.expression);
        // A refused value is reported by its text alone: status stays 0, and bytes is empty
        // exactly when there is an error, so no partial encoding comes out.
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.error, QString::fromLatin1(c.error));
        EXPECT_EQ(result.bytes.isEmpty(), *c.error != '\0');
    }
}

TEST_F(TimelineCodecTest, SharedSubtableIsWrittenAndCountedAtEachPlace)
{
    // Meeting the same table twice is not a cycle as long as it does not contain itself. The bytes
    // equal those of two separate tables, so decoding cannot bring the sharing back.
    const TimelineEncoding result = encodeOf("(function() local s = {1, 2} return {a = s, b = s} end)()");
    ASSERT_TRUE(result.error.isEmpty());
    const TimelineEncoding separate = encodeOf("{a = {1, 2}, b = {1, 2}}");
    EXPECT_EQ(result.bytes, separate.bytes);
    EXPECT_EQ(result.cost, separate.cost);
}

TEST_F(TimelineCodecTest, DecodingRoundTripsAndRefusesBadBytes)
{
    const TimelineEncoding value = encodeOf("{n = 1, f = 2.5, s = 'x', t = {true, false}}");
    ASSERT_TRUE(TimelineCodec::isValid(value.bytes));
    TimelineCodec::push(state, value.bytes);
    // Encoding the decoded value again compares the whole table at once; this works because equal
    // values have one canonical byte form.
    EXPECT_EQ(TimelineCodec::encode(state, -1).bytes, value.bytes);
    lua_settop(state, 0);

    // Keys must rise strictly, which rules out both repeats and a wrong order. A length of 01 10
    // means 0x1001, or 4097. Empty input is refused too, as even nil takes one byte.
    const QByteArray invalid[] = {
        QByteArray::fromHex("060100030100000000000000" "00"), // nil as a table value
        QByteArray::fromHex("0602000301000000000000000103010000000000000002"), // repeated key
        QByteArray::fromHex("0602000302000000000000000103010000000000000002"), // keys out of order
        QByteArray::fromHex("050110") + QByteArray(4097, 'a'), // string above 4096
        QByteArray::fromHex("04000000000000f07f"), // infinity
        QByteArray::fromHex("06ff00"), // more pairs than the node budget
        QByteArray::fromHex("0000"), // trailing byte
        QByteArray::fromHex("07"),
        QByteArray(),
    };
    for (const QByteArray& bytes : invalid) {
        SCOPED_TRACE(bytes.left(16).toHex().toStdString());
        EXPECT_FALSE(TimelineCodec::isValid(bytes));
    }
    // On bad bytes push raises a Lua error, so it runs under lua_pcall; an error outside a
    // protected call would end the process.
    lua_pushcfunction(state, [](lua_State* s) { return TimelineCodec::push(s, QByteArray::fromHex("0000")); });
    ASSERT_NE(lua_pcall(state, 0, 1, 0), LUA_OK);
    EXPECT_STREQ(lua_tostring(state, -1), "Invalid timeline value");
}

} // namespace
