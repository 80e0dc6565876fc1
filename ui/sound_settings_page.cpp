/*
 * Fills a form from createSettingsPage with the stored sound settings and the audio output's
 * current state, then carries the user's changes back along two paths. Signal handlers pass the
 * immediate ones straight on, while apply compares most of the deferred widgets with the values
 * kept at construction or held by the output and forwards the differences. The handlers capture
 * this object and references to the settings, session and output, so all of these must outlive any
 * signal the widgets can still send.
 */
#include "ui/sound_settings_page.h"

#include "app/text_lookup.h"
#include "audio/audio_output.h"
#include "ui/audio_device_list.h"
#include "ui/session_port.h"
#include "ui/settings_page_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QSlider>

namespace {

// The label has no parent until addRow places it in the form. Wrapping keeps a long note from
// dictating the page's width.
QLabel* noteLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

} // namespace

SoundSettingsPage::SoundSettingsPage(QStackedWidget* stack, QSettings& settings, SessionPort& session,
                                     AudioOutput& audio, int volume, bool smsFm, std::function<void(int)> setVolume)
    : output(audio)
{
    QFormLayout* form = createSettingsPage(stack, translateText(QStringLiteral("Звук")),
                                           translateText(QStringLiteral("Устройство воспроизведения звука игры.")));
    // A field moves below its label when the two do not fit side by side, which suits this page's
    // long labels on a narrow dialog.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    addRows(form, settings, session, volume, smsFm, std::move(setVolume));
}

void SoundSettingsPage::addRows(QFormLayout* form, QSettings& settings, SessionPort& session, int volume, bool smsFm,
                                std::function<void(int)> setVolume)
{
    addVolumeRow(form, volume, std::move(setVolume));
    device = new QComboBox;
    device->setObjectName(QStringLiteral("audioOutputDevice"));
    // Wide enough for its longest device name where the page has room; on a
    // narrower page it may shrink to a short name.
    device->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    device->setMinimumContentsLength(16);
    // The combo box must already exist here, since refreshDevices hands the pointer on to be
    // filled.
    refreshDevices();
    form->addRow(translateText(QStringLiteral("Устройство вывода:")), device);
    form->addRow(noteLabel(translateText(QStringLiteral(
        "Если выбранное устройство отключено, звук временно выводится через системное. После подключения выбор "
        "восстановится."))));
    addLatencyRow(form, settings);

    auto* lowPass = new QCheckBox(translateText(QStringLiteral("Фильтр низких частот (Low-pass)")));
    lowPass->setObjectName(QStringLiteral("audioLowPass"));
    lowPass->setChecked(settings.value(QStringLiteral("audio/lowPass"), false).toBool());
    lowPass->setToolTip(translateText(
        QStringLiteral("Смягчает высокие частоты, приближая звучание к аналоговому выходу Mega Drive Model 1.")));
    // Connected after setChecked, so showing the stored state neither writes the settings nor
    // calls the session.
    QObject::connect(lowPass, &QCheckBox::toggled, lowPass, [&settings, &session](bool on) {
        settings.setValue(QStringLiteral("audio/lowPass"), on);
        session.setLowPassFilter(on);
    });
    form->addRow(lowPass);

    const QString applyNote = translateText(QStringLiteral("Применяется при следующей загрузке игры или перезапуске питания."));
    // The text is kept as stored, even when it is unknown. With "abc" the list shows its first
    // entry, and apply then finds "mame" different from "abc" and stores "mame".
    fmCoreAtOpening = settings.value(QStringLiteral("audio/ym2612Core"), QStringLiteral("mame")).toString();
    fmCore = new QComboBox;
    fmCore->setObjectName(QStringLiteral("ym2612Core"));
    // The width hint comes from the 36 characters set below instead of the longest entry, so the
    // long second entry does not widen the page. The expanding policy still lets the box use any
    // spare room.
    fmCore->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fmCore->setMinimumContentsLength(36);
    fmCore->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fmCore->addItem(translateText(QStringLiteral("MAME — быстрее")), QStringLiteral("mame"));
    fmCore->addItem(translateText(QStringLiteral("Nuked — потактовая точность, выше нагрузка на ЦП")),
                    QStringLiteral("nuked"));
    fmCore->setCurrentIndex(fmCoreAtOpening == QLatin1String("nuked") ? 1 : 0);
    fmCore->setToolTip(applyNote);
    form->addRow(translateText(QStringLiteral("FM-синтезатор (Mega Drive):")), fmCore);

    smsFmBox = new QCheckBox(translateText(QStringLiteral("FM-синтезатор (Master System)")));
    smsFmBox->setObjectName(QStringLiteral("smsFmEnabled"));
    // This state comes from the caller and not from the settings; apply hands it back through
    // setSmsFm.
    smsFmBox->setChecked(smsFm);
    form->addRow(smsFmBox);
    firecoreAtOpening = settings.value(QStringLiteral("audio/firecoreDmcPcm"), true).toBool();
    firecore = new QCheckBox(translateText(QStringLiteral("Выровнять музыку DMC (Firecore)")));
    firecore->setObjectName(QStringLiteral("firecoreDmcPcm"));
    firecore->setChecked(firecoreAtOpening);
    firecore->setToolTip(applyNote);
    form->addRow(firecore);
    form->addRow(noteLabel(applyNote));
}

void SoundSettingsPage::addVolumeRow(QFormLayout* form, int volume, std::function<void(int)> setVolume)
{
    auto* row = new QHBoxLayout;
    slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("settingsMasterVolumeSlider"));
    slider->setRange(0, 100);
    // Set before the handler is connected, so opening the page does not call setVolume.
    slider->setValue(volume);
    percent = new QLabel(QStringLiteral("%1%").arg(volume));
    // Reserves room for the widest text, so the slider keeps its length when the value goes from
    // 9% to 10% or 100%.
    percent->setMinimumWidth(QFontMetrics(percent->font()).horizontalAdvance(QStringLiteral("100%")));
    row->addWidget(slider, 1);
    row->addWidget(percent, 0);
    // The callback is moved into the handler because the parameter ends with this method. The
    // label is the connection's context, so the handler is dropped when the label is destroyed.
    QObject::connect(slider, &QSlider::valueChanged, percent, [this, setVolume = std::move(setVolume)](int value) {
        setVolume(value);
        percent->setText(QStringLiteral("%1%").arg(value));
    });
    form->addRow(translateText(QStringLiteral("Громкость")), row);
}

void SoundSettingsPage::addLatencyRow(QFormLayout* form, QSettings& settings)
{
    latency = new QComboBox;
    latency->setObjectName(QStringLiteral("audioLatencyProfile"));
    // Each entry carries its profile number as data, and the rows do not follow the numbers: rows
    // 0, 1 and 2 hold profiles 1, 0 and 2. Lookups must therefore go through the data and not the
    // row.
    latency->addItem(translateText(QStringLiteral("Низкая задержка")), 1);
    latency->addItem(translateText(QStringLiteral("Обычный")), 0);
    latency->addItem(translateText(QStringLiteral("Повышенная устойчивость")), 2);
    // findData gives -1 for a profile that is not listed; the maximum turns that into row 0.
    latency->setCurrentIndex(std::max(0, latency->findData(output.latencyProfile())));
    QObject::connect(latency, &QComboBox::currentIndexChanged, latency, [this, &settings] {
        int profile = latency->currentData().toInt();
        if (profile != 1 && profile != 2)
            profile = 0;
        // Without a real change the output is not set again and nothing is written.
        if (profile == output.latencyProfile())
            return;
        output.setLatencyProfile(profile);
        settings.setValue(QStringLiteral("audio/latencyProfile"), profile);
    });
    form->addRow(translateText(QStringLiteral("Задержка звука:")), latency);
    form->addRow(noteLabel(translateText(QStringLiteral(
        "Применяется сразу, без перезапуска игры. Если слышен треск, выберите повышенную устойчивость. Фактическая "
        "задержка также зависит от устройства вывода."))));
}

// Going through the slider updates the percent label as well. A changed value also reaches
// setVolume through the handler, but setting an equal value emits nothing, so an exchange with the
// main window stops there.
void SoundSettingsPage::showVolume(int volume)
{
    slider->setValue(volume);
}

void SoundSettingsPage::refreshDevices()
{
    refreshAudioDeviceList(device, output);
}

// The values kept at opening are not updated here, so a second call on the same page would compare
// with them again and repeat those writes.
void SoundSettingsPage::apply(QSettings& settings, SessionPort& session,
                              const std::function<void(bool)>& setSmsFm) const
{
    // An untouched box writes nothing, so a missing key stays missing and keeps following the
    // default.
    if (firecore->isChecked() != firecoreAtOpening) {
        settings.setValue(QStringLiteral("audio/firecoreDmcPcm"), firecore->isChecked());
        session.setFirecoreDmcPcm(firecore->isChecked());
    }
    // Passed on at each call, changed or not, so the receiver has to cope with an unchanged value.
    setSmsFm(smsFmBox->isChecked());
    const QString core = fmCore->currentData().toString();
    if (core != fmCoreAtOpening) {
        settings.setValue(QStringLiteral("audio/ym2612Core"), core);
        session.setYm2612Core(core == QLatin1String("nuked"));
    }
    const QByteArray id = device->currentData().toByteArray();
    // Compared with the output's present choice, not with one remembered at opening.
    if (id != output.preferredDevice()) {
        output.setPreferredDevice(id);
        settings.setValue(QStringLiteral("audio/outputDeviceId"), id);
    }
}
