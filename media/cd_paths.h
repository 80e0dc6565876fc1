#pragma once

#include <QString>

// Paths of disc images and their tracks, within the core's limits.

// At most 255 UTF-8 bytes in native form, and an existing regular file.
bool checkCdFilePath(const QString& path, QString* error);
// A name from a CUE sheet or M3U list joined to its folder: backslashes
// become "/", an absolute name stays as it is; absolute and cleaned.
QString resolveCdListPath(const QString& folder, const QString& name);
// A CUE track name (as a FILE line gives it) must stay inside the sheet's
// folder: after the backslash rule it is relative, names no URL and no folder,
// and does not climb out with "..". Each refusal says which of these failed.
bool checkCueTrackName(const QString& name, QString* error);
