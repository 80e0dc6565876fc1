// The coverage window's side that follows the snapshots: the selection
// kept valid against what the back-end lists, the page table and the state
// of every control. Widgets are updated with their signals blocked and
// texts set only when they differ, so that a poll without changes costs
// no repaint.
#include "app/text_lookup.h"
#include "debug/ui/debug_coverage_dialog.h"
#include "debug/ui/debug_coverage_page_model.h"
#include "debug/ui/debug_table_cells.h"
#include "debug/ui/debug_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>

#include <limits>

namespace {

// Bit in a source's flags that gives its name in the list the "partial" suffix.
constexpr quint32 kPartialSource = 4;
// Clears the low eight bits, which rounds an offset down to the start of its 256-byte page: 0x1234
// becomes 0x1200.
constexpr quint32 kPageMask = ~quint32(255);

QString sourceName(const DebugCoverageSource& source)
{
    // The template is translated before the name goes in, so the lookup key is the fixed text with
    // its %1 and not the finished string.
    const QString name = translateText(source.displayName());
    if (source.flags & kPartialSource)
        return translateText(QStringLiteral("%1 (частично)")).arg(name);
    return name;
}

// The bytes of a source never seen. code and data each include both; counts
// that contradict each other never give less than 0 or more than the size.
quint64 neverObserved(const DebugCoverageSource& source)
{
    quint64 seen = 0;
    // An overlap at least as large as the smaller count means that count lies wholly inside the
    // larger one, so the larger is the union: code 100, data 40, both 40 gives 100 seen. It also
    // keeps the other branch to both below either count, where the subtraction cannot wrap.
    if (source.both >= qMin(source.code, source.data)) {
        seen = qMax(source.code, source.data);
    } else {
        // The sum saturates instead of wrapping. With code 100, data 40 and both 10 the union is
        // 140 - 10 = 130, which leaves 126 unseen bytes in a source of 256.
        const quint64 sum = source.code > std::numeric_limits<quint64>::max() - source.data
            ? std::numeric_limits<quint64>::max()
            : source.code + source.data;
        seen = sum - source.both;
    }
    // Cutting seen to the size keeps this unsigned subtraction from wrapping to a huge number.
    return quint64(source.size) - qMin(seen, quint64(source.size));
}

void setLabelText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

void setButtonText(QPushButton* button, const QString& text)
{
    if (button->text() != text)
        button->setText(text);
}

} // namespace

// Takes over one snapshot in order of dependence: the console first, then its processors, then
// source and page, because each step reads what the one before settled. The table and the controls
// are refreshed after that from the final selection.
void CoverageDialog::setCoverageData(const CoverageSnapshot& snapshot)
{
    // A snapshot that arrives while the window is hidden is dropped whole, so held and pending
    // keep their old values.
    if (!isVisible())
        return;
    // Both values compare the old snapshot with the new one and must be read before held is
    // overwritten.
    const quint64 previousMapId = held.datasetId;
    const bool becameAvailable = !held.available && snapshot.available;
    held = snapshot;
    pending = false;
    bool requestView = takeConsoles();
    takeCpus();
    // A fallback to another console needs a request only if the back-end is not already showing
    // that console.
    requestView = requestView && selectedConsole != held.viewConsole;
    if (takePageSelection(previousMapId))
        requestView = true;
    // Follows takePageSelection, which may change selectedSourceId, the entry to be picked in the
    // list.
    takeSources();
    // An empty message is passed on only when coverage has just become available; other snapshots
    // without a message leave the feedback alone here.
    if (!held.message.isEmpty() || becameAvailable)
        setFeedback(held.message);
    refreshPage();
    updateControls();
    if (requestView)
        sendCommand(DebugCoverageCommand::SelectPage);
}

// True when the selected console vanished and the first listed one took
// its place.
bool CoverageDialog::takeConsoles()
{
    ComboItems items;
    for (const qint32 console : held.consoles)
        items.append({consoleName(console), QVariant(qlonglong(console))});
    bool fellBack = false;
    // An empty list says nothing about the selected console, so the selection is kept until
    // consoles are listed again.
    if (!held.consoles.isEmpty() && !held.consoles.contains(selectedConsole)) {
        selectedConsole = held.consoles.first();
        // The chosen processor belonged to the console that vanished; 0 stands for all processors.
        selectedCpuMask = 0;
        fellBack = true;
    }
    syncCombo(consoleCombo, items, QVariant(qlonglong(selectedConsole)));
    return fellBack;
}

// The processors are listed only for the console the snapshot describes.
void CoverageDialog::takeCpus()
{
    // The first entry carries 0, the value selectedCpuMask has when no single processor is chosen.
    ComboItems items {{translateText(QStringLiteral("Все процессоры")), QVariant(qlonglong(0))}};
    // For another console the list holds the first entry alone and selectedCpuMask is left as it
    // is. A mask of 4 then matches no entry and the combo shows none, but the choice survives
    // until that console's processors arrive.
    if (selectedConsole == held.viewConsole) {
        // Mask 0 counts as listed from the start, since its entry does not come from held.cpus.
        bool listed = selectedCpuMask == 0;
        for (const DebugTargetRecord& cpu : held.cpus) {
            items.append({translateText(fixedFieldText(cpu.name, sizeof cpu.name)), QVariant(qlonglong(cpu.id))});
            listed = listed || cpu.id == selectedCpuMask;
        }
        if (!listed)
            selectedCpuMask = 0;
    }
    syncCombo(cpuCombo, items, QVariant(qlonglong(selectedCpuMask)));
}

// Must run after the selection is settled. An empty list, or one without selectedSourceId, leaves
// the combo with no current entry.
void CoverageDialog::takeSources()
{
    ComboItems items;
    for (const DebugCoverageSource& source : held.sources)
        items.append({sourceName(source), QVariant(qlonglong(source.id))});
    syncCombo(sourceCombo, items, QVariant(qlonglong(selectedSourceId)));
}

// Keeps the page of the same map inside its source, or moves to the page a
// new map names. True when the back-end must deliver another page.
bool CoverageDialog::takePageSelection(quint64 previousMapId)
{
    if (!held.hasDataset || held.sources.isEmpty())
        return false;
    const DebugCoverageSource* source = selectedSource();
    if (held.datasetId == previousMapId && source) {
        // The page holding the last byte: size 0x250 gives 0x24F and so 0x200, size 0x100 gives 0.
        // For size 0 the result is not used, because the next line tests the size first.
        const quint32 lastPage = (source->size - 1) & kPageMask;
        if (source->size == 0 || lastPage >= pageOffset)
            return false;
        // The source now ends before the shown page. With size 0x250, page 0x300 and cursor 0x310
        // the page moves to 0x200 and the cursor to the last byte, 0x24F.
        pageOffset = lastPage;
        cursor = qMin(cursor, source->size - 1);
        return held.pageOffset != pageOffset;
    }
    // Reached for a new map or when the selected source is gone. The back-end's own view is
    // adopted, and a viewSource of 0 names no source, so the first listed one is taken.
    selectedSourceId = held.viewSource != 0 ? held.viewSource : held.sources.first().id;
    pageOffset = held.pageOffset;
    cursor = held.pageOffset;
    // Can be true only when the back-end named no source and the first one was chosen here;
    // otherwise the delivered page already matches.
    return selectedSourceId != held.viewSource;
}

// Rebuilds the items only when they differ and selects the wanted data
// (none when it is not listed), without reaching the handlers.
void CoverageDialog::syncCombo(QComboBox* combo, const ComboItems& items, const QVariant& wanted)
{
    const QSignalBlocker blocker(combo);
    // Comparing the counts first also keeps items.at(i) inside the list during the loop.
    bool same = combo->count() == items.size();
    for (int i = 0; same && i < combo->count(); ++i)
        same = combo->itemText(i) == items.at(i).first && combo->itemData(i) == items.at(i).second;
    if (!same) {
        combo->clear();
        for (const auto& [text, data] : items)
            combo->addItem(text, data);
    }
    // findData gives -1 for data that is not listed, and setting index -1 leaves the combo without
    // a current entry.
    const int index = combo->findData(wanted, Qt::UserRole, Qt::MatchExactly);
    if (combo->currentIndex() != index)
        combo->setCurrentIndex(index);
}

// Shows the delivered bytes if they belong to the selection, and puts the table's current cell on
// the cursor byte.
void CoverageDialog::refreshPage()
{
    // Keeps currentChanged from being emitted for cell moves made here, which do not come from the
    // user.
    const QSignalBlocker blocker(pageTable->selectionModel());
    // After a move the held snapshot may still carry the previous page. Its bytes must not appear
    // under the new offsets, so the table stays empty until source and offset both match.
    const bool delivered
        = selectedSource() && selectedSourceId == held.viewSource && pageOffset == held.pageOffset;
    pageModel->setPage(pageOffset, delivered ? held.page : QByteArray());
    // A cursor below the page wraps to a large unsigned value, so the single comparison with the
    // size rejects both sides. Page 0x200 and cursor 0x21A give byte 26, which is row 1, column
    // 11, as column 0 holds the offset.
    const quint32 byte = cursor - pageOffset;
    const QModelIndex wanted = byte < quint32(pageModel->values().size())
        ? pageModel->index(int(byte / 16), int(byte % 16) + 1)
        : QModelIndex();
    if (wanted == pageTable->currentIndex())
        return;
    pageTable->selectionModel()->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect);
    // The view hears nothing from the blocked selection model.
    pageTable->viewport()->update();
    if (wanted.isValid())
        pageTable->scrollTo(wanted, QAbstractItemView::EnsureVisible);
}

// The selection as bits to test against the capability unions. With no single processor chosen all
// bits are set, so a union of 2 passes the test; a selected id of 4 fails it.
quint32 CoverageDialog::shownCpuMask() const
{
    return selectedCpuMask != 0 ? selectedCpuMask : ~quint32(0);
}

// Derives the state of every control from held, the selection and pending. It changes no
// selection, so it can be called again at will after one of them changes.
void CoverageDialog::updateControls()
{
    const bool busy = held.active || held.exporting || pending;
    const bool sameConsole = selectedConsole == held.viewConsole;
    // The console can be changed even when coverage is unavailable, unlike the processor, whose
    // list depends on the snapshot's console.
    consoleCombo->setEnabled(!busy && consoleCombo->count() > 1);
    cpuCombo->setEnabled(!busy && held.available && sameConsole && cpuCombo->count() > 1);
    const bool configurable = !busy && held.available && sameConsole;
    updateRecordBoxes(configurable);
    updateButtons();
    updatePageControls();
    updateStatus();
    updateSummary();
}

// The boxes show what a start would record; the user's own choices stay
// apart and return when a processor that can record them is selected.
void CoverageDialog::updateRecordBoxes(bool configurable)
{
    // The capability unions in held describe viewConsole. While another console is selected they
    // say nothing about it, and both boxes are shown unchecked.
    const bool listed = held.available && selectedConsole == held.viewConsole;
    const bool canExecute = (shownCpuMask() & held.execCpuUnion) != 0;
    const bool canRead = (shownCpuMask() & held.readCpuUnion) != 0;
    {
        // Unchecking a box for lack of capability is not the user's choice, so its signal must not
        // get out.
        const QSignalBlocker executionBlocker(executionBox);
        const QSignalBlocker readsBlocker(readsBox);
        executionBox->setChecked(listed && recordExecution && canExecute);
        readsBox->setChecked(listed && recordReads && canRead);
    }
    executionBox->setEnabled(configurable && canExecute);
    readsBox->setEnabled(configurable && canRead);
    // Reads the boxes just set, so it must come after them: a start needs at least one kind of
    // access to record.
    startButton->setEnabled(configurable && (executionBox->isChecked() || readsBox->isChecked()));
}

void CoverageDialog::updateButtons()
{
    setButtonText(startButton,
                  translateText(held.hasDataset ? QStringLiteral("Начать заново") : QStringLiteral("Начать")));
    // pending holds these three back from the moment it is set until setCoverageData takes the
    // next snapshot.
    stopButton->setEnabled(held.active && !pending);
    clearButton->setEnabled(held.hasDataset && !pending);
    exportButton->setEnabled(held.hasDataset && !held.exporting && !pending);
}

void CoverageDialog::updatePageControls()
{
    const DebugCoverageSource* source = selectedSource();
    sourceCombo->setEnabled(source != nullptr);
    offsetEdit->setEnabled(source != nullptr);
    previousButton->setEnabled(source && pageOffset >= 256);
    // The sum is made in 64 bits, since page 0xFFFFFF00 plus 256 would wrap to 0 in 32. With size
    // 0x250, page 0x100 has a next page (0x200 < 0x250) and page 0x200 has none.
    nextButton->setEnabled(source && quint64(pageOffset) + 256 < quint64(source->size));
    openMemoryButton->setEnabled(canOpenMemory());
    // Text the user is still typing is not overwritten by a poll. setText clears the modified
    // mark, so the field follows the cursor again after that.
    if (offsetEdit->hasFocus() && offsetEdit->isModified())
        return;
    const QString text = source ? QStringLiteral("0x") + hexText(cursor, 8) : QString();
    if (offsetEdit->text() != text)
        offsetEdit->setText(text);
}

void CoverageDialog::updateStatus()
{
    QString text;
    // A running collection is tested first, because it can have a dataset as well.
    if (held.active)
        text = translateText(QStringLiteral("Сбор покрытия идёт"));
    else if (held.hasDataset)
        text = translateText(QStringLiteral("Сбор покрытия остановлен"));
    else if (held.available)
        text = translateText(QStringLiteral("Сбор покрытия готов к запуску"));
    else
        text = translateText(QStringLiteral("Покрытие недоступно"));
    if (held.hasDataset) {
        // Both values go into one arg call, so a "%1" or "%2" inside the game name is not taken
        // for a placeholder.
        text += QStringLiteral(" · %1 · %2").arg(consoleName(held.datasetConsole), held.gameName);
        // Bytes to mebibytes with two decimals in the user's locale: 3145728 gives 3 with two
        // zeros.
        const QString mebibytes = QLocale().toString(double(held.mapBytes) / 1048576.0, 'f', 2);
        text += QStringLiteral(" · ") + translateText(QStringLiteral("Карта %1 МиБ")).arg(mebibytes);
    }
    if (held.exporting)
        text += QStringLiteral(" · ") + translateText(QStringLiteral("Экспорт файла"));
    setLabelText(statusLabel, text);
}

void CoverageDialog::updateSummary()
{
    const QLocale locale;
    QString text;
    if (const DebugCoverageSource* source = selectedSource()) {
        text = translateText(QStringLiteral("Байты: код %1 · данные %2 · оба %3 · не наблюдалось %4"))
                   .arg(locale.toString(source->code), locale.toString(source->data), locale.toString(source->both),
                        locale.toString(neverObserved(*source)));
    }
    // Accesses with no known source belong to no list entry, so they are reported even when no
    // source is selected.
    if (held.unknownCode != 0 || held.unknownData != 0) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += translateText(QStringLiteral("Неизвестный источник: код %1 байт · чтение %2 байт"))
                    .arg(locale.toString(held.unknownCode), locale.toString(held.unknownData));
    }
    setLabelText(summaryLabel, text);
    // Hidden when empty, so that the label takes no room in the layout.
    summaryLabel->setVisible(!text.isEmpty());
}
