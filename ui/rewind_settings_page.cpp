/*
 * Builds the rewind and recording pages of the settings dialog and hands their choices back when
 * the dialog applies them. The constructor reads the stored settings first, because the row
 * builders take their starting values from those members. Counter, audio and memory are written by
 * the apply methods, which also pass changes on to the view or the session. History, speed mode
 * and fixed factor come from the caller and are only read back through getters, so storing them is
 * left to the caller.
 */
#include "ui/rewind_settings_page.h"

#include "app/text_lookup.h"
#include "ui/session_port.h"
#include "ui/settings_page_frame.h"
#include "video/game_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>

#include <algorithm>

RewindSettingsPage::RewindSettingsPage(QStackedWidget* stack, QSettings& settings, const Rewind& current)
{
    audioAtOpening = settings.value(QStringLiteral("emulation/rewindAudio"), true).toBool();
    // Clamped to the spin box's range, so the box shows exactly this number and an untouched box
    // does not count as changed. A stored 4 opens as 16, 5000 as 1024, and text that is no number
    // reads as 0 and opens as 16.
    memoryAtOpening = std::clamp(settings.value(QStringLiteral("emulation/rewindMemoryMiB"), 128).toInt(), 16, 1024);
    counterAtOpening = settings.value(QStringLiteral("recording/counterUnit"), QStringLiteral("time")).toString();
    addRewindRows(createSettingsPage(stack, translateText(QStringLiteral("Перемотка")),
                                     translateText(QStringLiteral("Запись истории игры для возврата к предыдущим кадрам."))),
                  current);
    addCounterRow(createSettingsPage(stack, translateText(QStringLiteral("Запись")),
                                     translateText(QStringLiteral("Формат счётчика записи и воспроизведения на экране игры."))));
}

void RewindSettingsPage::addRewindRows(QFormLayout* form, const Rewind& current)
{
    history = new QCheckBox(translateText(QStringLiteral("Записывать историю перемотки")));
    history->setObjectName(QStringLiteral("rewindHistoryEnabled"));
    history->setChecked(current.enabled);
    form->addRow(history);
    audio = new QCheckBox(translateText(QStringLiteral("Звук при перемотке назад")));
    audio->setObjectName(QStringLiteral("rewindAudioEnabled"));
    audio->setChecked(audioAtOpening);
    form->addRow(audio);

    memory = new QSpinBox;
    memory->setObjectName(QStringLiteral("rewindMemoryLimit"));
    // The range must be set before the value: a spin box starts with a maximum of 99 and would cut
    // 128 down to it.
    memory->setRange(16, 1024);
    memory->setSingleStep(16);
    memory->setSuffix(translateText(QStringLiteral(" МиБ")));
    memory->setValue(memoryAtOpening);
    memory->setToolTip(translateText(QStringLiteral("Лимит сохранённой истории. Рабочие буферы эмулятора учитываются отдельно.")));
    form->addRow(translateText(QStringLiteral("Память перемотки:")), memory);

    speedMode = new QComboBox;
    speedMode->setObjectName(QStringLiteral("rewindSpeedMode"));
    // The item data, not the text or index, is what accelerating() returns. The order still
    // matters, as the initial selection below uses index 0 for accelerating and 1 for constant.
    speedMode->addItem(translateText(QStringLiteral("Ускорять при удержании")), true);
    speedMode->addItem(translateText(QStringLiteral("Постоянная")), false);
    speedMode->setCurrentIndex(current.accelerating ? 0 : 1);
    speedMode->setToolTip(translateText(QStringLiteral("Скорость удваивается каждые 2 секунды от 1× до 16×.")));
    form->addRow(translateText(QStringLiteral("Режим скорости:")), speedMode);

    fixedSpeed = new QComboBox;
    fixedSpeed->setObjectName(QStringLiteral("rewindFixedSpeed"));
    for (const int factor : {1, 2, 4, 8, 16})
        fixedSpeed->addItem(QStringLiteral("%1×").arg(factor), factor);
    // findData gives -1 for a factor not in the list, which max turns into the first entry. A
    // factor of 8 selects index 3, while 3 falls back to 1×.
    fixedSpeed->setCurrentIndex(std::max(0, fixedSpeed->findData(current.fixedFactor)));
    fixedSpeed->setEnabled(!current.accelerating);
    // The initial enabled state is set by hand above, since this connection reacts only to later
    // changes. The lambda reads members through this, and the connection ends with the widgets
    // rather than with this object, so the page object must outlive them.
    QObject::connect(speedMode, &QComboBox::currentIndexChanged, fixedSpeed,
                     [this] { fixedSpeed->setEnabled(!speedMode->currentData().toBool()); });
    form->addRow(translateText(QStringLiteral("Постоянная скорость:")), fixedSpeed);

    auto* note = new QLabel(translateText(QStringLiteral(
        "Память выделяется по мере записи. При заполнении или уменьшении лимита удаляются самые старые кадры. "
        "1 МиБ = 1 048 576 байт.")));
    note->setWordWrap(true);
    form->addRow(note);
}

void RewindSettingsPage::addCounterRow(QFormLayout* form)
{
    counter = new QComboBox;
    counter->setObjectName(QStringLiteral("recordingCounterUnit"));
    counter->addItem(translateText(QStringLiteral("Время (чч:мм:сс)")), QStringLiteral("time"));
    counter->addItem(translateText(QStringLiteral("Кадры")), QStringLiteral("frames"));
    // Any stored unit other than "frames" is shown as time.
    counter->setCurrentIndex(counterAtOpening == QLatin1String("frames") ? 1 : 0);
    form->addRow(translateText(QStringLiteral("Счётчик на экране:")), counter);
}

void RewindSettingsPage::applyCounter(QSettings& settings, GameView* view) const
{
    const QString unit = counter->currentData().toString();
    // The comparison uses the raw stored text. An unknown unit therefore differs from the "time"
    // shown for it and is replaced on applying, even if the user touched nothing.
    if (unit == counterAtOpening)
        return;
    settings.setValue(QStringLiteral("recording/counterUnit"), unit);
    view->setRecordingCounterInTime(unit == QLatin1String("time"));
}

bool RewindSettingsPage::historyEnabled() const
{
    return history->isChecked();
}

void RewindSettingsPage::applyAudioAndMemory(QSettings& settings, SessionPort& session) const
{
    // Audio is compared with the setting as stored at this moment, so a change made elsewhere
    // since opening is taken into account.
    if (audio->isChecked() != settings.value(QStringLiteral("emulation/rewindAudio"), true).toBool()) {
        settings.setValue(QStringLiteral("emulation/rewindAudio"), audio->isChecked());
        session.setRewindAudio(audio->isChecked());
    }
    // Memory is compared with the clamped opening value: a stored 5000 left at the displayed 1024
    // is not rewritten.
    if (memory->value() != memoryAtOpening) {
        settings.setValue(QStringLiteral("emulation/rewindMemoryMiB"), memory->value());
        session.setRewindMemoryMiB(memory->value());
    }
}

bool RewindSettingsPage::accelerating() const
{
    return speedMode->currentData().toBool();
}

// Returns the selected factor even while the box is disabled by the accelerating mode, so check
// accelerating() to know whether it applies.
int RewindSettingsPage::fixedFactor() const
{
    return fixedSpeed->currentData().toInt();
}
