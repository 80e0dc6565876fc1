#pragma once

#include <QString>

#include <array>

// The identity text of one standard BIOS file: the SHA-256 (64 lower-case
// hexadecimal digits) of the image the console would hand to the core,
// "invalid" for a file of the wrong size, "unreadable", or the text of no
// file ("missing", or the core's built-in code for the 32X parts; the
// second built-in master code when allowed). Empty for an unknown name.
QString biosFileStatus(const QString& biosFolder, const QString& fileName, bool allowBuiltinMasterV2,
                       const std::array<QString, 3>& segaCdChoices);
// One of the fixed names biosFileStatus knows ("bios_CD_U.bin", …).
bool isStandardBiosName(const QString& fileName);
