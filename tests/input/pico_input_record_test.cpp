/*
 * Checks the 32-byte input record through its setters and the bytes it gives back, then the table
 * behind the on-screen keyboard. Setters change held state, byte() and bytes() show the record as
 * it stands, and takeForSending() hands out a copy and resets the bytes that may go out only once.
 * Several bytes combine more than one source, so many tests release one source while another is
 * still held.
 */
#include "input/pico_input_record.h"
#include "input/pico_keyboard.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Joins bytes 4 and 5, low byte first. Without the quint8 casts a byte of 0x80 or more could be
// sign-extended where char is signed. 300 is stored as 0x2C 0x01 and reads back as 44 + 256.
int penX(const QByteArray& record)
{
    return quint8(record[4]) | quint8(record[5]) << 8;
}

int penY(const QByteArray& record)
{
    return quint8(record[6]) | quint8(record[7]) << 8;
}

TEST(PicoInputRecord, StartsEmptyWithNoPageRequest)
{
    const PicoInputRecord record;
    ASSERT_EQ(record.bytes().size(), 32);
    // Byte 1 is the page request. It rests at 255 because 0 is itself a page number.
    for (int index = 0; index < 32; ++index)
        EXPECT_EQ(record.byte(index), index == 1 ? 255 : 0) << index;
}

TEST(PicoInputRecord, PenIsTruncatedAndClamped)
{
    // Fractions are cut, not rounded: 511.99 gives 511. 1e300 and NaN have no int value, so they
    // must be dealt with while still doubles.
    const struct {
        double raw;
        int sent;
    } cases[] = {{-3.7, 0}, {-0.2, 0}, {0.9, 0}, {511.99, 511}, {1023.5, 1023}, {1030.2, 1023}, {1e300, 1023},
                 {std::nan(""), 0}};
    for (const auto& c : cases) {
        PicoInputRecord record;
        record.setPen(QPointF(c.raw, c.raw), true, true, false, false);
        const QByteArray sent = record.takeForSending();
        EXPECT_EQ(penX(sent), c.sent) << c.raw;
        EXPECT_EQ(penY(sent), c.sent) << c.raw;
    }
}

TEST(PicoInputRecord, PenBitsKeepTheMicrophone)
{
    PicoInputRecord record;
    record.setMicrophone(true);
    record.setPen(QPointF(10, 20), true, true, false, true);
    EXPECT_EQ(record.byte(2), 0x10 | 0x04 | 0x02 | 0x01);
    record.setPen(QPointF(10, 20), false, false, false, false);
    EXPECT_EQ(record.byte(2), 0x10);
}

TEST(PicoInputRecord, RedReleasedWhileRightButtonHeldKeepsBit3)
{
    // Bit 3 has two sources, the red button and the pen's right button, and clears only when both
    // are up. The second half tries the other order, where a pen update must not clear a held red
    // button.
    PicoInputRecord record;
    record.setRedButton(true);
    record.setPen(QPointF(5, 5), true, false, true, false);
    record.setRedButton(false);
    EXPECT_EQ(record.byte(2) & 0x08, 0x08);
    record.setPen(QPointF(5, 5), true, false, false, false);
    EXPECT_EQ(record.byte(2) & 0x08, 0);

    record.setRedButton(true);
    record.setPen(QPointF(5, 5), true, false, false, false);
    EXPECT_EQ(record.byte(2) & 0x08, 0x08) << "the on-screen red button still held";
}

TEST(PicoInputRecord, MostRecentHeldKeyWins)
{
    PicoInputRecord record;
    // Releasing 0x15 falls back to 0x16, which is still down. 0x1C is pressed twice but released
    // once, so a repeated press must not add a second entry.
    const struct {
        int code;
        bool pressed;
        int byte17;
    } steps[] = {{0x16, true, 0x16}, {0x15, true, 0x15}, {0x15, false, 0x16}, {0x16, false, 0},
                 {0x1C, true, 0x1C}, {0x1C, true, 0x1C}, {0x1C, false, 0}};
    for (const auto& step : steps) {
        record.setKeyboardKey(step.code, step.pressed);
        EXPECT_EQ(record.byte(17), step.byte17) << step.code << " " << step.pressed;
    }
    record.setKeyboardKey(PicoInputRecord::kShiftCode, true);
    EXPECT_EQ(record.byte(18), 18);
    EXPECT_EQ(record.byte(17), 0) << "Shift never enters the held keys";
    record.setKeyboardKey(PicoInputRecord::kShiftCode, false);
    EXPECT_EQ(record.byte(18), 0);
}

TEST(PicoInputRecord, OneShotBytesAreSentOnce)
{
    PicoInputRecord record;
    record.setWord(4);
    record.selectPage(3);
    // Taking the record puts byte 1 back to 255 and byte 19 back to 0, so the second copy repeats
    // neither request. Byte 0, zero in a new record, is 1 in a sent one.
    QByteArray sent = record.takeForSending();
    EXPECT_EQ(quint8(sent[0]), 1);
    EXPECT_EQ(quint8(sent[1]), 3);
    EXPECT_EQ(quint8(sent[19]), 4);
    sent = record.takeForSending();
    EXPECT_EQ(quint8(sent[1]), 255);
    EXPECT_EQ(quint8(sent[19]), 0);
}

TEST(PicoInputRecord, ReleaseClearsHeldInputAndKeepsThePen)
{
    PicoInputRecord record;
    record.setPen(QPointF(300, 900), true, true, true, false);
    record.setDirection(0, true);
    record.setDirection(3, true);
    record.setKeypadButton(20, true);
    record.setKeypadButton(0, true);
    record.setKeyboardKey(0x16, true);
    record.setShift(true);
    record.setWord(7);
    record.setKeyboardActive(true);
    // Directions 0 and 3 set bits 0 and 3, giving 0x09. Keypad button 20 lands in byte 8 + 20 / 8
    // = 10 at bit 20 % 8 = 4, giving 0x10.
    EXPECT_EQ(record.byte(3), 0x09);
    EXPECT_EQ(record.byte(10), 0x10);
    EXPECT_EQ(record.byte(8), 0x01);
    record.release();
    // Bytes 4 to 7 are left out because the pen keeps its place.
    for (int index : {2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19})
        EXPECT_EQ(record.byte(index), 0) << index;
    EXPECT_EQ(penX(record.bytes()), 300);
    EXPECT_EQ(penY(record.bytes()), 900);
    EXPECT_EQ(record.byte(20), 1);
    record.setRedButton(false);
    EXPECT_EQ(record.byte(2), 0) << "the right button was released too";
    // A key left in the held list would come back into byte 17 when this release recomputes it.
    record.setKeyboardKey(0x15, false);
    EXPECT_EQ(record.byte(17), 0) << "no held key survives";
}

TEST(PicoKeyboard, TableOfSixtySixKeys)
{
    const auto keys = picoKeyboardKeys();
    ASSERT_EQ(keys.size(), 66u);
    QSet<int> codes;
    QSet<QString> objectNames;
    for (const PicoKeyboardKey& key : keys) {
        // Codes must be unique: the window tests find each key's button by a name made from its
        // code.
        EXPECT_FALSE(codes.contains(key.code)) << key.code;
        codes.insert(key.code);
        EXPECT_LE(key.column + key.columns, 32) << key.latin;
        EXPECT_LE(key.row + key.rows, 7) << key.latin;
    }
    EXPECT_EQ(std::count_if(keys.begin(), keys.end(), isPicoArrowKey), 4);
}

TEST(PicoKeyboard, PcKeysAndCaptions)
{
    const struct {
        int key;
        int code;
    } cases[] = {{Qt::Key_1, 0x16}, {Qt::Key_Q, 0x15}, {Qt::Key_Equal, 0x55}, {Qt::Key_Backslash, 0x6A},
                 {Qt::Key_Home, 0x64}, {Qt::Key_Return, 0x5A}, {Qt::Key_Escape, 0x76}, {Qt::Key_Control, 0x14},
                 {Qt::Key_Right, 0x74}, {Qt::Key_CapsLock, 0x58}, {Qt::Key_F5, -1}, {0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(picoKeyboardCodeForKey(c.key), c.code) << c.key;
    // Relies on the table's order, with Esc first and the 1 key second. Esc has no kana, so its
    // kana caption falls back to the Latin one.
    const PicoKeyboardKey& one = picoKeyboardKeys()[1];
    EXPECT_EQ(picoKeyCaption(one, 0), QStringLiteral("1\nぬ"));
    EXPECT_EQ(picoKeyCaption(one, 1), QStringLiteral("1"));
    EXPECT_EQ(picoKeyCaption(one, 2), QStringLiteral("ぬ"));
    const PicoKeyboardKey& escape = picoKeyboardKeys()[0];
    EXPECT_EQ(picoKeyCaption(escape, 2), QStringLiteral("Esc"));
}

} // namespace
