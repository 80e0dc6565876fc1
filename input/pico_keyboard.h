#pragma once

#include <QString>

#include <span>

// One key of the Pico keyboard: its code, its place on the on-screen grid
// (32 columns, 7 rows), its legends and the PC key that feeds it while the
// keyboard is captured (0: reached on screen only).
struct PicoKeyboardKey {
    int code;
    int row;
    int column;
    int columns;
    int rows;
    const char* latin;
    const char* kana;
    int pcKey;
};

// The 66 keys in on-screen order, Shift included.
std::span<const PicoKeyboardKey> picoKeyboardKeys();

// The code of the first key fed by a physical PC key, or -1.
int picoKeyboardCodeForKey(int physicalKey);

// The caption of a key for legend set 0 (Latin above kana), 1 (Latin) or
// 2 (kana, else Latin).
QString picoKeyCaption(const PicoKeyboardKey& key, int legendSet);

// The four arrow keys show a symbol instead of a caption.
bool isPicoArrowKey(const PicoKeyboardKey& key);
