#pragma once

#include <cstdint>

// The documented system RAM variables (logical offsets). The standard
// program changes every one of them with toy-CPU instructions.
namespace vcstandin::ram {

constexpr uint32_t kFrameCounter = 0x0000;  // u16, frames since power-on
constexpr uint32_t kLives = 0x0002;
constexpr uint32_t kLevel = 0x0003;
constexpr uint32_t kX = 0x0004;             // u16
constexpr uint32_t kY = 0x0006;             // u16
constexpr uint32_t kScore = 0x0008;         // u32
constexpr uint32_t kFramePair = 0x000C;     // frame counter low byte in both bytes
constexpr uint32_t kPolledFrames = 0x000E;  // u16
constexpr uint32_t kPads = 0x0010;          // 8 × u16
constexpr uint32_t kPointers = 0x0020;      // 3 × {x s16, y s16}
constexpr uint32_t kGunOffscreen = 0x002C;
constexpr uint32_t kGunTrigger = 0x002D;
constexpr uint32_t kPico = 0x0030;          // 16 bytes
constexpr uint32_t kOptions = 0x0040;       // 16 bytes
constexpr uint32_t kCd32xRamCart = 0x004B;
constexpr uint32_t kChecksumOk = 0x004E;
constexpr uint32_t kResetCounter = 0x0050;  // u16
constexpr uint32_t kLink = 0x0060;          // own latch, peer latch, edges (u32 each), GG serial byte
constexpr uint32_t kDisc = 0x0070;          // tray openings of a disc game (u8)
constexpr uint32_t kScratch = 0x0080;       // 32 bytes
constexpr uint32_t kScratchSize = 32;
constexpr uint32_t kInputHash = 0x0090;     // u32
constexpr uint32_t kRandomStream = 0x0100;  // 256 bytes
constexpr uint32_t kRandomStreamSize = 256;

// Work variables of the standard program (not part of the documented map).
constexpr uint32_t kPreviousPad = 0x0200;
constexpr uint32_t kLevelCountdown = 0x0202;
constexpr uint32_t kBankCountdown = 0x0204;
constexpr uint32_t kBankValue = 0x0205;

constexpr uint32_t kFramesPerLevel = 600;
constexpr uint32_t kFramesPerBank = 60;

} // namespace vcstandin::ram
