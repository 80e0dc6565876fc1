/*
 * Reads fixed-size text fields and fills table and combo widgets for the debugger pages. The
 * setters compare the present content with the wanted content first, so repeated refreshes with
 * the same data leave items and selection alone.
 */
#include "debug/ui/debug_table_cells.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>

QString fixedFieldText(const char* field, size_t capacity)
{
    // The length search stops at capacity, so a field filled to its last byte without a NUL is not
    // read past its end.
    return QString::fromUtf8(field, qsizetype(qstrnlen(field, capacity)));
}

void setupInspectorTable(QTableWidget* table, const QStringList& headers)
{
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setDefaultSectionSize(QFontMetrics(table->font()).height() + 8);
}

// The row and column must already exist, so callers grow the table first. The table takes
// ownership of a new item.
void setTableText(QTableWidget* table, int row, int column, const QString& text)
{
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem(text);
        table->setItem(row, column, item);
        return;
    }
    if (item->text() != text)
        item->setText(text);
}

static bool holdsItems(const QComboBox* combo, const QStringList& items)
{
    if (combo->count() != items.size())
        return false;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) != items.at(i))
            return false;
    }
    return true;
}

void setComboItems(QComboBox* combo, const QStringList& items)
{
    // Set before the early return, so visibility follows the item count even when the items are
    // unchanged.
    combo->setVisible(items.size() > 1);
    if (holdsItems(combo, items))
        return;
    const QSignalBlocker blocker(combo);
    // Has to be read before clear(), which resets the index to -1. Listeners hear nothing of an
    // index change made here, so callers must read the index afterwards.
    const int former = combo->currentIndex();
    combo->clear();
    combo->addItems(items);
    if (former >= 0 && former < combo->count())
        combo->setCurrentIndex(former);
}
