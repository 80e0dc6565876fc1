/*
 * Builds the tabs with a processor's registers, flags and stack, keeps them in step with m_view,
 * and turns edits into register write commands. A refresh looks up the state and target records of
 * the selected processor and passes them on to the stack, flag or table code for the page in
 * front. A double click on a value or a click on a flag ends in sendRegisterWrite, which emits a
 * command and leaves m_view alone, so new register values appear with a later refresh.
 * buildStateTabs has to run first, because the refresh code works on the widgets it creates.
 */
#include "debug/ui/cpu_debugger_dialog.h"

#include "app/text_lookup.h"
#include "debug/ui/debugger_view_text.h"
#include "debug/ui/processor_flags.h"
#include "debug/ui/processor_state_text.h"
#include "ui/user_prompts.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kFlagColumns = 4;
constexpr int kRowPadding = 6;
constexpr int kValueColumn = 1;

// Caps the record's own count at kMaxRegisters. The table refresh and editRegister both go through
// here, so a row number means the same index into state.registers in both.
int shownRegisters(const DebugStateRecord& state)
{
    return int(std::min(state.registerCount, DebugStateRecord::kMaxRegisters));
}

} // namespace

QTabWidget* CpuDebuggerDialog::buildStateTabs()
{
    m_stateTabs = new QTabWidget(this);
    m_stateTabs->setObjectName(QStringLiteral("debugCpuStateTabs"));
    m_stateTabs->addTab(buildRegistersPage(), translateText(QStringLiteral("Регистры")));

    m_stackPage = new QWidget(m_stateTabs);
    auto* stackLayout = new QVBoxLayout(m_stackPage);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QPlainTextEdit(m_stackPage);
    m_stack->setObjectName(QStringLiteral("debugCpuStack"));
    m_stack->setReadOnly(true);
    m_stack->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The fixed font keeps the columns of the dump aligned, and with wrapping off each line of
    // text stays one line on screen.
    m_stack->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    stackLayout->addWidget(m_stack);
    m_stateTabs->addTab(m_stackPage, translateText(QStringLiteral("Стек")));

    // Connected after both tabs are in place: the first addTab on an empty QTabWidget already
    // changes the current index, and a refresh at that moment could run before m_stack exists. A
    // refresh fills just the page in front, so the page that comes up has to be filled on the
    // switch.
    connect(m_stateTabs, &QTabWidget::currentChanged, this, [this] {
        if (disassemblyTabCurrent())
            refreshProcessorState();
    });
    return m_stateTabs;
}

// The register table over the flags group.
QWidget* CpuDebuggerDialog::buildRegistersPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    // Starts without rows; refreshRegisterTable sets the count once a state is known.
    m_registers = new QTableWidget(0, 2, page);
    m_registers->setObjectName(QStringLiteral("debugCpuRegisters"));
    m_registers->setHorizontalHeaderLabels(
        {translateText(QStringLiteral("Регистр")), translateText(QStringLiteral("Значение"))});
    m_registers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_registers->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_registers->setSelectionMode(QAbstractItemView::SingleSelection);
    m_registers->setAlternatingRowColors(true);
    m_registers->verticalHeader()->hide();
    m_registers->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height follows the font and not the cell contents: a font 15 pixels high gives rows of
    // 15 + 6 = 21.
    m_registers->verticalHeader()->setDefaultSectionSize(QFontMetrics(m_registers->font()).height() + kRowPadding);
    m_registers->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_registers->horizontalHeader()->setStretchLastSection(true);
    connect(m_registers, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == kValueColumn)
            editRegister(row);
    });
    layout->addWidget(m_registers, 1);

    m_flags = new QGroupBox(translateText(QStringLiteral("Флаги")), page);
    m_flags->setObjectName(QStringLiteral("debugCpuFlags"));
    auto* grid = new QGridLayout(m_flags);
    // The boxes are made once and without text. refreshFlags names, shows or hides them for the
    // processor at hand, and m_flagBoxes uses the same box number that flagOf takes.
    for (int box = 0; box < ProcessorFlags::kBoxCount; ++box) {
        auto* check = new QCheckBox(m_flags);
        check->setObjectName(QStringLiteral("debugCpuFlag%1").arg(box));
        // clicked comes from the user and not from setChecked, so a refresh that sets a box cannot
        // send a register write.
        connect(check, &QCheckBox::clicked, this, [this, box](bool ticked) { toggleFlag(box, ticked); });
        // Fills the grid row by row: box 5 goes to row 5 / 4 = 1, column 5 % 4 = 1.
        grid->addWidget(check, box / kFlagColumns, box % kFlagColumns);
        m_flagBoxes[box] = check;
    }
    m_flags->hide();
    layout->addWidget(m_flags);
    return page;
}

// Rebuilds the current state tab only; cells change only where they differ.
// Other areas may refresh before the tabs are built.
void CpuDebuggerDialog::refreshProcessorState()
{
    if (!m_stateTabs)
        return;
    // Both lookups are skipped while the view is unavailable, which leaves state and target null
    // and leads to the clearing branch below.
    const DebugStateRecord* state
        = m_view.available ? ProcessorStateText::findState(m_view, m_selectedCpu) : nullptr;
    const DebugTargetRecord* target = m_view.available ? DebuggerViewText::findTarget(m_view, m_selectedCpu) : nullptr;
    // Without a state both pages are emptied, whichever is in front, so values of an earlier
    // processor do not linger on the hidden one.
    if (!state) {
        m_flags->hide();
        m_registers->setRowCount(0);
        if (!m_stack->toPlainText().isEmpty())
            m_stack->clear();
        return;
    }
    if (m_stateTabs->currentWidget() == m_stackPage) {
        const QString text = stackTextOf(target);
        // setPlainText replaces the whole document and loses the reader's selection, so unchanged
        // text is left alone.
        if (m_stack->toPlainText() != text)
            m_stack->setPlainText(text);
        return;
    }
    // target may still be null here: the flags group then hides while the register table is filled
    // from the state alone.
    refreshFlags(state, target);
    refreshRegisterTable(*state);
}

// The stack is shown for the processor the view data was built for.
QString CpuDebuggerDialog::stackTextOf(const DebugTargetRecord* target) const
{
    // The bytes in m_view belong to viewCpu. After the selection moves to another processor they
    // would appear under the wrong one, so the page stays empty until the two match again.
    if (m_selectedCpu != m_view.viewCpu || !target || (target->capabilities & DebugHasStackView) == 0)
        return QString();
    return ProcessorStateText::stackText(m_view.stackBytes, m_view.stackValidity, m_view.stackBase, target->addressShift,
                                         addressMask(m_selectedCpu), addressDigits(m_selectedCpu));
}

// Writes one row for each shown register and a last row for the cycle count. With 16 registers
// there are 17 rows: 0 to 15 are registers and 16 is the count, which editRegister turns away
// because its index is no longer below shownRegisters.
void CpuDebuggerDialog::refreshRegisterTable(const DebugStateRecord& state)
{
    const int count = shownRegisters(state);
    // Rows cut off here take their items with them; writeRegisterCell creates the items that new
    // rows lack.
    if (m_registers->rowCount() != count + 1)
        m_registers->setRowCount(count + 1);
    const QString editHint = translateText(QStringLiteral("Двойной щелчок для изменения регистра"));
    for (int row = 0; row < count; ++row) {
        const DebugRegisterEntry& entry = state.registers[row];
        const QString name = ProcessorStateText::registerName(entry);
        writeRegisterCell(row, 0, name, QString());
        writeRegisterCell(row, kValueColumn, ProcessorStateText::registerValueText(entry),
                          isRegisterWritable(name) ? editHint : QString());
    }
    writeRegisterCell(count, 0, translateText(QStringLiteral("Такты в кадре")), QString());
    writeRegisterCell(count, kValueColumn, QString::number(state.frameCycles), QString());
}

// Creates the item on first use and passes its ownership to the table through setItem. Later calls
// touch text and tool tip only on a difference, which spares the table change signals and repaints
// when a refresh brings the same values.
void CpuDebuggerDialog::writeRegisterCell(int row, int column, const QString& text, const QString& toolTip)
{
    QTableWidgetItem* item = m_registers->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        m_registers->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
    if (item->toolTip() != toolTip)
        item->setToolTip(toolTip);
}

void CpuDebuggerDialog::refreshFlags(const DebugStateRecord* state, const DebugTargetRecord* target)
{
    if (!m_flags)
        return;
    // Either record may be null; the index is then -1 and the group hides, as it does when the
    // processor kind has no flag register in this state.
    const int index = state && target ? ProcessorFlags::flagRegisterIndex(*state, target->cpuKind) : -1;
    if (index < 0) {
        m_flags->hide();
        return;
    }
    m_flags->show();
    const DebugRegisterEntry& flagRegister = state->registers[index];
    const bool writable = isRegisterWritable(ProcessorStateText::registerName(flagRegister));
    for (int box = 0; box < ProcessorFlags::kBoxCount; ++box) {
        QCheckBox* check = m_flagBoxes[box];
        const QSignalBlocker blocker(check);
        const ProcessorFlags::Flag* flag = ProcessorFlags::flagOf(target->cpuKind, box);
        // A null flag means this processor kind does not use the box. It is hidden and not
        // removed, since another kind may need it at the next refresh.
        if (!flag) {
            check->hide();
            continue;
        }
        const QString name = QString::fromLatin1(flag->name);
        if (check->text() != name)
            check->setText(name);
        check->setEnabled(writable);
        // Moves the flag's bit to the lowest place: for value 0x14 and bit 2, 0x14 >> 2 is 5, and
        // 5 & 1 is 1, so the box is ticked.
        check->setChecked((flagRegister.value >> flag->bit) & 1u);
        check->show();
    }
    const QString title
        = translateText(QStringLiteral("Флаги")) + ProcessorFlags::titleSuffix(target->cpuKind, flagRegister.value);
    if (m_flags->title() != title)
        m_flags->setTitle(title);
}

// A click asks for the one bit; the box shows the stored value again when
// the register cannot be written.
void CpuDebuggerDialog::toggleFlag(int box, bool ticked)
{
    // The records are looked up at the click, since the boxes outlive the view data they were last
    // filled from.
    const DebugStateRecord* state
        = m_view.available ? ProcessorStateText::findState(m_view, m_selectedCpu) : nullptr;
    const DebugTargetRecord* target = m_view.available ? DebuggerViewText::findTarget(m_view, m_selectedCpu) : nullptr;
    if (!state || !target)
        return;
    const int index = ProcessorFlags::flagRegisterIndex(*state, target->cpuKind);
    const ProcessorFlags::Flag* flag = ProcessorFlags::flagOf(target->cpuKind, box);
    if (index >= 0 && flag) {
        const QString name = ProcessorStateText::registerName(state->registers[index]);
        if (isRegisterWritable(name)) {
            // The mask names just the clicked bit. Ticking bit 2 sends value 0x4 with mask 0x4,
            // and clearing it sends value 0 with the same mask.
            const quint32 mask = 1u << flag->bit;
            sendRegisterWrite(name, ticked ? mask : 0, mask);
            return;
        }
    }
    // Qt has already flipped the box by the time clicked arrives, so a click that sends nothing
    // has to be undone from the stored value.
    refreshFlags(state, target);
}

// The value is asked for in hex within the register's width; the answer is
// dropped when the machine, the processor or writability changed meanwhile.
void CpuDebuggerDialog::editRegister(int row)
{
    const DebugStateRecord* state
        = m_view.available ? ProcessorStateText::findState(m_view, m_selectedCpu) : nullptr;
    if (!state || row < 0 || row >= shownRegisters(*state))
        return;
    // Taken as a copy, because m_view may change while the prompt is open and a reference into its
    // registers would then be left dangling.
    const DebugRegisterEntry entry = state->registers[row];
    const QString name = ProcessorStateText::registerName(entry);
    if (!isRegisterWritable(name))
        return;
    const quint64 generation = m_generation;
    const quint32 cpu = m_selectedCpu;
    // text carries the current value into the prompt and the answer out of it.
    QString text = DebuggerViewText::formatHex(entry.value, ProcessorStateText::editDigits(entry));
    if (!m_prompts.textInput(this, translateText(QStringLiteral("Изменить регистр")),
                             translateText(QStringLiteral("Новое значение %1 (hex)")).arg(name), text))
        return;
    if (generation != m_generation || cpu != m_selectedCpu || !isRegisterWritable(name))
        return;
    quint32 value = 0;
    // All 32 mask bits are set, unlike in toggleFlag, since the entered value stands for the whole
    // register. Text that does not parse or exceeds the limit sends nothing and shows the message
    // instead.
    if (DebuggerViewText::parseHexAddress(text, ProcessorStateText::editLimit(entry), value))
        sendRegisterWrite(name, value, 0xFFFFFFFFu);
    else
        showFeedback(translateText(QStringLiteral("Введите шестнадцатеричное значение в пределах разрядности регистра.")));
}

// writableRegisters holds bare names without a processor. The comparison with viewCpu keeps a name
// from matching a register of the same name on another selected processor.
bool CpuDebuggerDialog::isRegisterWritable(const QString& name) const
{
    return m_view.available && m_selectedCpu == m_view.viewCpu && m_view.writableRegisters.contains(name);
}

// Both kinds of edit end here. An older message is hidden first, so it does not stand beside the
// new request.
void CpuDebuggerDialog::sendRegisterWrite(const QString& name, quint32 value, quint32 mask)
{
    hideFeedback();
    DebuggerCommand request;
    request.kind = DebuggerCommand::SetRegister;
    request.target = m_selectedCpu;
    request.viewAddress = m_viewAddress;
    request.followPc = m_followPc;
    request.registerName = name;
    request.registerValue = value;
    request.registerMask = mask;
    emit command(request);
}

void CpuDebuggerDialog::refreshStateTabVisibility(const DebugTargetRecord* target)
{
    if (!m_stateTabs)
        return;
    // A missing target counts as having no stack view, so the tab is hidden for it too.
    const bool stack = target && (target->capabilities & DebugHasStackView) != 0;
    m_stateTabs->setTabVisible(m_stateTabs->indexOf(m_stackPage), stack);
}
