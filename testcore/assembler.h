/*
 * Offers short methods that emit VT instructions, plus labels, raw bytes and direct placement of
 * 32-bit values. Instructions go in at the current position, which org moves. Typical use is to
 * create labels, emit code that refers to them, bind each at its place and call finish() last,
 * since until then label operands hold zeros. The inline methods pick an opcode and pass it to a
 * private encoder that fixes the operand layout.
 */
#pragma once

#include "testcore/vt_isa.h"

#include <cstdint>
#include <vector>

namespace vcstandin {

// Writes VT machine code into an image that starts at address 0, with
// labels resolved when the image is finished.
class Assembler {
public:
    // An index into m_labels; the default -1 refers to no label.
    struct Label {
        int id = -1;
    };

    // wide: 32-bit registers and return addresses (68000); else 16-bit (Z80).
    explicit Assembler(bool wide);

    // The flag is only stored and reported: the encoding is the same either way, so movi takes a
    // 32-bit value in both modes.
    bool wide() const { return m_wide; }
    // Moves the position without touching the image; bytes appear only on the next write.
    void org(uint32_t address) { m_pc = address; }
    uint32_t here() const { return m_pc; }

    Label newLabel();
    void bind(Label label);
    uint32_t address(Label label) const;

    void nop() { system(vt::kNop); }
    void rts() { system(vt::kRts); }
    void rte() { system(vt::kRte); }
    void wait() { system(vt::kWait); }
    void illegal() { bytes({0x7F, 0x7F}); }
    void lineF() { bytes({0xF0, 0x00}); }

    void movi(int rd, uint32_t value);
    void moviW(int rd, int16_t value);
    void mov(int rd, int rs) { regs(vt::kMov, rd, rs); }
    void ldb(int rd, uint32_t address) { memory(vt::kLdb, rd, address); }
    void ldw(int rd, uint32_t address) { memory(vt::kLdw, rd, address); }
    void ldl(int rd, uint32_t address) { memory(vt::kLdl, rd, address); }
    void ldwa(int rd, uint32_t address) { memory(vt::kLdwa, rd, address); }
    // Stores name the source register first and the destination address second.
    void stb(int rs, uint32_t address) { memory(vt::kStb, rs, address); }
    void stw(int rs, uint32_t address) { memory(vt::kStw, rs, address); }
    void stl(int rs, uint32_t address) { memory(vt::kStl, rs, address); }
    void ldbIndirect(int rd, int ra) { regs(vt::kLdbIndirect, rd, ra); }
    void ldwIndirect(int rd, int ra) { regs(vt::kLdwIndirect, rd, ra); }
    void stbIndirect(int rs, int ra) { regs(vt::kStbIndirect, rs, ra); }
    void stwIndirect(int rs, int ra) { regs(vt::kStwIndirect, rs, ra); }
    void add(int rd, int rs) { regs(vt::kAdd, rd, rs); }
    void sub(int rd, int rs) { regs(vt::kSub, rd, rs); }
    void andr(int rd, int rs) { regs(vt::kAnd, rd, rs); }
    void orr(int rd, int rs) { regs(vt::kOr, rd, rs); }
    void xorr(int rd, int rs) { regs(vt::kXor, rd, rs); }
    void cmp(int rd, int rs) { regs(vt::kCmp, rd, rs); }
    void addi(int rd, int16_t value) { immediate(vt::kAddi, rd, uint16_t(value)); }
    void cmpi(int rd, int16_t value) { immediate(vt::kCmpi, rd, uint16_t(value)); }
    void tsti(int rd, uint16_t mask) { immediate(vt::kTsti, rd, mask); }
    // Branches hold a signed 16-bit offset, so finish() throws if the target lies outside -32768
    // to 32767 bytes from the next instruction; jmp and call hold a full 32-bit address and have
    // no such limit.
    void bra(Label target) { branch(vt::kBra, target); }
    void beq(Label target) { branch(vt::kBeq, target); }
    void bne(Label target) { branch(vt::kBne, target); }
    void bcs(Label target) { branch(vt::kBcs, target); }
    void jmp(Label target) { absolute(vt::kJmp, target); }
    void jmp(uint32_t address);
    void call(Label target) { absolute(vt::kCall, target); }
    void call(uint32_t address);
    // The register goes in the low half of the register byte; the high half is zero.
    void callIndirect(int ra) { regs(vt::kCallIndirect, 0, ra); }
    void out(int rs, uint16_t port) { portOp(vt::kOut, rs, port); }
    void in(int rd, uint16_t port) { portOp(vt::kIn, rd, port); }

    void bytes(std::initializer_list<uint8_t> values);
    void long32At(uint32_t address, uint32_t value);
    void long32At(uint32_t address, Label label);

    // The image from address 0 to the highest byte written; gaps are zero.
    std::vector<uint8_t> finish();

private:
    struct Fixup {
        uint32_t at;   // where the value goes
        uint32_t from; // branch base (next instruction); 0 for absolute
        int label;
        bool relative;
    };

    void put(uint8_t value);
    void put16(uint16_t value);
    void put32(uint32_t value);
    void system(uint8_t op) { bytes({vt::kSystem, op}); }
    void regs(uint8_t opcode, int high, int low);
    void memory(uint8_t opcode, int reg, uint32_t address);
    void immediate(uint8_t opcode, int reg, uint16_t value);
    void branch(uint8_t opcode, Label target);
    void absolute(uint8_t opcode, Label target);
    void portOp(uint8_t opcode, int reg, uint16_t port);

    bool m_wide;
    uint32_t m_pc = 0;
    std::vector<uint8_t> m_image;
    // 64-bit so that -1 can mark an unbound label while every 32-bit address, 0xFFFFFFFF included,
    // stays a valid value.
    std::vector<int64_t> m_labels;
    std::vector<Fixup> m_fixups;
};

} // namespace vcstandin
