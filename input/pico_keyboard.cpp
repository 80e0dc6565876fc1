/*
 * Holds the Pico keyboard as one constant table and answers questions about it: the code for a PC
 * key, the caption for a chosen legend set, and whether a key belongs to the arrows. A key's
 * place, legends and codes stand together in one entry, so an edit there reaches the functions
 * that use them. Nothing here changes at run time.
 */
#include "input/pico_keyboard.h"

#include <Qt>

#include <algorithm>

namespace {

// The arrows are recognised by their place and not by their codes, so moving them in the table
// means changing these two values as well.
constexpr int kArrowRow = 6;
constexpr int kArrowFirstColumn = 24;

// Entries are filled by position, so their order must follow the fields of PicoKeyboardKey. A 0 in
// the last field marks a key without a PC counterpart, such as Kana or Fn. The PC key need not
// match the legend: "^" sits on Key_Equal and Henkan on Key_Home. The legends are decoded as UTF-8
// by picoKeyCaption.
constexpr PicoKeyboardKey kKeys[] = {
    {0x76, 0, 0, 3, 1, "Esc", "", Qt::Key_Escape},
    {0x16, 1, 3, 2, 1, "1", "ぬ", Qt::Key_1},
    {0x1E, 1, 5, 2, 1, "2", "ふ", Qt::Key_2},
    {0x26, 1, 7, 2, 1, "3", "あ", Qt::Key_3},
    {0x25, 1, 9, 2, 1, "4", "う", Qt::Key_4},
    {0x2E, 1, 11, 2, 1, "5", "え", Qt::Key_5},
    {0x36, 1, 13, 2, 1, "6", "お", Qt::Key_6},
    {0x3D, 1, 15, 2, 1, "7", "や", Qt::Key_7},
    {0x3E, 1, 17, 2, 1, "8", "ゆ", Qt::Key_8},
    {0x46, 1, 19, 2, 1, "9", "よ", Qt::Key_9},
    {0x45, 1, 21, 2, 1, "0", "わ", Qt::Key_0},
    {0x4E, 1, 23, 2, 1, "-", "ほ", Qt::Key_Minus},
    {0x55, 1, 25, 2, 1, "^", "へ", Qt::Key_Equal},
    {0x6A, 1, 27, 2, 1, "¥", "ー", Qt::Key_Backslash},
    {0x66, 1, 29, 3, 1, "Back", "", Qt::Key_Backspace},
    {0x15, 2, 4, 2, 1, "Q", "た", Qt::Key_Q},
    {0x1D, 2, 6, 2, 1, "W", "て", Qt::Key_W},
    {0x24, 2, 8, 2, 1, "E", "い", Qt::Key_E},
    {0x2D, 2, 10, 2, 1, "R", "す", Qt::Key_R},
    {0x2C, 2, 12, 2, 1, "T", "か", Qt::Key_T},
    {0x35, 2, 14, 2, 1, "Y", "ん", Qt::Key_Y},
    {0x3C, 2, 16, 2, 1, "U", "な", Qt::Key_U},
    {0x43, 2, 18, 2, 1, "I", "に", Qt::Key_I},
    {0x44, 2, 20, 2, 1, "O", "ら", Qt::Key_O},
    {0x4D, 2, 22, 2, 1, "P", "せ", Qt::Key_P},
    {0x54, 2, 24, 2, 1, "@", "゛", Qt::Key_At},
    {0x5B, 2, 26, 2, 1, "[", "゜", Qt::Key_BracketLeft},
    {0x81, 2, 29, 3, 1, "Ins", "", Qt::Key_Insert},
    {0x58, 3, 0, 4, 1, "Caps", "", Qt::Key_CapsLock},
    {0x1C, 3, 5, 2, 1, "A", "ち", Qt::Key_A},
    {0x1B, 3, 7, 2, 1, "S", "と", Qt::Key_S},
    {0x23, 3, 9, 2, 1, "D", "し", Qt::Key_D},
    {0x2B, 3, 11, 2, 1, "F", "は", Qt::Key_F},
    {0x34, 3, 13, 2, 1, "G", "き", Qt::Key_G},
    {0x33, 3, 15, 2, 1, "H", "く", Qt::Key_H},
    {0x3B, 3, 17, 2, 1, "J", "ま", Qt::Key_J},
    {0x42, 3, 19, 2, 1, "K", "の", Qt::Key_K},
    {0x4B, 3, 21, 2, 1, "L", "り", Qt::Key_L},
    {0x4C, 3, 23, 2, 1, ";", "れ", Qt::Key_Semicolon},
    {0x52, 3, 25, 2, 1, ":", "け", Qt::Key_Colon},
    {0x5D, 3, 27, 2, 1, "]", "む", Qt::Key_BracketRight},
    {0x85, 3, 29, 3, 1, "Del", "", Qt::Key_Delete},
    {0x12, 4, 0, 5, 1, "Shift", "", Qt::Key_Shift},
    {0x1A, 4, 6, 2, 1, "Z", "つ", Qt::Key_Z},
    {0x22, 4, 8, 2, 1, "X", "さ", Qt::Key_X},
    {0x21, 4, 10, 2, 1, "C", "そ", Qt::Key_C},
    {0x2A, 4, 12, 2, 1, "V", "ひ", Qt::Key_V},
    {0x32, 4, 14, 2, 1, "B", "こ", Qt::Key_B},
    {0x31, 4, 16, 2, 1, "N", "み", Qt::Key_N},
    {0x3A, 4, 18, 2, 1, "M", "も", Qt::Key_M},
    {0x41, 4, 20, 2, 1, ",", "ね", Qt::Key_Comma},
    {0x49, 4, 22, 2, 1, ".", "る", Qt::Key_Period},
    {0x4A, 4, 24, 2, 1, "/", "め", Qt::Key_Slash},
    {0x51, 4, 26, 2, 1, "Ro", "ろ", 0},
    {0x5A, 4, 29, 3, 2, "Enter", "", Qt::Key_Return},
    {0x67, 5, 0, 6, 1, "Muhenkan", "無変換", 0},
    {0x29, 5, 8, 6, 1, "Space", "スペース", Qt::Key_Space},
    {0x64, 5, 17, 4, 1, "Henkan", "変換", Qt::Key_Home},
    {0x13, 5, 22, 3, 1, "Kana", "かな", 0},
    {0x17, 5, 26, 3, 1, "Romaji", "ローマ字", 0},
    {0x14, 6, 0, 3, 1, "Ctrl", "", Qt::Key_Control},
    {0x11, 6, 3, 3, 1, "Fn", "", 0},
    {0x6B, 6, 24, 2, 1, "Left", "", Qt::Key_Left},
    {0x75, 6, 26, 2, 1, "Up", "", Qt::Key_Up},
    {0x72, 6, 28, 2, 1, "Down", "", Qt::Key_Down},
    {0x74, 6, 30, 2, 1, "Right", "", Qt::Key_Right},
};

} // namespace

// The span views the static table without copying it and stays valid for the whole run of the
// program.
std::span<const PicoKeyboardKey> picoKeyboardKeys()
{
    return kKeys;
}

int picoKeyboardCodeForKey(int physicalKey)
{
    // Without this test 0 would match the first entry that has no PC key, Ro, and return 0x51.
    if (physicalKey == 0)
        return -1;
    // The first match wins, so a PC key given to two entries would reach only the earlier one.
    // Key_Q finds 0x15; an unknown key gives -1, which no entry uses as its code.
    const auto* found = std::find_if(std::begin(kKeys), std::end(kKeys),
                                     [physicalKey](const PicoKeyboardKey& key) { return key.pcKey == physicalKey; });
    return found == std::end(kKeys) ? -1 : found->code;
}

// Legend set 1 shows the Latin legend and 2 the kana, while other values show both on two lines.
// Keys without kana fall back to Latin, so Esc reads "Esc" in each set.
QString picoKeyCaption(const PicoKeyboardKey& key, int legendSet)
{
    const QString latin = QString::fromUtf8(key.latin);
    const QString kana = QString::fromUtf8(key.kana);
    switch (legendSet) {
    case 1:
        return latin;
    case 2:
        return kana.isEmpty() ? latin : kana;
    default:
        // The comparison avoids printing the same legend twice; Q comes out as "Q" above "た".
        return kana.isEmpty() || kana == latin ? latin : latin + QLatin1Char('\n') + kana;
    }
}

bool isPicoArrowKey(const PicoKeyboardKey& key)
{
    // Ctrl and Fn share the row but start at columns 0 and 3, so the column test leaves them out;
    // the arrows start at 24, 26, 28 and 30.
    return key.row == kArrowRow && key.column >= kArrowFirstColumn;
}
