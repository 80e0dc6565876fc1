// The netplay payloads as outside bytes: the host snapshot and the rewind
// preview readers with their limits, the JSON commands a host accepts from
// its peers, the input and run timer values, and the bounded picture reader.
#include "session/netplay_payloads.h"

#include "netplay/rollback/frame_input.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <optional>

namespace {

// Qt's big-endian writer makes the bytes independent of the machine, as the length in front of the
// JSON needs.
QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Without the spaces of the indented form, the byte counts that the limits are tested with can be
// worked out exactly.
QByteArray compact(const QJsonObject& json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// Well above the smallest state a reader accepts, which is 128 bytes. The values step by 7 and run
// through all 256 before they repeat, so a shifted or shortened copy would not compare equal.
QByteArray stateBytes()
{
    QByteArray state(4096, '\0');
    for (qsizetype k = 0; k < state.size(); ++k)
        state[k] = char(k * 7);
    return state;
}

// The epoch is a QJsonValue, so that the cases can pass the valid text form as well as a plain
// number.
QJsonObject snapshotJson(const QJsonValue& epoch)
{
    return QJsonObject {{"epoch", epoch}, {"configuration", QJsonObject {{"coreVersion", "1"}}}};
}

// Builds a payload by hand, past the writer and its care: four bytes of JSON length, the JSON,
// then the compressed state. The refused cases need combinations the writer would not produce.
QByteArray snapshotOf(const QByteArray& json, const QByteArray& compressedState)
{
    return bigEndian32(quint32(json.size())) + json + compressedState;
}

QByteArray png(const QImage& image)
{
    return pictureBytes(image, "png");
}

QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

TEST(NetplayPayloads, ASnapshotIsReadOnlyWithinItsLimits)
{
    const QByteArray state = stateBytes();
    const QByteArray good = writeNetplaySnapshot(snapshotJson("12"), state);
    NetplaySnapshotParts parts;
    ASSERT_TRUE(readNetplaySnapshot(good, parts));
    EXPECT_EQ(parts.epoch, 12u);
    EXPECT_EQ(parts.state, state);
    EXPECT_EQ(parts.configuration.value("coreVersion").toString(), "1");

    const QByteArray json = compact(snapshotJson("12"));
    // qCompress puts the uncompressed size in front as four big-endian bytes. Overwriting them
    // with 128 MiB + 1 changes the declared size only, so the reader has to refuse by that number
    // before it makes room for the data.
    QByteArray hugeDeclared = qCompress(state, 1);
    qToBigEndian<quint32>(134217729, hugeDeclared.data());
    struct Case {
        const char* what;
        QByteArray payload;
    };
    // Each payload breaks one rule. The JSON of 4 MiB + 1 is really there in full, so the limit
    // refuses it and not missing data. In the next case the length claims five bytes more than the
    // JSON while only four follow, one too few.
    const Case cases[] = {
        {"seven bytes", good.left(7)},
        {"JSON above 4 MiB", bigEndian32(4194305) + QByteArray(4194305 + 8, ' ')},
        {"JSON beyond the payload", bigEndian32(quint32(json.size()) + 5) + json + qCompress(state, 1).left(4)},
        {"state declared above 128 MiB", snapshotOf(json, hugeDeclared)},
        {"epoch 0", snapshotOf(compact(snapshotJson("0")), qCompress(state, 1))},
        {"epoch as a number", snapshotOf(compact(snapshotJson(12)), qCompress(state, 1))},
        {"no configuration", snapshotOf(R"({"epoch":"3"})", qCompress(state, 1))},
        {"JSON array", snapshotOf("[1,2]", qCompress(state, 1))},
        {"state below 128 bytes", snapshotOf(json, qCompress(QByteArray(100, 'x'), 1))},
        {"state not zlib", snapshotOf(json, bigEndian32(4096) + QByteArray(64, 'z'))},
    };
    for (const Case& item : cases) {
        // A fresh object for each case: the epoch must still be 0 afterwards, so a refused payload
        // does not leave its epoch behind.
        NetplaySnapshotParts refused;
        EXPECT_FALSE(readNetplaySnapshot(item.payload, refused)) << item.what;
        EXPECT_EQ(refused.epoch, 0u) << item.what;
    }
}

TEST(NetplayPayloads, AnOversizedSnapshotLeavesItsPictureOut)
{
    QJsonObject json = snapshotJson("4");
    // The picture text alone fills the 4 MiB, so any other key takes the JSON over the limit. The
    // writer then drops the picture with the two values that describe it and keeps the rest, and
    // the reader accepts the result.
    json.insert("image", QString(4194304, QLatin1Char('A')));
    json.insert("aspect", 1.5);
    json.insert("linkPreview", "AAAA");
    json.insert("paused", true);
    NetplaySnapshotParts parts;
    ASSERT_TRUE(readNetplaySnapshot(writeNetplaySnapshot(json, stateBytes()), parts));
    EXPECT_FALSE(parts.json.contains("image"));
    EXPECT_FALSE(parts.json.contains("aspect"));
    EXPECT_FALSE(parts.json.contains("linkPreview"));
    EXPECT_TRUE(parts.json.value("paused").toBool());
}

TEST(NetplayPayloads, APreviewIsReadOnlyWithItsEpochAndProgress)
{
    const QJsonObject json {{"epoch", "9"}, {"remaining", 400}, {"total", 1000}, {"aspect", 1.25}};
    RewindPreviewParts parts;
    ASSERT_TRUE(readRewindPreview(writeRewindPreview(json, "pixels"), parts));
    EXPECT_EQ(parts.epoch, 9u);
    EXPECT_EQ(parts.remaining, 400);
    EXPECT_EQ(parts.total, 1000);
    EXPECT_EQ(parts.picture, "pixels");
    // The same object is read into again, so an empty picture has to replace the earlier one and
    // not leave it standing.
    ASSERT_TRUE(readRewindPreview(writeRewindPreview(json, {}), parts));
    EXPECT_TRUE(parts.picture.isEmpty());

    // Changes one key in a copy of the valid JSON, so each refusal has a single cause.
    const auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject changed = json;
        changed.insert(key, value);
        return writeRewindPreview(changed, {});
    };
    QJsonObject padded = json;
    // The 9 is what the new key costs besides its text: a comma, "pad" with its quotes, a colon
    // and two more quotes, 1 + 5 + 1 + 2. The result is exactly 1024 bytes, the largest size
    // accepted, and one more letter makes it 1025.
    padded.insert("pad", QString(1024 - compact(json).size() - 9, QLatin1Char('p')));
    ASSERT_EQ(compact(padded).size(), 1024);
    EXPECT_TRUE(readRewindPreview(writeRewindPreview(padded, {}), parts)) << "1024 JSON bytes";
    padded.insert("pad", padded.value("pad").toString() + QLatin1Char('p'));
    const QByteArray message = writeRewindPreview(json, {});
    struct Case {
        const char* what;
        QByteArray message;
    };
    // The message has no picture, so its last byte belongs to the JSON. Leaving out that byte
    // makes the stated length reach past the end.
    const Case cases[] = {
        {"three bytes", message.left(3)},
        {"1025 JSON bytes", writeRewindPreview(padded, {})},
        {"JSON beyond the message", message.left(message.size() - 1)},
        {"remaining above total", with("remaining", 1001)},
        {"negative remaining", with("remaining", -1)},
        {"fractional total", with("total", 1000.5)},
        {"epoch as a number", with("epoch", 9)},
        {"total as text", with("total", "1000")},
    };
    for (const Case& item : cases)
        EXPECT_FALSE(readRewindPreview(item.message, parts)) << item.what;
}

TEST(NetplayPayloads, TheRunTimerNeedsBothValues)
{
    QJsonObject json;
    // The largest 64-bit value cannot be held exactly by a JSON number read as a double, so it has
    // to travel as text to come back unchanged.
    writeRunTimerJson(json, 18446744073709551615ull, 42);
    quint64 frames = 0;
    quint64 ticks = 0;
    ASSERT_TRUE(readRunTimerJson(json, frames, ticks));
    EXPECT_EQ(frames, 18446744073709551615ull);
    EXPECT_EQ(ticks, 42u);
    // A plain number replaces the text and makes this one value invalid. The frames are still good
    // in the JSON, yet the variable has to keep its 7.
    json.insert("runTicks", 43);
    frames = ticks = 7;
    EXPECT_FALSE(readRunTimerJson(json, frames, ticks));
    EXPECT_EQ(frames, 7u) << "neither is taken";
}

TEST(NetplayPayloads, TheInputReachesOnlyThePortsTheDisplayShows)
{
    PortInputSnapshot host {};
    // Writes one port's record into the flat snapshot, at port times the record size. memcpy is
    // used because the 16-bit fields need not lie at aligned addresses.
    const auto put = [](PortInputSnapshot& snapshot, int port, quint8 device, quint16 buttons, qint16 x, qint16 y,
                        quint8 flag) {
        quint8* base = snapshot.data() + port * PortInputRecord::kSize;
        base[PortInputRecord::kDeviceCode] = device;
        std::memcpy(base + PortInputRecord::kButtons, &buttons, 2);
        std::memcpy(base + PortInputRecord::kX, &x, 2);
        std::memcpy(base + PortInputRecord::kY, &y, 2);
        base[PortInputRecord::kOffScreen] = flag;
    };
    // Three ports in use with different values. Port 5 is the one the guest will not show.
    put(host, 0, 3, 0x0A0F, -300, 120, 1);
    put(host, 1, 1, 0x0101, 0, 0, 0);
    put(host, 5, 1, 0x8001, 0, 0, 0);
    QJsonObject json;
    writeInputJson(json, host);
    ASSERT_EQ(json.value("input").toString().size(), 56);
    FrameInput packet;
    ASSERT_TRUE(decodeFrameInput(QByteArray::fromBase64(json.value("input").toString().toLatin1()), packet));
    EXPECT_EQ(packet.pads[0], 0x0A0F);
    // Three values share one number: the flag at bit 32, y from bit 16 and x in the low 16 bits.
    // The cast keeps the negative x from spreading into the others: -300 becomes 65236, or 0xFED4.
    EXPECT_EQ(packet.devices[0], quint64(1) << 32 | quint64(120) << 16 | quint16(-300));
    EXPECT_FALSE(packet.hasPico());

    // The guest's display: port 5 shows nothing, so it takes nothing.
    PortInputSnapshot guest {};
    // The guest has the same devices on ports 0 and 1 but no input yet, so whatever appears there
    // after merging came from the host.
    put(guest, 0, 3, 0, 0, 0, 0);
    put(guest, 1, 1, 0, 0, 0, 0);
    ASSERT_TRUE(mergeInputJson(json, guest));
    PortInputSnapshot expected = host;
    // Expected is the host's snapshot with port 5 cleared, so its buttons 0x8001 must not come
    // through.
    put(expected, 5, 0, 0, 0, 0, 0);
    EXPECT_EQ(guest, expected);

    const PortInputSnapshot before = guest;
    // One character short, the right length but not Base64, and empty. Each must be refused
    // without changing a byte of the guest's input.
    for (const QString& bad : {json.value("input").toString().left(55), QString(56, QLatin1Char('!')), QString()}) {
        EXPECT_FALSE(mergeInputJson(QJsonObject {{"input", bad}}, guest));
        EXPECT_EQ(guest, before);
    }
}

// The declared size decides before any pixel is decoded.
TEST(NetplayPayloads, PicturesAboveTwoThousandAndFortyEightAreNotDecoded)
{
    // 2048 is still allowed, and 2049 is refused for the width and the height separately.
    EXPECT_EQ(readBoundedPicture(png(filled(2048, 16))).size(), QSize(2048, 16));
    EXPECT_EQ(readBoundedPicture(pictureBytes(filled(320, 240), "jpeg", 65)).size(), QSize(320, 240));
    EXPECT_TRUE(readBoundedPicture(png(filled(2049, 16))).isNull());
    EXPECT_TRUE(readBoundedPicture(png(filled(16, 2049))).isNull());

    // A PNG whose header declares 4096 x 4096 over the pixels of a small one.
    QByteArray forged = png(filled(16, 16));
    // In a PNG, width and height are big-endian at offsets 16 and 20, after the signature, the
    // chunk length and the chunk type.
    qToBigEndian<quint32>(4096, forged.data() + 16);
    qToBigEndian<quint32>(4096, forged.data() + 20);
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12, and is
    // stored at offset 29. Without a new one the picture could be refused for a wrong checksum,
    // and the size limit would go untested.
    const uLong chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(forged.constData() + 12), 17);
    qToBigEndian<quint32>(quint32(chunkCrc), forged.data() + 29);
    QBuffer forgedBuffer(&forged);
    ASSERT_TRUE(forgedBuffer.open(QIODevice::ReadOnly));
    ASSERT_EQ(QImageReader(&forgedBuffer, "png").size(), QSize(4096, 4096)) << "a header that reads as it says";
    EXPECT_TRUE(readBoundedPicture(forged).isNull());

    QByteArray bmp;
    QBuffer buffer(&bmp);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    filled(8, 8).save(&buffer, "BMP");
    EXPECT_TRUE(readBoundedPicture(bmp).isNull()) << "only PNG and JPEG";
    // 40 bytes hold the whole header, which ends at byte 33, but not the pixels. A good size alone
    // does not make a picture.
    EXPECT_TRUE(readBoundedPicture(png(filled(16, 16)).left(40)).isNull());
}

TEST(NetplayPayloads, AHostTakesOnlyForwardedCommandsWithinTheirLimits)
{
    const auto command = [](const QJsonObject& json) { return readNetworkCommand(compact(json)); };
    const auto kind = [&](int type, int value) { return command(QJsonObject {{"type", type}, {"value", value}}); };
    struct Case {
        const char* what;
        std::optional<SessionCommand> read;
        bool accepted;
    };
    // The port takes the low three bits and the device the bits above: device 6 on port 1 is 1 |
    // 48 = 49, and device 1 on port 7 is 15.
    const auto portDevice = [&](int port, int device) { return kind(12, port | device << 3); };
    // The limits are tested on both sides, the last accepted value next to the first refused one.
    // For type 33, bits 0 and 2 exclude each other and so do bits 1 and 3: 5 and 10 contradict
    // themselves, while 9 sets one bit of each pair. A missing value is accepted, but one of the
    // wrong type is not.
    const Case cases[] = {
        {"reset", kind(3, 0), true},
        {"slot 9", kind(15, 9), true},
        {"slot 10", kind(15, 10), false},
        {"slot -1", kind(16, -1), false},
        {"region 3", kind(5, 3), true},
        {"region 4", kind(5, 4), false},
        {"port flag 15", kind(10, 15), true},
        {"port flag 16", kind(11, 16), false},
        {"Sega CD on and off", kind(33, 5), false},
        {"32X on and off", kind(33, 10), false},
        {"Sega CD on, 32X off", kind(33, 9), true},
        {"attach 16", kind(33, 16), false},
        {"device 6 on port 0", portDevice(0, 6), true},
        {"device 6 on port 1", portDevice(1, 6), false},
        {"device 2 on port 3", portDevice(3, 2), true},
        {"device 2 on port 1", portDevice(1, 2), false},
        {"device 1 on port 7", portDevice(7, 1), true},
        {"device 7 on port 0", portDevice(0, 7), false},
        {"NTSC filter, a local setting", kind(6, 1), false},
        {"netplay start", kind(34, 1), false},
        {"no type", command(QJsonObject {{"value", 1}}), false},
        {"no value", command(QJsonObject {{"type", 13}}), true},
        {"fractional value", command(QJsonObject {{"type", 3}, {"value", 0.5}}), false},
        {"value as text", command(QJsonObject {{"type", 3}, {"value", "0"}}), false},
        {"not JSON", readNetworkCommand("{\"type\":3"), false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(item.read.has_value(), item.accepted) << item.what;
        if (item.read) {
            EXPECT_TRUE(item.read->fromNetwork) << item.what;
        }
    }
    // Checked first because the next line reads through the optional, which must not be empty.
    ASSERT_TRUE(portDevice(0, 6));
    EXPECT_EQ(portDevice(0, 6)->intArg, 48);

    // The padding alone is 64 KiB, so the whole is above the limit although the command in it
    // would be accepted at a normal size.
    const QByteArray padded = compact(QJsonObject {{"type", 3}, {"pad", QString(65536, QLatin1Char('p'))}});
    EXPECT_FALSE(readNetworkCommand(padded)) << "above 64 KiB";
}

TEST(NetplayPayloads, OneBadCheatRefusesTheWholeList)
{
    // The parameters are QJsonValue, so that a case can put a number where text or a boolean
    // belongs.
    const auto cheat = [](const QJsonValue& code, const QJsonValue& description, const QJsonValue& enabled) {
        return QJsonObject {{"code", code}, {"description", description}, {"enabled", enabled}};
    };
    const QJsonObject good = cheat("FF0003:0005", "жизни", true);
    const auto list = [](const QJsonArray& cheats) {
        return compact(QJsonObject {{"type", 14}, {"value", 0}, {"cheats", cheats}});
    };
    const std::optional<SessionCommand> read = readNetworkCommand(list({good, cheat("FF0005:0001", "", false)}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, 14);
    // An empty description is allowed, and a cheat that is switched off stays in the list, in its
    // place.
    EXPECT_EQ(read->cheats, (CheatList {CheatEntry {"FF0003:0005", QStringLiteral("жизни"), true},
                                        CheatEntry {"FF0005:0001", "", false}}));

    QJsonArray many;
    // One entry takes about 64 bytes, so 4096 of them come to roughly 260 KB. A cheat list
    // therefore has a larger size limit than the other commands, and the number of entries is what
    // bounds it.
    for (int k = 0; k < 4096; ++k)
        many.append(good);
    EXPECT_TRUE(readNetworkCommand(list(many))) << "4096 cheats, above 64 KiB";
    // One entry more, added before the table below is built, gives the list of 4097.
    many.append(good);
    const struct {
        const char* what;
        QByteArray bytes;
    } refused[] = {
        {"enabled 1", list({good, cheat("FF0005:0001", "", 1)})},
        {"4097 cheats", list(many)},
        {"code of 4096", list({cheat(QString(4096, QLatin1Char('F')), "", true)})},
        {"description of 257", list({cheat("FF0003:0005", QString(257, QLatin1Char('d')), true)})},
        {"code as a number", list({cheat(5, "", true)})},
        {"not an object", list({good, 3})},
        {"no list", compact(QJsonObject {{"type", 14}})},
    };
    for (const auto& item : refused)
        EXPECT_FALSE(readNetworkCommand(item.bytes)) << item.what;
    // The counterpart to the refused lengths: a code of 4095 and a description of 256 characters
    // are the longest accepted, here both in one cheat.
    const QJsonObject longest = cheat(QString(4095, QLatin1Char('F')), QString(256, QLatin1Char('d')), true);
    EXPECT_TRUE(readNetworkCommand(list({longest})));
}

TEST(NetplayPayloads, HeldKeyCommandsCarryZeroOrOne)
{
    // -1 stands for anything that is not a valid held key command. 1.0 counts as 1, but 2, text
    // and a missing value do not count. Type 40 is refused between 39 and 41, so the types cannot
    // be tested as a range.
    const struct {
        const char* json;
        int value;
    } cases[] = {
        {R"({"type":41,"value":0})", 0},
        {R"({"type":38,"value":1})", 1},
        {R"({"type":39,"value":1.0})", 1},
        {R"({"type":39,"value":2})", -1},
        {R"({"type":39,"value":"1"})", -1},
        {R"({"type":39})", -1},
        {R"({"value":1})", -1},
        {R"({"type":40,"value":1})", -1},
        {R"([38,1])", -1},
    };
    for (const auto& item : cases)
        EXPECT_EQ(heldInputCommandValue(item.json), item.value) << item.json;
    // Without the padding this would read as 1. Being above 64 KiB is the only reason for the -1.
    QByteArray padded = R"({"type":38,"value":1,"pad":")" + QByteArray(65536, 'p') + "\"}";
    EXPECT_EQ(heldInputCommandValue(padded), -1);
}

} // namespace
