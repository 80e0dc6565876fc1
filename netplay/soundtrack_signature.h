#pragma once

#include <QtGlobal>

// Whether a cartridge image (plain, byte-swapped or SMD-interleaved) holds the
// code that writes a soundtrack command bit by bit to the register at $A13000.
bool romHasSoundtrackSignature(const uchar* bytes, qint64 length);
