// The "Дизассемблер" tab's navigation bar and table, and the address
// utilities the whole window uses.
#include "debug/ui/cpu_debugger_dialog.h"

#include "app/text_lookup.h"
#include "debug/debug_hex_address.h"
#include "debug/ui/debug_symbols.h"
#include "debug/ui/debugger_view_text.h"
#include "debug/ui/disassembly_rows.h"
#include "ui/symbol_delegate.h"
#include "ui/tool_glyph.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>

namespace {

// Remembers the glyph number behind the label cell's current icon. QIcon has no equality operator,
// so setCellData could not tell an unchanged icon from a new one; fillDisassemblyRow compares this
// number instead.
constexpr int kBookmarkMarkerRole = Qt::UserRole + 74;
constexpr int kBookmarkGlyph = 11;
constexpr int kPcGlyph = 1;
constexpr int kBreakpointGlyph = 2;
// In characters. The field takes label names as well as addresses, so it is much longer than eight
// hex digits.
constexpr int kAddressFieldLength = 96;
// The widest 68000 lines: an immediate long to an absolute long address, and
// a register list moved to the stack.
const QString kWidestInstructions[] = {QStringLiteral("move.l #$12345678,$00FF0000"),
                                       QStringLiteral("movem.l d0-d7/a0-a6,-(sp)")};
constexpr int kRowPadding = 6;

// The order matters: copySelectedRows copies the run from AddressColumn to LabelColumn, and row
// selections span column 0 to ColumnCount - 1. A column placed after AddressColumn therefore also
// lands in the copied text.
enum Column { BreakColumn, PcColumn, AddressColumn, BytesColumn, TextColumn, LabelColumn, ColumnCount };

// Rows added by setRowCount start without items, so cells are created on first use. setItem hands
// the item to the table, which deletes it with its row.
QTableWidgetItem* cellOf(QTableWidget& table, int row, int column)
{
    QTableWidgetItem* item = table.item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table.setItem(row, column, item);
    }
    return item;
}

// Writes only a changed value, so that an unchanged rebuild repaints nothing.
void setCellData(QTableWidgetItem& item, int role, const QVariant& value)
{
    if (item.data(role) != value)
        item.setData(role, value);
}

QTableWidgetItem* headerItem(const QString& text, const QString& toolTip)
{
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(toolTip);
    return item;
}

// The default address mask of a processor not in the target list.
quint32 defaultMask(quint32 cpu)
{
    // Only the low byte selects the case; higher bits of the number are ignored here, so 0x101 and
    // 0x01 get the same mask.
    switch (cpu & 0xFFu) {
    case CpuMain68000:
    case CpuSub68000:
        return 0xFFFFFF;
    case CpuZ80:
    case CpuSsp1601:
        return 0xFFFF;
    default:
        return 0xFFFFFFFFu;
    }
}

} // namespace

bool DebuggerViewText::parseHexAddress(const QString& text, quint32 limit, quint32& out)
{
    return parseDebugHexAddress(text, limit, out);
}

int CpuDebuggerDialog::addressDigits(quint32 cpu) const
{
    return DebuggerViewText::addressDigits(m_view, cpu);
}

// The mask also serves as the highest valid address: navigateTo refuses anything above it, and the
// address field passes it to the parser as the limit.
quint32 CpuDebuggerDialog::addressMask(quint32 cpu) const
{
    const DebugTargetRecord* target = DebuggerViewText::findTarget(m_view, cpu);
    if (!target)
        return defaultMask(cpu);
    // Shifting a 32-bit value by 32 is undefined in C++, so widths from 32 up take the full mask
    // directly. A width of 24 gives (1 << 24) - 1 = 0xFFFFFF.
    return target->addressBits > 31 ? 0xFFFFFFFFu : (1u << target->addressBits) - 1;
}

QString CpuDebuggerDialog::cpuDisplayName(quint32 cpu) const
{
    return DebuggerViewText::cpuDisplayName(m_view, cpu);
}

QString CpuDebuggerDialog::sourceText(quint64 key) const
{
    return DisassemblyRows::sourceText(m_view, key);
}

// Creates the bar's widgets together. refreshNavigationControls tests m_address alone before using
// the others, so they must all exist by the time it is called at the end.
QWidget* CpuDebuggerDialog::buildNavigationBar()
{
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    m_address = new QLineEdit(bar);
    m_address->setObjectName(QStringLiteral("debugCpuAddress"));
    m_address->setMaxLength(kAddressFieldLength);
    connect(m_address, &QLineEdit::returnPressed, this, &CpuDebuggerDialog::navigateFromAddressField);
    layout->addWidget(m_address, 1);

    m_navigate = new QPushButton(translateText(QStringLiteral("Перейти")), bar);
    m_navigate->setObjectName(QStringLiteral("debugCpuNavigate"));
    m_navigate->setToolTip(QStringLiteral("Ctrl+G"));
    // Push buttons in a QDialog are auto-default, so Enter in the address field would also press
    // one of them. With this off on the bar's buttons, Enter there just runs
    // navigateFromAddressField.
    m_navigate->setAutoDefault(false);
    connect(m_navigate, &QPushButton::clicked, this, &CpuDebuggerDialog::navigateFromAddressField);
    layout->addWidget(m_navigate);

    m_followPcButton = new QPushButton(QStringLiteral("PC"), bar);
    m_followPcButton->setObjectName(QStringLiteral("debugCpuFollowPc"));
    m_followPcButton->setToolTip(translateText(QStringLiteral("Следить за счётчиком команд")));
    m_followPcButton->setCheckable(true);
    m_followPcButton->setAutoDefault(false);
    m_followPcButton->setChecked(m_followPc);
    // Connected to clicked, not toggled: setChecked calls from navigateTo and the refresh do not
    // emit clicked, so they cannot switch following on again.
    connect(m_followPcButton, &QPushButton::clicked, this, &CpuDebuggerDialog::followPcClicked);
    layout->addWidget(m_followPcButton);

    m_bookmarks = new QComboBox(bar);
    m_bookmarks->setObjectName(QStringLiteral("debugCpuBookmarks"));
    m_bookmarks->setAccessibleName(translateText(QStringLiteral("Закладки")));
    m_bookmarks->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The activated signal comes from a choice by the user, not from code that refills the list or
    // sets its index, so refreshing the bookmarks does not navigate.
    connect(m_bookmarks, &QComboBox::activated, this, &CpuDebuggerDialog::bookmarkChosen);
    layout->addWidget(m_bookmarks);

    m_importSymbols = new QPushButton(translateText(QStringLiteral("Импорт меток…")), bar);
    m_importSymbols->setObjectName(QStringLiteral("debugCpuImportSymbols"));
    m_importSymbols->setToolTip(translateText(QStringLiteral(
        "Текстовый файл UTF-8. Каждая строка содержит HEX ИМЯ и необязательный комментарий после # или ;.")));
    m_importSymbols->setAutoDefault(false);
    connect(m_importSymbols, &QPushButton::clicked, this, &CpuDebuggerDialog::importLabels);
    layout->addWidget(m_importSymbols);

    // With no target yet, this sets the hint text and leaves the bar disabled until a refresh
    // supplies a target.
    refreshNavigationControls(nullptr);
    return bar;
}

QTableWidget* CpuDebuggerDialog::buildDisassemblyTable()
{
    auto* table = new QTableWidget(0, ColumnCount, this);
    // Set before the rest of the setup because instructionColumnWidth measures through this
    // member, not through the local variable.
    m_disassembly = table;
    table->setObjectName(QStringLiteral("debugCpuDisassembly"));
    QTableWidgetItem* breakHeader = headerItem(QString(), translateText(QStringLiteral("Точки останова")));
    breakHeader->setIcon(QIcon(new UiSymbol::Engine(kBreakpointGlyph)));
    table->setHorizontalHeaderItem(BreakColumn, breakHeader);
    table->setHorizontalHeaderItem(PcColumn,
                                   headerItem(QStringLiteral("PC"), translateText(QStringLiteral("Текущая инструкция"))));
    table->setHorizontalHeaderItem(AddressColumn, headerItem(translateText(QStringLiteral("Адрес")), QString()));
    table->setHorizontalHeaderItem(BytesColumn, headerItem(translateText(QStringLiteral("Байты")), QString()));
    table->setHorizontalHeaderItem(TextColumn, headerItem(translateText(QStringLiteral("Инструкция")), QString()));
    table->setHorizontalHeaderItem(LabelColumn,
                                   headerItem(translateText(QStringLiteral("Метка / комментарий")), QString()));

    // The font must be in place before the row height and the instruction column are measured
    // below, as both are computed from the table's font.
    table->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + kRowPadding);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setItemDelegate(new UiSymbol::Delegate(table));
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // This column is excluded from sizing to contents so that the user can drag it and
    // resizeSection takes effect. The label column, being last, stretches over the remaining
    // width.
    header->setSectionResizeMode(TextColumn, QHeaderView::Interactive);
    header->resizeSection(TextColumn, instructionColumnWidth());
    header->setStretchLastSection(true);

    connect(table, &QTableWidget::customContextMenuRequested, this, &CpuDebuggerDialog::showDisassemblyMenu);
    connect(table, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == BreakColumn)
            toggleBreakpointAtRow(row);
    });
    auto* copy = new QShortcut(QKeySequence::Copy, table);
    // Limits the copy key to focus inside the table, so the address field keeps its own Ctrl+C.
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, &CpuDebuggerDialog::copySelectedRows);
    return table;
}

// The width of a cell that shows text whole in the table's font: the text
// and the item's margins on both sides.
int CpuDebuggerDialog::disassemblyCellWidth(const QString& text) const
{
    // Follows the way Qt styles pad item text: the focus frame margin plus one pixel on each side.
    // A metric of 2 gives a margin of 3, so the cell is the text width plus 2 * 3 + 2 = 8 pixels.
    const int margin = m_disassembly->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_disassembly) + 1;
    return QFontMetrics(m_disassembly->font()).horizontalAdvance(text) + 2 * margin + 2;
}

// The instruction column shows the widest 68000 lines whole.
int CpuDebuggerDialog::instructionColumnWidth() const
{
    // Starting from the header's own hint keeps the column title readable even if it is wider than
    // the sample lines.
    int width = m_disassembly->horizontalHeader()->sectionSizeHint(TextColumn);
    for (const QString& line : kWidestInstructions)
        width = std::max(width, disassemblyCellWidth(line));
    return width;
}

// A shown line wider than the instruction column widens it; the user's
// wider column stays.
void CpuDebuggerDialog::fitInstructionColumn()
{
    // The width only grows here. With a 300 pixel column, a widest line of 260 changes nothing and
    // one of 340 widens it to 340; an empty view leaves 0 and also changes nothing.
    int width = 0;
    for (const DebugInstructionRecord& line : m_view.lines)
        width = std::max(width, disassemblyCellWidth(DisassemblyRows::instructionText(line)));
    QHeaderView* header = m_disassembly->horizontalHeader();
    if (header->sectionSize(TextColumn) < width)
        header->resizeSection(TextColumn, width);
}

// The width that shows the longest line whole: a 32-bit address, the ten
// bytes of the longest 68000 instruction, the instruction column and the
// label column's header, in the table's font.
int CpuDebuggerDialog::disassemblyFitWidth() const
{
    const QHeaderView* header = m_disassembly->horizontalHeader();
    // Each column needs the larger of its header and its widest cell; for the two mark columns the
    // cell text is empty and the header normally decides.
    const auto column = [&](int index, const QString& widest) {
        return std::max(header->sectionSizeHint(index), disassemblyCellWidth(widest));
    };
    // The label column counts with its header alone because it stretches and its text has no fixed
    // maximum; long labels do not raise this width.
    const int columns = column(BreakColumn, QString()) + column(PcColumn, QString())
        + column(AddressColumn, QStringLiteral("00000000"))
        + column(BytesColumn, QStringLiteral("00 00 00 00 00 00 00 00 00 00")) + instructionColumnWidth()
        + header->sectionSizeHint(LabelColumn);
    // The vertical scroll bar and the frame on both sides take space from the columns, so they are
    // added on top.
    return columns + m_disassembly->verticalScrollBar()->sizeHint().width() + 2 * m_disassembly->frameWidth();
}

// Both checks come before any member changes, so a refused call leaves the window as it was and
// gives no message. While no view is available the processor check is skipped, and the position
// can be set in advance.
void CpuDebuggerDialog::navigateTo(quint32 cpu, quint32 address)
{
    if (address > addressMask(cpu))
        return;
    if (m_view.available && !DebuggerViewText::findTarget(m_view, cpu))
        return;
    m_selectedCpu = cpu;
    m_viewAddress = address;
    // Drops the wait that goToSymbolKey may have started, since this explicit address replaces
    // that request.
    m_pendingSequence = 0;
    // Following must end here: sendViewRefresh sends this flag along with the address, and
    // refreshDisassembly would otherwise overwrite the address field with the program counter.
    m_followPc = false;
    if (m_address)
        m_address->setText(DebuggerViewText::formatHex(address, addressDigits(cpu)));
    // These refreshes read the processor and position stored above, so they must come after the
    // assignments.
    refreshProcessorSelectors();
    refreshControls();
    refreshBookmarks();
    if (m_followPcButton)
        m_followPcButton->setChecked(false);
    hideFeedback();
    if (m_tabs && m_disassemblyPage)
        m_tabs->setCurrentWidget(m_disassemblyPage);
    // A hidden window just keeps the new position; no command leaves from here.
    if (isVisible())
        sendViewRefresh();
}

// Unlike goToSymbolKey, this leaves m_lastSequence and m_pendingSequence alone, so the window does
// not start waiting for a particular answer.
void CpuDebuggerDialog::sendViewRefresh()
{
    DebuggerCommand request = simpleCommand(DebuggerCommand::Refresh);
    request.viewAddress = m_viewAddress;
    request.followPc = m_followPc;
    emit command(request);
}

// The upper half of a key names a location and the lower half an offset in it. Key
// 0x0000000200001000 gives location 2 and offset 0x1000. A zero upper half means a plain address,
// which needs no lookup and goes straight to navigateTo.
void CpuDebuggerDialog::goToSymbolKey(quint64 key, quint32 address)
{
    if (key >> 32 == 0) {
        navigateTo(m_selectedCpu, address);
        return;
    }
    DebuggerCommand request = simpleCommand(DebuggerCommand::Refresh);
    request.viewAddress = address;
    // Set on the request alone. m_followPc, m_viewAddress and the address field keep their values
    // at this point, because the command has yet to be answered.
    request.followPc = false;
    request.labelLocation = quint32(key >> 32);
    request.labelOffset = quint32(key);
    request.sequence = qint64(++m_lastSequence);
    request.gameIdentity = m_identityText;
    // Recorded before the emit: a directly connected receiver runs inside it, and a refusal or
    // answer arriving there must already find the number it belongs to.
    m_pendingSequence = m_lastSequence;
    hideFeedback();
    emit command(request);
}

// Looks among the user symbols of the selected processor. A key that is no longer there, for
// instance after its symbol was deleted, is ignored without a message.
void CpuDebuggerDialog::goToSymbol(quint64 key)
{
    const auto processor = m_symbols.constFind(m_selectedCpu);
    if (processor == m_symbols.cend())
        return;
    const auto symbol = processor->constFind(key);
    if (symbol != processor->cend())
        goToSymbolKey(key, symbol->address);
}

void CpuDebuggerDialog::navigateFromAddressField()
{
    if (!m_address)
        return;
    const QString text = m_address->text().trimmed();
    if (text.isEmpty())
        return;
    quint32 address = 0;
    // The hexadecimal reading comes first, so a label whose name the parser also accepts as an
    // address cannot be reached by typing it. Text the parser refuses is then looked up as a
    // label.
    if (DebuggerViewText::parseHexAddress(text, addressMask(m_selectedCpu), address)) {
        navigateTo(m_selectedCpu, address);
        return;
    }
    const auto user = m_symbols.constFind(m_selectedCpu);
    const auto scripts = m_scriptLabels.constFind(m_selectedCpu);
    // A processor without user symbols or script labels is passed as a null pointer, not as an
    // empty map.
    const DebugSymbols::LabelMatch match = DebugSymbols::findLabel(user != m_symbols.cend() ? &*user : nullptr,
                                                                   scripts != m_scriptLabels.cend() ? &*scripts : nullptr,
                                                                   text);
    switch (match.kind) {
    case DebugSymbols::LabelMatch::User:
        // A user match goes through goToSymbol, which fetches the symbol's stored address; a
        // script match already carries its address and skips that step.
        goToSymbol(match.key);
        break;
    case DebugSymbols::LabelMatch::Script:
        goToSymbolKey(match.key, match.address);
        break;
    case DebugSymbols::LabelMatch::Ambiguous:
        showFeedback(translateText(QStringLiteral("Метка встречается по нескольким адресам.")));
        break;
    case DebugSymbols::LabelMatch::None:
        showFeedback(translateText(QStringLiteral("Введите адрес в шестнадцатеричном виде или имя метки.")));
        break;
    }
}

void CpuDebuggerDialog::followPcClicked(bool)
{
    // The click's checked state is ignored. Clicking the pressed button would release it, so it is
    // checked again below and following simply restarts; navigateTo is what switches it off.
    m_followPc = true;
    m_pendingSequence = 0;
    if (m_followPcButton)
        m_followPcButton->setChecked(true);
    hideFeedback();
    sendViewRefresh();
}

void CpuDebuggerDialog::focusAddressField()
{
    if (!m_address || !m_address->isEnabled())
        return;
    // The page is brought forward before the focus moves, as a field on a hidden page cannot take
    // keyboard input.
    if (m_tabs && m_disassemblyPage)
        m_tabs->setCurrentWidget(m_disassemblyPage);
    m_address->setFocus(Qt::ShortcutFocusReason);
    m_address->selectAll();
}

void CpuDebuggerDialog::refreshDisassembly()
{
    if (!m_disassembly)
        return;
    // After a switch of processor, m_view still describes the previous one until a new view
    // arrives. The table stays empty meanwhile, so one processor's lines are not combined with
    // another's symbols and breakpoints.
    if (!m_view.available || m_selectedCpu != m_view.viewCpu) {
        m_disassembly->setRowCount(0);
        return;
    }
    // Stays null when the view has no record for this processor; then no row gets the PC mark and
    // the address field is not updated.
    const DebugStateRecord* state = nullptr;
    for (const DebugStateRecord& record : m_view.cpuStates) {
        if (record.cpu == m_selectedCpu)
            state = &record;
    }
    const auto user = m_symbols.constFind(m_selectedCpu);
    const auto scripts = m_scriptLabels.constFind(m_selectedCpu);
    // Worked out once per refresh from the edited and the reported breakpoints, then queried for
    // each row's address.
    const QList<DisassemblyRows::BreakpointRange> ranges =
        DisassemblyRows::executionRanges(m_editedBreakpoints, m_view.breakpoints, m_selectedCpu);
    // Taken before the rows are rewritten, because Qt keeps the selection by row. If 0x200 was
    // selected in row 3 and the new view shows it in row 1, the selection has to move to row 1.
    const QList<quint32> selected = selectedDisassemblyAddresses();
    if (m_disassembly->rowCount() != m_view.lines.size())
        m_disassembly->setRowCount(int(m_view.lines.size()));
    for (int row = 0; row < m_view.lines.size(); ++row) {
        fillDisassemblyRow(row, state, DisassemblyRows::breakpointGlyph(ranges, m_view.lines.at(row).address),
                           user != m_symbols.cend() ? &*user : nullptr,
                           scripts != m_scriptLabels.cend() ? &*scripts : nullptr);
    }
    fitInstructionColumn();
    // Addresses that have left the view drop out of the selection; when nothing moved, the
    // selection model is not touched.
    if (selectedDisassemblyAddresses() != selected)
        selectDisassemblyAddresses(selected);
    // The focus test keeps a refresh from replacing an address or label the user is typing.
    if (m_followPc && state && m_address && !m_address->hasFocus()) {
        const QString pc = DebuggerViewText::formatHex(state->programCounter, addressDigits(m_selectedCpu));
        if (m_address->text() != pc)
            m_address->setText(pc);
    }
}

// The row must be a valid index into m_view.lines. The state, symbols and scripts may each be null
// when the processor has none.
void CpuDebuggerDialog::fillDisassemblyRow(int row, const DebugStateRecord* state, int breakpointGlyph,
                                           const QMap<quint64, DebugSymbol>* symbols,
                                           const QHash<quint64, QList<ScriptLabel>>* scripts)
{
    QTableWidget& table = *m_disassembly;
    const DebugInstructionRecord& line = m_view.lines.at(row);
    const quint64 key = DisassemblyRows::symbolKey(m_view, row);

    QTableWidgetItem& breakCell = *cellOf(table, row, BreakColumn);
    setCellData(breakCell, UiSymbol::GlyphRole, breakpointGlyph);
    setCellData(breakCell, Qt::TextAlignmentRole, int(Qt::AlignCenter));
    QTableWidgetItem& pcCell = *cellOf(table, row, PcColumn);
    setCellData(pcCell, UiSymbol::GlyphRole, state && state->programCounter == line.address ? kPcGlyph : 0);
    setCellData(pcCell, Qt::TextAlignmentRole, int(Qt::AlignCenter));

    QTableWidgetItem& addressCell = *cellOf(table, row, AddressColumn);
    setCellData(addressCell, Qt::DisplayRole, DebuggerViewText::formatHex(line.address, addressDigits(m_selectedCpu)));
    // Kept as a number beside the displayed text, so that the selection code can read the address
    // back without parsing it.
    setCellData(addressCell, Qt::UserRole, line.address);
    setCellData(addressCell, Qt::ToolTipRole, sourceText(key));
    setCellData(*cellOf(table, row, BytesColumn), Qt::DisplayRole, DisassemblyRows::bytesText(line));
    setCellData(*cellOf(table, row, TextColumn), Qt::DisplayRole, DisassemblyRows::instructionText(line));

    const DebugSymbol* symbol = nullptr;
    if (symbols) {
        // The line's own key is tried first, then its plain address. A line with key
        // 0x0000000200001000 at address 0xFF1000 falls back to key 0xFF1000, so a symbol stored
        // without a location still shows.
        auto found = symbols->constFind(key);
        if (found == symbols->cend())
            found = symbols->constFind(line.address);
        if (found != symbols->cend())
            symbol = &*found;
    }
    QTableWidgetItem& labelCell = *cellOf(table, row, LabelColumn);
    setCellData(labelCell, Qt::DisplayRole, DebugSymbols::labelText(symbol, scripts, key, line.address));
    const int marker = symbol && symbol->bookmarked ? kBookmarkGlyph : 0;
    // A new cell has no marker, and its invalid value reads as 0, the same as no bookmark. The
    // validity test makes the first pass store an explicit 0; later passes build an icon only when
    // the bookmark changes.
    if (labelCell.data(kBookmarkMarkerRole).toInt() != marker || !labelCell.data(kBookmarkMarkerRole).isValid()) {
        labelCell.setData(kBookmarkMarkerRole, marker);
        labelCell.setData(Qt::DecorationRole, marker ? QVariant(QIcon(new UiSymbol::Engine(marker))) : QVariant());
    }
}

QList<int> CpuDebuggerDialog::selectedDisassemblyRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_disassembly->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model gives no guarantee of top-to-bottom order, and both copying and the
    // comparison of address lists depend on it.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The addresses of the selected rows, in row order.
QList<quint32> CpuDebuggerDialog::selectedDisassemblyAddresses() const
{
    QList<quint32> addresses;
    for (int row : selectedDisassemblyRows()) {
        if (const QTableWidgetItem* item = m_disassembly->item(row, AddressColumn))
            addresses.append(item->data(Qt::UserRole).toUInt());
    }
    return addresses;
}

// A re-centred table keeps the selection on its instructions, not its rows.
void CpuDebuggerDialog::selectDisassemblyAddresses(const QList<quint32>& addresses)
{
    QItemSelection rows;
    for (int row = 0; row < m_disassembly->rowCount(); ++row) {
        const QTableWidgetItem* item = m_disassembly->item(row, AddressColumn);
        // The range covers the full width of the row because selectedRows reports a row only when
        // all its columns are selected.
        if (item && addresses.contains(item->data(Qt::UserRole).toUInt()))
            rows.select(m_disassembly->model()->index(row, 0),
                        m_disassembly->model()->index(row, ColumnCount - 1));
    }
    // One call replaces the whole selection; an empty address list clears it.
    m_disassembly->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
}

void CpuDebuggerDialog::copySelectedRows()
{
    if (!m_disassembly)
        return;
    const QList<int> rows = selectedDisassemblyRows();
    // With nothing selected the clipboard keeps its previous contents.
    if (rows.isEmpty())
        return;
    QStringList lines;
    for (int row : rows) {
        QStringList cells;
        for (int column = AddressColumn; column <= LabelColumn; ++column) {
            const QTableWidgetItem* item = m_disassembly->item(row, column);
            // A missing cell adds an empty string, so the later cells keep their positions in the
            // list passed to copiedRow.
            cells.append(item ? item->text() : QString());
        }
        lines.append(DisassemblyRows::copiedRow(cells));
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void CpuDebuggerDialog::refreshNavigationControls(const DebugTargetRecord* target)
{
    if (!m_address)
        return;
    const bool usable = target != nullptr;
    // A nonzero address shift means the target is addressed in words, and the hint tells the user
    // to type a word address.
    const QString hint = translateText(target && target->addressShift != 0
                                           ? QStringLiteral("Адрес слова (hex) или метка")
                                           : QStringLiteral("Адрес (hex) или метка"));
    m_address->setPlaceholderText(hint);
    m_address->setAccessibleName(hint);
    m_address->setEnabled(usable);
    m_navigate->setEnabled(usable);
    m_followPcButton->setEnabled(usable);
    m_followPcButton->setChecked(m_followPc);
    m_bookmarks->setEnabled(usable);
    // Importing is also held back while a submission is pending, so this has to be refreshed when
    // that state changes, not just when the target does.
    m_importSymbols->setEnabled(usable && !submissionPending());
}
