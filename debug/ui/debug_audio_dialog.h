#pragma once

#include "debug/debug_capture_types.h"

#include <QDialog>
#include <QList>
#include <QtGlobal>

#include <array>

class DebugStateInspector;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabWidget;

// The debugger's sound-channel window: the channels the loaded game's
// hardware has, grouped by sound chip, each with a mute box and a gain of 0
// to 100 %, and a page with the audio rows of the hardware state. The window
// opens large enough for every channel the game has, and grows when more
// are shown, so that its list scrolls only where the screen is too small.
// It never talks to the session: the user's changes leave as signals, and
// the main window hands in the channels, gains and inspection snapshots.
// GUI thread.
class DebugAudioDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kChannelCount = 40;
    using Gains = std::array<qint32, kChannelCount>;

    explicit DebugAudioDialog(QWidget* parent = nullptr);
    ~DebugAudioDialog() override;

    // available and muted: channel bits (0-39); enabled: the rows may be
    // changed. Emits nothing.
    void setChannels(quint64 available, quint64 muted, bool enabled, const Gains& gains);
    // The state page's audio rows while it is shown, else nothing.
    DebugInspectionRequest inspectionRequest() const;
    // Errors and snapshots without data always reach the state page; data
    // only while the window is shown with the state page current.
    void setInspection(const DebugInspectionSnapshot& snapshot);

signals:
    // disabled: the muted channels, one bit each.
    void maskChanged(quint64 disabled);
    void gainChanged(quint32 channel, quint32 percent);
    void inspectionChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildControlPage();
    QWidget* buildChannelRow(int channel);
    void setChannelMuted(int channel, bool muted);
    void setChannelGain(int channel, int percent);
    void enableAllChannels();
    void resetAllGains();
    void changeTab();
    void showEveryChannel();

    QTabWidget* tabs = nullptr;
    DebugStateInspector* stateInspector = nullptr;
    QList<QGroupBox*> groupBoxes;
    QLabel* emptyLabel = nullptr;
    QScrollArea* channelList = nullptr;
    std::array<QWidget*, kChannelCount> channelRows {};
    std::array<QCheckBox*, kChannelCount> channelBoxes {};
    std::array<QSlider*, kChannelCount> gainSliders {};
    std::array<QSpinBox*, kChannelCount> gainSpinBoxes {};
    QPushButton* restoreButton = nullptr;
    QPushButton* resetGainsButton = nullptr;
    quint64 availableChannels = 0;
    quint64 mutedChannels = 0;
    Gains gains {};
};
