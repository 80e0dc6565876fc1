/*
 * Shows the general options and stores the changed ones in two steps, one for the update check and
 * one for the display options and language. Most values are compared with what the constructor
 * read from the settings. The on-screen message switch goes to its QAction instead, and the
 * fast-forward factor is only handed out through fastForwardFactor for the caller to use.
 */
#include "ui/general_settings_page.h"

#include "app/text_lookup.h"
#include "ui/settings_page_frame.h"
#include "update/update_dialog.h"
#include "video/game_view.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>

#include <algorithm>

namespace {

QLabel* noteLabel(const QString& text)
{
    // The text must already be translated.
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

QComboBox* languageCombo()
{
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("interfaceLanguage"));
    combo->addItem(translateText(QStringLiteral("Как в системе")), QStringLiteral("system"));
    for (const LanguageEntry& entry : availableLanguages())
        combo->addItem(entry.name, entry.code);
    // A chosen language without a usable file of its own stays chosen, so
    // that OK keeps the setting as it is.
    const QString requested = requestedLanguage();
    if (combo->findData(requested) < 0)
        combo->addItem(translateText(QStringLiteral("%1 (недоступен)")).arg(requested), requested);
    // The lookup cannot fail here, because a missing code has just been added as an item.
    combo->setCurrentIndex(combo->findData(requested));
    return combo;
}

QComboBox* fastForwardCombo(int current)
{
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("fastForwardFactor"));
    // 0 stands for no limit, both as item data and in the value fastForwardFactor returns.
    for (const int factor : {2, 3, 4, 6, 8, 12, 16, 32, 0}) {
        const QString text = factor ? QStringLiteral("×%1").arg(factor) : translateText(QStringLiteral("Без ограничения"));
        combo->addItem(text, factor);
    }
    // A factor that is not in the list selects the first item: 5 shows as ×2, and
    // fastForwardFactor then returns 2.
    combo->setCurrentIndex(std::max(0, combo->findData(current)));
    combo->setToolTip(translateText(QStringLiteral("Скорость при удержании Tab или назначенной кнопки ускорения.")));
    return combo;
}

} // namespace

GeneralSettingsPage::GeneralSettingsPage(QStackedWidget* stack, QSettings& settings, bool osdOn,
                                         int fastForwardFactor)
{
    QFormLayout* form = createSettingsPage(stack, translateText(QStringLiteral("Общие")),
                                           translateText(QStringLiteral("Изображение и скорость работы эмулятора.")));
    addRows(form, settings, osdOn, fastForwardFactor);
}

void GeneralSettingsPage::addRows(QFormLayout* form, QSettings& settings, bool osdOn, int fastForwardFactor)
{
    language = languageCombo();
    form->addRow(translateText(QStringLiteral("Язык интерфейса:")), language);
    form->addRow(noteLabel(translateText(
        QStringLiteral("Изменение языка применяется после перезапуска. Если перевода нет, используется английский."))));

    updateCheckAtOpening = settings.value(QStringLiteral("updates/checkOnStartup"), true).toBool();
    updateCheck = new QCheckBox(translateText(QStringLiteral("Проверять обновления при запуске")));
    updateCheck->setObjectName(QStringLiteral("checkUpdatesOnStartup"));
    updateCheck->setChecked(updateCheckAtOpening);
    form->addRow(updateCheck);

    // Only the exact text "jpeg" counts as JPEG. Another value shows as PNG and stays stored until
    // the user switches the format.
    jpegAtOpening = settings.value(QStringLiteral("screenshot/format"), QStringLiteral("png")).toString()
                    == QLatin1String("jpeg");
    screenshotFormat = new QComboBox;
    screenshotFormat->setObjectName(QStringLiteral("screenshotFormat"));
    screenshotFormat->addItem(translateText(QStringLiteral("PNG (без потерь)")), QStringLiteral("png"));
    screenshotFormat->addItem(QStringLiteral("JPEG"), QStringLiteral("jpeg"));
    // JPEG must stay at index 1, since applyDisplay compares the index with jpegAtOpening.
    screenshotFormat->setCurrentIndex(jpegAtOpening ? 1 : 0);
    form->addRow(translateText(QStringLiteral("Формат скриншотов:")), screenshotFormat);

    osd = new QCheckBox(translateText(QStringLiteral("Показывать экранные сообщения (OSD)")));
    osd->setObjectName(QStringLiteral("osdEnabled"));
    osd->setChecked(osdOn);
    form->addRow(osd);

    hideCursorAtOpening = settings.value(QStringLiteral("view/hideIdleCursor"), true).toBool();
    // Clamped to the range of the spin box, so that box and opening value agree. A stored 90
    // becomes 60 in both; unclamped, the box would show 60, differ from 90 and cause a write
    // without any edit.
    idleSecondsAtOpening = std::clamp(settings.value(QStringLiteral("view/cursorIdleSeconds"), 1).toInt(), 1, 60);
    hideCursor = new QCheckBox(translateText(QStringLiteral("Скрывать неподвижный курсор через")));
    hideCursor->setChecked(hideCursorAtOpening);
    idleSeconds = new QSpinBox;
    idleSeconds->setRange(1, 60);
    idleSeconds->setSuffix(translateText(QStringLiteral(" с")));
    idleSeconds->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    idleSeconds->setValue(idleSecondsAtOpening);
    // The connection below reacts only to later toggles, so the first state is set by hand.
    idleSeconds->setEnabled(hideCursorAtOpening);
    QObject::connect(hideCursor, &QCheckBox::toggled, idleSeconds, &QSpinBox::setEnabled);
    form->addRow(hideCursor, idleSeconds);

    fastForward = fastForwardCombo(fastForwardFactor);
    form->addRow(translateText(QStringLiteral("Скорость ускорения:")), fastForward);
}

void GeneralSettingsPage::applyUpdateCheck(QSettings& settings, UpdateDialog* updateDialog) const
{
    if (updateCheck->isChecked() == updateCheckAtOpening)
        return;
    settings.setValue(QStringLiteral("updates/checkOnStartup"), updateCheck->isChecked());
    // The dialog may be null; the setting is stored either way and an existing dialog is told at
    // once.
    if (updateDialog)
        updateDialog->setCheckOnStartup(updateCheck->isChecked());
}

void GeneralSettingsPage::applyDisplay(QSettings& settings, QAction* osdAction, GameView* view) const
{
    if ((screenshotFormat->currentIndex() == 1) != jpegAtOpening)
        settings.setValue(QStringLiteral("screenshot/format"), screenshotFormat->currentData().toString());
    // Nothing is stored here for the messages; the action carries the new state. setChecked emits
    // toggled only when the state really changes.
    if (osdAction)
        osdAction->setChecked(osd->isChecked());
    const bool hide = hideCursor->isChecked();
    if (hide != hideCursorAtOpening)
        settings.setValue(QStringLiteral("view/hideIdleCursor"), hide);
    if (idleSeconds->value() != idleSecondsAtOpening)
        settings.setValue(QStringLiteral("view/cursorIdleSeconds"), idleSeconds->value());
    // Sent on each call, even without a change, so view must not be null. 0 means the cursor is
    // not hidden: with 5 seconds and the box off the view gets 0, while the 5 is still kept in the
    // settings.
    view->setCursorIdleSeconds(hide ? idleSeconds->value() : 0);
    const QString code = language->currentData().toString();
    // Compared with the language requested now, not with a value kept from opening. An unavailable
    // language carries the requested code as its data, so leaving it selected writes nothing.
    if (code != requestedLanguage())
        settings.setValue(QStringLiteral("ui/language"), code);
}

int GeneralSettingsPage::fastForwardFactor() const
{
    return fastForward->currentData().toInt();
}
