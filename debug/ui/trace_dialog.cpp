/*
 * Runs the trace window as a loop of commands and snapshots. Buttons and boxes build a
 * DebugTraceCommand and emit it; setTraceData later takes the answer, hands the rows to the table
 * model and stores the rest in trace. From trace, pending and filterMask, updateControls derives
 * what the controls show and permit, so code that changes one of them calls it afterwards. While
 * pending is set, the buttons and settings are locked until the next snapshot or hiding clears it.
 * A model reset drops the selection and shifts rows, so the position is noted before it and
 * restored after.
 */
#include "debug/ui/trace_dialog.h"

#include "app/text_lookup.h"
#include "debug/debug_hex_address.h"
#include "debug/ui/debug_widgets.h"
#include "debug/ui/trace_table_model.h"
#include "ui/user_prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Bit 0 of the event mask, the instruction group; kExec below is a record's event kind, a separate
// numbering that also starts at 1.
constexpr quint32 kInstructions = 1;
constexpr quint32 kExec = 1;
constexpr int kColumnWidths[] = {65, 92, 205, 145, 80, 130};
constexpr int kClockColumn = 1;
// The clock column starts wide enough for a quantised count of some hours.
const QString kTypicalClock = QStringLiteral("~000000000000");

// The event groups in the order of their checkboxes; bit i is group i.
QString groupText(int group)
{
    switch (group) {
    case 0: return translateText(QStringLiteral("Инструкции"));
    case 1: return QStringLiteral("VDP");
    case 2: return QStringLiteral("DMA");
    case 3: return QStringLiteral("IRQ");
    case 4: return translateText(QStringLiteral("Диск"));
    case 5: return QStringLiteral("Link Cable");
    default: return translateText(QStringLiteral("Банки"));
    }
}

QString exceptionKindText(quint32 vector)
{
    if (vector == 3)
        return translateText(QStringLiteral("Ошибка адреса"));
    if (vector == 4)
        return translateText(QStringLiteral("Недопустимая инструкция"));
    // Vectors other than 3 and 4 all read as F-line, which is vector 11 on the 68000.
    return QStringLiteral("F-line");
}

QString existingFileText()
{
    return translateText(QStringLiteral("Файл уже существует. Выберите новое имя."));
}



bool anyOnConsoleB(const QList<TraceCpuRecord>& cpus)
{
    // An id is console * 256 + CPU bit, so 258 is CPU bit 2 on the second console and 2 the same
    // CPU on the first.
    return std::any_of(cpus.begin(), cpus.end(), [](const TraceCpuRecord& cpu) { return cpu.id() >= 256; });
}

} // namespace

TraceDialog::TraceDialog(UserPrompts& prompts, QWidget* parent)
    : QDialog(parent)
    , prompts(prompts)
{
    setObjectName(QStringLiteral("traceDialog"));
    setWindowTitle(translateText(QStringLiteral("Трассировка")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    resize(940, 505);
    auto* layout = new QVBoxLayout(this);
    exceptionLine = addTextLine(layout, QStringLiteral("traceException"));
    exceptionLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    exceptionLine->hide();
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    buildSettings(grid);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buildButtons(buttons);
    status = addTextLine(layout, QStringLiteral("traceStatus"));
    feedback = addTextLine(layout, QStringLiteral("traceFeedback"));
    feedback->hide();
    table = new QTableView(this);
    layout->addWidget(table, 1);
    buildTable();
    // Last, because it writes to controls that the build methods above create; called earlier it
    // would use null pointers.
    updateControls();
}

void TraceDialog::buildSettings(QGridLayout* grid)
{
    cpuBox = new QComboBox;
    cpuBox->setObjectName(QStringLiteral("traceCpu"));
    cpuBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cpuBox->setAccessibleName(translateText(QStringLiteral("Процессор")));
    cpuBox->setToolTip(translateText(QStringLiteral("Фильтр процессора действует на инструкции.")));
    cpuBox->addItem(translateText(QStringLiteral("Все процессоры")), 0u);
    memoryBox = new QSpinBox;
    memoryBox->setObjectName(QStringLiteral("traceMemoryMiB"));
    memoryBox->setRange(1, 64);
    memoryBox->setValue(16);
    memoryBox->setSuffix(translateText(QStringLiteral(" МиБ")));
    auto* cpuLabel = new QLabel(translateText(QStringLiteral("Процессор")));
    cpuLabel->setBuddy(cpuBox);
    auto* memoryLabel = new QLabel(translateText(QStringLiteral("Размер буфера")));
    memoryLabel->setBuddy(memoryBox);
    grid->addWidget(cpuLabel, 0, 0);
    grid->addWidget(cpuBox, 0, 1);
    grid->addWidget(memoryLabel, 0, 2);
    grid->addWidget(memoryBox, 0, 3);
    grid->setColumnStretch(4, 1);

    auto* groups = new QHBoxLayout;
    for (int group = 0; group < 7; ++group) {
        const quint32 bit = 1u << group;
        auto* box = new QCheckBox(groupText(group));
        box->setObjectName(QStringLiteral("traceFilter%1").arg(bit));
        connect(box, &QCheckBox::toggled, this, [this, bit](bool checked) {
            // Group 3 (IRQ) has bit 8: unticking it turns a full mask of 127 into 119.
            filterMask = checked ? filterMask | bit : filterMask & ~bit;
            updateControls();
        });
        filterBoxes[group] = box;
        groups->addWidget(box);
    }
    groups->addStretch();
    grid->addLayout(groups, 1, 0, 1, 5);

    captureFileBox = new QCheckBox(translateText(QStringLiteral("Записывать в файл")));
    captureFileBox->setObjectName(QStringLiteral("traceCaptureFile"));
    connect(captureFileBox, &QCheckBox::toggled, this, [this] { updateControls(); });
    filePath = new QLineEdit;
    filePath->setObjectName(QStringLiteral("traceFilePath"));
    // The path can only enter through pickCaptureFile, so it has been through chooseTsvFile's
    // suffix and existence tests.
    filePath->setReadOnly(true);
    filePath->setPlaceholderText(translateText(QStringLiteral("Путь к новому файлу TSV")));
    filePath->setAccessibleName(filePath->placeholderText());
    filePick = new QPushButton(translateText(QStringLiteral("Выбрать файл…")));
    filePick->setObjectName(QStringLiteral("traceFilePick"));
    // Push buttons in a QDialog are auto-default, so Enter could otherwise press this one and open
    // the file prompt.
    filePick->setAutoDefault(false);
    connect(filePick, &QPushButton::clicked, this, &TraceDialog::pickCaptureFile);
    grid->addWidget(captureFileBox, 2, 0);
    grid->addWidget(filePath, 2, 1, 1, 3);
    grid->addWidget(filePick, 2, 4, Qt::AlignLeft);

    exceptionBox = new QCheckBox(translateText(QStringLiteral("Останавливаться при исключении")));
    exceptionBox->setObjectName(QStringLiteral("traceExceptions"));
    exceptionBox->setToolTip(
        translateText(QStringLiteral("68000: ошибка адреса, недопустимая инструкция и F-line. История: 128 команд.")));
    // toggled also fires on setChecked; updateControls blocks the signal while it sets the box, or
    // a snapshot that changes the state would send a new command.
    connect(exceptionBox, &QCheckBox::toggled, this, &TraceDialog::toggleExceptionStop);
    grid->addWidget(exceptionBox, 3, 0, 1, 5);
}

void TraceDialog::buildButtons(QHBoxLayout* row)
{
    startButton = addToolButton(row, translateText(QStringLiteral("Начать")), QStringLiteral("traceStart"));
    stopButton = addToolButton(row, translateText(QStringLiteral("Остановить")), QStringLiteral("traceStop"));
    clearButton = addToolButton(row, translateText(QStringLiteral("Очистить буфер")), QStringLiteral("traceClear"));
    exportButton = addToolButton(row, translateText(QStringLiteral("Экспорт буфера…")), QStringLiteral("traceExport"));
    row->addStretch();
    connect(startButton, &QPushButton::clicked, this, &TraceDialog::startTrace);
    connect(stopButton, &QPushButton::clicked, this, [this] { requestCommand(DebugTraceCommand::Stop); });
    connect(clearButton, &QPushButton::clicked, this, [this] { requestCommand(DebugTraceCommand::Clear); });
    connect(exportButton, &QPushButton::clicked, this, &TraceDialog::exportBuffer);
}

void TraceDialog::buildTable()
{
    table->setObjectName(QStringLiteral("traceEvents"));
    table->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(QFontMetrics(table->font()).height() + 7);
    model = new TraceTableModel(this);
    // The header has sections only once the model is set, so the widths below come after it.
    table->setModel(model);
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(true);
    for (int column = 0; column < int(std::size(kColumnWidths)); ++column)
        header->resizeSection(column, kColumnWidths[column]);
    // Room the cell needs around its text: with a style margin of 2 this is 2 * (2 + 1) + 2 = 8
    // pixels. The first term matches the text margin that Qt's styles keep on both sides of an
    // item.
    const int margin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 2;
    header->resizeSection(kClockColumn, std::max(kColumnWidths[kClockColumn],
                                                 QFontMetrics(table->font()).horizontalAdvance(kTypicalClock) + margin));
    connect(table, &QTableView::doubleClicked, this, &TraceDialog::openRecord);
}

// The clock grows without bound: its column widens to the widest value shown
// in the table's font, and never narrows under the user.
void TraceDialog::fitClockColumn()
{
    // QTableView makes sizeHintForColumn protected while the base class has it public; the cast
    // reaches the same override through the virtual call.
    const int needed = static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(kClockColumn);
    QHeaderView* header = table->horizontalHeader();
    if (header->sectionSize(kClockColumn) < needed)
        header->resizeSection(kClockColumn, needed);
}

// ---- Snapshots ---------------------------------------------------------------------------------------------

void TraceDialog::setTraceData(const TraceSnapshot& snapshot)
{
    // A hidden window holds no rows, since hideEvent empties the model; the refresh sent by
    // showEvent asks for the current ones.
    if (!isVisible())
        return;
    // The values down to newException read the old rows, the old scroll range and the old trace,
    // so they must be taken before model->setSnapshot and before trace is overwritten.
    const QModelIndex current = table->currentIndex();
    const quint64 currentSequence = current.isValid() ? sequenceAt(current.row()) : 0;
    // An empty table has no index at its corner; row() is then -1 and sequenceAt gives 0, the mark
    // for no row.
    const quint64 topSequence = sequenceAt(table->indexAt(QPoint(0, 0)).row());
    const QScrollBar* scroll = table->verticalScrollBar();
    const bool atBottom = scroll->value() == scroll->maximum();
    const bool sameCapture = snapshot.captureNumber == trace.captureNumber;
    // Number 0 means no exception. Comparing with the last number makes an exception jump to its
    // row once, so that the user can scroll away while later snapshots repeat it.
    const bool newException = snapshot.exceptionNumber != 0 && snapshot.exceptionNumber != trace.exceptionNumber;
    const bool reset = model->setSnapshot(snapshot);
    fitClockColumn();
    updateCpus(snapshot.cpus);
    const bool becameAvailable = !trace.available && snapshot.available;
    trace = snapshot;
    trace.rows.clear();
    // Any snapshot that gets here counts as the answer, whichever command was sent.
    pending = false;
    // An empty message leaves the feedback line alone, so a refusal such as an existing file stays
    // readable; only when tracing becomes available does an empty one clear the line.
    if (!snapshot.message.isEmpty() || becameAvailable)
        setFeedback(snapshot.message);
    updateControls();
    if (!reset && !newException)
        return;
    // The controls take their new sizes first, so that the table's bottom
    // is where the view will stay.
    layout()->activate();
    table->doItemsLayout();
    if (reset)
        restoreView(currentSequence, topSequence, atBottom, sameCapture);
    // Runs after restoreView so that the exception's row wins over the restored position.
    if (newException)
        selectSequence(snapshot.exceptionSequence);
}

quint64 TraceDialog::sequenceAt(int row) const
{
    return row >= 0 && row < model->rowCount() ? model->rowAt(row).record.sequence : 0;
}

// After a reset: the current row and the top row of the same capture stay,
// and a view at its bottom follows the newest events.
void TraceDialog::restoreView(quint64 currentSequence, quint64 topSequence, bool atBottom, bool sameCapture)
{
    // Rows are matched by sequence because their index shifts as old rows drop out: sequence 500
    // may move from row 200 to row 150. If it has dropped out itself, no row is made current.
    if (currentSequence != 0 && sameCapture) {
        const int row = model->rowOfSequence(currentSequence);
        if (row >= 0)
            table->selectionModel()->setCurrentIndex(model->index(row, 0), QItemSelectionModel::ClearAndSelect
                                                                               | QItemSelectionModel::Rows);
    }
    if (topSequence != 0 && sameCapture) {
        const int row = model->rowOfSequence(topSequence);
        if (atBottom)
            table->scrollToBottom();
        else if (row >= 0)
            table->scrollTo(model->index(row, 0), QAbstractItemView::PositionAtTop);
    } else if (atBottom || !sameCapture) {
        // Covers the first rows of a capture, when the table had been empty and so counted as at
        // its bottom, and a new capture, whose rows are unrelated to the old position.
        table->scrollToBottom();
    }
}

void TraceDialog::selectSequence(quint64 sequence)
{
    // An exception whose row is not among those the model kept leaves the view as it is.
    const int row = model->rowOfSequence(sequence);
    if (row < 0)
        return;
    const QModelIndex index = model->index(row, 0);
    table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(index);
}

// The combo is refilled only when its processors differ; the chosen one
// stays chosen while it is listed.
void TraceDialog::updateCpus(const QList<TraceCpuRecord>& cpus)
{
    const bool withConsole = anyOnConsoleB(cpus);
    bool same = cpuBox->count() == cpus.size() + 1;
    for (int i = 0; same && i < cpus.size(); ++i) {
        // Text is compared as well as id, because the names gain a console prefix once an id of
        // 256 or more is listed.
        same = cpuBox->itemData(i + 1).toUInt() == cpus.at(i).id()
            && cpuBox->itemText(i + 1) == traceCpuName(cpus.at(i), withConsole);
    }
    if (same)
        return;
    const uint chosen = cpuBox->currentData().toUInt();
    const QSignalBlocker blocker(cpuBox);
    cpuBox->clear();
    cpuBox->addItem(translateText(QStringLiteral("Все процессоры")), 0u);
    for (const TraceCpuRecord& cpu : cpus)
        cpuBox->addItem(traceCpuName(cpu, withConsole), cpu.id());
    // findData gives -1 when the chosen processor is gone; index 0, all processors, then takes
    // over.
    cpuBox->setCurrentIndex(std::max(cpuBox->findData(chosen), 0));
}

// ---- Controls ----------------------------------------------------------------------------------------------

bool TraceDialog::isIdle() const
{
    return trace.available && !trace.capturing && !trace.writerBusy && !pending;
}

void TraceDialog::updateControls()
{
    const bool idle = isIdle();
    // filterMask keeps the user's choice also for groups the current snapshot does not support;
    // only the intersection counts here.
    const quint32 events = filterMask & trace.supportedEvents;
    {
        // Puts the box back to the confirmed state. Without the blocker, setChecked would call
        // toggleExceptionStop, which would send a command and come back here.
        const QSignalBlocker blocker(exceptionBox);
        exceptionBox->setChecked(trace.exceptionStopArmed);
        // An armed stop can still be switched off where support for it is gone.
        exceptionBox->setEnabled(!pending && (trace.exceptionStopSupported || trace.exceptionStopArmed));
    }
    updateException();
    updateFilters(idle, events);
    cpuBox->setEnabled(idle && (events & kInstructions) && cpuBox->count() > 1);
    memoryBox->setEnabled(idle);
    captureFileBox->setEnabled(idle);
    const bool toFile = captureFileBox->isChecked();
    filePath->setEnabled(idle && toFile);
    filePick->setEnabled(idle && toFile);
    startButton->setEnabled(events != 0 && idle && (!toFile || !filePath->text().isEmpty()));
    stopButton->setEnabled(trace.capturing && !pending);
    clearButton->setEnabled(trace.recordCount != 0 && !pending);
    exportButton->setEnabled(trace.exceptionNumber == 0 && trace.recordCount != 0 && !trace.writerBusy && !pending);
    status->setText(statusText());
    status->setToolTip(trace.filePath);
}

void TraceDialog::updateFilters(bool idle, quint32 events)
{
    for (int group = 0; group < 7; ++group) {
        const quint32 bit = 1u << group;
        const bool supported = trace.supportedEvents & bit;
        QCheckBox* box = filterBoxes[group];
        // Without the blocker, unticking an unsupported group would run the toggled handler and
        // remove its bit from filterMask; this way the tick returns when support does.
        const QSignalBlocker blocker(box);
        box->setVisible(supported);
        box->setChecked(events & bit);
        box->setEnabled(supported && idle);
    }
}

void TraceDialog::updateException()
{
    exceptionLine->setVisible(trace.exceptionNumber != 0);
    if (trace.exceptionNumber != 0)
        exceptionLine->setText(exceptionText());
}

// All five fields in one pass, so that a processor name from the core is
// never read as a placeholder.
QString TraceDialog::exceptionText() const
{
    QString cpuName;
    for (const TraceCpuRecord& cpu : trace.capturedCpus) {
        if (cpu.id() == trace.exceptionCpu) {
            cpuName = traceCpuName(cpu, cpu.id() >= 256);
            break;
        }
    }
    return translateText(QStringLiteral("%1 · %2 (вектор %3) · Команда: $%4 · Обработчик: $%5"))
        .arg(cpuName, exceptionKindText(trace.exceptionVector), QString::number(trace.exceptionVector),
             hexText(trace.exceptionAddress, 6), hexText(trace.exceptionHandler, 6));
}

QString TraceDialog::statusText() const
{
    QStringList parts;
    if (trace.capturing)
        parts << translateText(QStringLiteral("Трассировка идёт"));
    else if (trace.writerBusy)
        parts << translateText(QStringLiteral("Завершение записи файла"));
    else if (trace.available)
        parts << translateText(QStringLiteral("Трассировка остановлена"));
    else
        parts << translateText(QStringLiteral("Трассировка недоступна"));
    if (trace.capturing && trace.writerBusy)
        parts << translateText(QStringLiteral("Запись файла"));
    // With capacity 1000 and 1500 records the text reads 1000 of 1500; before the buffer fills,
    // both numbers are equal.
    if (trace.capacity != 0)
        parts << translateText(QStringLiteral("В буфере %1 из %2 событий"))
                     .arg(QString::number(std::min<quint64>(trace.capacity, trace.recordCount)),
                          QString::number(trace.recordCount));
    if (trace.droppedCount != 0)
        parts << translateText(QStringLiteral("Вытеснено из буфера %1")).arg(trace.droppedCount);
    return parts.join(QStringLiteral(" · "));
}

void TraceDialog::setFeedback(const QString& text)
{
    feedback->setText(text);
    feedback->setVisible(!text.isEmpty());
}

// ---- Requests ----------------------------------------------------------------------------------------------

void TraceDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Emitted directly, so pending stays clear and the controls are not locked while the refresh
    // is under way.
    emit commandRequested(DebugTraceCommand {});
}

void TraceDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Snapshots are ignored while hidden, so pending and the running state are cleared here
    // instead of by an answer.
    pending = false;
    trace.capturing = false;
    trace.historyMatchesGame = false;
    model->setSnapshot(TraceSnapshot {});
    updateControls();
    // Comes last; with the window hidden, requestCommand emits Stop without setting pending again.
    requestCommand(DebugTraceCommand::Stop);
}

void TraceDialog::requestCommand(DebugTraceCommand::Action action)
{
    DebugTraceCommand command;
    command.action = action;
    // Only a visible window can take the snapshot that ends the wait, so only then does the
    // command go through send and lock the controls.
    if (action != DebugTraceCommand::Refresh && isVisible())
        send(command);
    else
        emit commandRequested(command);
}

void TraceDialog::send(const DebugTraceCommand& command)
{
    // State first, signal last: a receiver connected directly may answer within the emit, and its
    // snapshot must find pending already set in order to clear it.
    pending = true;
    setFeedback({});
    updateControls();
    emit commandRequested(command);
}

void TraceDialog::startTrace()
{
    DebugTraceCommand command;
    command.action = DebugTraceCommand::Start;
    command.cpuFilter = cpuBox->currentData().toUInt();
    command.events = filterMask & trace.supportedEvents;
    command.historyMiB = quint32(memoryBox->value());
    if (captureFileBox->isChecked()) {
        command.captureFilePath = filePath->text();
        // Tested again although chooseTsvFile did so when the path was picked: the file may have
        // appeared since, and the path stays in the field after a capture has written it.
        // Returning before send leaves pending clear, so the user can pick another name at once.
        if (QFileInfo::exists(command.captureFilePath)) {
            setFeedback(existingFileText());
            return;
        }
    }
    send(command);
}

void TraceDialog::exportBuffer()
{
    const QString path = chooseTsvFile(translateText(QStringLiteral("Экспорт буфера трассы")), QString());
    if (path.isEmpty())
        return;
    DebugTraceCommand command;
    command.action = DebugTraceCommand::Export;
    command.exportFilePath = path;
    send(command);
}

void TraceDialog::pickCaptureFile()
{
    const QString path = chooseTsvFile(translateText(QStringLiteral("Файл трассы")), filePath->text());
    if (path.isEmpty())
        return;
    filePath->setText(path);
    filePath->setToolTip(path);
    setFeedback({});
    updateControls();
}

// The box shows the armed state of the last snapshot until one confirms
// the change.
void TraceDialog::toggleExceptionStop(bool armed)
{
    // pending is set by hand instead of through send, so the feedback text stays. updateControls
    // then turns the box back to trace.exceptionStopArmed, which is why the command takes the
    // user's choice from the argument and not from the box.
    pending = true;
    DebugTraceCommand command;
    command.action = DebugTraceCommand::ExceptionStop;
    command.enabled = armed;
    updateControls();
    emit commandRequested(command);
}

void TraceDialog::openRecord(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= model->rowCount() || !trace.historyMatchesGame)
        return;
    const DebugTraceRecord& record = model->rowAt(index.row()).record;
    // Instance 1 with CPU bit 2 gives 258, the same form as TraceCpuRecord::id(). Other kinds of
    // event do not navigate.
    if (record.event.kind == kExec)
        emit navigateRequested(record.instance * 256 + record.event.cpu, record.event.address);
}

// A name for a new file: without a suffix it gets ".tsv"; an existing file
// is refused.
QString TraceDialog::chooseTsvFile(const QString& caption, const QString& startPath)
{
    QString path = prompts.newFileName(this, caption, startPath,
                                       translateText(QStringLiteral("Трасса TSV (*.tsv);;Все файлы (*)")));
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".tsv");
    // Must follow the suffix step: for the answer "trace" the file that counts is trace.tsv.
    if (QFileInfo::exists(path)) {
        setFeedback(existingFileText());
        return {};
    }
    return path;
}
