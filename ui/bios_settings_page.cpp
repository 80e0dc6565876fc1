/*
 * Builds the BIOS page out of three groups, puts it into the dialog's stack and keeps its status
 * texts in step with what BiosManager finds in the data directory. The build methods create the
 * combos and labels and store them in arrays, which the refresh methods then fill, so building has
 * to come first. Choosing an image or importing a folder goes to BiosManager at once, and the
 * matching refresh then reads the state back instead of assuming that the action worked.
 */
#include "ui/bios_settings_page.h"

#include "app/data_directories.h"
#include "app/text_lookup.h"
#include "core/bios_manager.h"
#include "ui/settings_page_frame.h"
#include "ui/user_prompts.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLabel* noteLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

QLabel* statusLabel(const QString& objectName)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    return label;
}

// An empty path means that no image was found: the label then shows the missing text with the
// reason as tooltip, otherwise the found text with the path in the platform's notation.
void showStatus(QLabel* label, const QString& path, const QString& found, const QString& missing,
                const QString& reason)
{
    label->setText(path.isEmpty() ? missing : found);
    label->setToolTip(path.isEmpty() ? reason : QDir::toNativeSeparators(path));
}

// Regions count from 1 while the rows count from 0, so callers pass row + 1; any number other than
// 1 and 2 reads as Europe.
QString regionName(int region)
{
    switch (region) {
    case 1: return translateText(QStringLiteral("Япония"));
    case 2: return translateText(QStringLiteral("США"));
    default: return translateText(QStringLiteral("Европа"));
    }
}


// Two groups in one row, each as wide and as high as the other.
QWidget* sideBySide(QWidget* left, QWidget* right)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return row;
}

} // namespace

BiosSettingsPage::BiosSettingsPage(QStackedWidget* stack, int index, QWidget* owner, const QString& directory,
                                   UserPrompts& userPrompts)
    : dialog(owner)
    , dataDirectory(directory)
    , prompts(userPrompts)
{
    // The new page is added at the end of the stack; it is moved to its own place below, once its
    // rows are complete.
    QFormLayout* form = createSettingsPage(
        stack, QStringLiteral("BIOS"), translateText(QStringLiteral("BIOS Sega CD, MegaLD и дополнительные оригинальные BIOS 32X.")));
    // Tighter than the other pages, with MegaLD and 32X side by side: the
    // whole page, its closing paragraph included, fits the dialog at the size
    // it opens with, also in wider fonts.
    form->setVerticalSpacing(6);
    form->addRow(buildSegaCdGroup());
    form->addRow(sideBySide(buildMegaLdGroup(), build32xGroup()));
    form->addRow(noteLabel(translateText(QStringLiteral(
        "Импорт начнётся сразу после выбора папки. Существующие BIOS не заменяются; «Отмена» не удалит "
        "импортированные файлы. Новые BIOS используются при следующем запуске игры."))));

    // takeWidget gives up ownership of the page, so deleting the scroll area around it leaves the
    // page alive. Deleting the area first would destroy the rows just built.
    auto* built = qobject_cast<QScrollArea*>(stack->widget(stack->count() - 1));
    QWidget* page = built->takeWidget();
    stack->removeWidget(built);
    delete built;
    // The placeholder goes out and the new scroll area comes in at the same index, so the other
    // pages keep theirs. With index 5 in a stack of 8, the appended page makes 9, its removal 8,
    // the placeholder's removal 7 and the insertion 8 again. removeWidget does not delete, hence
    // the explicit delete.
    QWidget* placeholder = stack->widget(index);
    stack->removeWidget(placeholder);
    delete placeholder;
    auto* scroll = new QScrollArea(stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    stack->insertWidget(index, scroll);

    // The refreshes write through the label and combo pointers without checking them, so they may
    // run only after all three groups are built.
    refreshSegaCd();
    refreshMegaLd();
    refresh32x();
}

QWidget* BiosSettingsPage::buildSegaCdGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Sega CD"), dialog);
    auto* layout = new QVBoxLayout(group);
    auto* rows = new QFormLayout;
    for (int row = 0; row < 3; ++row) {
        auto* field = new QHBoxLayout;
        cdChoice[size_t(row)] = new QComboBox;
        cdChoice[size_t(row)]->setObjectName(QStringLiteral("biosCdChoice%1").arg(row));
        // With this policy the combo's size hint follows the 25 characters set below and not its
        // longest item, so a long image name cannot widen the page.
        cdChoice[size_t(row)]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        cdChoice[size_t(row)]->setMinimumContentsLength(25);
        cdStatus[size_t(row)] = statusLabel(QStringLiteral("biosCdStatus%1").arg(row));
        field->addWidget(cdChoice[size_t(row)], 1);
        field->addWidget(cdStatus[size_t(row)], 0);
        rows->addRow(regionName(row + 1) + QLatin1Char(':'), field);
        // activated is sent only when the user picks an item, so refilling the combo from code
        // does not save a choice. The lambda uses this page object, which therefore has to live as
        // long as the combo can send signals.
        QObject::connect(cdChoice[size_t(row)], &QComboBox::activated, group,
                         [this, row] { chooseSegaCd(row + 1); });
    }
    layout->addLayout(rows);
    // The note shares the buttons' line, so that the page fits the dialog.
    QWidget* buttons = buttonRow(QStringLiteral("checkCdBios"), QStringLiteral("importCdBios"), Group::SegaCd);
    auto* buttonLayout = static_cast<QHBoxLayout*>(buttons->layout());
    // buttonRow leaves check at 0, import at 1 and a stretch at 2. The spacing goes in at 2 and
    // the note at 3, which moves the stretch to 4, the last place. Its factor is then set to 0, so
    // the note with factor 1 gets the spare width. A change to the items of buttonRow has to be
    // followed here.
    buttonLayout->insertSpacing(2, 8);
    buttonLayout->insertWidget(3, noteLabel(translateText(QStringLiteral(
                                      "Выбор применяется при следующей загрузке игры или включении питания."))),
                               1);
    buttonLayout->setStretch(buttonLayout->count() - 1, 0);
    layout->addWidget(buttons);
    return group;
}

QWidget* BiosSettingsPage::buildMegaLdGroup()
{
    auto* group = new QGroupBox(QStringLiteral("MegaLD"), dialog);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(noteLabel(translateText(QStringLiteral(
        "Для MegaLD нужен BIOS Sega LaserActive PAC-S своего региона: PAC-S1 Japan v1.02 или PAC-S10 USA v1.04. "
        "BIOS Sega CD и NEC PAC-N не подходят."))));
    auto* rows = new QFormLayout;
    // Only regions 1 and 2, Japan and USA, have a row here; refreshMegaLd runs over the same two.
    for (int row = 0; row < 2; ++row) {
        ldStatus[size_t(row)] = statusLabel(QStringLiteral("biosLdStatus%1").arg(row));
        rows->addRow(regionName(row + 1) + QLatin1Char(':'), ldStatus[size_t(row)]);
    }
    layout->addLayout(rows);
    layout->addWidget(buttonRow(QStringLiteral("checkLdBios"), QStringLiteral("importLdBios"), Group::MegaLd));
    return group;
}

QWidget* BiosSettingsPage::build32xGroup()
{
    auto* group = new QGroupBox(QStringLiteral("32X"), dialog);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(noteLabel(translateText(QStringLiteral(
        "32X использует оригинальный BIOS для каждой установленной части (68000, Master SH2, Slave SH2), а для "
        "отсутствующих частей — встроенный. Для CD32X также требуется BIOS Sega CD соответствующего региона."))));
    auto* rows = new QFormLayout;
    const QStringList parts {QStringLiteral("68000:"), QStringLiteral("Master SH2:"), QStringLiteral("Slave SH2:")};
    // The position in parts is also the part number that refresh32x passes to BiosManager, so the
    // order of the names must not change on its own.
    for (int part = 0; part < 3; ++part) {
        status32x[size_t(part)] = statusLabel(QStringLiteral("bios32xStatus%1").arg(part));
        rows->addRow(parts[part], status32x[size_t(part)]);
    }
    layout->addLayout(rows);
    layout->addWidget(buttonRow(QStringLiteral("check32xBios"), QStringLiteral("import32xBios"), Group::Bios32x));
    return group;
}

QWidget* BiosSettingsPage::buttonRow(const QString& checkName, const QString& importName, Group group)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* check = new QPushButton(translateText(QStringLiteral("Проверить")));
    check->setObjectName(checkName);
    auto* importButton = new QPushButton(translateText(QStringLiteral("Импортировать из папки…")));
    importButton->setObjectName(importName);
    layout->addWidget(check);
    layout->addWidget(importButton);
    layout->addStretch(1);
    // The row is the context object, so the connection ends with it. The group is captured by
    // value, because the parameter is gone by the time of a click.
    QObject::connect(check, &QPushButton::clicked, row, [this, group] {
        if (group == Group::SegaCd)
            refreshSegaCd();
        else if (group == Group::MegaLd)
            refreshMegaLd();
        else
            refresh32x();
    });
    QObject::connect(importButton, &QPushButton::clicked, row, [this, group] { import(group); });
    return row;
}

void BiosSettingsPage::refreshSegaCd()
{
    const QString folder = DataDirectories::folderPath(dataDirectory, QStringLiteral("bios"));
    const QList<BiosManager::SegaCdBiosCandidate> images = BiosManager::listSegaCdImages(folder);
    const QDir biosDir(folder);
    // Each region has its own combo and label at region - 1, and is filled from the same list of
    // images, read once above.
    for (int region = 1; region <= 3; ++region) {
        QString reason;
        // The status follows the image that BiosManager resolves for the region, not the text
        // selected in the combo, so the two can differ.
        const QString resolved = BiosManager::segaCdBiosPath(dataDirectory, region, &reason);
        QComboBox* combo = cdChoice[size_t(region - 1)];
        // Clearing, adding and selecting all change the current item; the blocker keeps those
        // changes from being signalled until this region is done.
        const QSignalBlocker blocker(combo);
        combo->clear();
        // The empty data is the value of the automatic choice, so an empty stored choice selects
        // this item in the lookup below.
        combo->addItem(translateText(QStringLiteral("Автоматически")), QString());
        for (const BiosManager::SegaCdBiosCandidate& image : images) {
            if (image.region != region)
                continue;
            // The data is the path relative to the BIOS folder, because that is the form in which
            // the choice is saved and compared: an image at eu/cd.bin below that folder gets
            // "eu/cd.bin". The full path appears only in the tooltip.
            combo->addItem(image.text, biosDir.relativeFilePath(image.path));
            combo->setItemData(combo->count() - 1, QDir::toNativeSeparators(image.path), Qt::ToolTipRole);
        }
        const QString stored = BiosManager::segaCdChoice(dataDirectory, region);
        int selected = combo->findData(stored);
        // A stored choice that is no longer among the images gets an entry of its own with the
        // same data. The user sees what is missing, and the combo does not pretend that the
        // automatic choice is set.
        if (selected < 0) {
            combo->addItem(translateText(QStringLiteral("Недоступен: %1")).arg(stored), stored);
            selected = combo->count() - 1;
        }
        combo->setCurrentIndex(selected);
        showStatus(cdStatus[size_t(region - 1)], resolved, translateText(QStringLiteral("Установлен")),
                   translateText(QStringLiteral("Не готов")), reason);
    }
}

void BiosSettingsPage::refreshMegaLd()
{
    for (int region = 1; region <= 2; ++region) {
        QString reason;
        const QString path = BiosManager::installedMegaLdBios(dataDirectory, region, &reason);
        showStatus(ldStatus[size_t(region - 1)], path, translateText(QStringLiteral("Установлен")),
                   translateText(QStringLiteral("Не установлен")), reason);
    }
}

void BiosSettingsPage::refresh32x()
{
    for (int part = 0; part < 3; ++part) {
        QString reason;
        const QString path = BiosManager::installed32xBios(dataDirectory, part, &reason);
        // A part without an original image is no error here: the label names the built-in one, and
        // the reason goes to the tooltip.
        showStatus(status32x[size_t(part)], path, translateText(QStringLiteral("Оригинальный")),
                   translateText(QStringLiteral("Встроенный")), reason);
    }
}

void BiosSettingsPage::chooseSegaCd(int region)
{
    QString error;
    const QString choice = cdChoice[size_t(region - 1)]->currentData().toString();
    if (!BiosManager::saveSegaCdChoice(dataDirectory, region, choice, &error))
        prompts.warning(dialog, QStringLiteral("BIOS Sega CD"), error);
    // Runs after a failed save too: the combo is filled again from the stored choice, so it does
    // not keep showing a selection that was not saved.
    refreshSegaCd();
}

void BiosSettingsPage::import(Group group)
{
    QString caption;
    if (group == Group::SegaCd)
        caption = translateText(QStringLiteral("Папка с BIOS Sega CD"));
    else if (group == Group::MegaLd)
        caption = translateText(QStringLiteral("Папка с BIOS MegaLD"));
    else
        caption = translateText(QStringLiteral("Папка с BIOS 32X"));
    // An empty answer means that no folder was chosen, and the import ends before anything is
    // touched.
    const QString folder = prompts.existingDirectory(dialog, caption, QDir::homePath());
    if (folder.isEmpty())
        return;
    QString errors;
    const QString nothingElse = translateText(QStringLiteral("Новые BIOS не найдены или уже установлены."));
    if (group == Group::SegaCd) {
        const QStringList imported = BiosManager::importSegaCdBios(folder, dataDirectory, &errors);
        // Each branch refreshes its group before the message box opens, so the page behind the box
        // already shows the new state. It does so whatever the import returned, as some files may
        // have been copied even when others failed.
        refreshSegaCd();
        showBiosImportResult(prompts, dialog, QStringLiteral("BIOS Sega CD"), imported, errors,
                         translateText(QStringLiteral("Новые BIOS не найдены.")));
    } else if (group == Group::MegaLd) {
        const QStringList imported = BiosManager::importMegaLdBios(folder, dataDirectory, &errors);
        refreshMegaLd();
        showBiosImportResult(prompts, dialog, QStringLiteral("BIOS MegaLD"), imported, errors, nothingElse);
    } else {
        const QStringList imported = BiosManager::import32xBios(folder, dataDirectory, &errors);
        refresh32x();
        showBiosImportResult(prompts, dialog, QStringLiteral("BIOS 32X"), imported, errors, nothingElse);
    }
}

// Names from a folder the user picked and error texts: shown as plain text.
void showBiosImportResult(UserPrompts& prompts, QWidget* parent, const QString& title, const QStringList& imported,
                          const QString& errors, const QString& nothingText)
{
    // Stays empty when nothing was imported; otherwise the names are joined by commas.
    const QString summary = imported.isEmpty()
                                ? QString()
                                : translateText(QStringLiteral("Импортированы: %1")).arg(imported.join(QStringLiteral(", ")));
    // Errors alone decide the kind of box: two files imported and one failed gives a warning with
    // the summary first and the problem below it, while no files and no errors gives plain
    // information.
    if (errors.isEmpty())
        prompts.information(parent, title, imported.isEmpty() ? nothingText : summary);
    else
        prompts.warning(parent, title, imported.isEmpty() ? errors : summary + QStringLiteral("\n\n") + errors);
}
