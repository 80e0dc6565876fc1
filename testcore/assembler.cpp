/*
 * Encodes instructions byte by byte, high byte first, at a movable write position in a growing
 * image. Small emitters put an opcode byte and a register byte, then any operand of 16 or 32 bits.
 * Operands that name a label are written as zeros and noted as fixups, which finish() fills in, so
 * a label may be used before it is bound.
 */
#include "testcore/assembler.h"

#include <stdexcept>

namespace vcstandin {

Assembler::Assembler(bool wide)
    : m_wide(wide)
{
}

Assembler::Label Assembler::newLabel()
{
    m_labels.push_back(-1);
    return Label {int(m_labels.size()) - 1};
}

void Assembler::bind(Label label)
{
    m_labels.at(size_t(label.id)) = m_pc;
}

// Throws std::logic_error while the label is unbound, and std::out_of_range for an id that
// newLabel never gave out, such as the default -1.
uint32_t Assembler::address(Label label) const
{
    const int64_t value = m_labels.at(size_t(label.id));
    if (value < 0)
        throw std::logic_error("vcstandin: unbound label");
    return uint32_t(value);
}

void Assembler::put(uint8_t value)
{
    // Writing past the end zero-fills the gap; writing after a backward org replaces bytes and
    // keeps the size.
    if (m_image.size() <= m_pc)
        m_image.resize(m_pc + 1, 0);
    m_image[m_pc++] = value;
}

void Assembler::put16(uint16_t value)
{
    put(uint8_t(value >> 8));
    put(uint8_t(value));
}

void Assembler::put32(uint32_t value)
{
    put16(uint16_t(value >> 16));
    put16(uint16_t(value));
}

void Assembler::bytes(std::initializer_list<uint8_t> values)
{
    for (uint8_t value : values)
        put(value);
}

// Both numbers share one byte: high 3 and low 5 give 0x35.
void Assembler::regs(uint8_t opcode, int high, int low)
{
    put(opcode);
    put(uint8_t((high & 15) << 4 | (low & 15)));
}

void Assembler::movi(int rd, uint32_t value)
{
    regs(vt::kMovi, rd, 0);
    put32(value);
}

void Assembler::moviW(int rd, int16_t value)
{
    regs(vt::kMoviW, rd, 0);
    put16(uint16_t(value));
}

void Assembler::memory(uint8_t opcode, int reg, uint32_t address)
{
    regs(opcode, reg, 0);
    put32(address);
}

void Assembler::immediate(uint8_t opcode, int reg, uint16_t value)
{
    regs(opcode, reg, 0);
    put16(value);
}

void Assembler::branch(uint8_t opcode, Label target)
{
    regs(opcode, 0, 0);
    // The offset counts from the end of the two operand bytes: a branch at 0x100 to itself has its
    // base at 0x104 and stores -4, or FF FC.
    m_fixups.push_back({m_pc, m_pc + 2, target.id, true});
    put16(0);
}

void Assembler::absolute(uint8_t opcode, Label target)
{
    regs(opcode, 0, 0);
    m_fixups.push_back({m_pc, 0, target.id, false});
    put32(0);
}

void Assembler::jmp(uint32_t address)
{
    regs(vt::kJmp, 0, 0);
    put32(address);
}

void Assembler::call(uint32_t address)
{
    regs(vt::kCall, 0, 0);
    put32(address);
}

void Assembler::portOp(uint8_t opcode, int reg, uint16_t port)
{
    regs(opcode, reg, 0);
    put16(port);
}

void Assembler::long32At(uint32_t address, uint32_t value)
{
    const uint32_t saved = m_pc;
    m_pc = address;
    put32(value);
    m_pc = saved;
}

void Assembler::long32At(uint32_t address, Label label)
{
    // The zero placeholder also grows the image to cover all four bytes, which finish() patches
    // without resizing.
    long32At(address, 0);
    m_fixups.push_back({address, 0, label.id, false});
}

std::vector<uint8_t> Assembler::finish()
{
    for (const Fixup& fixup : m_fixups) {
        const uint32_t target = address(Label {fixup.label});
        if (fixup.relative) {
            const int64_t offset = int64_t(target) - int64_t(fixup.from);
            if (offset < -32768 || offset > 32767)
                throw std::logic_error("vcstandin: branch out of range");
            m_image[fixup.at] = uint8_t(uint16_t(offset) >> 8);
            m_image[fixup.at + 1] = uint8_t(offset);
        } else {
            for (int i = 0; i < 4; ++i)
                m_image[fixup.at + i] = uint8_t(target >> (24 - 8 * i));
        }
    }
    m_fixups.clear();
    return m_image;
}

} // namespace vcstandin
