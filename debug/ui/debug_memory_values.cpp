// The memory window: the value at the cursor, edits and their answers, the
// search in the page, watches and copies.
#include "debug/ui/debug_memory_dialog.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_table_cells.h"
#include "debug/ui/memory_page_model.h"
#include "debug/ui/memory_value_text.h"
#include "ui/user_prompts.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

namespace {

// The byte order box's choice as a watch's order (1 big-, 2 little-endian).
qint32 watchOrder(int choice)
{
    // The box counts the other way round from the watch: its 1 is little-endian and its 2
    // big-endian, as in bigEndianSelected.
    switch (choice) {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

} // namespace

// The box stores bytes with a sign that marks signed types: -2 is a signed 16-bit number. With no
// item chosen the width is 0, which valueInPage rejects.
int DebugMemoryDialog::valueWidth() const
{
    return qAbs(widthBox->currentData().toInt());
}

bool DebugMemoryDialog::valueSigned() const
{
    return widthBox->currentData().toInt() < 0;
}

// Any choice but 1 and 2 follows the byte order of the current domain.
bool DebugMemoryDialog::bigEndianSelected() const
{
    switch (orderBox->currentData().toInt()) {
    case 1:
        return false;
    case 2:
        return true;
    default:
        return domainBigEndian;
    }
}

bool DebugMemoryDialog::memoryTabCurrent() const
{
    return tabs->currentIndex() == 0;
}

// True when the whole value lies in the domain and in the bytes held, which may reach past the
// page. At position 255 a 4-byte value needs 259 bytes, exactly kRequestLength. In a domain of
// 0x800 bytes, cursor 0x7FE passes for width 2 but not for 4.
bool DebugMemoryDialog::valueInPage(int width) const
{
    if (!isVisible() || !memoryTabCurrent() || !hasSnapshot || (width != 1 && width != 2 && width != 4))
        return false;
    const qint64 position = qint64(cursor) - qint64(pageStart);
    return qint64(cursor) + width <= qint64(domainSize) && position >= 0
        && position + width <= pageModel->pageBytes().size();
}

// writePending keeps a second edit from starting before the first is answered.
bool DebugMemoryDialog::canWriteValue(int width) const
{
    return editsAllowed && domainWritable && !writePending && valueInPage(width);
}

// Has to run after each change of cursor, page, type or edit flags, as the buttons and the label
// do not follow these by themselves.
void DebugMemoryDialog::updateValue()
{
    const int width = valueWidth();
    editButton->setEnabled(canWriteValue(width));
    const QString hint = domainWritable
        ? QStringLiteral("Изменение доступно на паузе, вне записи и воспроизведения ввода.")
        : QStringLiteral("Эта область памяти доступна только для чтения.");
    editButton->setToolTip(translateText(hint));
    watchButton->setEnabled(valueInPage(width));
    const QByteArray& page = pageModel->pageBytes();
    const qint64 position = qint64(cursor) - qint64(pageStart);
    if (position >= 0 && position + width <= page.size())
        valueLabel->setText(
            memoryValueText(readMemoryValue(page, position, width, bigEndianSelected()), width, valueSigned()));
    else
        valueLabel->setText(QStringLiteral("—"));
}

void DebugMemoryDialog::editValue(int width)
{
    if (!canWriteValue(width))
        return;
    // Filled before the input opens, so that it describes the bytes the user was shown, and
    // compared with the window's state afterwards.
    DebugMemoryWrite request;
    request.generation = generation;
    request.console = console;
    request.domain = domain;
    request.offset = cursor;
    request.expectedBytes = pageModel->pageBytes().mid(qsizetype(cursor - pageStart), width);
    // Fixed before the input opens, so the typed number is encoded in the order the old one was
    // shown in: little-endian bytes 34 12 appear as 1234, and 1235 becomes 35 12.
    const bool bigEndian = bigEndianSelected();
    QString text = hexText(readMemoryValue(request.expectedBytes, 0, width, bigEndian), 2 * width);
    const QString label = translateText(QStringLiteral("Новое значение по 0x%1 (hex)")).arg(hexText(cursor, 0));
    if (!prompts.textInput(this, translateText(QStringLiteral("Изменить память")), label, text))
        return;
    // The window may have moved on while the input was open.
    if (generation != request.generation || console != request.console || domain != request.domain
        || cursor != request.offset || !canWriteValue(width))
        return;
    const std::optional<quint64> value = parseMemoryEditText(text, width);
    if (!value) {
        // A bad entry is reported like a failed write. No write is pending here, and a non-empty
        // error leaves edits allowed, so the user can try again.
        memoryWriteFinished(
            translateText(QStringLiteral("Введите шестнадцатеричное значение в пределах выбранного размера.")));
        return;
    }
    request.newBytes = memoryValueBytes(*value, width, bigEndian);
    if (request.newBytes == request.expectedBytes)
        return;
    // Set before the signal: a directly connected receiver may answer inside the emit, and setting
    // the flag afterwards would block all later edits.
    writePending = true;
    writeStatus->hide();
    updateValue();
    emit writeRequested(request);
}

// A double click edits the clicked byte alone, whatever the number type.
void DebugMemoryDialog::editCell(const QModelIndex& index)
{
    const int position = pageModel->byteIndex(index);
    if (position < 0)
        return;
    // editValue works at the cursor, so the cursor has to move to the clicked byte first.
    cursor = pageStart + quint32(position);
    updateControls();
    updateValue();
    editValue(1);
}

void DebugMemoryDialog::memoryWriteFinished(const QString& error)
{
    writePending = false;
    if (error.isEmpty())
        editsAllowed = false; // until the next snapshot
    // The flags above are updated even while hidden; otherwise an answer that arrives then would
    // leave the write pending.
    if (!isVisible())
        return;
    writeStatus->setText(error.isEmpty() ? translateText(QStringLiteral("Байты записаны")) : error);
    writeStatus->show();
    updateValue();
}

// Searches the page after the cursor, then once from its start.
void DebugMemoryDialog::findOnPage()
{
    const std::optional<QByteArray> needle = memoryFindNeedle(findField->text());
    if (!needle)
        return;
    // Without the bytes past the page, a match lies wholly in the page and its start has a cell.
    const QByteArray haystack = pageModel->pageBytes().left(DebugMemoryPageModel::kPageBytes);
    // Starting one past the cursor lets repeated searches advance: cursor 0x205 on page 0x200
    // starts at 6.
    const qint64 start = qint64(cursor) - qint64(pageStart) + 1;
    qsizetype found = start >= 0 && start <= haystack.size() ? haystack.indexOf(*needle, start) : -1;
    // This pass covers the whole page, so a sole match at the cursor is found again rather than
    // reported as missing.
    if (found < 0)
        found = haystack.indexOf(*needle, 0);
    if (found < 0) {
        findResult->setText(translateText(QStringLiteral("Не найдено")));
        return;
    }
    goToOffset(pageStart + quint32(found));
    findResult->clear();
}

void DebugMemoryDialog::addWatch()
{
    const int width = valueWidth();
    // A watch is offered for a value that can be read in full, whether or not it can be written.
    if (!valueInPage(width))
        return;
    DebugWatchEntry entry;
    entry.instance = console;
    entry.domain = domain;
    entry.offset = cursor;
    entry.width = quint32(width);
    entry.format = valueSigned() ? 2 : 1;
    entry.order = watchOrder(orderBox->currentData().toInt());
    emit watchRequested(entry);
}

// Copies the selected cells, whatever the cursor's number type; cells without a byte are skipped.
void DebugMemoryDialog::copyBytes()
{
    if (!hasSnapshot || !memoryTabCurrent())
        return;
    const QByteArray& page = pageModel->pageBytes();
    QList<int> positions;
    for (const QModelIndex& index : hexTable->selectionModel()->selectedIndexes()) {
        const int position = pageModel->byteIndex(index);
        if (position >= 0)
            positions.append(position);
    }
    if (positions.isEmpty())
        return;
    // Row by row, then column by column: the byte order within the page.
    std::sort(positions.begin(), positions.end());
    QByteArray picked;
    for (const int position : positions)
        picked.append(page.at(position));
    QGuiApplication::clipboard()->setText(memoryByteList(picked));
}

void DebugMemoryDialog::copyAddress()
{
    // One byte is enough here, so an address can be copied even where the chosen number type would
    // run past the domain.
    if (!valueInPage(1))
        return;
    QGuiApplication::clipboard()->setText(QStringLiteral("0x") + hexText(cursor, 0));
}

void DebugMemoryDialog::showContextMenu(const QPoint& position)
{
    const QModelIndex index = hexTable->indexAt(position);
    if (pageModel->byteIndex(index) < 0)
        return;
    QItemSelectionModel* selection = hexTable->selectionModel();
    // A click inside a selection keeps it, so that copying takes all its bytes; a click outside
    // replaces it.
    selection->setCurrentIndex(index, selection->isSelected(index) ? QItemSelectionModel::NoUpdate
                                                                   : QItemSelectionModel::ClearAndSelect);
    // Called directly because a cell that was already current emits no change. followCursor then
    // finds the cell current and leaves the selection as it is.
    cursorCellChanged(index);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("debugMemoryMenu"));
    connect(menu.addAction(translateText(QStringLiteral("Копировать адрес"))), &QAction::triggered, this,
            &DebugMemoryDialog::copyAddress);
    connect(menu.addAction(translateText(QStringLiteral("Копировать байты"))), &QAction::triggered, this,
            &DebugMemoryDialog::copyBytes);
    QAction* watch = menu.addAction(translateText(QStringLiteral("Добавить наблюдение")));
    // Checked after the cursor has moved: on a domain's last byte a 32-bit type leaves this entry
    // disabled.
    watch->setEnabled(valueInPage(valueWidth()));
    connect(watch, &QAction::triggered, this, &DebugMemoryDialog::addWatch);
    menu.exec(hexTable->viewport()->mapToGlobal(position));
}
