#pragma once

class GameView;
class QAction;
class QCheckBox;
class QComboBox;
class QSettings;
class QSpinBox;
class QStackedWidget;
class UpdateDialog;

// Page 0 of the settings dialog: language, start-up update check,
// screenshot format, OSD, idle cursor and fast-forward factor. The
// appliers write a setting only when it differs from what was shown.
class GeneralSettingsPage {
public:
    GeneralSettingsPage(QStackedWidget* stack, QSettings& settings, bool osdOn, int fastForwardFactor);

    // Writes the start-up check when it changed, and sets an open update
    // dialog's box to match.
    void applyUpdateCheck(QSettings& settings, UpdateDialog* updateDialog) const;
    // Screenshot format, OSD, idle cursor and interface language.
    void applyDisplay(QSettings& settings, QAction* osdAction, GameView* view) const;
    int fastForwardFactor() const;

private:
    void addRows(class QFormLayout* form, QSettings& settings, bool osdOn, int fastForwardFactor);

    QComboBox* language = nullptr;
    QCheckBox* updateCheck = nullptr;
    QComboBox* screenshotFormat = nullptr;
    QCheckBox* osd = nullptr;
    QCheckBox* hideCursor = nullptr;
    QSpinBox* idleSeconds = nullptr;
    QComboBox* fastForward = nullptr;
    bool updateCheckAtOpening = true;
    bool jpegAtOpening = false;
    bool hideCursorAtOpening = true;
    int idleSecondsAtOpening = 1;
};
