#pragma once

#include "testcore/family.h"

#include <cstdint>
#include <vector>

namespace vcstandin {

// Addresses in the standard main program that tests and the debugger use
// (published through vcstandin_query("pc.<name>")).
struct ProgramLabels {
    uint32_t reset = 0;
    uint32_t vblank = 0;
    uint32_t sub = 0;
    uint32_t scratch = 0;
    uint32_t wrapRead = 0;
    uint32_t exceptionSite = 0;
    uint32_t exceptionHandler = 0;
};

// Machine code from address 0, and where its parts are.
struct ProgramImage {
    std::vector<uint8_t> code;
    ProgramLabels labels;
};

// The main program: vector table (or the Z80's entry points), reset code at
// 0x200, the exception sites at 0x400 and the VBlank handler at 0x500. The
// fixture tool writes it into every toy ROM; content without a toy header
// runs an internal copy mapped at the same addresses. Bytes 0x100–0x1FF
// (the cartridge header) are never part of it.
ProgramImage buildMainProgram(Family family);

// The Mega Drive family's sound Z80 program, placed in Z80 RAM at power-on.
ProgramImage buildSoundZ80Program();

// Where the main CPU sees system RAM and save RAM.
uint32_t mainRamBase(Family family);
uint32_t mainSaveRamBase(Family family);
uint32_t mainStackTop(Family family);

// The header area that programs leave alone.
constexpr uint32_t kCartridgeHeaderStart = 0x100;
constexpr uint32_t kCartridgeHeaderEnd = 0x200;

} // namespace vcstandin
