#pragma once

#include <QByteArray>
#include <QString>

#include <span>

// How a cartridge image stores its bytes: plainly, as byte-swapped 16-bit
// words, or SMD-interleaved (a 512-byte header, then 16 KiB blocks holding the
// odd bytes in their first half and the even bytes in their second).
enum class RomLayout {
    Plain = 0,
    ByteSwapped = 1,
    SmdInterleaved = 2,
};

// Whether the image, read in that layout, carries "SEGA 32X" at 0x100 or the
// 32X boot code (reset PC 0x3F0 and its compare with "MARS" at 0x40C).
bool is32xRom(const QByteArray& image, RomLayout layout);

// Whether an image of this size may be an SMD file: above 16895 bytes and a
// 512-byte header followed by whole 16 KiB blocks.
bool hasSmdLayoutHint(qint64 imageSize);

// Whether a cartridge is a 32X game: the suffix "32x", the 32X patterns in the
// plain or byte-swapped layout, or in the SMD layout when the size hints at it.
bool is32xCartridge(const QString& suffix, const QByteArray& image);

// Pico hardware profile word: bit 31 Pico, bits 0-7 accessory, bit 8 keyboard,
// bits 9-10 mouse kind, bit 11 and bit 12 further accessories.
constexpr quint32 kPicoGameProfile = 0x80000000u;

// A Pico cartridge that needs a particular profile. The digest covers the image
// from offset 512 to its end; the title is for people only.
struct KnownPicoCartridge {
    const char* title;
    qint64 size;
    const char* sha256Hex;
    quint8 accessory;
    bool keyboard;
    quint8 mouseKind;
    bool bit11;
    bool copera;

    quint32 profile() const;
};

std::span<const KnownPicoCartridge> knownPicoCartridges();

// The Pico profile a cartridge needs: that of the first matching known
// cartridge, kPicoGameProfile for another Pico game, 0 for any other game.
// suffix is the lower-case suffix of the file or archive entry.
quint32 picoCartridgeProfile(const QString& suffix, const QByteArray& image);

// The same recognition against another table of known cartridges.
quint32 picoCartridgeProfileAmong(const QString& suffix, const QByteArray& image,
                                  std::span<const KnownPicoCartridge> knownCartridges);
