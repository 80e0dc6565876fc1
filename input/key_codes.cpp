/*
 * Turns key events and stored key numbers into one form of key code, so that a binding made on one
 * keyboard layout still matches on another. An event's scan code decides first, through a table of
 * key positions; without a usable one, the key's Qt meaning is mapped back to a keypad or Latin
 * key. Combinations have to be normalised before the test for reserved keys, which compares
 * modifiers exactly.
 */
#include "input/key_codes.h"

#include "platform/keyboard_scan_code.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <array>

namespace {

constexpr int kShift = Qt::ShiftModifier;
constexpr int kControl = Qt::ControlModifier;
constexpr int kAlt = Qt::AltModifier;
constexpr int kMeta = Qt::MetaModifier;
constexpr int kKeypad = Qt::KeypadModifier;
constexpr int kGroupSwitch = Qt::GroupSwitchModifier;
constexpr int kCombinationModifiers = kShift | kControl | kAlt | kMeta;
constexpr int kModifierMask = int(Qt::KeyboardModifierMask);
constexpr quint32 kScanKeypadEnter = 0xE01C;
constexpr quint32 kScanKeypadSlash = 0xE035;

// Set-1 scan codes 0..86 to their keys; 0 where the table has none.
constexpr std::array<int, 87> buildScanCodeTable()
{
    std::array<int, 87> table {};
    const auto fill = [&table](int first, const char* keys, int extra) {
        // These printable ASCII characters equal their Qt key codes, so a run of neighbouring keys
        // can be written as a string: the run starting at 16 puts Q at 16 and W at 17.
        for (int i = 0; keys[i] != '\0'; ++i)
            table[first + i] = int(static_cast<unsigned char>(keys[i])) | extra;
    };
    fill(2, "1234567890-=", 0);
    fill(16, "QWERTYUIOP[]", 0);
    fill(30, "ASDFGHJKL;'", 0);
    fill(41, "`", 0);
    fill(43, "\\", 0);
    fill(44, "ZXCVBNM,./", 0);
    fill(55, "*", kKeypad);
    fill(71, "789-456+1230.", kKeypad);
    fill(86, "<", 0);
    return table;
}

constexpr std::array<int, 87> kScanCodeKeys = buildScanCodeTable();

int keyOfScanCode(quint32 scanCode)
{
    if (scanCode == kScanKeypadEnter)
        return Qt::Key_Enter | kKeypad;
    if (scanCode == kScanKeypadSlash)
        return Qt::Key_Slash | kKeypad;
    // Extended codes other than the two above lie past the table and give 0. The arrow key Up is
    // thus left to its Qt key, while code 72 gives keypad 8 whatever the state of Num Lock.
    return scanCode < kScanCodeKeys.size() ? kScanCodeKeys[scanCode] : 0;
}

// A keypad key that Num Lock or the layout turned into a navigation key.
int keypadKeyOfMeaning(int key)
{
    switch (key) {
    case Qt::Key_Comma:
    case Qt::Key_Delete:
        return Qt::Key_Period | kKeypad;
    case Qt::Key_Return:
        return Qt::Key_Enter | kKeypad;
    case Qt::Key_Insert:
        return Qt::Key_0 | kKeypad;
    case Qt::Key_Clear:
        return Qt::Key_5 | kKeypad;
    case Qt::Key_Home:
        return Qt::Key_7 | kKeypad;
    case Qt::Key_End:
        return Qt::Key_1 | kKeypad;
    case Qt::Key_Left:
        return Qt::Key_4 | kKeypad;
    case Qt::Key_Up:
        return Qt::Key_8 | kKeypad;
    case Qt::Key_Right:
        return Qt::Key_6 | kKeypad;
    case Qt::Key_Down:
        return Qt::Key_2 | kKeypad;
    case Qt::Key_PageUp:
        return Qt::Key_9 | kKeypad;
    case Qt::Key_PageDown:
        return Qt::Key_3 | kKeypad;
    default:
        return key | kKeypad;
    }
}

// The Latin key printed on the same key of a Russian keyboard.
int latinKeyOfCyrillic(int code)
{
    static const QString cyrillic = QStringLiteral("ЁЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ");
    static const char latin[] = "`QWERTYUIOP[]ASDFGHJKL;'ZXCVBNM,.";
    // Both strings must stay in step: Ф is at index 13, and so is A. Cyrillic letters outside the
    // list come back unchanged.
    const qsizetype position = cyrillic.indexOf(QChar(char16_t(code)));
    return position < 0 ? code : int(static_cast<unsigned char>(latin[position]));
}

NativeScanCodeSource platformScanCodeSource()
{
    static const NativeScanCodeSource source
        = scanCodeSourceOfPlatform(QGuiApplication::platformName().toLatin1().constData());
    return source;
}

} // namespace

int physicalKeyCode(int key, quint32 nativeScanCode, int modifiers)
{
    key &= ~kModifierMask;
    if (nativeScanCode != 0) {
        const int physical = keyOfScanCode(nativeScanCode);
        if (physical != 0)
            return physical;
    }
    // Reached when the scan code is 0 or has no table entry. Num Lock and unknown keys keep their
    // plain code even if the event carries the keypad modifier.
    if ((modifiers & kKeypad) && key != Qt::Key_NumLock && key != Qt::Key_unknown)
        return keypadKeyOfMeaning(key);
    return normalizeKeyCode(key);
}

int physicalKeyFromEvent(const QKeyEvent& event)
{
    const quint32 scanCode = setOneScanCode(event.nativeScanCode(), platformScanCodeSource());
    return physicalKeyCode(event.key(), scanCode, int(event.modifiers()));
}

int physicalKeyCombinationFromEvent(const QKeyEvent& event)
{
    const int modifiers = int(event.modifiers());
    int combination = (modifiers & kCombinationModifiers) | physicalKeyFromEvent(event);
    // The group switch bit is not in kCombinationModifiers, so it is added as Alt here; otherwise
    // AltGr would vanish from the combination.
    if (modifiers & kGroupSwitch)
        combination |= kAlt;
    return combination == 0 ? 0 : normalizeKeyCombination(combination);
}

int normalizeKeyCode(int key)
{
    const int modifiers = key & kModifierMask;
    int code = key & ~kModifierMask;
    if (code == Qt::Key_Enter)
        return code | modifiers | kKeypad;
    // Lower case is raised first because the Cyrillic lookup holds capitals alone: ф is 0x444,
    // becomes 0x424 and then A, 0x41.
    if (code >= 'a' && code <= 'z')
        code -= 'a' - 'A';
    else if (code >= 0x430 && code <= 0x44F)
        code -= 0x20;
    else if (code == 0x451)
        code = 0x401;
    if (code >= 0x400 && code <= 0x4FF)
        code = latinKeyOfCyrillic(code);
    return code | modifiers;
}

int normalizeKeyCombination(int combination)
{
    int key = combination & ~kModifierMask;
    int modifiers = combination & kModifierMask;
    if (modifiers & kGroupSwitch)
        modifiers = (modifiers & ~kGroupSwitch) | kAlt;
    // Qt reports Shift+Tab as a key of its own; with this step both spellings compare equal.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= kShift;
    }
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_unknown:
        return 0;
    default:
        break;
    }
    if (key <= 0)
        return 0;
    return (modifiers & (kCombinationModifiers | kKeypad)) | normalizeKeyCode(key);
}

bool isReservedKey(int combination)
{
    const int key = combination & ~kModifierMask;
    const int modifiers = combination & kModifierMask;
    // The keypad is exempt: keypad 5 can be a hotkey although the digit 5 cannot.
    if (modifiers & kKeypad)
        return false;
    if (modifiers == 0) {
        return key == Qt::Key_Escape || (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Minus
            || key == Qt::Key_Equal || key == Qt::Key_Plus;
    }
    if (modifiers == kShift)
        return key == Qt::Key_Equal || key == Qt::Key_Plus;
    // Modifiers must match exactly, so Ctrl+Q is reserved and Ctrl+Shift+Q is not.
    if (modifiers == kControl)
        return key == Qt::Key_O || key == Qt::Key_Q;
    if (modifiers == kAlt)
        return key == Qt::Key_F4;
    return false;
}
