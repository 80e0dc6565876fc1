#pragma once

#include <QByteArray>

class CoreHost;

// The build digest of the one older core whose recordings replay on a core
// that declares the first recording tag (32 bytes).
QByteArray knownOlderCoreBuild();

// Whether a recording made with the core build of this digest replays on the
// console's core: the same module file, or the known older build while the
// core declares exactly "vimocorvisio-recording-v1".
bool isKnownRecordingCore(const CoreHost& host, const QByteArray& coreBuild);
