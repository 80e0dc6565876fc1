#pragma once

#include <QString>

// The BIOS images the console serves to the core, found in the BIOS folder.
// This is the least the console needs: each region or part resolves to its
// standard file when that file has the size of such an image; recognising
// dumps by their header and digest, other file names and the verification
// cache come with the BIOS manager itself.
namespace BiosManager {

inline constexpr qint64 kSegaCdBiosSize = 131072;
inline constexpr qint64 kMegaLdBiosSize = 131072;

// The file for Sega CD region 1 (Japan), 2 (USA) or 3 (Europe): the stored
// choice (relative to the folder, or absolute) when one is given, else the
// region's standard file. Empty with a message in error otherwise.
QString resolveSegaCdBios(const QString& biosFolder, int region, QString* error, const QString& choice);

// The stored choice of a region ("bios/segaCd%1" in settings.ini), or empty.
QString segaCdChoice(const QString& dataDirectory, int region);

// The 32X BIOS for the 68000 (0), the master SH-2 (1) or the slave SH-2 (2).
QString resolve32xBios(const QString& biosFolder, int part, QString* error);

// The PAC-S BIOS of MegaLD region 1 (Japan) or 2 (USA), as an absolute path.
QString resolveMegaLdBios(const QString& biosFolder, int region, QString* error);

} // namespace BiosManager
