#pragma once

#include <QString>

class GameView;
class QCheckBox;
class QComboBox;
class QSettings;
class QSpinBox;
class QStackedWidget;
class SessionPort;

// Pages 2 and 3 of the settings dialog: the rewind history and the
// on-screen counter of recordings.
class RewindSettingsPage {
public:
    struct Rewind {
        bool enabled = false;
        bool accelerating = false;
        int fixedFactor = 1;
    };

    // Builds both pages, in order.
    RewindSettingsPage(QStackedWidget* stack, QSettings& settings, const Rewind& current);

    void applyCounter(QSettings& settings, GameView* view) const;
    bool historyEnabled() const;
    // Rewind audio and memory, written when changed.
    void applyAudioAndMemory(QSettings& settings, SessionPort& session) const;
    bool accelerating() const;
    int fixedFactor() const;

private:
    void addRewindRows(class QFormLayout* form, const Rewind& current);
    void addCounterRow(class QFormLayout* form);

    QCheckBox* history = nullptr;
    QCheckBox* audio = nullptr;
    QSpinBox* memory = nullptr;
    QComboBox* speedMode = nullptr;
    QComboBox* fixedSpeed = nullptr;
    QComboBox* counter = nullptr;
    bool audioAtOpening = true;
    int memoryAtOpening = 128;
    QString counterAtOpening;
};
