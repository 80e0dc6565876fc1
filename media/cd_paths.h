#pragma once

#include <QString>

// Paths of disc images and their tracks, within the core's limits.

// At most 255 UTF-8 bytes in native form, and an existing regular file.
bool checkCdFilePath(const QString& path, QString* error);
// A name from a CUE sheet or M3U list joined to its folder: backslashes
// become "/", an absolute name stays as it is; absolute and cleaned.
QString resolveCdListPath(const QString& folder, const QString& name);
// A CUE track name must stay inside the sheet's folder: after the backslash
// rule it is relative, names no URL and does not climb out with "..". It
// holds no double quote, which a core may read as the start of a name.
bool checkCueTrackName(const QString& name, QString* error);
// The refusal of checkCueTrackName for a name (or a FILE line) as written.
bool refuseCueTrackName(const QString& written, QString* error);
