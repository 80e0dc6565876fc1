#pragma once

#include "netplay/media_manifest.h"

#include <QString>

// Checks a downloaded CUE sheet or playlist (by its transfer name's suffix):
// every reference must name another file of the same transfer. Other files
// pass. path is where its bytes lie now (the partial or the final file).
bool verifyDownloadedReferences(const QString& path, const QString& name, const MediaManifest& manifest,
                                QString* error);
