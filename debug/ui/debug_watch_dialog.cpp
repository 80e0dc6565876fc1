/*
 * Shows a list of watched memory values and lets the user add, edit, remove and locate them. User
 * and script watches share one model, but only user rows can be changed here. While the dialog is
 * visible, setInspection passes each snapshot's values to the model and remembers its memory
 * domains, which decide whether watches can be added or opened in memory. Changes to the user's
 * list end the same way: the buttons are updated, then entriesChanged and inspectionChanged are
 * emitted. Hiding drops the values and showing emits inspectionChanged, so the owner can supply
 * new ones.
 */
#include "debug/ui/debug_watch_dialog.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_watch_format.h"
#include "debug/ui/debug_watch_ids.h"
#include "debug/ui/debug_widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Order matters: the table is the model's parent, buildTable needs both, and updateActions reads
// the table, the model and all four buttons.
DebugWatchDialog::DebugWatchDialog(QWidget* parent, DebugWatchModel::Clock clock)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("debugWatchDialog"));
    setWindowTitle(translateText(QStringLiteral("Наблюдение за памятью")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    resize(470, 320);
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    addButton = addToolButton(buttons, translateText(QStringLiteral("Добавить…")), QStringLiteral("debugWatchAdd"));
    editButton = addToolButton(buttons, translateText(QStringLiteral("Изменить…")), QStringLiteral("debugWatchEdit"));
    removeButton = addToolButton(buttons, translateText(QStringLiteral("Удалить")), QStringLiteral("debugWatchRemove"));
    memoryButton = addToolButton(buttons, translateText(QStringLiteral("Открыть в памяти")),
                                 QStringLiteral("debugWatchMemory"));
    buttons->addStretch();
    status = addTextLine(layout, QStringLiteral("debugWatchStatus"));
    status->setText(translateText(QStringLiteral("Нет данных снимка")));
    feedback = addTextLine(layout, QStringLiteral("debugWatchFeedback"));
    feedback->hide();
    table = new QTableView(this);
    model = new DebugWatchModel(table, std::move(clock));
    buildTable();
    layout->addWidget(table, 1);
    buildButtons();
    updateActions();
}

void DebugWatchDialog::buildButtons()
{
    connect(addButton, &QPushButton::clicked, this, [this] { editEntry(-1); });
    connect(editButton, &QPushButton::clicked, this, [this] { editEntry(currentRow()); });
    connect(removeButton, &QPushButton::clicked, this, [this] { removeRow(currentRow()); });
    connect(memoryButton, &QPushButton::clicked, this, [this] { openInMemory(currentRow()); });
}

void DebugWatchDialog::buildTable()
{
    table->setObjectName(QStringLiteral("debugWatchTable"));
    // Setting a model gives the view a new selection model, so the currentChanged connection below
    // has to come after this line.
    table->setModel(model);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    header->resizeSection(1, 110);
    header->resizeSection(2, 135);
    connect(table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { editEntry(index.row()); });
    connect(table, &QWidget::customContextMenuRequested, this, &DebugWatchDialog::showContextMenu);
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateActions(); });
}

// Snapshots are ignored while hidden, so the state cleared by hideEvent stays cleared.
void DebugWatchDialog::setInspection(const DebugInspectionSnapshot& snapshot)
{
    if (!isVisible())
        return;
    // Worked out before the stored identity and generation are overwritten. If either differs, the
    // values belong to another context and the model is told so through the last argument.
    const bool sameContext = snapshot.identityText == identityText && snapshot.generation == generation;
    identityText = snapshot.identityText;
    generation = snapshot.generation;
    const bool valid = hasInspectionData(snapshot, true);
    if (!snapshot.errorText.isEmpty() || !valid) {
        clearInspection();
    } else {
        domains = snapshot.directory;
        // Kept as the starting console and domain for the next new watch.
        defaultConsole = snapshot.consoleIndex;
        defaultDomain = snapshot.pageDomain;
        model->updateValues(domains, snapshot.watchValues, !sameContext);
    }
    // An error text takes priority over the no-data message; a good snapshot gives an empty text,
    // which hides the line.
    if (!snapshot.errorText.isEmpty())
        setStatus(snapshot.errorText);
    else
        setStatus(valid ? QString() : translateText(QStringLiteral("Нет данных снимка")));
    updateActions();
}

// With domains empty, Add is disabled at the next updateActions, so callers have to follow up with
// that call.
void DebugWatchDialog::clearInspection()
{
    domains.clear();
    model->updateValues({}, {}, true);
}

// Replaces the whole user list. Malformed entries are dropped, long names are cut, and whatever
// exceeds the limit is left out.
void DebugWatchDialog::setEntries(const QList<DebugWatchEntry>& entries)
{
    QList<DebugWatchEntry> accepted;
    for (const DebugWatchEntry& entry : entries) {
        // Counts accepted entries, not those read, so a malformed one does not use up a place.
        if (accepted.size() == kMaxUserWatches)
            break;
        if (!isWellFormedWatch(entry))
            continue;
        accepted.append(entry);
        accepted.last().name = cutWatchName(entry.name);
    }
    // Ids are settled before the rows reach the model, because edits later find their watch by id.
    assignUserWatchIds(accepted, idCounter);
    model->resetUserRows(accepted);
    model->setScriptRows(storedScriptEntries);
    // The new rows start without values; the inspectionChanged emitted at the end lets the owner
    // send some.
    model->updateValues(domains, {}, true);
    clearFeedback();
    updateActions();
    announceEntries();
}

void DebugWatchDialog::setScriptEntries(const QList<DebugWatchEntry>& entries)
{
    // An unchanged list must not rebuild the rows, which makes it cheap to pass the same list
    // repeatedly.
    if (entries == storedScriptEntries)
        return;
    storedScriptEntries = entries;
    model->setScriptRows(entries);
    updateActions();
    // A hidden dialog would ignore the reply, and showing it emits the signal anyway.
    // entriesChanged is not emitted because the user's own list is the same as before.
    if (isVisible())
        emit inspectionChanged();
}

void DebugWatchDialog::addEntry(const DebugWatchEntry& entry)
{
    // The limit is tested again here because the list may have grown while the editor was open.
    // Only this refusal is explained to the user; a malformed entry is dropped silently.
    if (model->userRowCount() >= kMaxUserWatches) {
        showFeedback(translateText(QStringLiteral("Достигнут предел в %1 наблюдений.")).arg(kMaxUserWatches));
        return;
    }
    if (!isWellFormedWatch(entry))
        return;
    DebugWatchEntry added = entry;
    // The id that came with the entry is ignored; a free one is taken, so two rows cannot end up
    // answering to the same id.
    added.id = nextEntryId();
    added.name = cutWatchName(entry.name);
    const int row = model->appendUserRow(added);
    selectRow(row);
    clearFeedback();
    updateActions();
    announceEntries();
}

QList<DebugWatchEntry> DebugWatchDialog::entries() const
{
    return model->userEntries();
}

QList<DebugWatchEntry> DebugWatchDialog::scriptEntries() const
{
    return model->scriptEntries();
}

quint32 DebugWatchDialog::nextEntryId()
{
    return takeFreeWatchId(model->usedIds(), idCounter);
}

DebugWatchContext DebugWatchDialog::context() const
{
    return DebugWatchContext {domains, identityText, generation};
}

// Any row outside the table, such as the -1 of the Add button, means a new watch. Script rows are
// inside the table but not editable, so they are turned away.
void DebugWatchDialog::editEntry(int row)
{
    const bool creating = row < 0 || row >= model->rowCount();
    if (!creating && !model->isUserRow(row))
        return;
    // A new watch needs a known domain to start from, and there is none before a good snapshot
    // arrives or after the dialog was hidden.
    if (creating && (domains.isEmpty() || model->userRowCount() >= kMaxUserWatches))
        return;
    DebugWatchEntry entry;
    if (creating) {
        entry.instance = defaultConsole;
        entry.domain = defaultDomain;
        entry.format = 1;
    } else {
        entry = model->rowAt(row).entry;
    }
    // The editor gets the current context and also a function for asking again, because open()
    // does not block and snapshots can replace the context while it is on screen.
    auto* editor = new DebugWatchEditor(entry, creating, context(), [this] { return context(); }, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // The id is captured by value along with the row, since the row may hold another watch by the
    // time the editor is accepted.
    connect(editor, &QDialog::accepted, this, [this, editor, creating, row, id = entry.id] {
        if (creating)
            addEntry(editor->entry());
        else
            applyEdit(row, id, editor->entry());
    });
    editor->open();
}

// The row must still hold the watch the editor was opened for.
void DebugWatchDialog::applyEdit(int row, quint32 id, const DebugWatchEntry& entry)
{
    if (!model->isUserRow(row) || model->rowAt(row).entry.id != id)
        return;
    const DebugWatchEntry& before = model->rowAt(row).entry;
    // Says whether the watch still reads the same memory. Changing only the name or format gives
    // true, while a new offset or width gives false. It is computed before the row is replaced,
    // while the old entry can still be read.
    const bool samePlace = entry.instance == before.instance && entry.domain == before.domain
        && entry.offset == before.offset && entry.width == before.width;
    DebugWatchEntry changed = entry;
    // The id stays with the watch through an edit, whatever the editor returned.
    changed.id = id;
    model->replaceEntry(row, changed, samePlace);
    clearFeedback();
    updateActions();
    announceEntries();
}

void DebugWatchDialog::removeRow(int row)
{
    if (!model->isUserRow(row))
        return;
    model->removeUserRow(row);
    // The row that moved up into the gap is selected, or the new last row: removing row 3 of 4
    // selects row 2. With nothing left, no selection is made.
    if (model->rowCount() > 0)
        selectRow(qMin(row, model->rowCount() - 1));
    clearFeedback();
    updateActions();
    announceEntries();
}

// Works for user and script rows alike. The range test has to come first because rowAt needs an
// existing row and currentRow gives -1 without a selection.
bool DebugWatchDialog::canOpenInMemory(int row) const
{
    if (row < 0 || row >= model->rowCount())
        return false;
    const DebugWatchEntry& entry = model->rowAt(row).entry;
    const DebugDomainEntry* domain = findWatchDomain(domains, entry.instance, entry.domain);
    // In a domain of 65536 bytes, offset 65535 can be opened and 65536 cannot.
    return domain && entry.offset < domain->domain.size;
}

void DebugWatchDialog::openInMemory(int row)
{
    if (!canOpenInMemory(row))
        return;
    const DebugWatchEntry& entry = model->rowAt(row).entry;
    emit navigateRequested(entry.instance, entry.domain, entry.offset);
}

void DebugWatchDialog::showContextMenu(const QPoint& position)
{
    const QModelIndex index = table->indexAt(position);
    if (!index.isValid())
        return;
    const int row = index.row();
    // Selecting the row first makes the menu and the buttons refer to the same watch.
    selectRow(row);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("debugWatchMenu"));
    QAction* memory = menu.addAction(translateText(QStringLiteral("Открыть в памяти")));
    memory->setEnabled(canOpenInMemory(row));
    QAction* edit = menu.addAction(translateText(QStringLiteral("Изменить…")));
    edit->setEnabled(model->isUserRow(row));
    QAction* remove = menu.addAction(translateText(QStringLiteral("Удалить")));
    remove->setEnabled(model->isUserRow(row));
    menu.addSeparator();
    QAction* history = menu.addAction(translateText(QStringLiteral("Сбросить историю")));
    // The position is relative to the viewport, not the table with its header, so it is mapped
    // from there. Dismissing the menu returns null, which matches none of the actions.
    QAction* chosen = menu.exec(table->viewport()->mapToGlobal(position));
    if (chosen == memory)
        openInMemory(row);
    else if (chosen == edit)
        editEntry(row);
    else if (chosen == remove)
        removeRow(row);
    else if (chosen == history)
        model->resetHistories();
}

// Snapshots that arrived while hidden were ignored, so the signal tells the owner that values are
// wanted now.
void DebugWatchDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    emit inspectionChanged();
}

// Values are dropped so that reopening does not show old numbers as current. The last signal lets
// the owner notice that the dialog no longer needs values.
void DebugWatchDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    clearInspection();
    setStatus(translateText(QStringLiteral("Нет данных снимка")));
    clearFeedback();
    updateActions();
    emit inspectionChanged();
}

void DebugWatchDialog::setStatus(const QString& text)
{
    if (status->text() == text)
        return;
    status->setText(text);
    status->setVisible(!text.isEmpty());
}

// Feedback answers a user action and has its own line, so the next snapshot's setStatus does not
// wipe it. It stays until clearFeedback.
void DebugWatchDialog::showFeedback(const QString& text)
{
    feedback->setText(text);
    feedback->show();
}

void DebugWatchDialog::clearFeedback()
{
    feedback->clear();
    feedback->hide();
}

// The result depends on the domains, the rows and the current row, so this must be called after a
// change to any of them.
void DebugWatchDialog::updateActions()
{
    const int row = currentRow();
    addButton->setEnabled(!domains.isEmpty() && model->userRowCount() < kMaxUserWatches);
    editButton->setEnabled(model->isUserRow(row));
    removeButton->setEnabled(model->isUserRow(row));
    memoryButton->setEnabled(canOpenInMemory(row));
}

int DebugWatchDialog::currentRow() const
{
    const QModelIndex index = table->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void DebugWatchDialog::selectRow(int row)
{
    const QModelIndex index = model->index(row, 0);
    table->setCurrentIndex(index);
    // Setting the current index alone does not guarantee that the full row is the selection, so it
    // is selected explicitly. If the index was already current, no currentChanged follows, which
    // is why callers run updateActions themselves.
    table->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(index);
}

void DebugWatchDialog::announceEntries()
{
    emit entriesChanged();
    emit inspectionChanged();
}
