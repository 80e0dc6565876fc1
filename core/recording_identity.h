#pragma once

#include <QByteArray>
#include <QJsonObject>

class CoreHost;

// The machine a recording or a netplay session must replay on, as the
// running game gives it: the media digest, the core build and contract, the
// program version, the options, controllers, cheats, BIOS files and the
// profiles of unusual cartridges. Computed on demand, nothing is kept.
class RecordingIdentity {
public:
    explicit RecordingIdentity(CoreHost& host) : m_host(host) {}

    // {} without a game, a media digest or a module digest.
    QJsonObject description(bool useConfiguredHardware);
    // 32 bytes, or empty (no game, a disc file that cannot be read).
    QByteArray mediaIdentity() const;

private:
    QJsonObject options(bool configured);
    QByteArray discIdentity() const;

    CoreHost& m_host;
};
