#pragma once

#include "testcore/family.h"

#include <cstdint>
#include <vector>

namespace vcstandin {

// The toy video chip: VRAM, CRAM, VSRAM and 32 registers, written through
// the VDP ports. The picture itself is composed from the machine's state
// (VideoOutput); VRAM and CRAM are laid out so that inspectors decode them.
class Vdp {
public:
    // Registers of the data port (outside the chip's documented ones).
    static constexpr int kTargetRegister = 29;
    static constexpr int kAddressHighRegister = 30;
    static constexpr int kAddressLowRegister = 31;
    static constexpr uint32_t kDmaLength = 256;

    struct Setup {
        VideoKind kind = VideoKind::Mode5;
        uint32_t vramSize = 65536;
        uint32_t cramSize = 128;
        bool h32 = false;
        bool spriteListCycle = false;
        bool sixBitTiles = false; // Firecore R24 bit 7
    };

    void powerOn(const Setup& setup);
    // Registers back to power-on values, memories kept (soft reset).
    void resetRegisters();

    void writeRegisterPort(uint32_t value);
    void setAddress(uint32_t address);
    void setTarget(uint32_t target);
    void writeData(uint32_t value);
    // Copies 256 bytes of logical RAM to VRAM at the data address.
    void dma(const uint8_t* source256);
    void setH32(bool h32);
    // H32 follows register 12, so a loaded state brings its own mode.
    bool h32() const;

    uint32_t spriteYAddress() const;
    uint32_t spriteXAddress() const;
    // Colour of a CRAM entry as 0xRRGGBB.
    uint32_t colour(unsigned entry) const;

    // Serialized memories.
    std::vector<uint8_t> vram;
    std::vector<uint8_t> cram;
    uint8_t vsram[80] = {};
    uint8_t regs[32] = {};

private:
    bool byteWide() const { return m_setup.kind == VideoKind::Mode4 || m_setup.kind == VideoKind::Tms; }
    uint32_t dataAddress() const { return uint32_t(regs[kAddressHighRegister]) << 8 | regs[kAddressLowRegister]; }
    void setDataAddress(uint32_t address);
    void writeDataByte(uint32_t target, uint32_t address, uint8_t value);
    void initialRegisters(bool h32);
    void initialMode5();
    void initialMode4();
    void initialTms();
    void initialFirecore();

    Setup m_setup;
};

} // namespace vcstandin
