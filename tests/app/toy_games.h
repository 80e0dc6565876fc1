#pragma once

#include "testcore/assembler.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/programs.h"
#include "testcore/ram_map.h"
#include "testcore/vt_isa.h"

#include <QFile>
#include <QString>

// Games for the stand-in core that the program tests open.

// The demo game of scripts/demo: a Mega Drive toy ROM with 8 KiB of save RAM.
inline bool writeDemoGame(const QString& path)
{
    vcstandin::RomRecipe recipe;
    recipe.title = "VC-TOY DEMO";
    recipe.header.flags = vcstandin::ToyHeader::kSaveRam;
    return vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe);
}

// A Mega Drive toy game with 8 KiB of save RAM (0xFF at first) that writes
// kSaveRamMarker into save RAM byte 0 once, when its frame counter reaches
// kSaveRamMarkerFrame, and changes nothing there afterwards.
constexpr int kSaveRamMarkerFrame = 60;
constexpr char kSaveRamMarker = 0x5A;

inline bool writeSaveRamMarkingGame(const QString& path)
{
    using namespace vcstandin;
    constexpr uint32_t kEntry = 0x20000;
    constexpr int r1 = 1, r2 = 2;
    RomRecipe recipe;
    recipe.header.flags = ToyHeader::kSaveRam;
    recipe.header.entry = kEntry;
    std::vector<uint8_t> rom = buildToyRom(recipe);

    // The standard VBlank handler keeps counting frames; this loop waits
    // for each one.
    Assembler code(true);
    code.org(kEntry);
    Assembler::Label frame = code.newLabel();
    code.movi(vt::kStackRegister, mainStackTop(Family::MegaDrive));
    code.bind(frame);
    code.wait();
    code.ldw(r1, mainRamBase(Family::MegaDrive) + ram::kFrameCounter);
    code.cmpi(r1, kSaveRamMarkerFrame);
    code.bne(frame);
    code.moviW(r2, 1);
    code.out(r2, port::kSaveRamEnable);
    code.moviW(r1, kSaveRamMarker);
    code.stb(r1, mainSaveRamBase(Family::MegaDrive));
    code.moviW(r2, 0);
    code.out(r2, port::kSaveRamEnable);
    code.bra(frame);
    const std::vector<uint8_t> image = code.finish();
    if (image.size() > rom.size())
        return false;
    std::copy(image.begin() + kEntry, image.end(), rom.begin() + kEntry);
    const uint16_t sum = romChecksum(rom);
    rom[0x18E] = uint8_t(sum >> 8);
    rom[0x18F] = uint8_t(sum);

    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char*>(rom.data()), qint64(rom.size())) == qint64(rom.size());
}
