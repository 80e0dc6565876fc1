// User labels, comments and bookmarks of the CPU debugger window, the
// scripts' labels, the label import and the bookmarks combo.
#include "debug/ui/cpu_debugger_dialog.h"

#include "app/outside_file.h"
#include "app/text_lookup.h"
#include "debug/debug_label_file.h"
#include "debug/ui/debug_symbols.h"
#include "debug/ui/debugger_view_text.h"
#include "debug/ui/disassembly_rows.h"
#include "ui/user_prompts.h"

#include <QComboBox>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableWidget>

namespace {

// Items in this column keep the line's address as a number under Qt::UserRole, which is how the
// menu code finds a row again.
constexpr int kAddressColumn = 2;
constexpr quint32 kCanStopOnExecute = 1;

QString limitMessage()
{
    return translateText(QStringLiteral("В проекте можно задать не более %1 меток.")).arg(DebugSymbols::kMaxSymbols);
}

// Compares what the user can edit and leaves out the address; sameMap compares that separately.
bool sameSymbol(const DebugSymbol& a, const DebugSymbol& b)
{
    return a.label == b.label && a.comment == b.comment && a.bookmarked == b.bookmarked;
}

bool isEmptySymbol(const DebugSymbol& symbol)
{
    return symbol.label.isEmpty() && symbol.comment.isEmpty() && !symbol.bookmarked;
}

bool sameMap(const QMap<quint64, DebugSymbol>& a, const QMap<quint64, DebugSymbol>& b)
{
    // Equal sizes let both iterators run side by side with a single end test. QMap iterates in key
    // order, so equal maps line up entry by entry.
    if (a.size() != b.size())
        return false;
    for (auto left = a.cbegin(), right = b.cbegin(); left != a.cend(); ++left, ++right) {
        if (left.key() != right.key() || !sameSymbol(*left, *right) || left->address != right->address)
            return false;
    }
    return true;
}

} // namespace

void CpuDebuggerDialog::setScriptLabels(const QList<ScriptLabel>& labels)
{
    // The index is stored for a hidden window too; only the redraw depends on visibility.
    m_scriptLabels = DebugSymbols::indexScriptLabels(labels);
    if (isVisible())
        refreshDisassembly();
}

void CpuDebuggerDialog::loadProjectSymbols(const QList<DebugProjectSymbol>& entries)
{
    // Replaces the symbols of all processors at once, without a signal or a redraw;
    // completeSubmission takes care of both.
    m_symbols = DebugSymbols::fromProject(entries);
}

QList<DebugProjectSymbol> CpuDebuggerDialog::projectSymbols() const
{
    return DebugSymbols::toProject(m_symbols);
}

void CpuDebuggerDialog::clearSymbols()
{
    m_symbols.clear();
}

// Counts over all processors, since the symbol limit applies to the project as a whole.
int CpuDebuggerDialog::symbolCount() const
{
    return int(DebugSymbols::count(m_symbols));
}

// Chooses the key under which a row's symbol is edited. The bare address wins only if it is stored
// and the row's own key is not: with key 0x200001000 and just 0x1000 stored, the result is 0x1000,
// so the existing entry is changed and no second one appears beside it.
quint64 CpuDebuggerDialog::editedSymbolKey(quint64 key, quint32 address) const
{
    const auto processor = m_symbols.constFind(m_selectedCpu);
    if (processor == m_symbols.cend() || processor->contains(key) || !processor->contains(address))
        return key;
    return address;
}

void CpuDebuggerDialog::showDisassemblyMenu(const QPoint& pos)
{
    if (!m_disassembly || !m_view.available || m_selectedCpu != m_view.viewCpu)
        return;
    const int row = m_disassembly->rowAt(pos.y());
    const QTableWidgetItem* addressItem = row >= 0 ? m_disassembly->item(row, kAddressColumn) : nullptr;
    if (!addressItem || row >= m_view.lines.size())
        return;
    // The menu runs its own event loop, and the view may be refreshed under it. Address,
    // processor, generation and key are therefore taken by value before it opens.
    const quint32 address = addressItem->data(Qt::UserRole).toUInt();
    const quint32 cpu = m_selectedCpu;
    const quint64 generation = m_generation;
    const quint64 key = editedSymbolKey(DisassemblyRows::symbolKey(m_view, row), address);
    // The fallback symbol is empty but already carries the address, so a new entry is stored with
    // it.
    DebugSymbol symbol = m_symbols.value(cpu).value(key, DebugSymbol {QString(), QString(), false, address});

    const DebugTargetRecord* target = DebuggerViewText::findTarget(m_view, cpu);
    const bool pending = submissionPending();
    QMenu menu(this);
    QAction* toggle = menu.addAction(translateText(QStringLiteral("Переключить точку останова")));
    toggle->setEnabled(target && (target->capabilities & kCanStopOnExecute) != 0 && !pending);
    QAction* bookmark = menu.addAction(translateText(
        symbol.bookmarked ? QStringLiteral("Убрать закладку") : QStringLiteral("Добавить закладку")));
    QAction* label = menu.addAction(translateText(QStringLiteral("Метка…")));
    QAction* comment = menu.addAction(translateText(QStringLiteral("Комментарий…")));
    // Symbols are locked while a submission is held, because an accepted project replaces them
    // all. Copying stays possible.
    for (QAction* action : {bookmark, label, comment})
        action->setEnabled(!pending);
    menu.addSeparator();
    QAction* copy = menu.addAction(translateText(QStringLiteral("Копировать")));
    const QAction* chosen = menu.exec(m_disassembly->viewport()->mapToGlobal(pos));
    if (!chosen || !m_view.available || m_generation != generation || m_selectedCpu != cpu)
        return;

    if (chosen == copy || chosen == toggle) {
        // The row is searched for again by address, since rows may have moved while the menu was
        // open. The first match is used, and if the address has left the table nothing happens.
        for (int at = 0; at < m_disassembly->rowCount(); ++at) {
            const QTableWidgetItem* item = m_disassembly->item(at, kAddressColumn);
            if (!item || item->data(Qt::UserRole).toUInt() != address)
                continue;
            if (chosen == toggle) {
                toggleBreakpointAtRow(at);
            } else {
                // selectRow would replace a selection of several rows, so it is used only when the
                // clicked row lies outside the selection.
                if (!m_disassembly->selectionModel()->isRowSelected(at, QModelIndex()))
                    m_disassembly->selectRow(at);
                copySelectedRows();
            }
            return;
        }
        return;
    }
    // Asked again, because the actions were enabled or disabled when the menu was built and a
    // submission may have started since.
    if (submissionPending())
        return;
    DebugSymbol edited = symbol;
    if (chosen == bookmark) {
        edited.bookmarked = !edited.bookmarked;
    } else {
        const bool isLabel = chosen == label;
        QString text = isLabel ? symbol.label : symbol.comment;
        if (!askSymbolText(translateText(isLabel ? QStringLiteral("Метка") : QStringLiteral("Комментарий")), key,
                           address, text))
            return;
        if (m_generation != generation || m_selectedCpu != cpu)
            return;
        // Trimmed before the cut, so blanks at the ends do not use up the limit. Text made of
        // blanks alone becomes empty and clears the label or comment.
        text = cutAtCodePoint(text.trimmed(), isLabel ? DebugSymbols::kMaxLabelUnits : DebugSymbols::kMaxCommentUnits);
        (isLabel ? edited.label : edited.comment) = text;
    }
    QMap<quint64, DebugSymbol>& map = m_symbols[cpu];
    const auto stored = map.constFind(key);
    // Leaves without a signal if nothing changed: a stored symbol is compared with the edit, and
    // for a key not stored an empty edit is no change.
    if (stored != map.cend() ? sameSymbol(*stored, edited) : isEmptySymbol(edited))
        return;
    // Taking away the last of label, comment and bookmark removes the entry. The limit below
    // concerns a new key alone, so existing symbols can still be edited when the project is full.
    if (isEmptySymbol(edited)) {
        map.remove(key);
    } else if (stored == map.cend() && symbolCount() >= DebugSymbols::kMaxSymbols) {
        showFeedback(limitMessage());
        return;
    } else {
        map.insert(key, edited);
    }
    // Drops the processor's map once its last symbol is gone.
    if (map.isEmpty())
        m_symbols.remove(cpu);
    symbolsEdited();
}

bool CpuDebuggerDialog::askSymbolText(const QString& title, quint64 key, quint32 address, QString& text)
{
    const quint32 cpu = m_selectedCpu;
    const quint64 generation = m_generation;
    // arg() with several strings fills the places in one pass, so a percent mark inside a name or
    // source text is not taken for a place.
    const QString prompt = QStringLiteral("%1 · 0x%2\n%3")
                               .arg(cpuDisplayName(cpu), DebuggerViewText::formatHex(address, addressDigits(cpu)),
                                    sourceText(key));
    if (!m_prompts.textInput(this, title, prompt, text))
        return false;
    // The prompt may have been open for a while. An answer counts only if the same processor and
    // generation are still current and no submission has started.
    return m_view.available && m_generation == generation && m_selectedCpu == cpu && !submissionPending();
}

void CpuDebuggerDialog::symbolsEdited()
{
    emit projectChanged();
    refreshDisassembly();
    refreshBookmarks();
}

// Reads a label file and merges it into the symbols of the selected processor. The checks come
// before the store, so a failure shows its message and leaves m_symbols as it was.
void CpuDebuggerDialog::importLabels()
{
    const quint32 cpu = m_selectedCpu;
    const quint64 generation = m_generation;
    const QString path = m_prompts.openFileName(this, translateText(QStringLiteral("Импорт меток")), QString(),
                                                translateText(QStringLiteral("Текстовые файлы (*.txt *.sym);;Все файлы (*)")));
    // An empty path means no file was chosen. The other tests catch changes made while the file
    // prompt was open.
    if (path.isEmpty() || m_generation != generation || m_selectedCpu != cpu || !m_view.available
        || submissionPending())
        return;

    QByteArray bytes;
    switch (readOutsideFile(path, DebugLabelFile::kMaxBytes, bytes)) {
    case OutsideFileRead::Done:
        break;
    case OutsideFileRead::TooLarge:
        showFeedback(translateText(QStringLiteral("Файл меток превышает 512 КиБ.")));
        return;
    case OutsideFileRead::Failed:
        showFeedback(translateText(QStringLiteral("Не удалось прочитать файл меток.")));
        return;
    case OutsideFileRead::Missing:
    case OutsideFileRead::NotRegular:
        showFeedback(translateText(QStringLiteral("Не удалось открыть файл меток.")));
        return;
    }
    const DebugLabelFile::Parse parse = DebugLabelFile::parse(bytes, addressMask(cpu));
    if (parse.status == DebugLabelFile::Parse::NotUtf8) {
        showFeedback(translateText(QStringLiteral("Файл меток должен быть в UTF-8.")));
        return;
    }
    if (parse.status == DebugLabelFile::Parse::TooLarge) {
        showFeedback(translateText(QStringLiteral("Файл меток превышает 512 КиБ.")));
        return;
    }
    const QMap<quint64, DebugSymbol> before = m_symbols.value(cpu);
    QMap<quint64, DebugSymbol> copy = before;
    // The last argument is the number of symbols on the other processors: with 100 in all and 30
    // here it is 70. The merge goes into a copy, so a refusal costs nothing.
    if (!DebugSymbols::mergeImport(copy, parse.entries, symbolCount() - before.size())) {
        showFeedback(limitMessage());
        return;
    }
    // One bad line discards the whole merge, including entries read before it. The limit was
    // tested earlier, so a file that fails on both counts reports the limit.
    if (parse.status == DebugLabelFile::Parse::BadLine) {
        showFeedback(translateText(QStringLiteral("Ошибка в строке %1 файла меток.")).arg(parse.badLine));
        return;
    }
    // Importing the same labels again does not mark the project as changed. The message below
    // still gives the number of entries read, not of those added.
    if (!sameMap(copy, before)) {
        if (copy.isEmpty())
            m_symbols.remove(cpu);
        else
            m_symbols.insert(cpu, copy);
        emit projectChanged();
    }
    showFeedback(translateText(QStringLiteral("Загружено %1 меток.")).arg(parse.entries.size()));
    refreshDisassembly();
    refreshBookmarks();
}

void CpuDebuggerDialog::refreshBookmarks()
{
    if (!m_bookmarks)
        return;
    // Keeps the rebuild from being reported as a choice by the user.
    const QSignalBlocker blocker(m_bookmarks);
    m_bookmarks->clear();
    // Item 0 is a title and not a bookmark. That is why bookmarkChosen ignores index 0 and the
    // combo shows only with at least 2 items.
    m_bookmarks->addItem(translateText(QStringLiteral("Закладки")));
    const QMap<quint64, DebugSymbol> symbols = m_symbols.value(m_selectedCpu);
    for (auto symbol = symbols.cbegin(); symbol != symbols.cend(); ++symbol) {
        if (!symbol->bookmarked)
            continue;
        QString text = DebuggerViewText::formatHex(symbol->address, addressDigits(m_selectedCpu));
        // The upper half of a key tells its source. For 0x1000 it is 0 and the address stands
        // alone; for 0x200001000 it is 2 and the source text is added in brackets.
        if (symbol.key() >> 32 != 0)
            text += QStringLiteral(" [%1]").arg(sourceText(symbol.key()));
        if (!symbol->label.isEmpty())
            text += QStringLiteral(" · ") + symbol->label;
        m_bookmarks->addItem(text, QVariant::fromValue(symbol.key()));
    }
    m_bookmarks->setVisible(m_bookmarks->count() >= 2 && m_view.available);
}

void CpuDebuggerDialog::bookmarkChosen(int index)
{
    if (index <= 0 || !m_bookmarks)
        return;
    const quint64 key = m_bookmarks->itemData(index).toULongLong();
    goToSymbol(key);
    // The combo goes back to its title without reporting that as another choice.
    const QSignalBlocker blocker(m_bookmarks);
    m_bookmarks->setCurrentIndex(0);
}
