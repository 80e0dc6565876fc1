#pragma once

#include <QByteArray>
#include <QtGlobal>

// How a Mega Drive cartridge image stores its header, as the checksum repair
// recognises it.
enum class HeaderLayout {
    Unknown,
    Plain,
    ByteSwapped, // the bytes of every 16-bit word exchanged
    Interleaved, // SMD: a 512-byte header, then 16 KiB blocks of odd, then even bytes
};

HeaderLayout detectHeaderLayout(const QByteArray& image);

// The image in plain layout; a copy of it for Plain and Unknown.
QByteArray normalisedImage(const QByteArray& image, HeaderLayout layout);

// True with the sum of the big-endian words from 0x200 to the end when the
// plain image has at least 512 bytes, "SEGA" at 0x100 and an even size.
bool contentChecksum(const QByteArray& plain, quint16* checksum);

// Writes the checksum where the layout keeps header bytes 0x18E and 0x18F.
void writeHeaderChecksum(QByteArray& image, HeaderLayout layout, quint16 checksum);
