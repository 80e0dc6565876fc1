// Physical keys, their normalisation and the keys the program keeps.
#include "input/key_codes.h"
#include "platform/keyboard_scan_code.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// The same bit marks a keypad key in the modifiers handed in and in the code that comes back. As
// an int it can be or-ed to a key and compared directly.
constexpr int kKeypad = Qt::KeypadModifier;

struct PhysicalCase {
    const char* what;
    int key;
    quint32 scanCode;
    int modifiers;
    int expected;
};

TEST(PhysicalKeyCode, TakesTheKeyByItsPositionOnTheKeyboard)
{
    // A scan code the tables know outranks the key: 16 gives Q whether the layout delivered Key_Q
    // or 0x419. With scan code 0 the key decides, so a Cyrillic letter is taken back to its place
    // on the keyboard, and a keypad navigation key to its digit: Clear becomes 5.
    const PhysicalCase cases[] = {
        {"Q on an English layout", Qt::Key_Q, 16, 0, Qt::Key_Q},
        {"the same key on a Russian layout", 0x419, 16, 0, Qt::Key_Q},
        {"a typed й without a scan code", 0x439, 0, 0, Qt::Key_Q},
        {"ё without a scan code", 0x451, 0, 0, Qt::Key_QuoteLeft},
        {"Shift+1 gives 1", Qt::Key_Exclam, 2, int(Qt::ShiftModifier), Qt::Key_1},
        {"the ISO extra key", Qt::Key_Bar, 86, 0, Qt::Key_Less},
        {"keypad 7 with Num Lock off", Qt::Key_Home, 71, kKeypad, Qt::Key_7 | kKeypad},
        {"keypad Enter", Qt::Key_Enter, 0xE01C, kKeypad, Qt::Key_Enter | kKeypad},
        {"keypad /", Qt::Key_Slash, 0xE035, kKeypad, Qt::Key_Slash | kKeypad},
        {"keypad Clear without a scan code", Qt::Key_Clear, 0, kKeypad, Qt::Key_5 | kKeypad},
        {"keypad decimal reported as a comma", Qt::Key_Comma, 0, kKeypad, Qt::Key_Period | kKeypad},
        {"a keypad key without a navigation meaning", Qt::Key_Minus, 0, kKeypad, Qt::Key_Minus | kKeypad},
        {"Num Lock keeps no keypad bit", Qt::Key_NumLock, 0, kKeypad, Qt::Key_NumLock},
        {"a scan code outside the tables", Qt::Key_F1, 59, 0, Qt::Key_F1},
        {"Qt's Enter key is the keypad's", Qt::Key_Enter, 0, 0, Qt::Key_Enter | kKeypad},
    };
    for (const PhysicalCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(physicalKeyCode(c.key, c.scanCode, c.modifiers), c.expected);
    }
}

// On X11 the native scan code is the X keycode.
TEST(PhysicalKeyCode, ReadsTheKeycodesOfX11)
{
    // X keycodes usually lie 8 above the kernel's key numbers: 24 answers to 16 and 79 to 71, the
    // scan codes of Q and keypad 7 in the table above.
    const struct {
        quint32 keycode;
        int key;
        int expected;
    } cases[] = {
        {24, 0x419, Qt::Key_Q},
        {10, Qt::Key_1, Qt::Key_1},
        {79, Qt::Key_Home, Qt::Key_7 | kKeypad},
        {104, Qt::Key_Enter, Qt::Key_Enter | kKeypad},
        {106, Qt::Key_Slash, Qt::Key_Slash | kKeypad},
        // Right arrow is an extended key: its layout meaning is taken.
        {114, Qt::Key_Right, Qt::Key_Right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keycode);
        const quint32 scanCode = setOneScanCode(c.keycode, NativeScanCodeSource::XKeycode);
        // The modifier is read back from the expected value: the row for 79 runs with the keypad
        // bit, the row for 114 with none.
        EXPECT_EQ(physicalKeyCode(c.key, scanCode, c.expected & kKeypad), c.expected);
    }
}

TEST(PhysicalKeyCombination, NormalisesTheEventsModifiers)
{
    // Events built this way carry no native scan code, so the key alone decides. Qt reports
    // Shift+Tab as Backtab; it becomes Tab, and Shift stays.
    const QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(physicalKeyCombinationFromEvent(backtab), int(Qt::ShiftModifier) | Qt::Key_Tab);
    const QKeyEvent altGrQ(QEvent::KeyPress, Qt::Key_Q, Qt::GroupSwitchModifier);
    EXPECT_EQ(physicalKeyCombinationFromEvent(altGrQ), int(Qt::AltModifier) | Qt::Key_Q);
    // A modifier pressed alone is no combination and gives 0.
    const QKeyEvent shiftAlone(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(physicalKeyCombinationFromEvent(shiftAlone), 0);
    // 0x41A is the letter К, which sits on the R key.
    const QKeyEvent ctrlCyrillic(QEvent::KeyPress, 0x41A, Qt::ControlModifier);
    EXPECT_EQ(physicalKeyCombinationFromEvent(ctrlCyrillic), int(Qt::ControlModifier) | Qt::Key_R);
    const QKeyEvent keypadSeven(QEvent::KeyPress, Qt::Key_7, Qt::KeypadModifier);
    EXPECT_EQ(physicalKeyFromEvent(keypadSeven), Qt::Key_7 | kKeypad);
}

TEST(ReservedKeys, KeepEscapeDigitsVolumeAndTheProgramsShortcuts)
{
    // As ints these give int when or-ed with a key. The braced lists below need one type for their
    // elements.
    const int shift = Qt::ShiftModifier;
    const int control = Qt::ControlModifier;
    const int alt = Qt::AltModifier;
    // Plus appears with and without Shift, because on many layouts it is typed as Shift+Equal.
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_0), int(Qt::Key_5), int(Qt::Key_Minus), int(Qt::Key_Equal),
                    int(Qt::Key_Plus), shift | Qt::Key_Equal, shift | Qt::Key_Plus, control | Qt::Key_O,
                    control | Qt::Key_Q, alt | Qt::Key_F4}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(isReservedKey(key));
    }
    // Near misses: the whole combination is compared. Plain 5 is reserved, but Shift+5 and keypad
    // 7 are free, and so is Ctrl+Escape.
    for (int key : {Qt::Key_7 | kKeypad, Qt::Key_Plus | kKeypad, Qt::Key_Escape | kKeypad, shift | Qt::Key_5,
                    control | Qt::Key_Escape, control | shift | Qt::Key_Q, int(Qt::Key_Q), alt | Qt::Key_Return}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(isReservedKey(key));
    }
}

} // namespace
