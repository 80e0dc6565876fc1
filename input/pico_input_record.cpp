/*
 * Keeps the state of the Pico hardware directly in the bytes that are sent, with each setter
 * editing its own part in place. The red bit of the pen byte has two sources, the on-screen button
 * and the right mouse button, so both are remembered apart from the bytes. Sending takes a copy
 * and then clears the page and the word, while held input stays for the next record.
 */
#include "input/pico_input_record.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kKindByte = 0;
constexpr int kPageByte = 1;
constexpr int kPenByte = 2;
constexpr int kDirectionByte = 3;
constexpr int kPenXByte = 4;
constexpr int kPenYByte = 6;
constexpr int kKeypadByte = 8;
constexpr int kKeyByte = 17;
constexpr int kShiftByte = 18;
constexpr int kWordByte = 19;
constexpr int kKeyboardActiveByte = 20;

constexpr quint8 kRedBit = 0x08;
constexpr quint8 kMicrophoneBit = 0x10;
constexpr int kKeypadButtons = 24;

quint16 penCoordinate(double raw)
{
    // Written as a negation so that NaN also becomes 0. At the other end 1023.7 and 2000 both give
    // 1023.
    if (!(raw > 0))
        return 0;
    return quint16(std::min(std::trunc(raw), 1023.0));
}

} // namespace

PicoInputRecord::PicoInputRecord()
{
    reset();
}

void PicoInputRecord::reset()
{
    m_bytes = QByteArray(kSize, '\0');
    m_bytes[kPageByte] = char(kNoPage);
    m_heldKeys.clear();
    m_redButtonHeld = false;
    m_rightButtonHeld = false;
}

void PicoInputRecord::setBit(int index, int bit, bool on)
{
    const quint8 mask = quint8(1u << bit);
    m_bytes[index] = char(on ? byte(index) | mask : byte(index) & ~mask);
}

void PicoInputRecord::setPen(const QPointF& raw, bool inside, bool left, bool right, bool tablet)
{
    m_rightButtonHeld = right;
    // The pen byte is rebuilt except for the microphone bit, which is taken from the old byte.
    // Left and inside with the red button held give 1 + 2 + 8 = 0x0B.
    const quint8 pen = quint8((left ? 1 : 0) | (inside ? 2 : 0) | (tablet ? 4 : 0)
                              | (right || m_redButtonHeld ? kRedBit : 0) | (byte(kPenByte) & kMicrophoneBit));
    m_bytes[kPenByte] = char(pen);
    qToLittleEndian(penCoordinate(raw.x()), m_bytes.data() + kPenXByte);
    qToLittleEndian(penCoordinate(raw.y()), m_bytes.data() + kPenYByte);
}

void PicoInputRecord::setDirection(int direction, bool pressed)
{
    if (direction >= 0 && direction < 4)
        setBit(kDirectionByte, direction, pressed);
}

void PicoInputRecord::setRedButton(bool pressed)
{
    m_redButtonHeld = pressed;
    // Letting go of the on-screen button leaves the bit set while the right mouse button is still
    // down.
    setBit(kPenByte, 3, pressed || m_rightButtonHeld);
}

void PicoInputRecord::setMicrophone(bool pressed)
{
    setBit(kPenByte, 4, pressed);
}

void PicoInputRecord::setKeypadButton(int button, bool pressed)
{
    if (button < 0 || button >= kKeypadButtons)
        return;
    // The buttons form one little-endian mask starting at byte 8, so button 9 is bit 1 of byte 9.
    quint32 mask = qFromLittleEndian<quint32>(m_bytes.constData() + kKeypadByte);
    mask = pressed ? mask | (1u << button) : mask & ~(1u << button);
    qToLittleEndian(mask, m_bytes.data() + kKeypadByte);
}

void PicoInputRecord::setWord(int word)
{
    m_bytes[kWordByte] = char(word);
}

void PicoInputRecord::setKeyboardKey(int code, bool pressed)
{
    if (code == kShiftCode) {
        setShift(pressed);
        return;
    }
    // Removing first keeps a repeated press from entering the code twice. With 0x1C and then 0x1B
    // held, releasing 0x1B brings 0x1C back into byte 17.
    m_heldKeys.removeAll(code);
    if (pressed)
        m_heldKeys.append(code);
    m_bytes[kKeyByte] = char(m_heldKeys.isEmpty() ? 0 : m_heldKeys.last() & 0xFF);
}

void PicoInputRecord::setKeyboardActive(bool active)
{
    m_bytes[kKeyboardActiveByte] = char(active ? 1 : 0);
}

void PicoInputRecord::setShift(bool down)
{
    m_bytes[kShiftByte] = char(down ? kShiftCode : 0);
}

void PicoInputRecord::selectPage(int hardwarePage)
{
    m_bytes[kPageByte] = char(hardwarePage);
    // The held flags survive this, so the next setPen sets the red bit again if the on-screen
    // button is still down.
    m_bytes[kPenByte] = 0;
}

void PicoInputRecord::release()
{
    m_redButtonHeld = false;
    m_rightButtonHeld = false;
    m_heldKeys.clear();
    m_bytes[kPenByte] = 0;
    m_bytes[kDirectionByte] = 0;
    // The end is exclusive, hence the + 1 that takes in the word byte.
    std::fill(m_bytes.begin() + kKeypadByte, m_bytes.begin() + kWordByte + 1, '\0');
}

QByteArray PicoInputRecord::takeForSending()
{
    m_bytes[kKindByte] = 1;
    // The copy must come before the two resets; later writes to m_bytes do not reach it.
    const QByteArray sent = m_bytes;
    m_bytes[kPageByte] = char(kNoPage);
    m_bytes[kWordByte] = 0;
    return sent;
}
