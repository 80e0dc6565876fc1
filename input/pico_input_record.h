#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>

// The 32-byte record that carries everything done with the Pico hardware to
// the session: pen, red button, direction pad, keypad, keyboard, words and
// page turns. Bytes 1 (page select, 255 = none) and 19 (word, 0 = none) are
// one-shot: they are reset right after each send. Besides the bytes it keeps
// the held keyboard codes (most recent last) and whether the on-screen red
// button and the right mouse button on a surface are held. GUI thread only.
class PicoInputRecord {
public:
    static constexpr int kSize = 32;
    static constexpr int kShiftCode = 0x12;
    static constexpr quint8 kNoPage = 255;

    PicoInputRecord();

    // All bytes 0 but byte 1 = 255; nothing held.
    void reset();

    quint8 byte(int index) const { return quint8(m_bytes.at(index)); }
    const QByteArray& bytes() const { return m_bytes; }

    // A pen report of a surface; x and y are truncated and clamped to
    // 0..1023, the microphone bit is kept.
    void setPen(const QPointF& raw, bool inside, bool left, bool right, bool tablet);
    // Direction 0 up, 1 down, 2 left, 3 right.
    void setDirection(int direction, bool pressed);
    void setRedButton(bool pressed);
    void setMicrophone(bool pressed);
    // Keypad button 0..23.
    void setKeypadButton(int button, bool pressed);
    // Word 1..10, sent once.
    void setWord(int word);
    // Shift (0x12) drives byte 18; another code is removed from the held
    // list and, on press, appended; byte 17 is the last held code or 0.
    void setKeyboardKey(int code, bool pressed);
    void setKeyboardActive(bool active);
    void setShift(bool down);
    // A page turn: byte 1 = the page's hardware page, byte 2 = 0.
    void selectPage(int hardwarePage);
    // Clears everything held: bytes 2, 3 and 8..19, the held codes and both
    // held flags. The pen position and byte 20 stay.
    void release();

    // The record to send (byte 0 set to 1); afterwards the one-shot bytes
    // return to "none".
    QByteArray takeForSending();

private:
    void setBit(int index, int bit, bool on);

    QByteArray m_bytes;
    QList<int> m_heldKeys;
    bool m_redButtonHeld = false;
    bool m_rightButtonHeld = false;
};
