/*
 * Offers the cartridge and CD options and writes back only those that differ from the values read
 * at construction. Each change goes two ways: into QSettings under the key it was read from, and
 * to the SessionPort. The apply methods compare the controls with the opening values but never
 * update those, so calling one again repeats the same changes. Whether a control is enabled
 * carries the lock: setLocked disables six controls and the apply methods skip them.
 */
#include "ui/games_settings_page.h"

#include "app/text_lookup.h"
#include "ui/session_port.h"
#include "ui/settings_page_frame.h"
#include "ui/startup_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>

#include <algorithm>

namespace {

// Used both when reading the setting and when applying the choice, so a size outside the list
// turns into 0, which is the "off" item: 8 stays 8, 5 becomes 0.
int ramSize(int value)
{
    return value == 4 || value == 8 || value == 16 ? value : 0;
}

QLabel* noteLabel(const QString& text)
{
    // Translates here, so callers pass the source text; checkBox and choiceCombo do the same.
    auto* label = new QLabel(translateText(text));
    label->setWordWrap(true);
    return label;
}

QCheckBox* checkBox(const QString& text, const QString& objectName, bool checked)
{
    auto* box = new QCheckBox(translateText(text));
    box->setObjectName(objectName);
    box->setChecked(checked);
    return box;
}

// Items carry the mode as text, not as a number. applyHardware turns it back with
// attachModeFromText, so the order of the items does not matter there.
QComboBox* attachCombo(const QString& objectName, int mode)
{
    auto* combo = new QComboBox;
    combo->setObjectName(objectName);
    combo->addItem(translateText(QStringLiteral("Автоматически")), QStringLiteral("auto"));
    combo->addItem(translateText(QStringLiteral("Подключено")), QStringLiteral("connected"));
    combo->addItem(translateText(QStringLiteral("Отключено")), QStringLiteral("disconnected"));
    // findData gives -1 for a mode without an item; max turns that into index 0, the automatic
    // choice.
    combo->setCurrentIndex(std::max(0, combo->findData(attachModeText(mode))));
    return combo;
}

// Two items whose data is false and true.
QComboBox* choiceCombo(const QString& objectName, const QString& offText, const QString& onText, bool on)
{
    auto* combo = new QComboBox;
    combo->setObjectName(objectName);
    combo->addItem(translateText(offText), false);
    combo->addItem(translateText(onText), true);
    // The index relies on the off item being added first. Reading the choice back uses the item
    // data, not the index.
    combo->setCurrentIndex(on ? 1 : 0);
    return combo;
}

} // namespace

GamesSettingsPage::GamesSettingsPage(QStackedWidget* stack, QSettings& settings)
{
    // Must come before addRows, which sets the controls from the opening values.
    readOpening(settings);
    addRows(createSettingsPage(stack, translateText(QStringLiteral("Игры")),
                               translateText(QStringLiteral("Совместимость картриджей и загрузка Sega CD."))));
}

void GamesSettingsPage::readOpening(QSettings& settings)
{
    // applyHardware writes the mode under the first of the two keys; the second is only passed to
    // the reader here.
    opening.cdMode = readAttachModeSetting(settings, QStringLiteral("emulation/cdMode"),
                                           QStringLiteral("emulation/attachCd"));
    opening.mode32x = readAttachModeSetting(settings, QStringLiteral("emulation/x32Mode"),
                                            QStringLiteral("emulation/attach32x"));
    // Text that is not a number reads as 0 and so means no RAM cartridge.
    opening.ramMiB = ramSize(settings.value(QStringLiteral("emulation/cd32xRamCartMiB"), 0).toInt());
    opening.patches = settings.value(QStringLiteral("emulation/autoApplyPatches"), false).toBool();
    opening.checksum = settings.value(QStringLiteral("emulation/autoFixChecksum"), false).toBool();
    opening.fastCd = settings.value(QStringLiteral("emulation/fastCdLoading"), false).toBool();
    // The one switch here that is on when the setting is missing. The default decides what counts
    // as a change, so altering it also alters when applyLoading writes.
    opening.perGameBackup = settings.value(QStringLiteral("emulation/perGameCdBackup"), true).toBool();
    opening.removeSpriteLimit = settings.value(QStringLiteral("emulation/removeSpriteLimit"), false).toBool();
}

void GamesSettingsPage::addRows(QFormLayout* form)
{
    cdAttachment = attachCombo(QStringLiteral("cdAttachment"), opening.cdMode);
    form->addRow(translateText(QStringLiteral("Sega CD для обычных игр:")), cdAttachment);
    attachment32x = attachCombo(QStringLiteral("x32Attachment"), opening.mode32x);
    form->addRow(translateText(QStringLiteral("32X для обычных игр:")), attachment32x);
    form->addRow(noteLabel(QStringLiteral(
        "Для обычных игр Mega Drive: «Автоматически» выбирает устройство по игре, «Подключено» всегда подключает "
        "его, «Отключено» отключает. Игры Sega CD и 32X подключают нужное устройство независимо от выбора. Для "
        "Sega CD нужен BIOS региона; 32X использует встроенные BIOS, если оригинальные не установлены. Изменения "
        "применятся при следующей загрузке или перезапуске питания.")));

    ramCart = new QComboBox;
    ramCart->setObjectName(QStringLiteral("cd32xRamCart"));
    ramCart->addItem(translateText(QStringLiteral("Выключено")), 0);
    // These sizes must match the ones ramSize accepts; a size added only here would be stored as
    // 0.
    for (const int size : {4, 8, 16})
        ramCart->addItem(translateText(QStringLiteral("%1 МиБ")).arg(size), size);
    // ramMiB has passed through ramSize, so it is one of the item values.
    ramCart->setCurrentIndex(std::max(0, ramCart->findData(opening.ramMiB)));
    ramCart->setToolTip(translateText(QStringLiteral(
        "Экспериментальное ОЗУ для Sega CD + 32X. Включает режим совместимости загрузчиков, как в ares. "
        "Применяется при загрузке или перезапуске питания.")));
    form->addRow(translateText(QStringLiteral("ОЗУ программ CD32X:")), ramCart);

    patches = checkBox(QStringLiteral("Автоматически применять патчи IPS/BPS"), QStringLiteral("autoApplyPatches"),
                       opening.patches);
    form->addRow(patches);
    form->addRow(noteLabel(QStringLiteral(
        "При загрузке патчи ищутся рядом с ROM, затем в папке «Патчи». Для цепочки можно добавить Game.bps и файлы "
        "с номерами от 1 без пропусков, например Game.1.ips и Game.2.bps. Для каждого шага BPS имеет приоритет над "
        "IPS.")));
    checksum = checkBox(QStringLiteral("Автоисправлять контрольную сумму ROM"), QStringLiteral("autoFixChecksum"),
                        opening.checksum);
    form->addRow(checksum);
    form->addRow(noteLabel(QStringLiteral(
        "Исправляется только копия ROM в памяти. Настройка применится при следующей загрузке игры или перезапуске "
        "питания.")));

    cdLoading = choiceCombo(QStringLiteral("cdLoadingMode"), QStringLiteral("Обычная (как на консоли)"),
                            QStringLiteral("Ускоренная"), opening.fastCd);
    form->addRow(translateText(QStringLiteral("Загрузка CD:")), cdLoading);
    form->addRow(noteLabel(QStringLiteral(
        "Ускоренный режим убирает задержки поиска дорожек. Если игра зависает или звук рассинхронизируется, верните "
        "обычный режим.")));
    perGameBackup = checkBox(QStringLiteral("Отдельная память сохранений Sega CD и MegaLD для каждой игры"),
                             QStringLiteral("perGameCdBackup"), opening.perGameBackup);
    form->addRow(perGameBackup);
    form->addRow(noteLabel(
        QStringLiteral("Если выключено, используется общая память. Применится при следующем открытии игры.")));

    spriteLimit = choiceCombo(QStringLiteral("spriteLimitMode"), QStringLiteral("Как на консоли"),
                              QStringLiteral("Снять ограничение"), opening.removeSpriteLimit);
    spriteLimit->setToolTip(translateText(
        QStringLiteral("Уменьшает мигание спрайтов; в отдельных играх может нарушать графические эффекты.")));
    form->addRow(translateText(QStringLiteral("Лимит спрайтов:")), spriteLimit);
}

void GamesSettingsPage::setLocked(bool locked)
{
    // The patch and per-game backup boxes stay editable, and applyLoading accordingly applies them
    // without an enabled check. A control that gains the lock must be added here, with the array
    // size, and needs a matching check where it is applied.
    for (QWidget* control : std::array<QWidget*, 6> {cdAttachment, attachment32x, ramCart, checksum, cdLoading,
                                                     spriteLimit})
        control->setEnabled(!locked);
}

void GamesSettingsPage::applyHardware(QSettings& settings, SessionPort& session) const
{
    // isEnabled is also false while a parent widget is disabled, so the page itself must be
    // enabled when this runs. An edit made before the lock was set is skipped as well.
    if (cdAttachment->isEnabled() && attachment32x->isEnabled()) {
        const int cdMode = attachModeFromText(cdAttachment->currentData().toString());
        const int mode32x = attachModeFromText(attachment32x->currentData().toString());
        // setHardwareAttach takes both modes, so a change in one stores and sends both. Switching
        // Sega CD from automatic to connected also writes the unchanged 32X mode.
        if (cdMode != opening.cdMode || mode32x != opening.mode32x) {
            settings.setValue(QStringLiteral("emulation/cdMode"), attachModeText(cdMode));
            settings.setValue(QStringLiteral("emulation/x32Mode"), attachModeText(mode32x));
            session.setHardwareAttach(cdMode, mode32x);
        }
    }
    if (ramCart->isEnabled()) {
        const int size = ramSize(ramCart->currentData().toInt());
        // An untouched choice is neither stored nor sent to the session.
        if (size != opening.ramMiB) {
            settings.setValue(QStringLiteral("emulation/cd32xRamCartMiB"), size);
            session.setCd32xRamCart(size);
        }
    }
}

// Each option is checked on its own, so one change does not resend the others. A locked control is
// skipped even if it was edited before the lock.
void GamesSettingsPage::applyLoading(QSettings& settings, SessionPort& session) const
{
    if (patches->isChecked() != opening.patches) {
        settings.setValue(QStringLiteral("emulation/autoApplyPatches"), patches->isChecked());
        session.setAutoApplyPatches(patches->isChecked());
    }
    if (checksum->isEnabled() && checksum->isChecked() != opening.checksum) {
        settings.setValue(QStringLiteral("emulation/autoFixChecksum"), checksum->isChecked());
        session.setAutoFixChecksum(checksum->isChecked());
    }
    // The item data is the bool given in choiceCombo, so the texts can change without touching
    // this code.
    const bool fastCd = cdLoading->currentData().toBool();
    if (cdLoading->isEnabled() && fastCd != opening.fastCd) {
        settings.setValue(QStringLiteral("emulation/fastCdLoading"), fastCd);
        session.setFastCdLoading(fastCd);
    }
    if (perGameBackup->isChecked() != opening.perGameBackup) {
        settings.setValue(QStringLiteral("emulation/perGameCdBackup"), perGameBackup->isChecked());
        session.setPerGameCdBackup(perGameBackup->isChecked());
    }
    const bool removeLimit = spriteLimit->currentData().toBool();
    if (spriteLimit->isEnabled() && removeLimit != opening.removeSpriteLimit) {
        settings.setValue(QStringLiteral("emulation/removeSpriteLimit"), removeLimit);
        session.setRemoveSpriteLimit(removeLimit);
    }
}
