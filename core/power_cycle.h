#pragma once

#include <QByteArray>
#include <QString>

#include <array>

class CoreHost;

// Switching a console off and on under any game (cartridge, Sega CD discs,
// MegaLD image): the core's game is unloaded and loaded again from the media
// already held. The battery save RAM and the disc backup RAM are written
// before and read back after, the MegaLD side and the link peer's battery
// memories come back, and applySettings reads the stored BIOS choices and
// configured load-time options again. Everything is checked before the
// teardown, so a refusal there leaves the game running (linked, on its
// MegaLD side); a failure after it leaves no game.
class PowerCycle {
public:
    PowerCycle(CoreHost& host, bool applySettings);

    bool run(QString* error);

private:
    bool checkBeforeTeardown(QString* error);
    bool checkSegaCdAddOn(QString* error) const;
    bool keepMegaLdSide(QString* error);
    void disconnectPeer();
    void keepBiosChoices();
    void tearDown();
    bool restartInCore(QString* error);
    bool restoreMegaLdSide(QString* error);
    bool restoreRunningGame(QString* error);
    bool failAfterTeardown(QString* error, const QString& message);

    CoreHost& m_host;
    const bool m_applySettings;
    const bool m_configured; // the configured settings apply (no recording's set in force)
    const bool m_discGame;
    const bool m_megaLdGame;
    std::array<QString, 3> m_biosChoices;
    unsigned m_megaLdSide = 0;
    std::array<QByteArray, 2> m_peerMemories;
};
