#pragma once

#include <array>

class QCheckBox;
class QComboBox;
class QSettings;
class QStackedWidget;
class QWidget;
class SessionPort;

// Page 1 of the settings dialog: how games load and which hardware the
// console has. Six controls are locked while a recording runs or hardcore
// is on; a locked control is never applied.
class GamesSettingsPage {
public:
    GamesSettingsPage(QStackedWidget* stack, QSettings& settings);

    void setLocked(bool locked);
    // Sega CD and 32X attachment, then the CD32X RAM cartridge.
    void applyHardware(QSettings& settings, SessionPort& session) const;
    // Patches, checksum fix, CD loading, per-game backup RAM, sprite limit.
    void applyLoading(QSettings& settings, SessionPort& session) const;

private:
    struct Opening {
        int cdMode = 0;
        int mode32x = 0;
        int ramMiB = 0;
        bool patches = false;
        bool checksum = false;
        bool fastCd = false;
        bool perGameBackup = true;
        bool removeSpriteLimit = false;
    };

    void readOpening(QSettings& settings);
    void addRows(class QFormLayout* form);

    Opening opening;
    QComboBox* cdAttachment = nullptr;
    QComboBox* attachment32x = nullptr;
    QComboBox* ramCart = nullptr;
    QCheckBox* patches = nullptr;
    QCheckBox* checksum = nullptr;
    QComboBox* cdLoading = nullptr;
    QCheckBox* perGameBackup = nullptr;
    QComboBox* spriteLimit = nullptr;
};
