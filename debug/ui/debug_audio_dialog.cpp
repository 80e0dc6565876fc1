/*
 * Lets the user mute audio channels and set their gain, and offers a second tab that inspects the
 * audio state. The channel rows are built once and hidden; setChannels then shows those in the
 * available mask and loads their values with signals blocked. Edits travel the other way: a
 * widget's signal updates mutedChannels or gains and is passed on as maskChanged or gainChanged. A
 * channel's number is at once its bit in the masks and its index in the widget arrays. The
 * inspector takes data only while its tab is in front in a visible window.
 */
#include "debug/ui/debug_audio_dialog.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_state_view.h"
#include "debug/ui/debug_widgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

// Group g holds the channels from kGroupStarts[g] up to kGroupStarts[g + 1].
constexpr int kGroupStarts[] = {0, 4, 10, 24, 32, 34, 36, 37, 38, 40};
// The last entry is only the end of the last group, so ten numbers describe nine groups.
constexpr int kGroupCount = int(std::size(kGroupStarts)) - 1;

// Chip names, shown as they are in every language.
QString groupTitle(int group)
{
    // Has to keep the order of kGroupStarts. A surplus title does not compile, while a missing one
    // leaves a null entry and a group without a title.
    static const char* const titles[kGroupCount]
        = {"PSG", "YM2612", "YM2413", "Sega CD PCM", "CDDA", "32X PWM", "DAC", "Paprium", "Pico"};
    return QString::fromLatin1(titles[group]);
}

QString numbered(const char* text, int number)
{
    // The text is translated with its placeholder still in it, so one translation serves all
    // numbers.
    return translateText(QString::fromUtf8(text)).arg(number);
}

// The ranges are tested in rising order, and each test relies on those before it. Numbering
// restarts in each range: channel 4 is FM 1 (4 - 3), 10 is the first melody channel (10 - 9), and
// 24 is again 1 (24 - 23). Channels 19 to 23 pick drums 0 to 4, and 36 to 39 pick the last four
// names, so a number above 39 would read past the array.
QString channelName(int channel)
{
    static const char* const drums[] = {"Бас-барабан", "Хай-хэт", "Малый барабан", "Том", "Тарелка"};
    static const char* const untranslated[] = {"DAC", "Paprium", "ADPCM", "YMF262 (OPL3)"};
    if (channel < 3)
        return numbered("Тон %1", channel + 1);
    if (channel == 3)
        return translateText(QStringLiteral("Шум"));
    if (channel < 10)
        return QStringLiteral("FM %1").arg(channel - 3);
    if (channel < 19)
        return numbered("Мелодия %1", channel - 9);
    if (channel < 24)
        return translateText(QString::fromUtf8(drums[channel - 19]));
    if (channel < 32)
        return numbered("Канал %1", channel - 23);
    // Two stereo pairs: 32 and 34 are left, 33 and 35 are right.
    if (channel < 36)
        return translateText(channel % 2 == 0 ? QStringLiteral("Левый") : QStringLiteral("Правый"));
    return QString::fromLatin1(untranslated[channel - 36]);
}

// The channel has to stay below 64, the width of the mask.
bool hasChannel(quint64 mask, int channel)
{
    return (mask >> channel) & 1;
}


} // namespace

DebugAudioDialog::DebugAudioDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("debugAudioDialog"));
    setWindowTitle(translateText(QStringLiteral("Звуковые каналы")));
    setModal(false);
    resize(540, 560);
    gains.fill(100);
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("debugAudioTabs"));
    layout->addWidget(tabs);
    tabs->addTab(buildControlPage(), translateText(QStringLiteral("Управление")));
    stateInspector = new DebugStateInspector(DebugInspectionPage::Audio);
    tabs->addTab(stateInspector, translateText(QStringLiteral("Состояние")));
    // Connected once both tabs exist, since changeTab uses stateInspector and the first addTab
    // already changes the current index.
    connect(tabs, &QTabWidget::currentChanged, this, [this] { changeTab(); });
    // Puts the widgets into the state without a game: the empty label shows, and the rows and both
    // buttons are off.
    setChannels(0, 0, false, gains);
}

DebugAudioDialog::~DebugAudioDialog() = default;

QWidget* DebugAudioDialog::buildControlPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    emptyLabel = new QLabel(translateText(QStringLiteral("Игра не загружена")));
    emptyLabel->setObjectName(QStringLiteral("debugAudioEmpty"));
    layout->addWidget(emptyLabel);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("debugAudioChannelList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    channelList = scroll;
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    for (int group = 0; group < kGroupCount; ++group) {
        auto* box = new QGroupBox(groupTitle(group));
        // Stays hidden until setChannels finds one of its channels available.
        box->hide();
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setSpacing(3);
        for (int channel = kGroupStarts[group]; channel < kGroupStarts[group + 1]; ++channel)
            boxLayout->addWidget(buildChannelRow(channel));
        contentLayout->addWidget(box);
        // Appended in group order, so the position in groupBoxes is the group number that
        // setChannels uses.
        groupBoxes.append(box);
    }
    // Takes up the spare height, so a few visible rows stay together at the top.
    contentLayout->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll);
    auto* buttons = new QHBoxLayout;
    restoreButton
        = toolButton(translateText(QStringLiteral("Включить все каналы")), QStringLiteral("debugRestoreAudio"));
    resetGainsButton
        = toolButton(translateText(QStringLiteral("Громкость 100% для всех")), QStringLiteral("debugResetGains"));
    buttons->addWidget(restoreButton);
    buttons->addWidget(resetGainsButton);
    layout->addLayout(buttons);
    connect(restoreButton, &QPushButton::clicked, this, [this] { enableAllChannels(); });
    connect(resetGainsButton, &QPushButton::clicked, this, [this] { resetAllGains(); });
    return page;
}

QWidget* DebugAudioDialog::buildChannelRow(int channel)
{
    auto* row = new QWidget;
    row->hide();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 4, 0);
    auto* box = new QCheckBox(channelName(channel));
    box->setObjectName(QStringLiteral("debugAudio%1").arg(channel));
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("debugAudioGain%1").arg(channel));
    slider->setRange(0, 100);
    slider->setMinimumWidth(120);
    auto* spin = new QSpinBox;
    spin->setObjectName(QStringLiteral("debugAudioPercent%1").arg(channel));
    spin->setRange(0, 100);
    spin->setSuffix(QStringLiteral(" %"));
    // A typed gain counts once it is entered, not at every digit.
    spin->setKeyboardTracking(false);
    layout->addWidget(box, 1);
    layout->addWidget(slider, 2);
    layout->addWidget(spin, 0);
    // A ticked box means audible while the mask stores muted channels, hence the negation.
    connect(box, &QCheckBox::toggled, this, [this, channel](bool checked) { setChannelMuted(channel, !checked); });
    connect(slider, &QSlider::valueChanged, this, [this, channel](int value) { setChannelGain(channel, value); });
    // A typed value reaches the slider, which reports it once.
    connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    // The four arrays share the channel as index. setChannels goes through all of them, so a row
    // has to be built for each channel before it runs.
    channelRows[size_t(channel)] = row;
    channelBoxes[size_t(channel)] = box;
    gainSliders[size_t(channel)] = slider;
    gainSpinBoxes[size_t(channel)] = spin;
    return row;
}

void DebugAudioDialog::setChannels(quint64 available, quint64 muted, bool enabled, const Gains& newGains)
{
    gains = newGains;
    availableChannels = available;
    // Drops mute bits of channels that are not there: available 0b0011 and muted 0b0110 leave
    // 0b0010.
    mutedChannels = available & muted;
    emptyLabel->setVisible(available == 0);
    bool gainsChanged = false;
    for (int i = 0; i < kChannelCount; ++i) {
        const auto at = size_t(i);
        channelRows[at]->setVisible(hasChannel(available, i));
        channelRows[at]->setEnabled(enabled);
        // Without the blockers, loading the values would come back as edits and emit maskChanged
        // and gainChanged for a state that was just handed in.
        const QSignalBlocker boxBlocker(channelBoxes[at]);
        const QSignalBlocker sliderBlocker(gainSliders[at]);
        const QSignalBlocker spinBlocker(gainSpinBoxes[at]);
        channelBoxes[at]->setChecked(!hasChannel(mutedChannels, i));
        gainSliders[at]->setValue(gains[at]);
        gainSpinBoxes[at]->setValue(gains[at]);
        // Only gains of available channels count, so a hidden channel does not enable the reset
        // button.
        gainsChanged = gainsChanged || (hasChannel(available, i) && gains[at] != 100);
    }
    for (int group = 0; group < kGroupCount; ++group) {
        bool any = false;
        for (int channel = kGroupStarts[group]; channel < kGroupStarts[group + 1]; ++channel)
            any = any || hasChannel(available, channel);
        groupBoxes[group]->setVisible(any);
    }
    restoreButton->setEnabled(enabled && mutedChannels != 0);
    resetGainsButton->setEnabled(enabled && gainsChanged);
    // A hidden window is not resized here; showEvent does that when it appears.
    if (isVisible())
        showEveryChannel();
}

// Grows the window by what the channel list lacks to show its rows without
// scrolling, within the screen; it never shrinks under the user.
void DebugAudioDialog::showEveryChannel()
{
    // Brings the layout up to date first, so the sizes below take account of rows that were just
    // shown or hidden.
    layout()->activate();
    const QSize wanted = channelList->widget()->sizeHint();
    const QSize shown = channelList->viewport()->size();
    // Adds only what is lacking: contents of 500 x 700 in a viewport of 480 x 400 turn a window of
    // 540 x 560 into one of 560 x 860.
    QSize grown = size() + QSize(std::max(0, wanted.width() - shown.width()), std::max(0, wanted.height() - shown.height()));
    // The available area has to hold the frame as well. With 1080 pixels of height and a frame
    // that takes 30, the window itself may reach 1050.
    if (const QScreen* display = screen())
        grown = grown.boundedTo(display->availableGeometry().size() - (frameGeometry().size() - size()));
    if (grown.width() > width() || grown.height() > height())
        resize(size().expandedTo(grown));
}

DebugInspectionRequest DebugAudioDialog::inspectionRequest() const
{
    DebugInspectionRequest request;
    if (isVisible() && tabs->currentWidget() == stateInspector)
        request.captureMask = DebugInspectionPage::Audio;
    return request;
}

void DebugAudioDialog::setInspection(const DebugInspectionSnapshot& snapshot)
{
    // Data that arrives after the tab was left or the window hidden is dropped. A snapshot without
    // data passes at any time, so the page can still be cleared.
    if (hasInspectionData(snapshot) && (!isVisible() || tabs->currentWidget() != stateInspector))
        return;
    stateInspector->setInspection(snapshot);
}

void DebugAudioDialog::setChannelMuted(int channel, bool muted)
{
    // Widened before the shift, because channels above 31 do not fit a 32-bit value. Muting
    // channel 2 on top of mask 0b001 gives 0b101.
    const quint64 bit = quint64(1) << channel;
    mutedChannels = muted ? mutedChannels | bit : mutedChannels & ~bit;
    restoreButton->setEnabled(mutedChannels != 0);
    emit maskChanged(mutedChannels);
}

void DebugAudioDialog::setChannelGain(int channel, int percent)
{
    const auto at = size_t(channel);
    {
        // The slider is already at this value, so only the spin box has to follow. The blocker
        // keeps it from sending the value back to the slider.
        const QSignalBlocker blocker(gainSpinBoxes[at]);
        gainSpinBoxes[at]->setValue(percent);
    }
    gains[at] = percent;
    resetGainsButton->setEnabled(true);
    emit gainChanged(quint32(channel), quint32(percent));
}

void DebugAudioDialog::enableAllChannels()
{
    mutedChannels = 0;
    for (QCheckBox* box : channelBoxes) {
        // Blocked so that a single maskChanged(0) goes out instead of one signal for each box that
        // changes.
        const QSignalBlocker blocker(box);
        box->setChecked(true);
    }
    restoreButton->setEnabled(false);
    emit maskChanged(0);
}

void DebugAudioDialog::resetAllGains()
{
    // Signals stay on here, unlike in enableAllChannels: each slider not yet at 100 runs through
    // setChannelGain, which updates its spin box and gain and emits gainChanged. A slider already
    // at 100 reports nothing.
    for (int i = 0; i < kChannelCount; ++i) {
        if (hasChannel(availableChannels, i))
            gainSliders[size_t(i)]->setValue(100);
    }
    // Has to come after the loop, since setChannelGain enables this button each time.
    resetGainsButton->setEnabled(false);
}

void DebugAudioDialog::changeTab()
{
    // Empties the inspector when its tab is left, so old data does not show on return. The signal
    // tells listeners that inspectionRequest may now give another answer.
    if (tabs->currentWidget() != stateInspector)
        stateInspector->setInspection(DebugInspectionSnapshot());
    emit inspectionChanged();
}

void DebugAudioDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Catches up on the growth that setChannels skipped while the window was hidden.
    showEveryChannel();
    emit inspectionChanged();
}

void DebugAudioDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Clears the data as changeTab does, so the window does not reopen with an outdated state.
    stateInspector->setInspection(DebugInspectionSnapshot());
    emit inspectionChanged();
}
