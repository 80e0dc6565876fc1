/*
 * Rebuilds the combo from the output's current devices while keeping the user's selection, so it
 * can be called again whenever the devices may have changed.
 */
#include "ui/audio_device_list.h"

#include "app/text_lookup.h"
#include "audio/audio_output.h"

#include <QComboBox>

#include <algorithm>

void refreshAudioDeviceList(QComboBox* combo, const AudioOutput& output)
{
    // Must be read before clear(), which drops the item that holds the id.
    const QByteArray remembered = combo->count() ? combo->currentData().toByteArray() : output.preferredDevice();
    combo->clear();
    const AudioTarget fallback = output.defaultOutput();
    const QString defaultName = fallback.present ? fallback.device.description()
                                                 : translateText(QStringLiteral("нет устройства"));
    combo->addItem(translateText(QStringLiteral("Системное по умолчанию (%1)")).arg(defaultName), QByteArray());
    const QList<AudioTarget> devices = output.outputs();
    const bool present = std::any_of(devices.begin(), devices.end(),
                                     [&](const AudioTarget& device) { return device.id == remembered; });
    // An empty id stands for the system default, which is always listed, so it needs no substitute
    // entry.
    if (!remembered.isEmpty() && !present)
        combo->addItem(translateText(QStringLiteral("Недоступно — используется системное")), remembered);
    for (const AudioTarget& device : devices)
        combo->addItem(device.device.description(), device.id);
    // findData answers -1 for no match; max turns that into row 0, the default.
    combo->setCurrentIndex(std::max(0, combo->findData(remembered)));
}
