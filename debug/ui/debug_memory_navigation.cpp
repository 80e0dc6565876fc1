// The memory window: taking snapshots in, moving between consoles, domains
// and pages, and the state of its controls.
#include "debug/ui/debug_memory_dialog.h"

#include "app/text_lookup.h"
#include "debug/debug_hex_address.h"
#include "debug/ui/debug_state_view.h"
#include "debug/ui/debug_table_cells.h"
#include "debug/ui/debug_watch_format.h"
#include "debug/ui/memory_page_model.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace {

// The mask in pageOf is right only while this size is a power of two.
constexpr quint32 kPageBytes = DebugMemoryPageModel::kPageBytes;
constexpr quint32 kPreferredDomain = 2;
constexpr quint32 kSecondDomain = 3;

// Rounds an offset down to the start of its page: with 256-byte pages, 0x1234 & ~0xFF gives
// 0x1200.
quint32 pageOf(quint32 offset)
{
    return offset & ~(kPageBytes - 1);
}

} // namespace

// The checks run in a fixed order: wrong console, no data, hidden, other tab, no memory captured.
// After them the domain list is settled first, then the domain, the cursor and the page, since
// each step relies on the one before.
void DebugMemoryDialog::setInspection(const DebugInspectionSnapshot& snapshot)
{
    if (!acceptConsole(snapshot))
        return;
    if (!hasInspectionData(snapshot)) {
        takeError(snapshot);
        return;
    }
    // Errors were taken above, so a hidden window is still cleared by one, while data for a hidden
    // window is dropped.
    if (!isVisible())
        return;
    if (!memoryTabCurrent()) {
        stateInspector->setInspection(snapshot);
        return;
    }
    if (!(snapshot.captureMask & DebugInspectionPage::Memory))
        return;
    status->setText(inspectionHeading(snapshot));
    // Held to the end of the function, so that refilling the box and selecting an item do not
    // signal a change as a user's pick would.
    const QSignalBlocker blocker(domainBox);
    const bool rebuilt = rebuildDomains(snapshot);
    generation = snapshot.generation;
    hasSnapshot = true;
    const int index = preferredDomainIndex();
    // With no domains listed, size 0 disables the fields. The domain number and cursor stay, so a
    // later snapshot that lists the domain again returns to the same place.
    if (index < 0) {
        domainSize = 0;
        updateControls();
        return;
    }
    domainBox->setCurrentIndex(index);
    const quint32 oldDomain = domain;
    const quint32 oldPage = pageStart;
    takeDomainItem(index);
    // The chosen domain was not listed and another took its place; the old offset has no meaning
    // there.
    if (domain != oldDomain)
        cursor = 0;
    editsAllowed = snapshot.writesAllowed;
    domainWritable = snapshot.writableDomains.contains(domain);
    // A domain may have shrunk: cursor 0x900 in a domain of 0x800 bytes becomes 0x7FF, on page
    // 0x700. Size 0 is left out because size - 1 would wrap.
    if (domainSize > 0)
        cursor = qMin(cursor, domainSize - 1);
    pageStart = pageOf(cursor);
    // The snapshot may answer an earlier request, so its bytes are shown only if they belong to
    // the page now wanted. Changes are marked only within the same domain and an unchanged list.
    if (snapshot.pageDomain == domain && snapshot.pageOffset == pageStart)
        setPageBytes(snapshot.pageBytes, domain == oldDomain && !rebuilt);
    else
        emptyPage();
    updateControls();
    // The wanted page is no longer the one asked for, so a new request is due. Without this
    // condition every snapshot would announce a change.
    if (domain != oldDomain || pageStart != oldPage)
        emit inspectionChanged();
}

// Shows the console box with two consoles and falls back to console A when
// B is gone; true when the snapshot describes the chosen console. The
// window's own clearing snapshots (no request, no data) always pass.
bool DebugMemoryDialog::acceptConsole(const DebugInspectionSnapshot& snapshot)
{
    if (snapshot.requestId == 0 && !hasInspectionData(snapshot))
        return true;
    consoleBox->setVisible(snapshot.consoleCount > 1);
    // Console 1 with a count of 1 falls back to 0; console 0 itself is exempt.
    if (console != 0 && console >= snapshot.consoleCount) {
        {
            // setInstance is called directly below, so the box must not report the same switch.
            const QSignalBlocker blocker(consoleBox);
            consoleBox->setCurrentIndex(0);
        }
        setInstance(0);
        return snapshot.consoleIndex == 0;
    }
    return snapshot.consoleIndex == console;
}

// Passes the failure to the state tab as well. Repeated errors stop after the text, because the
// first one has already emptied the window. Domain and cursor survive, so the next good snapshot
// resumes there.
void DebugMemoryDialog::takeError(const DebugInspectionSnapshot& snapshot)
{
    stateInspector->setInspection(snapshot);
    status->setText(snapshot.errorText.isEmpty() ? translateText(QStringLiteral("Нет данных снимка"))
                                                 : snapshot.errorText);
    if (!hasSnapshot)
        return;
    hasSnapshot = false;
    editsAllowed = false;
    domainWritable = false;
    domainSize = 0;
    {
        const QSignalBlocker blocker(domainBox);
        domainBox->clear();
    }
    emptyPage();
    updateControls();
}

// Rebuilds the domain box unless it already lists the snapshot's domains of
// the same state generation; true when it was rebuilt.
bool DebugMemoryDialog::rebuildDomains(const DebugInspectionSnapshot& snapshot)
{
    // Dereferenced without a check: the caller must have passed hasInspectionData first.
    const InspectInfoRecord& info = *snapshot.info;
    const int count = int(qMin(info.domainCount, InspectInfoRecord::kMaxDomains));
    // setInstance clears hasSnapshot, which forces a rebuild after a console switch even when both
    // lists are equal. That in turn keeps one console's bytes from being marked as changes against
    // the other's.
    if (hasSnapshot && snapshot.generation == generation && !domainsDiffer(info, count))
        return false;
    domainBox->clear();
    for (int i = 0; i < count; ++i) {
        const InspectDomainDescriptor& descriptor = info.domains[i];
        domainBox->addItem(translateText(watchDomainName(descriptor)), descriptor.id);
        domainBox->setItemData(i, descriptor.size, kDomainSizeRole);
        domainBox->setItemData(i, descriptor.byteOrder != 0, kDomainBigEndianRole);
    }
    return true;
}

// Compares everything rebuildDomains stores, including the translated name, and reduces the byte
// order to a bool in the same way. A field added there has to be added here too.
bool DebugMemoryDialog::domainsDiffer(const InspectInfoRecord& info, int count) const
{
    if (domainBox->count() != count)
        return true;
    for (int i = 0; i < count; ++i) {
        const InspectDomainDescriptor& descriptor = info.domains[i];
        if (domainBox->itemData(i, kDomainIdRole).toUInt() != descriptor.id
            || domainBox->itemData(i, kDomainSizeRole).toUInt() != descriptor.size
            || domainBox->itemData(i, kDomainBigEndianRole).toBool() != (descriptor.byteOrder != 0)
            || domainBox->itemText(i) != translateText(watchDomainName(descriptor)))
            return true;
    }
    return false;
}

// The chosen domain, else domain 2, else 3, else the first; -1 for none.
int DebugMemoryDialog::preferredDomainIndex() const
{
    // The result is a position in the box, not a domain id. With 7 chosen and 0, 3, 5 listed, 7
    // and 2 are missing, 3 is found, and 1 is returned.
    for (const quint32 id : {domain, kPreferredDomain, kSecondDomain}) {
        const int index = domainBox->findData(id, kDomainIdRole);
        if (index >= 0)
            return index;
    }
    return domainBox->count() > 0 ? 0 : -1;
}

// Leaves domainWritable alone, since the box does not hold it; callers set it themselves.
void DebugMemoryDialog::takeDomainItem(int index)
{
    domain = domainBox->itemData(index, kDomainIdRole).toUInt();
    domainSize = domainBox->itemData(index, kDomainSizeRole).toUInt();
    domainBigEndian = domainBox->itemData(index, kDomainBigEndianRole).toBool();
}

// pageStart and cursor must be set before the call: the page is labelled with the first and the
// value is read at the second. Selection signals are held back so that a cell lost in the change
// does not pass for a cursor move.
void DebugMemoryDialog::setPageBytes(const QByteArray& bytes, bool markChanges)
{
    {
        const QSignalBlocker blocker(hexTable->selectionModel());
        pageModel->setPage(pageStart, bytes, markChanges);
    }
    updateValue();
}

void DebugMemoryDialog::emptyPage()
{
    setPageBytes(QByteArray(), false);
}

// Moves the cursor and asks for a new page only when it leaves the shown one. In a domain of 0x800
// bytes, offset 0x1000 ends at 0x7FF on page 0x700.
void DebugMemoryDialog::goToOffset(quint32 offset)
{
    // Unsigned: without a known size the offset is kept.
    cursor = qMin(offset, domainSize - 1);
    if (cursor >= pageStart && cursor - pageStart < kPageBytes) {
        updateControls();
        updateValue();
        return;
    }
    pageStart = pageOf(cursor);
    // The old bytes must go before the new page arrives, or they would stand under the new
    // addresses.
    emptyPage();
    updateControls();
    emit inspectionChanged();
}

void DebugMemoryDialog::offsetEntered()
{
    quint32 value = 0;
    if (!parseDebugHexAddress(offsetField->text(), 0xFFFFFFFFu, value))
        return;
    // Cleared before the move, so that updateOffsetField may replace the text, for instance with a
    // clamped offset, while the field still has focus.
    offsetField->setModified(false);
    goToOffset(value);
}

void DebugMemoryDialog::domainPicked(int index)
{
    if (index < 0 || index >= domainBox->count())
        return;
    takeDomainItem(index);
    // Whether the new domain can be written is known from the next snapshot; until then edits are
    // off.
    domainWritable = false;
    writeStatus->hide();
    cursor = 0;
    pageStart = 0;
    emptyPage();
    updateControls();
    emit inspectionChanged();
}

// Drops what belongs to the old console but keeps domain, cursor and page, so the same place is
// shown on the other one. The state is complete before the signals go out, as their receivers may
// ask for the new request at once.
void DebugMemoryDialog::setInstance(quint32 chosen)
{
    if (chosen == console)
        return;
    console = chosen;
    editsAllowed = false;
    domainWritable = false;
    hasSnapshot = false;
    status->setText(translateText(QStringLiteral("Нет данных снимка")));
    writeStatus->hide();
    emptyPage();
    updateControls();
    stateInspector->setInspection(DebugInspectionSnapshot());
    emit inspectionInstanceChanged();
    emit inspectionChanged();
}

void DebugMemoryDialog::showDomain(quint32 shown, quint32 offset)
{
    tabs->setCurrentIndex(0);
    if (hasSnapshot) {
        const int index = domainBox->findData(shown, kDomainIdRole);
        if (index < 0)
            return;
        {
            const QSignalBlocker blocker(domainBox);
            domainBox->setCurrentIndex(index);
        }
        domainSize = domainBox->itemData(index, kDomainSizeRole).toUInt();
        domainBigEndian = domainBox->itemData(index, kDomainBigEndianRole).toBool();
    } else {
        // An unknown size lets goToOffset keep the offset as given; the next snapshot clamps it.
        domainSize = 0;
    }
    if (shown == domain) {
        goToOffset(offset);
        return;
    }
    domain = shown;
    domainWritable = false;
    emptyPage();
    // goToOffset signals only a change of page. Going from domain 2 at 0x100 to domain 3 at 0x140
    // stays on page 0x100, so the new domain has to be announced here.
    const quint32 oldPage = pageStart;
    goToOffset(offset);
    if (pageStart == oldPage)
        emit inspectionChanged();
}

void DebugMemoryDialog::navigateTo(quint32 chosen, quint32 shown, quint32 offset)
{
    const int index = consoleBox->findData(chosen);
    if (index < 0)
        return;
    {
        const QSignalBlocker blocker(consoleBox);
        consoleBox->setCurrentIndex(index);
    }
    // The console comes first: a switch clears hasSnapshot, so showDomain does not clamp the
    // offset to the other console's domain size.
    setInstance(chosen);
    showDomain(shown, offset);
}

// Empties the tab being left, as its data is not captured while the other tab is shown.
void DebugMemoryDialog::tabChanged(int index)
{
    if (index == 0) {
        stateInspector->setInspection(DebugInspectionSnapshot());
    } else {
        emptyPage();
        updateControls();
    }
    emit inspectionChanged();
}

// Cells without a byte are ignored. Position 0x12 on page 0x300 puts the cursor at 0x312.
void DebugMemoryDialog::cursorCellChanged(const QModelIndex& index)
{
    const int position = pageModel->byteIndex(index);
    if (position < 0)
        return;
    cursor = pageStart + quint32(position);
    updateControls();
    updateValue();
}

void DebugMemoryDialog::updateControls()
{
    const bool ready = hasSnapshot && domainSize > 0;
    domainBox->setEnabled(hasSnapshot && domainBox->count() > 0);
    offsetField->setEnabled(ready);
    widthBox->setEnabled(ready);
    orderBox->setEnabled(ready);
    previousButton->setEnabled(ready && pageStart > 0);
    // Added in 64 bits: page 0xFFFFFF00 plus 0x100 would wrap to 0 and leave the button enabled
    // past the end.
    nextButton->setEnabled(ready && quint64(pageStart) + kPageBytes < domainSize);
    updateOffsetField(ready);
    followCursor();
}

// An edit the user has not confirmed yet stays while the field has focus.
void DebugMemoryDialog::updateOffsetField(bool ready)
{
    if (offsetField->hasFocus() && offsetField->isModified())
        return;
    const QString text = ready ? hexText(cursor, 0) : QString();
    // Setting equal text again would still move the text cursor and drop a selection in the field.
    if (offsetField->text() != text)
        offsetField->setText(text);
}

// The cell of the cursor's byte, or none when the page does not hold it.
QModelIndex DebugMemoryDialog::cursorIndex() const
{
    // Signed, so a cursor before the page gives a negative position instead of a huge one.
    const qint64 position = qint64(cursor) - qint64(pageStart);
    // The bytes held may run 3 past the page for wide values; those have no cell.
    if (position < 0 || position >= qint64(kPageBytes) || position >= pageModel->pageBytes().size())
        return {};
    return pageModel->index(int(position) / DebugMemoryPageModel::kBytesPerRow,
                            int(position) % DebugMemoryPageModel::kBytesPerRow);
}

// Makes the table's current cell match the cursor. Signals are blocked so that the selection does
// not report back as a move by the user.
void DebugMemoryDialog::followCursor()
{
    const QModelIndex target = cursorIndex();
    QItemSelectionModel* selection = hexTable->selectionModel();
    if (target == selection->currentIndex())
        return;
    {
        const QSignalBlocker blocker(selection);
        if (!target.isValid())
            selection->clearSelection();
        selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    }
    // The view missed the blocked signals.
    hexTable->viewport()->update();
    if (!target.isValid())
        return;
    hexTable->scrollTo(target);
    const int row = target.row();
    const int column = target.column();
    // Row and column are captured because a model index may be stale by the time the timer fires.
    QTimer::singleShot(0, this, [this, row, column] { revealCurrentCell(row, column); });
}

// After the layout has settled: scrolls by whole pixels just far enough to
// show the current cell completely.
void DebugMemoryDialog::revealCurrentCell(int row, int column)
{
    const QModelIndex index = pageModel->index(row, column);
    // The cursor may have moved on since the timer was set; the newer move has its own.
    if (!hexTable->isVisible() || hexTable->selectionModel()->currentIndex() != index)
        return;
    hexTable->doItemsLayout();
    const QRect cell = hexTable->visualRect(index);
    const QRect shown = hexTable->viewport()->rect();
    QScrollBar* bar = hexTable->verticalScrollBar();
    // A cell ending 20 pixels below the viewport scrolls by 20. The top edge is tested first and
    // wins for a cell that overlaps both.
    if (cell.top() < shown.top())
        bar->setValue(bar->value() + cell.top() - shown.top());
    else if (cell.bottom() > shown.bottom())
        bar->setValue(bar->value() + cell.bottom() - shown.bottom());
}
