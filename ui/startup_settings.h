#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSettings;

// Sega CD and 32X attach modes: 0 automatic, 1 connected, 2 disconnected;
// stored as "auto", "connected" and "disconnected".
int attachModeFromText(const QString& text);
QString attachModeText(int mode);
// The mode under key, taken over from the older boolean legacyKey when key
// is missing; rewrites a value that is not in canonical form and removes
// the legacy key.
int readAttachModeSetting(QSettings& settings, const QString& key, const QString& legacyKey);

// The settings the main window needs before the first game, validated, with
// the migrations of older layouts already written to the file.
struct StartupSettings {
    // View.
    bool hideIdleCursor = true;
    // Seconds before the cursor hides over the view; 0 never hides.
    int cursorIdleSeconds = 1;
    bool osd = true;
    bool recordingCounterInTime = true;

    // Audio output.
    int latencyProfile = 0;
    QByteArray outputDeviceId;

    // Window and emulation state.
    QStringList recentFiles;
    int stateSlot = 0;
    int fastForwardFactor = 4;
    bool rewindEnabled = true;
    bool rewindAccelerating = true;
    int rewindFixedFactor = 1;
    bool pauseOnFocusLoss = true;
    bool achievementAvailabilityNoticesHidden = true;
    bool achievementNotifications = true;
    bool achievementSound = true;
    bool smsFmEnabled = true;
    int achievementPopupCorner = 0;
    int region = 0;
    int ntscFilter = 0;
    bool gameGearLcd = false;

    // Core switches.
    bool lowPassFilter = false;
    bool firecoreDmcPcm = true;
    bool ym2612Nuked = false;
    bool autoApplyPatches = false;
    bool autoFixChecksum = false;
    bool fastCdLoading = false;
    bool perGameCdBackup = true;
    bool removeSpriteLimit = false;
    int mode32x = 0;
    int segaCdMode = 0;
    int cd32xRamCartMiB = 0;

    // Rewind history.
    bool rewindAudio = true;
    int rewindMemoryMiB = 128;

    bool achievementsEnabled = true;

    // Presentation.
    QString shaderPreset;
    int aspectMode = 0;
    bool integerScaling = false;
    QByteArray windowGeometry;
};

// Reads every start-up key in its fixed order and applies the migrations:
// rewind seconds to the rewind switch, the retired NTSC level 1, the removed
// borders key, canonical attach modes and the retired shader preset.
StartupSettings readStartupSettings(QSettings& settings);

// "view/shaderParameters/<sha-256 of the preset path>/": where the
// parameters of a shader preset are kept.
QString shaderParameterGroup(const QString& presetPath);
