// The frame input packet a host's snapshot carries, and the input handed to
// the console.
#include "netplay/rollback/frame_input.h"

#include "core/core_host.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {

// The words are chosen to expose swapped bytes or slots. The first device word has y -2 in its
// upper half and x 3 in its lower, the second only the flag, and the third is the largest word
// accepted.
FrameInput sampleInput()
{
    FrameInput input;
    input.pads = {0x0001, 0x0810, 0, 0xFFFF, 0, 0, 0x0100, 0x8000};
    input.devices = {0x00000000'FFFE0003, FrameInput::kDeviceFlag, FrameInput::kDeviceLimit - 1};
    return input;
}

// Each byte with an upper limit sits at that limit, such as 31 for byte 2, 10 for byte 19 and 1
// for byte 20, so the refusal cases can go one step past it. Bytes after the listed 21 stay zero,
// as decoding requires.
FrameInput sampleWithPico()
{
    FrameInput input = sampleInput();
    input.pico = {1, 255, 31, 15, 0xAB, 3, 0xCD, 3, 0x12, 0x34, 31, 0, 9, 9, 9, 9, 7, 0xEE, 0xFF, 10, 1};
    return input;
}

QByteArray withDevice(QByteArray packet, int slot, quint64 word)
{
    // Eight 16-bit pads fill the first 16 bytes, so slot 2 starts at 16 + 16 = 32. The packet is
    // taken by value, which leaves the caller's packet unchanged.
    qToBigEndian(word, packet.data() + 16 + 8 * slot);
    return packet;
}

QByteArray withRecordByte(QByteArray packet, int index, quint8 value)
{
    // The record follows 16 bytes of pads and 24 of devices. The packet must already be the
    // 72-byte form, or the index lies past its end.
    packet[40 + index] = char(value);
    return packet;
}

TEST(FrameInputPacket, RoundTripsBothFormsBigEndian)
{
    for (const FrameInput& input : {sampleInput(), sampleWithPico()}) {
        const QByteArray packet = encodeFrameInput(input);
        // The length alone tells the two forms apart: 40 bytes without the record, 72 with its 32
        // bytes.
        ASSERT_EQ(packet.size(), input.hasPico() ? 72 : 40);
        EXPECT_EQ(packet.left(4), QByteArray::fromHex("00010810"));
        EXPECT_EQ(packet.mid(16, 8), QByteArray::fromHex("00000000fffe0003"));
        EXPECT_EQ(packet.mid(32, 8), QByteArray::fromHex("00000001ffffffff"));
        FrameInput decoded;
        ASSERT_TRUE(decodeFrameInput(packet, decoded)) << packet.size();
        EXPECT_EQ(decoded, input);
    }
}

TEST(FrameInputPacket, RefusesMalformedPacketsAndLeavesTheOutputAlone)
{
    const QByteArray plain = encodeFrameInput(sampleInput());
    const QByteArray pico = encodeFrameInput(sampleWithPico());
    struct Case {
        const char* name;
        QByteArray packet;
    };
    // Each case bends a well-formed packet in one respect. The zero-filled record is refused as
    // well: an absent record has to be sent as the short form, not as 72 bytes with kind 0. For
    // the page byte, 8 and 254 bound the gap between the accepted 0 to 7 and 255.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"41 bytes", plain + '\0'},
        {"39 bytes", plain.chopped(1)},
        {"71 bytes", pico.chopped(1)},
        {"72 bytes with kind 0", withRecordByte(QByteArray(plain).append(QByteArray(32, '\0')), 0, 0)},
        {"72 bytes with kind 2", withRecordByte(pico, 0, 2)},
        {"device word 2^33", withDevice(plain, 1, FrameInput::kDeviceLimit)},
        {"device word all ones", withDevice(pico, 2, ~quint64(0))},
        {"page byte 8", withRecordByte(pico, 1, 8)},
        {"page byte 254", withRecordByte(pico, 1, 254)},
        {"pen byte 32", withRecordByte(pico, 2, 32)},
        {"direction byte 16", withRecordByte(pico, 3, 16)},
        {"byte 5 is 4", withRecordByte(pico, 5, 4)},
        {"byte 7 is 4", withRecordByte(pico, 7, 4)},
        {"byte 10 is 32", withRecordByte(pico, 10, 32)},
        {"byte 11 set", withRecordByte(pico, 11, 1)},
        {"byte 16 is 8", withRecordByte(pico, 16, 8)},
        {"byte 19 is 11", withRecordByte(pico, 19, 11)},
        {"byte 20 is 2", withRecordByte(pico, 20, 2)},
        {"byte 21 set", withRecordByte(pico, 21, 1)},
        {"byte 31 set", withRecordByte(pico, 31, 0x80)},
    };
    const FrameInput before = sampleWithPico();
    for (const Case& item : cases) {
        // The output starts out filled, so a decoder that cleared it before refusing the packet
        // would be caught.
        FrameInput output = before;
        EXPECT_FALSE(decodeFrameInput(item.packet, output)) << item.name;
        EXPECT_EQ(output, before) << item.name;
    }
}

TEST(FrameInputPacket, AcceptsTheEdgesOfEveryRange)
{
    const QByteArray pico = encodeFrameInput(sampleWithPico());
    FrameInput decoded;
    // The limit itself, 2^33, is refused above; one less sets the flag bit and all 32 value bits.
    EXPECT_TRUE(decodeFrameInput(withDevice(pico, 0, FrameInput::kDeviceLimit - 1), decoded));
    for (const int page : {0, 7, 255})
        EXPECT_TRUE(decodeFrameInput(withRecordByte(pico, 1, quint8(page)), decoded)) << page;
    // Bytes without a rule take any value.
    for (const int free : {4, 6, 8, 9, 12, 13, 14, 15, 17, 18})
        EXPECT_TRUE(decodeFrameInput(withRecordByte(pico, free, 0xFF), decoded)) << free;
    // The packet without the record reads as an absent one.
    ASSERT_TRUE(decodeFrameInput(encodeFrameInput(sampleInput()), decoded));
    // The decodes above left a full record in this same object, so the check also shows that a
    // short packet clears a stale one.
    EXPECT_FALSE(decoded.hasPico());
    EXPECT_EQ(decoded.pico, PicoInputRecord {});
}

TEST(FrameInputPacket, FramedFormCarriesFrameValueAndOnlyAWholeDigest)
{
    const QByteArray packet = encodeFrameInput(sampleInput());
    const QByteArray digest(32, '\x5c');
    // The frame number and the value each take eight big-endian bytes ahead of the 40-byte packet,
    // and the 32-byte digest ends it, 88 bytes in all.
    const QByteArray framed = encodeFramedFrameInput(0x0102030405060708, 9, sampleInput(), digest);
    EXPECT_EQ(framed, QByteArray::fromHex("0102030405060708" "0000000000000009") + packet + digest);
    // A 31-byte digest is left out entirely rather than cut or padded: the size is 56, not 87.
    EXPECT_EQ(encodeFramedFrameInput(1, 2, sampleInput(), digest.chopped(1)).size(), 16 + 40);
}

// The console's side: an unbound console keeps what it is handed.
TEST(FrameInputApply, PointersTakeTheFlagAndTheSignedHalves)
{
    CoreHost host(QStringLiteral("/nonexistent/core.so"), QStringLiteral("/nonexistent"));
    FrameInput input;
    // The low half is x and the high half y, both signed. In the second word 0xFFFF reads as -1,
    // while 0x8000 would be -32768 and is held at -32767. The third word keeps its position, 7 and
    // 5, although its flag marks it off screen.
    input.devices = {FrameInput::kDeviceFlag, 0x0000'0000'8000FFFF, FrameInput::kDeviceFlag | 0x0005'0007};
    applyFrameInput(host, input);
    EXPECT_EQ(host.pointerRecords[0].x, 0);
    EXPECT_EQ(host.pointerRecords[0].y, 0);
    EXPECT_EQ(host.pointerRecords[0].offScreen, 1);
    EXPECT_EQ(host.pointerRecords[1].x, -1);
    EXPECT_EQ(host.pointerRecords[1].y, -32767);
    EXPECT_EQ(host.pointerRecords[1].offScreen, 0);
    EXPECT_EQ(host.pointerRecords[2].x, 7);
    EXPECT_EQ(host.pointerRecords[2].y, 5);
    EXPECT_EQ(host.pointerRecords[2].offScreen, 1);
}

} // namespace
