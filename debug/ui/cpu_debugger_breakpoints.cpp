// The breakpoint editor: the table of the window's breakpoints and the
// fields below it. Every change becomes a submission of a whole new list.
#include "debug/ui/cpu_debugger_dialog.h"

#include "app/text_lookup.h"
#include "debug/ui/breakpoint_rules.h"
#include "debug/ui/debugger_view_text.h"
#include "ui/symbol_delegate.h"
#include "ui/tool_glyph.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order must match the header labels set in buildBreakpointPage, and ColumnCount gives the
// table its width. The cell in EnabledColumn also carries the breakpoint's id under Qt::UserRole.
enum BreakpointColumn {
    EnabledColumn,
    CpuColumn,
    EventsColumn,
    RangeColumn,
    ConditionColumn,
    IgnoreHitsColumn,
    HitsColumn,
    OneShotColumn,
    ColumnCount,
};

// Stored as plain numbers under UiSymbol::GlyphRole for the delegate installed on the table.
enum Glyph { HollowCircleGlyph = 3, CheckGlyph = 4, DashGlyph = 5 };

// Index i belongs to m_breakEvents[i] everywhere, so the boxes and these bits must keep the same
// order.
constexpr quint32 kEventBits[3] = {BreakpointRules::kExecute, BreakpointRules::kRead, BreakpointRules::kWrite};
constexpr quint32 kSvp = 32;
constexpr int kRowPadding = 6;
// Room for "0x" and eight digits.
constexpr int kAddressFieldLength = 10;
// The largest 64-bit number, 18446744073709551615, has 20 digits. Larger 20-digit numbers can
// still be typed and are refused by applyDraft.
constexpr int kHitsFieldLength = 20;
constexpr int kConditionLength = 256;

// Creates the item on first use, so new rows need no separate setup; the table owns it from then
// on.
QTableWidgetItem* cell(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    return item;
}

// Writes role only when it differs, so that an unchanged row repaints nothing.
void writeData(QTableWidgetItem* item, int role, const QVariant& value)
{
    if (item->data(role) != value)
        item->setData(role, value);
}

void writeText(QTableWidgetItem* item, const QString& text)
{
    // Empty text becomes an invalid QVariant, the same value a fresh item returns for a role never
    // set, so writeData finds no difference and skips the write.
    writeData(item, Qt::DisplayRole, text.isEmpty() ? QVariant() : QVariant(text));
}

void writeToolTip(QTableWidgetItem* item, const QString& text)
{
    writeData(item, Qt::ToolTipRole, text.isEmpty() ? QVariant() : QVariant(text));
}

// The validator limits typing only; setText goes past it, and the user can still leave the field
// empty. As a child of the field it is deleted with it.
QLineEdit* patternField(QWidget* parent, const QString& objectName, const QString& pattern, int maxLength)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setMaxLength(maxLength);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), field));
    return field;
}

QPushButton* editorButton(QWidget* parent, const QString& objectName, const QString& text)
{
    auto* button = new QPushButton(translateText(text), parent);
    button->setObjectName(objectName);
    // Otherwise Enter in one of the dialog's text fields could press this button.
    button->setAutoDefault(false);
    return button;
}

QString svpRangeToolTip()
{
    return translateText(QStringLiteral(
        "SVP: выполнение — адрес слова; чтение/запись — адрес байта. ROM: 000000–1FFFFF, DRAM: 300000–31FFFF, "
        "IRAM: 390000–3907FF. RAM0/RAM1: условные диапазоны отладчика 400000–4001FF / 400200–4003FF. Выполнение и "
        "доступ к данным задаются разными точками."));
}

} // namespace

// Builds the table and the editor below it and connects them, but fills in no breakpoints or
// processors. Rows come from refreshBreakpointTable, field values from loadBreakpointEditor or
// resetBreakpointEditor. Until this has run the widget pointers are not usable, which is why most
// methods of the page first ask breakpointPageBuilt.
QWidget* CpuDebuggerDialog::buildBreakpointPage()
{
    auto* page = new QWidget(this);
    m_breakpointPage = page;
    auto* layout = new QVBoxLayout(page);

    m_breakpointTable = new QTableWidget(0, ColumnCount, page);
    m_breakpointTable->setObjectName(QStringLiteral("debugCpuBreakpoints"));
    m_breakpointTable->setHorizontalHeaderLabels(
        {translateText(QStringLiteral("Вкл.")), translateText(QStringLiteral("Процессор")),
         translateText(QStringLiteral("События")), translateText(QStringLiteral("Диапазон (hex)")),
         translateText(QStringLiteral("Условие")), translateText(QStringLiteral("Пропустить")),
         translateText(QStringLiteral("Срабатывания")), translateText(QStringLiteral("Однократная"))});
    m_breakpointTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_breakpointTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_breakpointTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_breakpointTable->setAlternatingRowColors(true);
    m_breakpointTable->verticalHeader()->hide();
    m_breakpointTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kRowPadding);
    m_breakpointTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_breakpointTable->horizontalHeader()->setStretchLastSection(true);
    m_breakpointTable->setItemDelegate(new UiSymbol::Delegate(m_breakpointTable));
    // Follows the current cell, so keyboard movement loads the editor as a click does. Code that
    // moves the current cell itself blocks this signal.
    connect(m_breakpointTable, &QTableWidget::currentCellChanged, this,
            [this](int row) { breakpointRowSelected(row); });
    layout->addWidget(m_breakpointTable, 1);

    m_breakEditor = new QWidget(page);
    auto* grid = new QGridLayout(m_breakEditor);
    grid->setContentsMargins(0, 0, 0, 0);

    auto* kinds = new QHBoxLayout;
    m_breakCpu = new QComboBox(m_breakEditor);
    m_breakCpu->setObjectName(QStringLiteral("debugBreakCpu"));
    m_breakCpu->setAccessibleName(translateText(QStringLiteral("Процессор")));
    // The box stays empty while the page is built, so this cannot run before the fields the slot
    // touches exist.
    connect(m_breakCpu, &QComboBox::currentIndexChanged, this, [this] { updateBreakpointEditorForCpu(); });
    kinds->addWidget(m_breakCpu);
    m_breakEnabled = new QCheckBox(translateText(QStringLiteral("Включена")), m_breakEditor);
    m_breakEnabled->setObjectName(QStringLiteral("debugBreakEnabled"));
    kinds->addWidget(m_breakEnabled);
    m_breakOneShot = new QCheckBox(translateText(QStringLiteral("Однократная")), m_breakEditor);
    m_breakOneShot->setObjectName(QStringLiteral("debugBreakOneShot"));
    kinds->addWidget(m_breakOneShot);
    for (int i = 0; i < 3; ++i) {
        // With a single bit eventsText returns just that event's name, so the boxes and the
        // table's event column use the same words.
        m_breakEvents[i] = new QCheckBox(BreakpointRules::eventsText(kEventBits[i]), m_breakEditor);
        m_breakEvents[i]->setObjectName(QStringLiteral("debugBreakEvent%1").arg(kEventBits[i]));
        kinds->addWidget(m_breakEvents[i]);
    }
    kinds->addStretch(1);
    grid->addLayout(kinds, 0, 0, 1, 4);

    // Accepts "C000", "$C000" and "0xC000". Whether the number fits the chosen processor is
    // checked only on saving.
    const QString addressPattern = QStringLiteral("(?:0[xX]|\\$)?[0-9a-fA-F]{1,8}");
    m_breakFirst = patternField(m_breakEditor, QStringLiteral("debugBreakFirst"), addressPattern, kAddressFieldLength);
    m_breakLast = patternField(m_breakEditor, QStringLiteral("debugBreakLast"), addressPattern, kAddressFieldLength);
    for (QLineEdit* field : {m_breakFirst, m_breakLast}) {
        const QString name = translateText(field == m_breakFirst ? QStringLiteral("Начало") : QStringLiteral("Конец"));
        field->setPlaceholderText(name);
        field->setAccessibleName(name);
    }
    auto* rangeLabel = new QLabel(translateText(QStringLiteral("Диапазон (hex)")), m_breakEditor);
    rangeLabel->setBuddy(m_breakFirst);
    auto* range = new QHBoxLayout;
    range->addWidget(m_breakFirst);
    range->addWidget(new QLabel(QStringLiteral("–"), m_breakEditor));
    range->addWidget(m_breakLast);
    m_breakIgnoreHits =
        patternField(m_breakEditor, QStringLiteral("debugBreakIgnoreHits"), QStringLiteral("[0-9]{1,20}"), kHitsFieldLength);
    auto* hitsLabel = new QLabel(translateText(QStringLiteral("Пропустить срабатывания")), m_breakEditor);
    hitsLabel->setBuddy(m_breakIgnoreHits);
    grid->addWidget(rangeLabel, 1, 0);
    grid->addLayout(range, 1, 1);
    grid->addWidget(hitsLabel, 1, 2);
    grid->addWidget(m_breakIgnoreHits, 1, 3);

    m_breakCondition = new QLineEdit(m_breakEditor);
    m_breakCondition->setObjectName(QStringLiteral("debugBreakCondition"));
    m_breakCondition->setMaxLength(kConditionLength);
    m_breakCondition->setPlaceholderText(QStringLiteral("ADDR >= $C000   /   VALUE & $FF == 5"));
    m_breakCondition->setToolTip(translateText(QStringLiteral(
        "Регистр, ADDR, VALUE, SIZE или HIT, затем необязательная маска & и сравнение с числом. Префиксы $ и 0x задают hex.")));
    auto* conditionLabel = new QLabel(translateText(QStringLiteral("Условие")), m_breakEditor);
    conditionLabel->setBuddy(m_breakCondition);
    grid->addWidget(conditionLabel, 2, 0);
    grid->addWidget(m_breakCondition, 2, 1, 1, 3);

    auto* buttons = new QHBoxLayout;
    m_breakNew = editorButton(m_breakEditor, QStringLiteral("debugBreakNew"), QStringLiteral("Новая"));
    m_breakSave = editorButton(m_breakEditor, QStringLiteral("debugBreakSave"), QStringLiteral("Добавить"));
    m_breakRemove = editorButton(m_breakEditor, QStringLiteral("debugBreakRemove"), QStringLiteral("Удалить"));
    connect(m_breakNew, &QPushButton::clicked, this, &CpuDebuggerDialog::newBreakpointClicked);
    connect(m_breakSave, &QPushButton::clicked, this, &CpuDebuggerDialog::saveBreakpoint);
    connect(m_breakRemove, &QPushButton::clicked, this, &CpuDebuggerDialog::removeBreakpoint);
    for (QPushButton* button : {m_breakNew, m_breakSave, m_breakRemove})
        buttons->addWidget(button);
    buttons->addStretch(1);
    grid->addLayout(buttons, 3, 0, 1, 4);
    layout->addWidget(m_breakEditor);
    return page;
}

// The table stands for the whole page: it is the first of the tested widgets to be made, and
// buildBreakpointPage makes the rest in the same call.
bool CpuDebuggerDialog::breakpointPageBuilt() const
{
    return m_breakpointTable != nullptr;
}

quint32 CpuDebuggerDialog::breakpointEditorCpu() const
{
    // 0 means that no processor is chosen, as happens when findData did not find a breakpoint's
    // target and set the index to -1.
    return m_breakCpu->currentIndex() < 0 ? 0 : m_breakCpu->currentData().toUInt();
}

// The pointer leads into m_editedBreakpoints and is good only until that list changes; null when
// the id is not there.
const DebugBreakpoint* CpuDebuggerDialog::editedBreakpoint(quint32 id) const
{
    for (const DebugBreakpoint& entry : m_editedBreakpoints) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// Prefers the back-end's copy, since its hit count and enabled state are the current ones. An
// entry whose definition was changed or not yet applied matches nothing and is shown as edited.
DebugBreakpoint CpuDebuggerDialog::displayedBreakpoint(const DebugBreakpoint& edited) const
{
    for (const DebugBreakpoint& applied : m_view.breakpoints) {
        if (BreakpointRules::sameDefinition(applied, edited))
            return applied;
    }
    return edited;
}

// Rewrites the rows from the edited list and then restores the selection by id, because an entry's
// row can shift when another one is removed.
void CpuDebuggerDialog::refreshBreakpointTable()
{
    if (!breakpointPageBuilt())
        return;
    // Without this, setting the current cell would load the editor again and overwrite what the
    // user is typing.
    const QSignalBlocker blocker(m_breakpointTable);
    if (m_breakpointTable->rowCount() != m_editedBreakpoints.size())
        m_breakpointTable->setRowCount(int(m_editedBreakpoints.size()));
    int selectedRow = -1;
    for (int row = 0; row < m_editedBreakpoints.size(); ++row) {
        writeBreakpointRow(row, m_editedBreakpoints.at(row));
        if (m_selectedBreakpointId != 0 && m_editedBreakpoints.at(row).id == m_selectedBreakpointId)
            selectedRow = row;
    }
    // The selected id may be gone from the list; row -1 then clears the current cell.
    if (m_breakpointTable->currentRow() != selectedRow)
        m_breakpointTable->setCurrentCell(selectedRow, selectedRow < 0 ? -1 : EnabledColumn);
}

// The row combines two lists: what the user asked for in edited and what the back-end runs in
// m_view.breakpoints. Writes go through writeData, so calling this for each snapshot repaints only
// the cells that changed, usually the hits.
void CpuDebuggerDialog::writeBreakpointRow(int row, const DebugBreakpoint& edited)
{
    const bool active = std::any_of(m_view.breakpoints.cbegin(), m_view.breakpoints.cend(), [&edited](const auto& applied) {
        return BreakpointRules::sameDefinition(applied, edited);
    });
    const DebugBreakpoint shown = displayedBreakpoint(edited);
    // A check mark means applied and enabled, a hollow circle wanted but not in force, a dash off.
    // An enabled entry that is not applied yet therefore shows the circle, and so does one the
    // back-end holds disabled while the edited copy is enabled.
    int state = DashGlyph;
    if (active && shown.enabled)
        state = CheckGlyph;
    else if (edited.enabled)
        state = HollowCircleGlyph;
    QTableWidgetItem* enabledCell = cell(m_breakpointTable, row, EnabledColumn);
    // breakpointRowSelected reads this id back instead of trusting the row number.
    writeData(enabledCell, Qt::UserRole, edited.id);
    writeData(enabledCell, UiSymbol::GlyphRole, state);
    writeToolTip(enabledCell, active ? QString() : translateText(QStringLiteral("Точка останова пока не активна.")));

    // The width depends on the events as well as the processor: an SVP data range takes six
    // digits.
    const int digits = BreakpointRules::rangeDigits(shown.target, shown.events, addressDigits(shown.target));
    writeText(cell(m_breakpointTable, row, CpuColumn), cpuDisplayName(shown.target));
    writeText(cell(m_breakpointTable, row, EventsColumn), BreakpointRules::eventsText(shown.events));
    writeText(cell(m_breakpointTable, row, RangeColumn), BreakpointRules::rangeText(shown, digits));
    writeText(cell(m_breakpointTable, row, ConditionColumn), shown.condition);
    writeText(cell(m_breakpointTable, row, IgnoreHitsColumn), QString::number(shown.ignoreHits));
    writeText(cell(m_breakpointTable, row, HitsColumn), QString::number(shown.hits));
    writeData(cell(m_breakpointTable, row, OneShotColumn), UiSymbol::GlyphRole, shown.oneShot ? CheckGlyph : DashGlyph);
}

void CpuDebuggerDialog::breakpointRowSelected(int row)
{
    // The current row is -1 when the table loses its selection; the editor then keeps its
    // contents.
    if (row < 0)
        return;
    const QTableWidgetItem* item = m_breakpointTable->item(row, EnabledColumn);
    const DebugBreakpoint* edited = item ? editedBreakpoint(item->data(Qt::UserRole).toUInt()) : nullptr;
    // Loads the copy shown in the row, so the editor's enabled box agrees with the back-end's
    // state, not with an older edited one.
    if (edited)
        loadBreakpointEditor(displayedBreakpoint(*edited));
}

// Makes the breakpoint the selected one, so that the next save replaces it instead of adding
// another.
void CpuDebuggerDialog::loadBreakpointEditor(const DebugBreakpoint& breakpoint)
{
    if (!breakpointPageBuilt())
        return;
    m_selectedBreakpointId = breakpoint.id;
    m_breakEnabled->setChecked(breakpoint.enabled);
    const int digits = BreakpointRules::rangeDigits(breakpoint.target, breakpoint.events, addressDigits(breakpoint.target));
    m_breakFirst->setText(DebuggerViewText::formatHex(breakpoint.first, digits));
    // An empty end field stands for a single address, and applyDraft reads it back the same way.
    m_breakLast->setText(breakpoint.last != breakpoint.first ? DebuggerViewText::formatHex(breakpoint.last, digits)
                                                             : QString());
    m_breakCondition->setText(breakpoint.condition);
    m_breakIgnoreHits->setText(QString::number(breakpoint.ignoreHits));
    m_breakOneShot->setChecked(breakpoint.oneShot);
    {
        // The slot would otherwise run with the new processor but the event boxes of the previous
        // breakpoint. It is called once below, after all fields are set.
        const QSignalBlocker blocker(m_breakCpu);
        // A processor that is not listed gives index -1, which disables the event boxes and saving
        // but leaves the ticks as loaded.
        m_breakCpu->setCurrentIndex(m_breakCpu->findData(breakpoint.target));
    }
    for (int i = 0; i < 3; ++i)
        m_breakEvents[i]->setChecked((breakpoint.events & kEventBits[i]) != 0);
    m_breakSave->setText(translateText(QStringLiteral("Применить")));
    m_breakRemove->setEnabled(true);
    updateBreakpointEditorForCpu();
    hideFeedback();
}

// Puts the editor in its state for a new breakpoint: an enabled execution stop on the processor
// selected in the window, with no address. Selected id 0 makes workingRecord hand out a new id.
void CpuDebuggerDialog::resetBreakpointEditor()
{
    if (!breakpointPageBuilt())
        return;
    m_selectedBreakpointId = 0;
    m_breakEnabled->setChecked(true);
    m_breakFirst->clear();
    m_breakLast->clear();
    m_breakCondition->clear();
    m_breakIgnoreHits->setText(QStringLiteral("0"));
    m_breakOneShot->setChecked(false);
    {
        const QSignalBlocker blocker(m_breakCpu);
        m_breakCpu->setCurrentIndex(m_breakCpu->findData(m_selectedCpu));
    }
    // The tick is removed again by updateBreakpointEditorForCpu if the processor is known and
    // cannot stop on execution.
    for (int i = 0; i < 3; ++i)
        m_breakEvents[i]->setChecked(kEventBits[i] == BreakpointRules::kExecute);
    m_breakSave->setText(translateText(QStringLiteral("Добавить")));
    m_breakRemove->setEnabled(false);
    updateBreakpointEditorForCpu();
    hideFeedback();
}

void CpuDebuggerDialog::newBreakpointClicked()
{
    {
        // Clears the table's current row as well, so that choosing the same row afterwards counts
        // as a change and loads it again.
        const QSignalBlocker blocker(m_breakpointTable);
        m_breakpointTable->setCurrentCell(-1, -1);
    }
    resetBreakpointEditor();
    m_breakFirst->setFocus();
}

// Fits the event boxes, tool tips and save button to the processor chosen in the editor, which may
// differ from the one selected in the window. Call it after the boxes are ticked, since it removes
// ticks the processor does not support.
void CpuDebuggerDialog::updateBreakpointEditorForCpu()
{
    if (!breakpointPageBuilt())
        return;
    const quint32 cpu = breakpointEditorCpu();
    const DebugTargetRecord* target = cpu != 0 ? DebuggerViewText::findTarget(m_view, cpu) : nullptr;
    // The capability bits for stopping have the same values as the event bits, so one mask filters
    // them. No target means no events.
    const quint32 stops = target ? target->capabilities & (BreakpointRules::kExecute | BreakpointRules::kRead
                                                           | BreakpointRules::kWrite)
                                 : 0;
    const QString rangeTip = (cpu & 0xFFu) == kSvp ? svpRangeToolTip() : QString();
    m_breakFirst->setToolTip(rangeTip);
    m_breakLast->setToolTip(rangeTip);
    for (int i = 0; i < 3; ++i) {
        const bool possible = (stops & kEventBits[i]) != 0;
        m_breakEvents[i]->setEnabled(possible);
        // Ticks are cleared only for a known processor. While its record is absent the boxes are
        // just disabled, so a loaded breakpoint's events come back when it returns.
        if (!possible && target)
            m_breakEvents[i]->setChecked(false);
    }
    m_breakSave->setEnabled(m_view.available && stops != 0 && !submissionPending());
}

// Brings the controls in line with the current view and any pending submission without touching
// the typed text. A null target disables the whole editor.
void CpuDebuggerDialog::refreshBreakpointControls(const DebugTargetRecord* target)
{
    if (!breakpointPageBuilt())
        return;
    // A selected id whose entry has vanished counts as unknown. The button then offers to add,
    // which is what workingRecord does with such an id.
    const bool known = m_selectedBreakpointId != 0 && editedBreakpoint(m_selectedBreakpointId) != nullptr;
    m_breakEditor->setEnabled(target && !submissionPending());
    m_breakRemove->setEnabled(target && !submissionPending() && known);
    m_breakSave->setText(translateText(known ? QStringLiteral("Применить") : QStringLiteral("Добавить")));
    updateBreakpointEditorForCpu();
}

// Turns the fields into a record and submits a copy of the edited list with that record replaced
// or appended. A refusal is shown and leaves both the list and the fields as they were.
void CpuDebuggerDialog::saveBreakpoint()
{
    // The state is tested again here, not left to the button alone. An unset processor would
    // otherwise put target 0 in the draft.
    if (!breakpointPageBuilt() || !m_view.available || submissionPending() || m_breakCpu->currentIndex() < 0)
        return;
    DebugBreakpoint record;
    QString refusal = BreakpointRules::workingRecord(m_editedBreakpoints, m_selectedBreakpointId, record);
    if (refusal.isEmpty()) {
        BreakpointRules::Draft draft;
        draft.target = breakpointEditorCpu();
        draft.enabled = m_breakEnabled->isChecked();
        draft.oneShot = m_breakOneShot->isChecked();
        for (int i = 0; i < 3; ++i) {
            // A disabled box can still be ticked while its processor is unknown, so the tick alone
            // is not enough.
            if (m_breakEvents[i]->isEnabled() && m_breakEvents[i]->isChecked())
                draft.events |= kEventBits[i];
        }
        draft.first = m_breakFirst->text();
        draft.last = m_breakLast->text();
        draft.ignoreHits = m_breakIgnoreHits->text();
        draft.condition = m_breakCondition->text();
        // Uses the mask of the editor's processor, not of the one shown in the disassembly.
        refusal = BreakpointRules::applyDraft(draft, addressMask(draft.target), &DebuggerViewText::parseHexAddress, record);
    }
    if (!refusal.isEmpty()) {
        showFeedback(refusal);
        return;
    }
    QList<DebugBreakpoint> list = m_editedBreakpoints;
    // Matching by id covers both cases: an edited record keeps its id and place in the list, a new
    // one has an id not found there.
    auto existing = std::find_if(list.begin(), list.end(), [&record](const DebugBreakpoint& e) { return e.id == record.id; });
    if (existing != list.end())
        *existing = record;
    else
        list.append(record);
    // Set before submitting, so that a new breakpoint is already the selected one when the table
    // is refreshed.
    m_selectedBreakpointId = record.id;
    submitBreakpoints(list, record.id);
}

void CpuDebuggerDialog::removeBreakpoint()
{
    if (!m_view.available || submissionPending() || m_selectedBreakpointId == 0)
        return;
    QList<DebugBreakpoint> list = m_editedBreakpoints;
    const qsizetype removed = list.removeIf([this](const DebugBreakpoint& e) { return e.id == m_selectedBreakpointId; });
    // Nothing is sent if the id was already gone. The 0 tells that no remaining entry is the
    // edited one.
    if (removed > 0)
        submitBreakpoints(list, 0);
}

// Switches a plain execution stop at a disassembly row. With nothing at the address the first call
// adds one, and later calls flip its enabled state; it is never removed here. Breakpoints with a
// condition, skipped hits, a wider range or other events are left alone, and a plain one is added
// beside them.
void CpuDebuggerDialog::toggleBreakpointAtRow(int row)
{
    // After another processor is selected the rows still belong to the old one until a new view
    // arrives; an address taken then would go to the wrong processor.
    if (!m_view.available || submissionPending() || m_selectedCpu != m_view.viewCpu || !m_disassembly)
        return;
    const DebugTargetRecord* target = DebuggerViewText::findTarget(m_view, m_selectedCpu);
    if (!target || (target->capabilities & DebugCanStopOnExecute) == 0)
        return;
    const QTableWidgetItem* addressCell = m_disassembly->item(row, 2);
    const QVariant address = addressCell ? addressCell->data(Qt::UserRole) : QVariant();
    // Tests for a missing value, not for zero, because 0 is an address like any other.
    if (!address.isValid())
        return;
    QList<DebugBreakpoint> list = m_editedBreakpoints;
    const qsizetype index = BreakpointRules::plainExecutionIndex(list, m_selectedCpu, address.toUInt());
    if (index >= 0) {
        list[index].enabled = !list[index].enabled;
        submitBreakpoints(list, list[index].id);
        return;
    }
    // plainExecution does not check the limit, so it is done here. It comes after the search, so a
    // full list of 128 can still have its entries switched.
    if (list.size() >= BreakpointRules::kMaxBreakpoints) {
        showFeedback(translateText(QStringLiteral("Можно задать не более %1 точек останова."))
                         .arg(BreakpointRules::kMaxBreakpoints));
        return;
    }
    const DebugBreakpoint added = BreakpointRules::plainExecution(list, m_selectedCpu, address.toUInt());
    list.append(added);
    submitBreakpoints(list, added.id);
}
