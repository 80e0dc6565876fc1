#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>

// A game's file name made safe as a base name on every file system the
// program runs on: at most 180 UTF-8 bytes, no control or reserved
// characters, no trailing dots or blanks, no reserved device name; "game"
// when nothing is left.
QString sanitizedGameFileName(const QString& fileName);

// The verified image to serve under a standard BIOS name (compared exactly),
// or empty: the three Sega CD regions with their stored choices, the two
// MegaLD regions and the three 32X parts.
QString biosFileName(const QString& biosFolder, const QString& requestedName,
                     const std::array<QString, 3>& segaCdChoices);

// What follows the last '.' of the name's last path part (as
// QFileInfo::suffix), without copying; empty when there is none.
QStringView fileSuffixOf(QStringView path);

// A path as the core is given it: native separators, UTF-8.
QByteArray nativePathUtf8(const QString& path);
