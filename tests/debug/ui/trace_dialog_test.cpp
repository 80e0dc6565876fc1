// The trace window, fed synthetic snapshots: the commands it sends, its
// status and exception lines, the new-file rule, and how its table keeps
// selection and scroll position.
#include "debug/ui/trace_dialog.h"
#include "debug/ui/trace_table_model.h"
#include "tests/debug/ui/item_view_clicks.h"
#include "tests/debug/ui/trace_snapshot_builder.h"
#include "tests/ui/scripted_prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace trace_fixture;

namespace {

// Drives a real, shown trace window through its widgets and compares what it sends and displays
// with what is expected. Data goes in through setTraceData with a built TraceSnapshot. Commands
// come out through the commandRequested signal, which the fixture gathers in one list. File
// choices come from scripted answers, so no file dialog has to be operated. The window is shown
// before a test body runs, so that list already holds one Refresh. A test must either count that
// entry or clear the list first.
constexpr const char* kExistingFile = "Файл уже существует. Выберите новое имя.";

// Shared set-up for the window tests: it finds widgets by object name and offers short readers for
// table position and feedback. A fresh fixture is built for each test, so commands, answers and
// files do not carry over.
class TraceDialogTest : public ::testing::Test {
protected:
    TraceDialogTest()
    {
        // Connected in the constructor, before SetUp shows the window, so the Refresh sent on
        // showing is recorded as commands[0].
        QObject::connect(&dialog, &TraceDialog::commandRequested,
                         [this](const DebugTraceCommand& command) { commands.append(command); });
    }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // unusable directory or a window that was not exposed.
        ASSERT_TRUE(directory.isValid());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    template <typename T>
    T* child(const QString& name) const
    {
        // A wrong name is reported by the check below, but null is still returned, because a fatal
        // assertion cannot be used in a function that returns a value. Callers that dereference
        // the result then crash right after the message.
        T* widget = dialog.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QPushButton* button(const char* name) const { return child<QPushButton>(QString::fromLatin1(name)); }
    QCheckBox* box(const char* name) const { return child<QCheckBox>(QString::fromLatin1(name)); }
    QLabel* label(const char* name) const { return child<QLabel>(QString::fromLatin1(name)); }
    QTableView* table() const { return child<QTableView>(QStringLiteral("traceEvents")); }
    QComboBox* cpuBox() const { return child<QComboBox>(QStringLiteral("traceCpu")); }
    QLineEdit* pathField() const { return child<QLineEdit>(QStringLiteral("traceFilePath")); }
    // The cast is unchecked: it holds as long as the table is given a TraceTableModel directly,
    // with no proxy model in between.
    const TraceTableModel* model() const { return static_cast<const TraceTableModel*>(table()->model()); }

    QString pathOf(const char* name) const { return directory.filePath(QString::fromLatin1(name)); }
    // Reads a hidden feedback line as empty text. It depends on the dialog being shown, since a
    // child of a hidden window is not visible either; a test with a hidden window has to read the
    // label itself.
    QString feedbackText() const
    {
        QLabel* line = label("traceFeedback");
        return line->isVisible() ? line->text() : QString();
    }
    // Sequence number of the row at the viewport's upper left corner. The table must have a row
    // there, as the row found is passed on unchecked.
    quint64 topSequence() const { return model()->rowAt(table()->indexAt(QPoint(0, 0)).row()).record.sequence; }
    quint64 currentSequence() const { return model()->rowAt(table()->currentIndex().row()).record.sequence; }
    // Also true when the rows fit without scrolling, because value and maximum are then both 0. A
    // scroll test must first make sure that the maximum is above 0.
    bool atBottom() const { return table()->verticalScrollBar()->value() == table()->verticalScrollBar()->maximum(); }
    void doubleClickRow(int row) { doubleClickAt(table(), model()->index(row, 3)); }

    QTemporaryDir directory;
    // Must stay declared before dialog: members are initialised in declaration order, and dialog
    // is constructed from it.
    ScriptedPrompts prompts;
    TraceDialog dialog {prompts};
    QList<DebugTraceCommand> commands;
};

TEST_F(TraceDialogTest, ShowingRefreshesAndHidingStopsEvenWhenNothingRuns)
{
    // The one command here comes from the show in SetUp. Hiding then sends Stop although no
    // snapshot ever reported a capture, and showing again sends a second Refresh.
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].action, DebugTraceCommand::Refresh);
    dialog.hide();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[1].action, DebugTraceCommand::Stop);
    dialog.show();
    ASSERT_EQ(commands.size(), 3);
    EXPECT_EQ(commands[2].action, DebugTraceCommand::Refresh);
}

TEST_F(TraceDialogTest, HidingEmptiesTheTableAndAHiddenWindowTakesNoSnapshot)
{
    // Twenty rows and a running capture make both effects of hiding visible: the row count drops
    // to 0 and Stop is disabled.
    TraceSnapshot running = traceSnapshot(20);
    running.capturing = true;
    dialog.setTraceData(running);
    EXPECT_EQ(model()->rowCount(), 20);
    EXPECT_TRUE(button("traceStop")->isEnabled());
    dialog.hide();
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_FALSE(button("traceStop")->isEnabled());
    // Read after hiding, so that it is the hidden window's own text that the later snapshot must
    // leave unchanged.
    const QString status = label("traceStatus")->text();
    // Differs in row count and capture number and carries a message, so taking it up would show in
    // the table or the feedback line. The label is read directly below because feedbackText gives
    // empty text for a hidden window.
    TraceSnapshot other = traceSnapshot(5, 1, 9);
    other.message = QStringLiteral("message");
    dialog.setTraceData(other);
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_EQ(label("traceStatus")->text(), status);
    EXPECT_TRUE(label("traceFeedback")->text().isEmpty());
}

TEST_F(TraceDialogTest, StatusLine)
{
    // The buffered count stays within the capacity: with 2500 recorded, 1500 evicted and room for
    // 1000 it is 1000, while 3 recorded with room for 128 gives 3. The evicted part is left out at
    // 0. A writer still busy after capturing has ended replaces the whole line with the finishing
    // text.
    const struct {
        bool available;
        bool capturing;
        bool writing;
        quint32 capacity;
        quint64 recorded;
        quint64 evicted;
        const char* text;
    } cases[] = {
        {true, true, true, 1000, 2500, 1500,
         "Трассировка идёт · Запись файла · В буфере 1000 из 2500 событий · Вытеснено из буфера 1500"},
        {true, true, false, 1000, 40, 0, "Трассировка идёт · В буфере 40 из 40 событий"},
        {true, false, true, 0, 40, 0, "Завершение записи файла"},
        {true, false, false, 128, 3, 0, "Трассировка остановлена · В буфере 3 из 3 событий"},
        {false, false, false, 0, 0, 0, "Трассировка недоступна"},
    };
    for (const auto& c : cases) {
        TraceSnapshot snapshot = traceSnapshot();
        snapshot.available = c.available;
        snapshot.capturing = c.capturing;
        snapshot.writerBusy = c.writing;
        snapshot.capacity = c.capacity;
        snapshot.recordCount = c.recorded;
        snapshot.droppedCount = c.evicted;
        snapshot.filePath = QStringLiteral("/tmp/run.tsv");
        dialog.setTraceData(snapshot);
        EXPECT_EQ(label("traceStatus")->text(), QString::fromUtf8(c.text));
        // The file path is the tooltip in each of these states, including the one where the trace
        // is unavailable.
        EXPECT_EQ(label("traceStatus")->toolTip(), QStringLiteral("/tmp/run.tsv"));
    }
}

TEST_F(TraceDialogTest, StartSendsTheChosenSettings)
{
    TraceSnapshot snapshot = traceSnapshot();
    // The mask is 11, so the boxes for bits 4, 16, 32 and 64 are hidden. Unticking 2 further down
    // leaves 1 | 8, the 9 expected in the command.
    snapshot.supportedEvents = 1 | 2 | 8;
    dialog.setTraceData(snapshot);
    for (const quint32 bit : {4u, 16u, 32u, 64u})
        EXPECT_TRUE(box(qPrintable(QStringLiteral("traceFilter%1").arg(bit)))->isHidden()) << bit;
    EXPECT_TRUE(box("traceFilter2")->isChecked());
    box("traceFilter2")->click();
    // Entry 0 stands for all processors, so the second listed CPU, the Z80, is entry 2.
    cpuBox()->setCurrentIndex(2);
    child<QSpinBox>(QStringLiteral("traceMemoryMiB"))->setValue(40);
    // Drops the Refresh sent on showing, so that Start becomes commands[0].
    commands.clear();
    button("traceStart")->click();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].action, DebugTraceCommand::Start);
    EXPECT_EQ(commands[0].events, 9u);
    EXPECT_EQ(commands[0].cpuFilter, CpuZ80);
    EXPECT_EQ(commands[0].historyMiB, 40u);
    EXPECT_TRUE(commands[0].captureFilePath.isEmpty());

    // Until a snapshot answers, nothing else can be changed or sent.
    for (const char* name : {"traceStart", "traceStop", "traceClear", "traceExport"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    EXPECT_FALSE(box("traceExceptions")->isEnabled());
    EXPECT_FALSE(box("traceFilter1")->isEnabled());
    // Handing over a snapshot ends the wait begun by Start. With capturing set, Stop and Clear
    // become usable and Start stays off.
    snapshot.capturing = true;
    snapshot.recordCount = 10;
    dialog.setTraceData(snapshot);
    EXPECT_TRUE(button("traceStop")->isEnabled());
    EXPECT_TRUE(button("traceClear")->isEnabled());
    EXPECT_FALSE(button("traceStart")->isEnabled());
    button("traceStop")->click();
    // Stop has put the window back into waiting, so Clear is disabled and click() does nothing on
    // it. The list therefore holds Start and Stop and no third command.
    button("traceClear")->click();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[1].action, DebugTraceCommand::Stop);
}

TEST_F(TraceDialogTest, StartNeedsASupportedGroup)
{
    TraceSnapshot snapshot = traceSnapshot();
    // With one supported group, unticking it leaves an empty choice, and Start is disabled.
    snapshot.supportedEvents = 2;
    dialog.setTraceData(snapshot);
    EXPECT_TRUE(button("traceStart")->isEnabled());
    box("traceFilter2")->click();
    EXPECT_FALSE(button("traceStart")->isEnabled());
    // A group that becomes supported later comes up ticked, while group 2 keeps the user's untick.
    // The mask sent is therefore 4 and not 6.
    snapshot.supportedEvents = 2 | 4;
    dialog.setTraceData(snapshot);
    EXPECT_TRUE(box("traceFilter4")->isVisible());
    EXPECT_TRUE(box("traceFilter4")->isChecked());
    EXPECT_FALSE(box("traceFilter2")->isChecked());
    button("traceStart")->click();
    // The Refresh from showing is still in the list here, so Start is the second entry.
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[1].events, 4u);
}

TEST_F(TraceDialogTest, TheCpuFilterFollowsTheListedCpus)
{
    TraceSnapshot snapshot = traceSnapshot();
    dialog.setTraceData(snapshot);
    QComboBox* combo = cpuBox();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Все процессоры"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Z80"));
    EXPECT_EQ(combo->itemData(2).toUInt(), CpuZ80);
    EXPECT_TRUE(combo->isEnabled());
    combo->setCurrentIndex(2);
    // The CPU choice goes with the instruction group, bit 1: unticking that box disables the list,
    // and ticking it again enables it.
    box("traceFilter1")->click();
    EXPECT_FALSE(combo->isEnabled());
    box("traceFilter1")->click();
    EXPECT_TRUE(combo->isEnabled());

    // A CPU of a second console makes the entries carry their console's name. The list texts
    // change, but the chosen Z80 is still the current entry by its id.
    snapshot.cpus = {mainCpu(), z80Cpu(), mainCpu(1)};
    dialog.setTraceData(snapshot);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Консоль A · Main 68000"));
    EXPECT_EQ(combo->itemText(3), QStringLiteral("Консоль B · Main 68000"));
    EXPECT_EQ(combo->currentData().toUInt(), CpuZ80);

    // The chosen Z80 is no longer listed, so the choice falls back to entry 0, and Start sends
    // filter 0.
    snapshot.cpus = {mainCpu()};
    dialog.setTraceData(snapshot);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentIndex(), 0);
    button("traceStart")->click();
    EXPECT_EQ(commands.last().cpuFilter, 0u);

    // Without CPUs the entry for all processors remains alone, and the list is disabled as there
    // is nothing to choose.
    snapshot.cpus.clear();
    dialog.setTraceData(snapshot);
    EXPECT_EQ(combo->count(), 1);
    EXPECT_FALSE(combo->isEnabled());
}

TEST_F(TraceDialogTest, ChosenFilesAreNewTsvFiles)
{
    dialog.setTraceData(traceSnapshot());
    box("traceCaptureFile")->click();
    EXPECT_TRUE(pathField()->isEnabled());
    EXPECT_FALSE(button("traceStart")->isEnabled()) << "no path yet";

    // A name without a suffix gets .tsv, so "trace" becomes "trace.tsv". A name that has one, such
    // as "trace.txt" below, is kept as it is.
    prompts.fileAnswers = {pathOf("trace")};
    button("traceFilePick")->click();
    EXPECT_EQ(pathField()->text(), pathOf("trace.tsv"));
    EXPECT_EQ(pathField()->toolTip(), pathOf("trace.tsv"));
    ASSERT_EQ(prompts.fileRequests.size(), 1);
    EXPECT_EQ(prompts.fileRequests[0].title, QStringLiteral("Файл трассы"));
    EXPECT_TRUE(prompts.fileRequests[0].directory.isEmpty());
    EXPECT_EQ(prompts.fileRequests[0].filter, QStringLiteral("Трасса TSV (*.tsv);;Все файлы (*)"));
    EXPECT_TRUE(button("traceStart")->isEnabled());

    prompts.fileAnswers = {pathOf("trace.txt")};
    button("traceFilePick")->click();
    EXPECT_EQ(pathField()->text(), pathOf("trace.txt"));
    // The second request starts from the path chosen before; the first one had none and passed an
    // empty directory.
    EXPECT_EQ(prompts.fileRequests[1].directory, pathOf("trace.tsv"));

    QFile existing(pathOf("old.tsv"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // The suffix has to be added before the check for an existing file: "old" itself does not
    // exist, but "old.tsv" does. The refusal keeps the earlier path and shows the message.
    prompts.fileAnswers = {pathOf("old")};
    button("traceFilePick")->click();
    EXPECT_EQ(pathField()->text(), pathOf("trace.txt"));
    EXPECT_EQ(feedbackText(), QString::fromUtf8(kExistingFile));

    // An empty answer, as from a cancelled prompt, also keeps the earlier path.
    prompts.fileAnswers = {QString()};
    button("traceFilePick")->click();
    EXPECT_EQ(pathField()->text(), pathOf("trace.txt"));

    // The file appears after it was chosen: nothing is sent.
    QFile late(pathOf("trace.txt"));
    ASSERT_TRUE(late.open(QIODevice::WriteOnly));
    late.close();
    commands.clear();
    button("traceStart")->click();
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_EQ(feedbackText(), QString::fromUtf8(kExistingFile));
    // A refused Start sends nothing, so there is no answer to wait for, and the button must stay
    // usable.
    EXPECT_TRUE(button("traceStart")->isEnabled());

    // An accepted new name clears the old message and lets Start through, with the completed path
    // in the command.
    prompts.fileAnswers = {pathOf("new")};
    button("traceFilePick")->click();
    EXPECT_TRUE(feedbackText().isEmpty());
    button("traceStart")->click();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].captureFilePath, pathOf("new.tsv"));
}

TEST_F(TraceDialogTest, ExportAsksForANewFile)
{
    TraceSnapshot snapshot = traceSnapshot(5);
    dialog.setTraceData(snapshot);
    ASSERT_TRUE(button("traceExport")->isEnabled());
    commands.clear();
    // An empty answer ends the export before a command is sent. The button stays usable, as the
    // second click below shows.
    prompts.fileAnswers = {QString()};
    button("traceExport")->click();
    EXPECT_TRUE(commands.isEmpty());
    prompts.fileAnswers = {pathOf("buffer")};
    button("traceExport")->click();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].action, DebugTraceCommand::Export);
    EXPECT_EQ(commands[0].exportFilePath, pathOf("buffer.tsv"));
    EXPECT_EQ(prompts.fileRequests.last().title, QStringLiteral("Экспорт буфера трассы"));
    EXPECT_TRUE(prompts.fileRequests.last().directory.isEmpty());
    // Export waits for a snapshot just as Start does.
    EXPECT_FALSE(button("traceExport")->isEnabled());

    // The answer has arrived, but a busy writer still blocks Export. Once the writer is free, an
    // empty buffer blocks it as well.
    snapshot.writerBusy = true;
    dialog.setTraceData(snapshot);
    EXPECT_FALSE(button("traceExport")->isEnabled());
    snapshot.writerBusy = false;
    snapshot.recordCount = 0;
    dialog.setTraceData(snapshot);
    EXPECT_FALSE(button("traceExport")->isEnabled());
}

TEST_F(TraceDialogTest, FeedbackStaysUntilReplacedOrTheTraceBecomesAvailable)
{
    TraceSnapshot snapshot = traceSnapshot();
    snapshot.available = false;
    snapshot.message = QStringLiteral("Загрузка…");
    dialog.setTraceData(snapshot);
    EXPECT_EQ(feedbackText(), snapshot.message);
    // An empty message in a later snapshot does not erase the line; otherwise the next update
    // would wipe the text before it could be read.
    snapshot.message.clear();
    dialog.setTraceData(snapshot);
    EXPECT_EQ(feedbackText(), QStringLiteral("Загрузка…"));
    // The change from unavailable to available clears the line even though the snapshot brings no
    // message of its own.
    snapshot.available = true;
    dialog.setTraceData(snapshot);
    EXPECT_TRUE(feedbackText().isEmpty());
    EXPECT_TRUE(label("traceFeedback")->isHidden());
    snapshot.message = QStringLiteral("Выбранный процессор недоступен.");
    dialog.setTraceData(snapshot);
    EXPECT_EQ(feedbackText(), snapshot.message);
    snapshot.message.clear();
    dialog.setTraceData(snapshot);
    EXPECT_EQ(feedbackText(), QStringLiteral("Выбранный процессор недоступен."));
    // Starting a capture is the other event here that clears an old message.
    button("traceStart")->click();
    EXPECT_TRUE(feedbackText().isEmpty());
}

TEST_F(TraceDialogTest, TheExceptionStopBoxWaitsForItsSnapshot)
{
    TraceSnapshot snapshot = traceSnapshot();
    dialog.setTraceData(snapshot);
    QCheckBox* stop = box("traceExceptions");
    ASSERT_TRUE(stop->isEnabled());
    commands.clear();
    stop->click();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].action, DebugTraceCommand::ExceptionStop);
    EXPECT_TRUE(commands[0].enabled);
    // The click asks for the stop but does not tick the box. The box shows the state last reported
    // by a snapshot, and it is locked until the next one arrives.
    EXPECT_FALSE(stop->isChecked());
    EXPECT_FALSE(stop->isEnabled());

    // Armed on a core that no longer offers the stop: it can be disarmed.
    snapshot.exceptionStopArmed = true;
    snapshot.exceptionStopSupported = false;
    dialog.setTraceData(snapshot);
    EXPECT_TRUE(stop->isChecked());
    EXPECT_TRUE(stop->isEnabled());
    stop->click();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_FALSE(commands[1].enabled);

    // Neither armed nor supported leaves nothing to switch, so the box is disabled.
    snapshot.exceptionStopArmed = false;
    dialog.setTraceData(snapshot);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(commands.size(), 2) << "programmatic changes send nothing";
}

TEST_F(TraceDialogTest, AnExceptionReportNamesCpuKindAndSite)
{
    TraceSnapshot snapshot = traceSnapshot(128);
    snapshot.cpus = {mainCpu(), mainCpu(1)};
    snapshot.capturedCpus = snapshot.cpus;
    snapshot.exceptionNumber = 1;
    snapshot.exceptionSequence = 40;
    // CPU ids hold the console times 256 plus the processor: 1 * 256 + 1 = 257 is console B's main
    // 68000. Its 24 address bits give six hex digits, so 0x1234 is shown as $001234.
    snapshot.exceptionCpu = 257;
    snapshot.exceptionVector = 4;
    snapshot.exceptionAddress = 0x1234;
    snapshot.exceptionHandler = 0xABCDE;
    dialog.setTraceData(snapshot);
    QLabel* line = label("traceException");
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Консоль B · Main 68000 · Недопустимая инструкция (вектор 4) · "
                                           "Команда: $001234 · Обработчик: $0ABCDE"));
    EXPECT_EQ(currentSequence(), 40u);
    // A standing exception report blocks Export although 128 records are held. Clear stays
    // available, and Export returns at the end of the test when the report is gone.
    EXPECT_FALSE(button("traceExport")->isEnabled());
    EXPECT_TRUE(button("traceClear")->isEnabled());

    // The same report again leaves the user's row alone.
    table()->selectRow(5);
    dialog.setTraceData(snapshot);
    // Row 5 holds sequence 6, as numbering starts at 1. The exception number has not changed, so
    // the selection does not jump back to 40.
    EXPECT_EQ(currentSequence(), 6u);

    // The number and row of the exception stay the same while vector and CPU change, so the text
    // must follow the snapshot and not just new reports. CPU 8 is in neither list: its name is
    // empty, and the line starts with the separator.
    const struct {
        quint32 vector;
        quint32 cpu;
        const char* text;
    } cases[] = {
        {11, 1, "Main 68000 · F-line (вектор 11) · Команда: $001234 · Обработчик: $0ABCDE"},
        {3, 8, " · Ошибка адреса (вектор 3) · Команда: $001234 · Обработчик: $0ABCDE"},
    };
    for (const auto& c : cases) {
        snapshot.exceptionVector = c.vector;
        snapshot.exceptionCpu = c.cpu;
        dialog.setTraceData(snapshot);
        EXPECT_EQ(line->text(), QString::fromUtf8(c.text));
    }
    // The name contains what QString::arg treats as place markers. It must come out unchanged, so
    // the name must not be put in before a later arg call that would fill its markers. It also
    // shows that the captured CPUs are asked before the listed ones.
    snapshot.capturedCpus = {cpuTarget(CpuMain68000, 24, "%3 %5")};
    snapshot.exceptionCpu = CpuMain68000;
    dialog.setTraceData(snapshot);
    EXPECT_EQ(line->text(),
              QStringLiteral("%3 %5 · Ошибка адреса (вектор 3) · Команда: $001234 · Обработчик: $0ABCDE"));

    // Exception number 0 means there is no report, whatever the other exception fields still hold.
    snapshot.exceptionNumber = 0;
    dialog.setTraceData(snapshot);
    EXPECT_FALSE(line->isVisible());
    EXPECT_TRUE(button("traceExport")->isEnabled());
}

TEST_F(TraceDialogTest, ANewExceptionSelectsItsRowOnce)
{
    TraceSnapshot snapshot = traceSnapshot(128);
    snapshot.exceptionNumber = 1;
    snapshot.exceptionSequence = 3;
    snapshot.exceptionCpu = 1;
    dialog.setTraceData(snapshot);
    EXPECT_EQ(currentSequence(), 3u);
    // Sequence 3 is row 2, near the top of 128 rows. Selecting it is not enough: it must also be
    // scrolled into view, against the rule that a new capture starts at the bottom.
    EXPECT_TRUE(table()->visualRect(model()->index(2, 0)).intersects(table()->viewport()->rect()));
    table()->selectRow(100);
    // A higher exception number marks a new report, which takes the selection away from the row
    // the user picked.
    snapshot.exceptionNumber = 2;
    snapshot.exceptionSequence = 30;
    dialog.setTraceData(snapshot);
    EXPECT_EQ(currentSequence(), 30u);
}

TEST_F(TraceDialogTest, ABottomViewFollowsAndAScrolledViewKeepsItsTopRow)
{
    dialog.setTraceData(traceSnapshot(256, 1));
    // Without something to scroll, atBottom would hold trivially and the checks after it would
    // prove nothing.
    ASSERT_GT(table()->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(atBottom()) << "a new capture starts at the bottom";
    // The same capture, ten records further: rows now run from 11 to 266, and a view at the bottom
    // moves along with them.
    dialog.setTraceData(traceSnapshot(256, 11));
    EXPECT_TRUE(atBottom());
    EXPECT_EQ(model()->rowAt(255).record.sequence, 266u);

    table()->selectRow(120);
    // Scrolled after selecting, because selecting a row may itself move the view. Row 100 is
    // sequence 11 + 100 = 111, and the selected row 120 is 131.
    table()->scrollTo(model()->index(100, 0), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(topSequence(), 111u);
    // The window of rows moves to 21 to 276, so sequence 111 goes from row 100 to row 90 and 131
    // from row 120 to 110. View and selection must follow the sequence numbers, not the row
    // numbers.
    dialog.setTraceData(traceSnapshot(256, 21));
    EXPECT_FALSE(atBottom());
    EXPECT_EQ(topSequence(), 111u);
    EXPECT_EQ(currentSequence(), 131u);

    // The top row gone: the view stays where it is.
    table()->scrollToTop();
    dialog.setTraceData(traceSnapshot(256, 31));
    EXPECT_FALSE(atBottom());
    EXPECT_EQ(currentSequence(), 131u);

    // A different capture number drops the kept position, and the view starts at the bottom again.
    dialog.setTraceData(traceSnapshot(256, 41, 2));
    EXPECT_TRUE(atBottom()) << "another capture";
}

TEST_F(TraceDialogTest, DoubleClickingAnExecRowShowsItsAddress)
{
    TraceSnapshot snapshot = traceSnapshot();
    snapshot.cpus = {mainCpu(), mainCpu(1)};
    snapshot.capturedCpus = snapshot.cpus;
    DebugTraceRow exec = execRow(1, CpuMain68000, 0x1A2B);
    // The target id is built from instance and cpu, so this record must lead to 1 * 256 + 1 = 257.
    exec.record.instance = 1;
    // The VDP write has the same address as the EXEC row, so its silence shows that the kind of
    // the event decides.
    snapshot.rows = {exec, traceRow(2, kVdpWrite, CpuMain68000, 0x1A2B), execRow(3, CpuZ80, 0x38)};
    dialog.setTraceData(snapshot);
    QSignalSpy navigations(&dialog, &TraceDialog::navigateRequested);
    doubleClickRow(0);
    ASSERT_EQ(navigations.size(), 1);
    EXPECT_EQ(navigations[0][0].toUInt(), 257u);
    EXPECT_EQ(navigations[0][1].toUInt(), 0x1A2Bu);
    doubleClickRow(1);
    EXPECT_EQ(navigations.size(), 1) << "a VDP write";
    doubleClickRow(2);
    ASSERT_EQ(navigations.size(), 2);
    EXPECT_EQ(navigations[1][0].toUInt(), CpuZ80);
    EXPECT_EQ(navigations[1][1].toUInt(), 0x38u);

    // Addresses recorded for other content do not fit the current game, so even an EXEC row must
    // not navigate.
    snapshot.historyMatchesGame = false;
    dialog.setTraceData(snapshot);
    doubleClickRow(0);
    EXPECT_EQ(navigations.size(), 2) << "records of other content";
}

TEST_F(TraceDialogTest, TheWindowAndItsTable)
{
    EXPECT_EQ(dialog.objectName(), QStringLiteral("traceDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Трассировка"));
    EXPECT_FALSE(dialog.isModal());
    EXPECT_FALSE(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint));
    QSpinBox* memory = child<QSpinBox>(QStringLiteral("traceMemoryMiB"));
    EXPECT_EQ(memory->minimum(), 1);
    EXPECT_EQ(memory->maximum(), 64);
    EXPECT_EQ(memory->value(), 16);
    EXPECT_EQ(memory->suffix(), QStringLiteral(" МиБ"));
    EXPECT_EQ(cpuBox()->accessibleName(), QStringLiteral("Процессор"));
    EXPECT_TRUE(pathField()->isReadOnly());
    for (const char* name : {"traceStart", "traceStop", "traceClear", "traceExport"})
        EXPECT_FALSE(button(name)->autoDefault()) << name;
    const char* groups[] = {"Инструкции", "VDP", "DMA", "IRQ", "Диск", "Link Cable", "Банки"};
    // The box names use the bit value, not the position: group 3 is traceFilter8, and the last
    // one, group 6, is traceFilter64.
    for (int group = 0; group < 7; ++group)
        EXPECT_EQ(box(qPrintable(QStringLiteral("traceFilter%1").arg(1 << group)))->text(),
                  QString::fromUtf8(groups[group]));
    // No snapshot has been given yet, so these are the window's starting values: no messages,
    // trace unavailable and Start off.
    EXPECT_FALSE(label("traceException")->isVisible());
    EXPECT_FALSE(label("traceFeedback")->isVisible());
    EXPECT_EQ(label("traceStatus")->text(), QStringLiteral("Трассировка недоступна"));
    EXPECT_FALSE(button("traceStart")->isEnabled());
    QTableView* events = table();
    EXPECT_EQ(events->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(events->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(events->verticalHeader()->isVisible());
    EXPECT_EQ(events->verticalHeader()->defaultSectionSize(), events->fontMetrics().height() + 7);
    EXPECT_EQ(events->horizontalHeader()->sectionSize(2), 205);
}

// The master clock column holds every value whole, from the first count of
// some hours to a count that has grown past it.
TEST_F(TraceDialogTest, TheClockColumnHoldsItsWidestValue)
{
    QTableView* events = table();
    // QTableView declares sizeHintForColumn as protected, while it is public in QAbstractItemView,
    // so the call goes through the base type.
    const QAbstractItemView* view = events;
    quint64 first = 1;
    for (const qint64 clock : {Q_INT64_C(193456789012), Q_INT64_C(123456789012345678)}) {
        TraceSnapshot snapshot = traceSnapshot(3, first);
        // The second snapshot is numbered 4 to 6 instead of 1 to 3. With equal first and last
        // sequences the model would keep its old rows, and the new clock in the middle row would
        // not be shown.
        first += 3;
        snapshot.rows[1].record.event.mclk = clock;
        snapshot.rows[1].record.event.flags |= 1u; // quantised
        dialog.setTraceData(snapshot);
        // Confirms that the model took the new row before the width is measured. The mark for
        // quantised time adds a character to the text, which makes it the widest form.
        ASSERT_EQ(model()->data(model()->index(1, 1)).toString(), QStringLiteral("~") + QString::number(clock));
        EXPECT_GE(events->columnWidth(1), view->sizeHintForColumn(1)) << clock;
    }
}

} // namespace
