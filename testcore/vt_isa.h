#pragma once

#include <cstdint>

// The "VT" instruction set shared by every toy CPU, and the I/O ports the
// machine offers to its programs.
//
// Byte 0 is the opcode, byte 1 holds register fields (rd << 4 | rs), then
// 0, 2 or 4 big-endian immediate bytes: instructions are 2, 4 or 6 bytes.
namespace vcstandin::vt {

enum Opcode : uint8_t {
    kSystem = 0x00, // 00 00 NOP, 00 0B RTS, 00 2B RTE, 00 3F WAIT
    kMovi = 0x01,
    kMoviW = 0x02,
    kMov = 0x03,
    kLdb = 0x10,
    kLdw = 0x11,
    kLdl = 0x12,
    kLdwa = 0x13,
    kStb = 0x14,
    kStw = 0x15,
    kStl = 0x16,
    kLdbIndirect = 0x18,
    kLdwIndirect = 0x19,
    kStbIndirect = 0x1C,
    kStwIndirect = 0x1D,
    kAdd = 0x20,
    kSub = 0x21,
    kAnd = 0x22,
    kOr = 0x23,
    kXor = 0x24,
    kCmp = 0x25,
    kAddi = 0x26,
    kCmpi = 0x27,
    kTsti = 0x28,
    kBra = 0x30,
    kBeq = 0x31,
    kBne = 0x32,
    kBcs = 0x33,
    kJmp = 0x34,
    kCall = 0x38,
    kCallIndirect = 0x39,
    kOut = 0x40,
    kIn = 0x41,
};

enum SystemOp : uint8_t {
    kNop = 0x00,
    kRts = 0x0B,
    kRte = 0x2B,
    kWait = 0x3F,
};

// Flag bits of the status word (the 68000's layout).
enum StatusBit : uint32_t {
    kFlagC = 1u << 0,
    kFlagV = 1u << 1,
    kFlagZ = 1u << 2,
    kFlagN = 1u << 3,
    kStatusSupervisor = 1u << 13,
};
constexpr uint32_t kStatusIplShift = 8;
constexpr uint32_t kStatusIplMask = 7u << kStatusIplShift;
constexpr uint32_t kVblankLevel = 6;

// Exception vectors of the 68000 personalities.
constexpr uint32_t kVectorAddressError = 3;
constexpr uint32_t kVectorIllegal = 4;
constexpr uint32_t kVectorLineF = 11;
constexpr uint32_t kVectorVblank = 30; // level 6 autovector, at 0x78
constexpr uint32_t kZ80InterruptAddress = 0x0038;

constexpr int kStackRegister = 15;

// Length in bytes of the instruction that starts with this opcode.
constexpr unsigned instructionLength(uint8_t opcode)
{
    switch (opcode) {
    case kMovi:
    case kLdb:
    case kLdw:
    case kLdl:
    case kLdwa:
    case kStb:
    case kStw:
    case kStl:
    case kJmp:
    case kCall:
        return 6;
    case kMoviW:
    case kAddi:
    case kCmpi:
    case kTsti:
    case kBra:
    case kBeq:
    case kBne:
    case kBcs:
    case kOut:
    case kIn:
        return 4;
    default:
        return 2;
    }
}

} // namespace vcstandin::vt

namespace vcstandin::port {

// OUT ports.
constexpr uint16_t kVdpData = 0x0000;
constexpr uint16_t kVdpRegister = 0x0001; // (register << 8) | value
constexpr uint16_t kDma = 0x0002;         // 256 bytes RAM → VRAM at the data address
constexpr uint16_t kBank = 0x0003;
constexpr uint16_t kLinkLatch = 0x0004;
constexpr uint16_t kDiscCommand = 0x0005;
constexpr uint16_t kVdpAddress = 0x0006;
constexpr uint16_t kVdpTarget = 0x0007;   // 0 VRAM, 1 CRAM, 2 VSRAM
constexpr uint16_t kSoundPeriod = 0x0010; // + channel (0..39): tone frequency in Hz, 0 = the channel's default
constexpr uint16_t kSaveRamEnable = 0x0040;

// IN ports (16-bit values).
constexpr uint16_t kPad = 0x0100;          // + core port 0..7
constexpr uint16_t kPointer = 0x0108;      // x0, y0, x1, y1, x2, y2
constexpr uint16_t kGunOffscreen = 0x010E; // bit = core port
constexpr uint16_t kGunTrigger = 0x010F;
constexpr uint16_t kPeerLatch = 0x0110;
constexpr uint16_t kInputHashLow = 0x0111;
constexpr uint16_t kInputHashHigh = 0x0112;
constexpr uint16_t kPolled = 0x0113;       // 1 when this frame polled input
constexpr uint16_t kLimitX = 0x0114;       // frame width - 16
constexpr uint16_t kLimitY = 0x0115;       // frame height - 16
constexpr uint16_t kSpriteYAddress = 0x0116;
constexpr uint16_t kSpriteXAddress = 0x0117;
constexpr uint16_t kPicoPage = 0x0118;
constexpr uint16_t kResetCause = 0x0119;   // 0 power-on, 1 soft reset
constexpr uint16_t kOwnLatch = 0x011A;
constexpr uint16_t kLinkEdges = 0x011B;
constexpr uint16_t kHeaderFlags = 0x011C;  // low 16 bits of the toy header flags
constexpr uint16_t kPicoRecord = 0x0120;   // + byte 0..31 of the latched Pico record
constexpr uint16_t kRandom = 0x0140;       // next word of this frame's random stream
constexpr uint16_t kOptions = 0x0150;      // + 0..7: the options in force, two bytes per word

} // namespace vcstandin::port
