/*
 * Edits a copy of the cheat list in a table and gives back a checked list only on Apply. The first
 * item of a row carries the row's creation number beside its check box; that number drives both
 * the sorting and the order of the result. Code that adds, imports or switches off rows blocks the
 * table's signals, then sorts and refreshes the buttons itself, while edits by the user arrive
 * through itemChanged. Apply and export both go through collectCheats, so a saved file has passed
 * the same check as an applied list. Cells are read without a null test, so setRow has to fill a
 * new row before anything reads it.
 */
#include "ui/cheats_dialog.h"

#include "app/text_lookup.h"
#include "cheats/cheat_codes.h"
#include "cheats/cht_file.h"
#include "ui/user_prompts.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int kEnabledColumn = 0;
constexpr int kCodeColumn = 1;
constexpr int kDescriptionColumn = 2;
// Counted before ".cht" is added, so a proposed file name has at most 84 characters.
constexpr int kMaxExportNameLength = 80;
const QString kErrorStyle = QStringLiteral("color: #c84a3a;");

// Checked rows before unchecked ones, otherwise in creation order.
class EnabledItem : public QTableWidgetItem {
public:
    // Qt::Checked is the larger value, so the comparison is turned round to suit an ascending
    // sort. Rows numbered 0 (off), 1 (on) and 2 (on) come out as 1, 2, 0.
    bool operator<(const QTableWidgetItem& other) const override
    {
        if (checkState() != other.checkState())
            return other.checkState() < checkState();
        // setRow gives out each number once, so two rows never tie and the order does not depend
        // on where they stood before.
        return data(Qt::UserRole).toULongLong() < other.data(Qt::UserRole).toULongLong();
    }
};

// One-line editors bounded by what the validator accepts.
class CheatDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        // Bounds what can be typed or pasted. Text that setRow puts in does not pass through this
        // editor, so collectCheats still has to validate it.
        editor->setMaxLength(index.column() == kCodeColumn ? kMaxCheatCodeLength : kMaxCheatDescriptionLength);
        return editor;
    }
};

QString chtFilter()
{
    return translateText(QStringLiteral("Файлы RetroArch CHT (*.cht);;Все файлы (*)"));
}

// Codes compare by their "+"-joined parts, trimmed and in upper case.
QString codeKey(const QString& code)
{
    // Empty parts are kept: "ab + cd" gives "AB+CD", while "ab++cd" gives "AB++CD" and stays a
    // different key. The order of the parts counts as well, and a blank code gives an empty key.
    QStringList parts = code.split(u'+', Qt::KeepEmptyParts);
    for (QString& part : parts)
        part = part.trimmed().toUpper();
    return parts.join(u'+');
}

bool isUnsafeNameCharacter(QChar c)
{
    // Control characters, and the characters Windows refuses in file names.
    return c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c);
}

} // namespace

CheatsDialog::CheatsDialog(const CheatList& cheats, int cheatSystem, const QString& gameName, QWidget* parent,
                           const QString& directory, UserPrompts& prompts)
    : QDialog(parent)
    , cheatSystem(cheatSystem)
    , gameName(gameName)
    , directory(directory)
    , prompts(prompts)
    , cheatList(cheats)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(translateText(QStringLiteral("Читы — %1")).arg(gameName));
    resize(640, 380);
    setMinimumSize(500, 300);
    setSizeGripEnabled(true);
    buildLayout();
    // The rows are filled before connectControls, so loading them does not reach
    // handleItemChanged. Creation numbers start at 0 in the order of the given list, and
    // collectCheats later restores that order.
    table->setRowCount(int(cheatList.size()));
    for (int row = 0; row < cheatList.size(); ++row)
        setRow(row, cheatList.at(row));
    connectControls();
    sortRows();
    updateButtons();
}

CheatsDialog::~CheatsDialog() = default;

void CheatsDialog::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    auto* help = new QLabel(cheatSyntaxHelp(cheatSystem), this);
    help->setWordWrap(true);
    layout->addWidget(help);

    table = new QTableWidget(0, 3, this);
    table->setObjectName(QStringLiteral("cheatsTable"));
    table->setHorizontalHeaderLabels({translateText(QStringLiteral("Вкл.")), translateText(QStringLiteral("Код")),
                                      translateText(QStringLiteral("Описание"))});
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(kEnabledColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(kCodeColumn, QHeaderView::Interactive);
    header->resizeSection(kCodeColumn, 170);
    header->setSectionResizeMode(kDescriptionColumn, QHeaderView::Stretch);
    // The view does not take ownership of a delegate, so the table is made its parent to free it.
    table->setItemDelegateForColumn(kCodeColumn, new CheatDelegate(table));
    table->setItemDelegateForColumn(kDescriptionColumn, new CheatDelegate(table));
    layout->addWidget(table, 1);

    // Translates the text itself, so callers pass the untranslated one.
    const auto button = [this](const QString& text, const QString& name) {
        auto* created = new QPushButton(translateText(text), this);
        created->setObjectName(name);
        return created;
    };
    addButton = button(QStringLiteral("Добавить"), QStringLiteral("addCheatButton"));
    removeButton = button(QStringLiteral("Удалить"), QStringLiteral("removeCheatButton"));
    importButton = button(QStringLiteral("Загрузить CHT…"), QStringLiteral("importChtButton"));
    exportButton = button(QStringLiteral("Сохранить CHT…"), QStringLiteral("exportChtButton"));
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(addButton);
    editRow->addWidget(removeButton);
    editRow->addStretch();
    editRow->addWidget(importButton);
    editRow->addWidget(exportButton);
    layout->addLayout(editRow);

    disableAllButton = button(QStringLiteral("Выключить всё"), QStringLiteral("disableAllCheatsButton"));
    clearButton = button(QStringLiteral("Очистить список"), QStringLiteral("clearAllCheatsButton"));
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(disableAllButton);
    listRow->addWidget(clearButton);
    listRow->addStretch();
    listRow->addWidget(new QLabel(translateText(QStringLiteral("До %1 записей · %2 активных кодов"))
                                      .arg(kMaxCheatEntries)
                                      .arg(kMaxEnabledCheatParts),
                                  this));
    layout->addLayout(listRow);

    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("cheatsMessage"));
    messageLabel->setWordWrap(true);
    messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A longer text is cut off at this height; showMessage therefore puts the whole text into the
    // tooltip too.
    messageLabel->setMaximumHeight(90);
    messageLabel->hide();
    layout->addWidget(messageLabel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(translateText(QStringLiteral("Применить")));
    buttons->button(QDialogButtonBox::Cancel)->setText(translateText(QStringLiteral("Отмена")));
    // Leads to apply and not straight to accept, so a list that fails validation keeps the window
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CheatsDialog::apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CheatsDialog::connectControls()
{
    connect(addButton, &QPushButton::clicked, this, &CheatsDialog::addRow);
    connect(removeButton, &QPushButton::clicked, this, &CheatsDialog::removeSelectedRows);
    connect(disableAllButton, &QPushButton::clicked, this, &CheatsDialog::disableAll);
    connect(clearButton, &QPushButton::clicked, this, &CheatsDialog::clearList);
    connect(importButton, &QPushButton::clicked, this, &CheatsDialog::importCht);
    connect(exportButton, &QPushButton::clicked, this, &CheatsDialog::exportCht);
    connect(table, &QTableWidget::itemSelectionChanged, this, &CheatsDialog::updateButtons);
    connect(table, &QTableWidget::itemChanged, this, &CheatsDialog::handleItemChanged);
}

// Puts fresh items into an existing row and gives it the next creation number, so a second call
// for the same row would make it the newest one. The counter goes on after the list is cleared.
// The table owns the items from setItem on.
void CheatsDialog::setRow(int row, const CheatEntry& entry)
{
    auto* enabled = new EnabledItem;
    enabled->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(nextOrdinal++));
    // The editable flag is left out, so this cell offers its check box but no text editor.
    enabled->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    enabled->setCheckState(entry.enabled ? Qt::Checked : Qt::Unchecked);
    table->setItem(row, kEnabledColumn, enabled);
    table->setItem(row, kCodeColumn, new QTableWidgetItem(entry.code));
    table->setItem(row, kDescriptionColumn, new QTableWidgetItem(entry.description));
}

void CheatsDialog::sortRows()
{
    table->sortItems(kEnabledColumn, Qt::AscendingOrder);
}

void CheatsDialog::addRow()
{
    if (table->rowCount() >= kMaxCheatEntries)
        return;
    QTableWidgetItem* code = nullptr;
    {
        // Keeps the items set below from being taken for user edits, which would clear the message
        // and schedule a sort.
        const QSignalBlocker blocker(table);
        const int row = table->rowCount();
        table->insertRow(row);
        setRow(row, CheatEntry {QString(), QString(), true});
        code = table->item(row, kCodeColumn);
    }
    // The new row is checked and has the highest number, so it lands behind the last checked row:
    // with two checked and three unchecked rows it moves from index 5 to index 2. The item pointer
    // survives this move; the row index would not.
    sortRows();
    table->setCurrentItem(code);
    table->editItem(code);
    updateButtons();
}

void CheatsDialog::removeSelectedRows()
{
    std::vector<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows(kEnabledColumn))
        rows.push_back(index.row());
    // Each removal moves the rows below it up, so the highest index goes first. With rows 1 and 3
    // selected, removing 1 first would turn row 3 into row 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const int row : rows)
        table->removeRow(row);
    showMessage(QString(), false);
    updateButtons();
}

// A toggled check box moves its row a moment later, so that toggles in
// quick succession sort once.
void CheatsDialog::handleItemChanged(const QTableWidgetItem* item)
{
    showMessage(QString(), false);
    // Code and description do not affect the order, so editing them only clears the message. While
    // a sort is pending, further toggles are covered by it.
    if (item->column() != kEnabledColumn || resortPending)
        return;
    resortPending = true;
    // Runs once control is back in the event loop, when the table has finished handling the
    // toggle. With the dialog as context object, the call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        resortPending = false;
        sortRows();
        updateButtons();
    });
}

void CheatsDialog::disableAll()
{
    // Without the blocker every cleared box would reach handleItemChanged. Selection signals are
    // silenced as well, so updateButtons is called by hand at the end.
    const QSignalBlocker blocker(table);
    table->setUpdatesEnabled(false);
    for (int row = 0; row < table->rowCount(); ++row)
        table->item(row, kEnabledColumn)->setCheckState(Qt::Unchecked);
    // No box is checked any more, so this leaves plain creation order.
    sortRows();
    table->setUpdatesEnabled(true);
    showMessage(QString(), false);
    updateButtons();
}

void CheatsDialog::clearList()
{
    const QSignalBlocker blocker(table);
    table->setRowCount(0);
    showMessage(QString(), false);
    updateButtons();
}

// Scans only up to the first checked row, since one is enough to enable the button. Callers that
// block the table's signals have to call this themselves.
void CheatsDialog::updateButtons()
{
    const int rows = table->rowCount();
    bool anyChecked = false;
    for (int row = 0; row < rows && !anyChecked; ++row)
        anyChecked = table->item(row, kEnabledColumn)->checkState() == Qt::Checked;
    addButton->setEnabled(rows < kMaxCheatEntries);
    removeButton->setEnabled(!table->selectionModel()->selectedRows(kEnabledColumn).isEmpty());
    clearButton->setEnabled(rows > 0);
    disableAllButton->setEnabled(anyChecked);
}

// Validates the rows in display order, so that "Строка N" is the row the
// user sees, and returns them in creation order.
bool CheatsDialog::collectCheats(CheatList& list)
{
    // Taking the current cell away commits a cell editor that is still open, so text being typed
    // is part of the list.
    table->setCurrentItem(nullptr);
    const int rows = table->rowCount();
    CheatList shown;
    shown.reserve(rows);
    for (int row = 0; row < rows; ++row)
        shown.append(CheatEntry {table->item(row, kCodeColumn)->text(), table->item(row, kDescriptionColumn)->text(),
                                 table->item(row, kEnabledColumn)->checkState() == Qt::Checked});
    CheatList normalized;
    QString error;
    // The result is indexed by row further down, so it has to hold one entry for each shown row in
    // the same order. On failure the caller's list stays as it was.
    if (!validateCheatList(shown, cheatSystem, normalized, error)) {
        showMessage(error, true);
        return false;
    }
    std::vector<std::pair<quint64, int>> order;
    order.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row)
        order.emplace_back(table->item(row, kEnabledColumn)->data(Qt::UserRole).toULongLong(), row);
    // Pairs sort by creation number first. If the shown rows 0, 1, 2 carry the numbers 2, 0, 1,
    // the list takes them as rows 1, 2, 0.
    std::sort(order.begin(), order.end());
    list.clear();
    list.reserve(rows);
    for (const auto& [ordinal, row] : order)
        list.append(normalized.at(row));
    return true;
}

void CheatsDialog::apply()
{
    CheatList list;
    if (!collectCheats(list))
        return;
    // The only place that replaces the list after construction; Cancel therefore leaves cheats()
    // with the list the dialog was given.
    cheatList = list;
    accept();
}

void CheatsDialog::importCht()
{
    const QString path
        = prompts.openFileName(this, translateText(QStringLiteral("Загрузить RetroArch CHT")), directory, chtFilter());
    if (path.isEmpty())
        return;
    ChtImportResult result;
    QString error;
    // The file is read in full before any row is touched, so a failed import leaves the table
    // alone.
    if (!importChtFile(path, cheatSystem, result, error)) {
        showMessage(error, true);
        return;
    }
    // Commits an open cell editor, so that its code takes part in the duplicate check.
    table->setCurrentItem(nullptr);

    QSet<QString> keys;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString key = codeKey(table->item(row, kCodeColumn)->text());
        // Rows that have no code yet are left out and cannot make an imported entry a duplicate.
        if (!key.isEmpty())
            keys.insert(key);
    }
    CheatList kept;
    int duplicates = 0;
    for (const CheatEntry& entry : std::as_const(result.cheats)) {
        const QString key = codeKey(entry.code);
        if (keys.contains(key)) {
            ++duplicates;
            continue;
        }
        // Accepted codes join the set too, so a code repeated within the file is taken once.
        keys.insert(key);
        // Imported entries arrive switched off whatever the file says; the user ticks the ones to
        // use.
        kept.append(CheatEntry {entry.code, entry.description, false});
    }
    const int added = int(kept.size());
    // All or nothing: with 5 free rows, 6 new entries add none. Duplicates are already gone and
    // take no room.
    if (kMaxCheatEntries - table->rowCount() < added) {
        showMessage(translateText(QStringLiteral("Импорт не выполнен: %1 новых записей не помещаются в список из %2."))
                        .arg(added)
                        .arg(kMaxCheatEntries),
                    true);
        return;
    }
    {
        const QSignalBlocker blocker(table);
        table->setUpdatesEnabled(false);
        const int first = table->rowCount();
        // These rows have no items until the loop below has filled them, so nothing may read the
        // table in between.
        table->setRowCount(first + added);
        for (int i = 0; i < added; ++i)
            setRow(first + i, kept.at(i));
        table->setUpdatesEnabled(true);
    }
    sortRows();
    updateButtons();

    // Duplicates count as skipped and are then named once more: 4 duplicates and 1 entry skipped
    // by the reader give 5 skipped, 4 already in the list.
    QString report = translateText(QStringLiteral("Импортировано: %1; пропущено: %2."))
                         .arg(added)
                         .arg(duplicates + result.skipped);
    if (duplicates > 0)
        report += QLatin1Char(' ') + translateText(QStringLiteral("Уже в списке: %1.")).arg(duplicates);
    const qsizetype warnings = result.warnings.size();
    // Of 5 warnings the first two are shown, followed by a count of 3 more.
    for (qsizetype i = 0; i < qMin<qsizetype>(2, warnings); ++i)
        report += QLatin1Char('\n') + result.warnings.at(i);
    if (warnings > 2)
        report += QLatin1Char('\n') + translateText(QStringLiteral("Ещё предупреждений: %1.")).arg(warnings - 2);
    showMessage(report, false);
    // Has to follow showMessage, which sets the tooltip to the short report; this one lists all
    // the warnings.
    messageLabel->setToolTip(report + QLatin1Char('\n') + result.warnings.join(QLatin1Char('\n')));
}

void CheatsDialog::exportCht()
{
    CheatList list;
    // Checked before a path is asked for. The collected list goes only to the file and leaves
    // cheats() unchanged.
    if (!collectCheats(list))
        return;
    const QString folder = directory.isEmpty() ? QDir::homePath() : directory;
    const QString path = prompts.saveFileNameWithSuffix(this, translateText(QStringLiteral("Сохранить RetroArch CHT")),
                                                        QDir(folder).filePath(defaultExportName(gameName)), chtFilter(),
                                                        QStringLiteral("cht"));
    if (path.isEmpty())
        return;
    QString error;
    if (exportChtFile(path, cheatSystem, list, error))
        showMessage(translateText(QStringLiteral("CHT сохранён: %1")).arg(path), false);
    else
        showMessage(error, true);
}

// An empty text hides the label, which is how the other methods clear an outdated message.
void CheatsDialog::showMessage(const QString& text, bool error)
{
    messageLabel->setText(text);
    messageLabel->setToolTip(text);
    messageLabel->setVisible(!text.isEmpty());
    messageLabel->setStyleSheet(error ? kErrorStyle : QString());
}

QString CheatsDialog::defaultExportName(const QString& gameName)
{
    // "Foo: Bar?" becomes "Foo_ Bar_.cht"; a name of blanks only becomes "cheats.cht".
    QString name = gameName.trimmed();
    for (QChar& c : name) {
        if (isUnsafeNameCharacter(c))
            c = u'_';
    }
    name = name.trimmed().left(kMaxExportNameLength);
    if (name.isEmpty())
        name = QStringLiteral("cheats");
    return name + QStringLiteral(".cht");
}
