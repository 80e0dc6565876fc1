#pragma once

#include <QString>

#include <functional>

class AudioOutput;
class QCheckBox;
class QComboBox;
class QLabel;
class QSettings;
class QSlider;
class QStackedWidget;
class SessionPort;

// Page 5 of the settings dialog. The volume, the latency profile and the
// low-pass filter act at once; the rest is applied on OK. The device list
// shows its longest name whole wherever the page has room for it.
class SoundSettingsPage {
public:
    SoundSettingsPage(QStackedWidget* stack, QSettings& settings, SessionPort& session, AudioOutput& output,
                      int volume, bool smsFm, std::function<void(int)> setVolume);

    // The main window's volume changed elsewhere.
    void showVolume(int volume);
    // The system's device list changed.
    void refreshDevices();
    // Firecore DMC music, Master System FM (handed to setSmsFm), the Mega
    // Drive FM core and the output device.
    void apply(QSettings& settings, SessionPort& session, const std::function<void(bool)>& setSmsFm) const;
    QComboBox* deviceCombo() const { return device; }

private:
    void addRows(class QFormLayout* form, QSettings& settings, SessionPort& session, int volume, bool smsFm,
                 std::function<void(int)> setVolume);
    void addVolumeRow(class QFormLayout* form, int volume, std::function<void(int)> setVolume);
    void addLatencyRow(class QFormLayout* form, QSettings& settings);

    AudioOutput& output;
    QSlider* slider = nullptr;
    QLabel* percent = nullptr;
    QComboBox* device = nullptr;
    QComboBox* latency = nullptr;
    QComboBox* fmCore = nullptr;
    QCheckBox* smsFmBox = nullptr;
    QCheckBox* firecore = nullptr;
    QString fmCoreAtOpening;
    bool firecoreAtOpening = true;
};
