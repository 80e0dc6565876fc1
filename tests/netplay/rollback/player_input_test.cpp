// The bytes each rollback player contributes, the merge of all players'
// inputs into the frame's input, and the local port a player sends.
#include "netplay/rollback/player_input.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <stdexcept>
#include <vector>

namespace {

// The flag with zero coordinates, which is what decoding and merging put in a device slot that
// nobody supplies.
constexpr quint64 kNoValue = FrameInput::kDeviceFlag;

// A record that decoding accepts, used as the base for single-byte changes. Byte 2 holds only the
// pen button, 0x08, and byte 3 the directions 0x05; the merge test relies on both.
PicoInputRecord validRecord()
{
    return {1, 3, 0x08, 0x05, 0x10, 1, 0x20, 2, 0, 0, 4, 0, 0, 0, 0, 0, 2, 0, 0, 10, 1};
}

// Builds an entry as decoding would leave it: the player's own pad and device sit in slot 0
// whatever the role, and the role alone decides which port they feed in the merge.
RollbackPlayerInput player(int role, quint16 pad, quint64 device = kNoValue)
{
    RollbackPlayerInput entry {role, {}};
    entry.input.pads[0] = pad;
    entry.input.devices = {device, kNoValue, kNoValue};
    return entry;
}

quint64 motion(int x, int y)
{
    // Narrowing each half to 16 unsigned bits stops a negative x from spreading into y: motion(-1,
    // 0) is 0xFFFF and motion(3, 4) is 0x00040003.
    return quint64(quint16(qint16(y))) << 16 | quint16(qint16(x));
}

std::vector<quint8> encoded(const FrameInput& local, int port, int size)
{
    // Filled with 0xAA beforehand so that a byte the encoder fails to write shows up in the
    // comparison.
    std::vector<quint8> bytes(size_t(size), 0xAA);
    encodePlayerInput(local, port, size, bytes.data());
    return bytes;
}

TEST(PlayerInput, EncodesThePortAndDecodesIntoTheFirstSlots)
{
    FrameInput local;
    local.pads = {0x0001, 0xBEEF};
    local.devices = {0, kNoValue | 0xFFF0'0010, 0};
    local.pico = validRecord();
    const std::vector<quint8> plain = encoded(local, 1, PlayerInputBytes::kPlainSize);
    // The pad and the low 32 bits of the device word are big-endian, and the last byte carries the
    // flag. Only port index 1 is sent, so the 0x0001 of port 0 does not appear.
    EXPECT_EQ(plain, (std::vector<quint8> {0xBE, 0xEF, 0xFF, 0xF0, 0x00, 0x10, 0x01}));
    const FrameInput decoded = decodePlayerInput(plain.data(), PlayerInputBytes::kPlainSize);
    // The bytes do not say which port they came from. The decoder fills slot 0 and marks the other
    // two devices as having no value.
    EXPECT_EQ(decoded.pads[0], 0xBEEF);
    EXPECT_EQ(decoded.devices, (std::array<quint64, 3> {kNoValue | 0xFFF0'0010, kNoValue, kNoValue}));
    EXPECT_FALSE(decoded.hasPico());

    const std::vector<quint8> pico = encoded(local, 0, PlayerInputBytes::kPicoSize);
    // The record follows the seven plain bytes unchanged, so the longer form is the shorter one
    // with the record appended.
    EXPECT_TRUE(std::equal(local.pico.begin(), local.pico.end(), pico.begin() + 7));
    EXPECT_EQ(decodePlayerInput(pico.data(), PlayerInputBytes::kPicoSize).pico, local.pico);

    // Without a local record the record bytes are zero, whatever was there.
    local.pico = {};
    const std::vector<quint8> absent = encoded(local, 0, PlayerInputBytes::kPicoSize);
    EXPECT_TRUE(std::all_of(absent.begin() + 7, absent.end(), [](quint8 b) { return b == 0; }));
    // Here a zeroed record is legal and means absent, unlike in the 72-byte frame packet, because
    // a player's input size is fixed and cannot shrink when there is no record.
    EXPECT_NO_THROW(decodePlayerInput(absent.data(), PlayerInputBytes::kPicoSize));
}

TEST(PlayerInput, IgnoresTheUnusedBitsOfTheFlagByte)
{
    // 0xFE sets every bit but the lowest. Only that one is the flag, so the device word is 0 and
    // not kNoValue.
    const quint8 bytes[] = {0, 0, 0, 0, 0, 0, 0xFE};
    EXPECT_EQ(decodePlayerInput(bytes, PlayerInputBytes::kPlainSize).devices[0], 0u);
}

TEST(PlayerInput, RefusesABadPicoRecordWithTheOneText)
{
    struct Case {
        const char* name;
        int index;
        quint8 value;
    };
    const Case cases[] = {
        {"kind 2", 0, 2},     {"absent with a byte", 5, 1}, {"page 8", 1, 8},
        {"byte 11", 11, 1},   {"byte 21", 21, 1},           {"direction 16", 3, 16},
    };
    for (const Case& item : cases) {
        // The base record is picked by the case's name, so renaming that entry would change what
        // it tests. It starts from an empty record, where kind 0 with any byte set is refused.
        PicoInputRecord record = std::string_view(item.name) == "absent with a byte" ? PicoInputRecord {} : validRecord();
        record[item.index] = item.value;
        std::vector<quint8> bytes(PlayerInputBytes::kPicoSize, 0);
        std::copy(record.begin(), record.end(), bytes.begin() + 7);
        try {
            decodePlayerInput(bytes.data(), PlayerInputBytes::kPicoSize);
            ADD_FAILURE() << item.name << " was accepted";
        } catch (const std::runtime_error& error) {
            // Only std::runtime_error is caught here; another exception type would escape and fail
            // the test. The text must be the same whichever byte is at fault.
            EXPECT_STREQ(error.what(), "Invalid Pico network input") << item.name;
        }
    }
}

TEST(PlayerInputMerge, OrsButtonsByRoleAndCancelsOpposingDirections)
{
    struct Case {
        const char* name;
        std::vector<RollbackPlayerInput> players;
        std::array<quint16, 8> pads;
    };
    // Pads of the same role are ORed first and opposing bits cancelled afterwards, both being
    // cleared. In the first case 0x10 | 0x21 = 0x31, and dropping bits 4 and 5 leaves 0x01. Role r
    // feeds pads[r - 1]; roles outside 1 to 8 are ignored.
    const Case cases[] = {
        {"4 and 5 from two players cancel", {player(1, 0x10), player(1, 0x21)}, {0x01}},
        {"4 and 5 from one player cancel", {player(1, 0x31)}, {0x01}},
        {"6 and 7 cancel, 4 stays", {player(2, 0xD0)}, {0, 0x10}},
        {"roles pick the port", {player(2, 0x01), player(8, 0x02), player(3, 0x04)}, {0, 0x01, 0x04, 0, 0, 0, 0, 0x02}},
        {"spectators and strange roles count for nothing", {player(0, 0xFF), player(9, 0xFF), player(-1, 0xFF)}, {}},
    };
    for (const Case& item : cases)
        EXPECT_EQ(mergeFrameInputs(item.players, 0).pads, item.pads) << item.name;
}

TEST(PlayerInputMerge, SumsRelativeMotionAndLetsTheLastAbsoluteWordWin)
{
    struct Case {
        const char* name;
        std::vector<RollbackPlayerInput> players;
        quint32 relativeMask;
        std::array<quint64, 3> devices;
    };
    // Bit k of the mask makes device k relative, so 4 selects the third. Relative words are summed
    // per axis and then clamped: 200 + 100 becomes 255, while -3 + 1 stays -2. On an absolute port
    // a word with the flag set does not replace an earlier value, so 0x20 survives the flagged 7
    // after it.
    const Case cases[] = {
        {"+200 and +100 clamp to +255", {player(1, 0, motion(200, -3)), player(1, 0, motion(100, 1))}, 1,
         {motion(255, -2), kNoValue, kNoValue}},
        {"-200 and -100 clamp to -255", {player(2, 0, motion(-200, -200)), player(2, 0, motion(-100, -100))}, 2,
         {kNoValue, motion(-255, -255), kNoValue}},
        {"a relative port without a contributor reads no motion", {player(1, 0, 5)}, 4, {5, kNoValue, 0}},
        {"the last absolute word wins", {player(3, 0, 0x10), player(3, 0, 0x20), player(3, 0, kNoValue | 7)}, 0,
         {kNoValue, kNoValue, 0x20}},
        {"roles above 3 feed no device", {player(4, 0, 0x99)}, 0, {kNoValue, kNoValue, kNoValue}},
        {"the flag bit of a motion word is not kept", {player(1, 0, kNoValue | motion(3, 4))}, 1,
         {motion(3, 4), kNoValue, kNoValue}},
    };
    for (const Case& item : cases)
        EXPECT_EQ(mergeFrameInputs(item.players, item.relativeMask).devices, item.devices) << item.name;
}

TEST(PlayerInputMerge, KeepsTheLastPicoRecordWithEveryonesDirectionsAndButton)
{
    RollbackPlayerInput first = player(1, 0);
    first.input.pico = validRecord(); // direction 0b0101, pen button set
    RollbackPlayerInput second = player(1, 0);
    second.input.pico = validRecord();
    second.input.pico[1] = 6;
    second.input.pico[2] = 0x03; // no pen button
    second.input.pico[3] = 0x02; // opposes bit 0 of the first
    RollbackPlayerInput notFirst = player(2, 0);
    notFirst.input.pico = validRecord();
    notFirst.input.pico[1] = 7;
    notFirst.input.pico[3] = 0x08;

    // The later role 1 record supplies the page, 6. The pen button is gathered from both records,
    // 0x03 | 0x08 = 0x0B. Directions combine to 0x05 | 0x02 = 0x07, where bits 0 and 1 oppose and
    // cancel, leaving 0x04. The last player has no record and does not erase the result.
    const FrameInput merged = mergeFrameInputs(std::vector {first, second, notFirst, player(1, 0)}, 0);
    EXPECT_EQ(merged.pico[1], 6);
    EXPECT_EQ(merged.pico[2], 0x0B);
    EXPECT_EQ(merged.pico[3], 0x04);
    EXPECT_TRUE(isValidPicoRecord(merged.pico));

    // Only role 1 contributes a record, so a lone role 2 leaves the frame without one.
    EXPECT_FALSE(mergeFrameInputs(std::vector {notFirst}, 0).hasPico());
}

QJsonObject topology(int adapter, const QJsonArray& controllers)
{
    return {{"adapter", adapter}, {"controllers", controllers}};
}

QJsonObject controller(int kind, bool connected)
{
    return {{"kind", kind}, {"connected", connected}};
}

// The expected ports are zero-based. Player p's own entry is controllers[p - 1], and the port sent
// is the first connected one of the same kind.
TEST(InputPortForPlayer, FollowsTheControllerKinds)
{
    const QJsonArray guns {controller(1, true), controller(1, true), controller(4, true)};
    // Player 2's own controller is disconnected here, so the search goes on to index 2, the first
    // connected one of kind 1.
    const QJsonArray laterGun {controller(0, true), controller(1, false), controller(1, true)};
    struct Case {
        const char* name;
        int player;
        QJsonObject topology;
        int port;
    };
    // With guns, player 3's kind 4 occurs only at index 2, so that port is sent. When no
    // controller of the kind is connected the player's own index is used, 1 for player 2. Port 0
    // is the fallback for an adapter other than 0, a missing adapter key, a list too short for the
    // player, an unsupported or missing kind, and a player number outside the handled range.
    const Case cases[] = {
        {"player 2 shares port 1's kind", 2, topology(0, guns), 0},
        {"player 3 alone with its kind", 3, topology(0, guns), 2},
        {"pads always send port 1", 2, topology(0, {controller(0, true), controller(0, true)}), 0},
        {"first connected of the kind", 2, topology(0, laterGun), 2},
        {"none connected: its own port", 2, topology(0, {controller(1, false), controller(1, false)}), 1},
        {"an adapter", 2, topology(1, guns), 0},
        {"no adapter key", 2, QJsonObject {{"controllers", guns}}, 0},
        {"too few controllers", 3, topology(0, {controller(1, true)}), 0},
        {"kind 7", 2, topology(0, {controller(7, true), controller(7, true)}), 0},
        {"kind missing", 2, topology(0, {QJsonObject {}, QJsonObject {{"connected", true}}}), 0},
        {"player 4", 4, topology(0, {controller(1, true), controller(1, true), controller(1, true), controller(1, true)}), 0},
        {"player 0", 0, topology(0, guns), 0},
    };
    for (const Case& item : cases)
        EXPECT_EQ(inputPortForPlayer(item.player, item.topology), item.port) << item.name;
}

} // namespace
