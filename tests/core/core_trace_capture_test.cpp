// Trace captures on the stand-in core: the history and its rows, the
// processor filter and binding across the link cable, discontinuity
// records, and captures streamed to a file.
#include "standin_debugger_test.h"

#include "core/debug_trace_buffer.h"
#include "debug/debug_trace_types.h"
#include "support/standin_module.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace {

constexpr quint32 kMain = CpuMain68000;
// A processor number has the console in the bits from 8 up and the processor in the low byte.
// 0x100 is the console at the other end of the link cable, and 0x200 would be a third one, which a
// test below expects to be refused.
constexpr quint32 kPeerMain = 0x100 | kMain;

// Action 1 starts a capture. events is a bit mask: 1 for instructions, 2 for VDP writes, 3 for
// both. An empty file path keeps the records in the history only.
DebugTraceCommand startCommand(quint32 cpuFilter, quint32 events, quint32 historyMiB = 1, const QString& file = {})
{
    DebugTraceCommand command;
    command.action = 1;
    command.cpuFilter = cpuFilter;
    command.events = events;
    command.historyMiB = historyMiB;
    command.captureFilePath = file;
    return command;
}

// For the actions that need no settings: 2 stops and 3 clears the history. Action 4 exports, and
// the caller adds exportFilePath to it.
DebugTraceCommand actionCommand(quint32 action)
{
    DebugTraceCommand command;
    command.action = action;
    return command;
}

TraceEvent execEvent(quint32 address)
{
    TraceEvent event;
    event.cpu = kMain;
    event.kind = 1;
    event.address = address;
    // The first byte is what shows up in the decoded text, which for these events is op.10.
    event.instructionBytes[0] = 0x10;
    event.instructionLength = 20; // more than the record holds: decoded from 16
    return event;
}

// Log lines of one call, after the frame number that begins each line.
size_t countLines(const std::vector<std::string>& lines, const std::string& call)
{
    // Matches a prefix of the call, so a short text counts every call of an entry point and a
    // longer one only those with the given arguments and result. Lines without a space are left
    // out.
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        const size_t space = line.find(' ');
        return space != std::string::npos && line.compare(space + 1, call.size(), call) == 0;
    }));
}

// Commands go through the host's debugger as they would in use. Events come either from feed, with
// a known number and known addresses, or from real frames run by runFrames.
class TraceCaptureTest : public StandInDebuggerTest {
protected:
    bool trace(const DebugTraceCommand& command, QString* messageOut = nullptr)
    {
        QString message;
        const bool ok = host().debugger().applyTraceCommand(command, message);
        if (messageOut)
            *messageOut = message;
        return ok;
    }
    // Dereferences the debugger's pointer without a check, so call it after a start command, as
    // the tests here do.
    DebugTraceBuffer& buffer() { return *host().debugger().traceBuffer(); }
    // Hands events to the trace callback as the core would.
    void feed(quint32 count, quint32 instance = 0)
    {
        // Event i gets address 0x200 + 2 * i, so on a fresh capture record n has address 0x200 + 2
        // * (n - 1). Each call of feed begins again at 0x200.
        for (quint32 i = 0; i < count; ++i) {
            const TraceEvent event = execEvent(0x200 + 2 * i);
            // The event is a local that ends with this turn of the loop, so the buffer must copy
            // it during the call. The context tells the callback which console the event belongs
            // to.
            DebugTraceBuffer::traceEventCallback(buffer().bindingContext(instance), &event);
        }
    }
    // Building a snapshot may call the core's decoder for the rows, which shows in the module log.
    // Tests that count decodes therefore control how many snapshots they take.
    TraceSnapshot snapshot() { return host().debugger().buildTraceSnapshot(); }
    void runFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            host().runFrame(true, true);
    }
    // The file is written in the background and may be unfinished when the stop command returns,
    // so tests wait here before reading it. The wait ends after 20 seconds at most, and the check
    // then reports a writer that is still busy.
    void waitForWriter()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (snapshot().writerBusy && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(snapshot().writerBusy);
    }

    StandInModule module;
};

TEST_F(TraceCaptureTest, TheNewest256RecordsAreShownAndDecodedOnce)
{
    ASSERT_TRUE(trace(startCommand(kMain, 1)));
    // 300 records and 256 rows leave out the oldest 44, so the rows run from sequence 45 to 300.
    feed(300);
    module.clearLog();
    TraceSnapshot view = snapshot();
    EXPECT_TRUE(view.capturing);
    EXPECT_EQ(view.recordCount, 300u);
    EXPECT_EQ(view.droppedCount, 0u);
    EXPECT_EQ(view.capacity, 11915u);
    ASSERT_EQ(view.rows.size(), 256);
    EXPECT_EQ(view.rows.first().record.sequence, 45u);
    EXPECT_EQ(view.rows.last().record.sequence, 300u);
    EXPECT_EQ(view.rows.last().text, QStringLiteral("op.10"));
    EXPECT_EQ(countLines(module.logLines(), "retro_vimocorvisio_trace_decode_v1 1 0x"), 256u);
    EXPECT_EQ(countLines(module.logLines(), "retro_vimocorvisio_trace_decode_v1 1 0x200 16 -> 1"), 0u)
        << "record 1 is no longer shown";
    // Address 0x2FE belongs to record 128, as (0x2FE - 0x200) / 2 + 1 = 128, which lies within the
    // rows shown.
    EXPECT_GE(countLines(module.logLines(), "retro_vimocorvisio_trace_decode_v1 1 0x2FE 16 -> 1"), 1u)
        << "the length of 20 is read as 16";

    module.clearLog();
    view = snapshot();
    EXPECT_EQ(view.rows.size(), 256);
    EXPECT_EQ(countLines(module.logLines(), "retro_vimocorvisio_trace_decode_v1"), 0u) << "the rows are reused";
    // One more record moves the rows on to 46 to 301 and all 256 are decoded again. Rows are
    // reused only when nothing has been added.
    feed(1);
    view = snapshot();
    EXPECT_EQ(view.rows.last().record.sequence, 301u);
    EXPECT_EQ(countLines(module.logLines(), "retro_vimocorvisio_trace_decode_v1"), 256u);

    // A clear empties the history without stopping the capture. The one event after it gets 302,
    // as 301 was the last number given out.
    ASSERT_TRUE(trace(actionCommand(3)));
    EXPECT_TRUE(snapshot().capturing);
    EXPECT_TRUE(snapshot().rows.isEmpty());
    feed(1);
    EXPECT_EQ(snapshot().rows.last().record.sequence, 302u) << "a clear keeps counting sequences";
}

TEST_F(TraceCaptureTest, OneMebibyteHoldsElevenThousandRecordsAndOneMoreIsDropped)
{
    ASSERT_TRUE(trace(startCommand(kMain, 1)));
    // Fills the history to its last place without a loss. recordCount goes on counting everything
    // received, so what is still held is recordCount minus droppedCount: 11916 - 1 = 11915.
    feed(11915);
    EXPECT_EQ(snapshot().droppedCount, 0u);
    feed(1);
    const TraceSnapshot view = snapshot();
    EXPECT_EQ(view.recordCount, 11916u);
    EXPECT_EQ(view.droppedCount, 1u);
}

TEST_F(TraceCaptureTest, StartRefusalsLeaveARunningCaptureRunning)
{
    ASSERT_TRUE(trace(startCommand(kMain, 1)));
    feed(3);
    struct Case {
        DebugTraceCommand command;
        const char* message;
    };
    // Sizes just outside 1 to 64 MiB, the other console without a cable, a third console, and an
    // empty event mask.
    const Case cases[] = {
        {startCommand(kMain, 1, 0), "Выберите размер истории от 1 до 64 МиБ."},
        {startCommand(kMain, 1, 65), "Выберите размер истории от 1 до 64 МиБ."},
        {startCommand(kPeerMain, 1), "Выбранный процессор недоступен."},
        {startCommand(0x200 | kMain, 1), "Выбранный процессор недоступен."},
        {startCommand(kMain, 0), "Выберите события для трассировки."},
    };
    for (const Case& c : cases) {
        QString message;
        EXPECT_FALSE(trace(c.command, &message));
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        // These commands are checked before the running capture is touched, so it goes on with its
        // three records.
        EXPECT_TRUE(snapshot().capturing) << c.message;
        EXPECT_EQ(snapshot().recordCount, 3u);
    }

    // The core now offers instructions only. Asking for VDP writes alone leaves no event to trace,
    // which gives the same message as an empty mask.
    ASSERT_EQ(module.control("trace_caps=1"), 1);
    QString message;
    EXPECT_FALSE(trace(startCommand(kMain, 2), &message));
    EXPECT_EQ(message, QStringLiteral("Выберите события для трассировки."));
    // Here the command itself is valid and the core refuses the binding. The old capture has been
    // stopped by that point, so unlike the refusals above this one leaves no capture running.
    ASSERT_EQ(module.control("trace_caps=3;trace_bind_refuse=1"), 2);
    EXPECT_FALSE(trace(startCommand(kMain, 3), &message));
    EXPECT_EQ(message, QStringLiteral("Ядро не смогло включить трассировку."));
    EXPECT_FALSE(snapshot().capturing);
}

// Three frames streamed to a file: every record reaches it, EXEC rows of
// the Main 68000 and VDP writes of device 1, and mclk past 2^32 printed whole.
TEST_F(TraceCaptureTest, FramesRecordInstructionsAndVdpWritesWithTheirFrameNumbers)
{
    const QString path = data.filePath(QStringLiteral("frames.tsv"));
    ASSERT_TRUE(trace(startCommand(kMain, 3, 16, path)));
    runFrames(3);
    const TraceSnapshot view = snapshot();
    ASSERT_FALSE(view.rows.isEmpty());
    // The rows are the newest 256 records, and the third frame alone has more than enough to fill
    // them.
    for (const DebugTraceRow& row : view.rows)
        EXPECT_EQ(row.record.frame, 3u);
    ASSERT_TRUE(trace(actionCommand(2)));
    waitForWriter();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Three header lines and the closing line make up the 4. The count was taken before the stop,
    // so this also shows that stopping adds no record of its own.
    ASSERT_EQ(quint64(lines.size()), view.recordCount + 4);
    EXPECT_EQ(lines.last(), QStringLiteral("# complete"));
    std::map<QString, int> kinds;
    bool wideClock = false;
    // Begins after the three header lines and ends before the closing line. The columns used are 1
    // for the frame, 4 for the clock, 6 for the processor, 7 for the kind and 8 for the device.
    for (qsizetype i = 3; i + 1 < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 15) << lines[i].toStdString();
        ++kinds[fields[7]];
        if (fields[7] == QStringLiteral("EXEC"))
            EXPECT_EQ(fields[6], QStringLiteral("1"));
        else
            EXPECT_EQ(fields[8], QStringLiteral("1")) << "VDP writes come from device 1";
        // Only a clock written with more than 32 bits can exceed 2^32, so one such value in frame
        // 3 proves that the upper part is not cut off.
        if (fields[1] == QStringLiteral("3"))
            wideClock = wideClock || fields[4].toULongLong() > (quint64(1) << 32);
    }
    EXPECT_GT(kinds[QStringLiteral("EXEC")], 0);
    EXPECT_GT(kinds[QStringLiteral("VDP_WRITE")], 0);
    // Exactly two kinds: no discontinuity record may appear during plain running.
    EXPECT_EQ(kinds.size(), 2u);
    EXPECT_TRUE(wideClock);
}

TEST_F(TraceCaptureTest, ASoftResetAddsADiscontinuityRecordAndHiddenFramesAddNothing)
{
    ASSERT_TRUE(trace(startCommand(kMain, 1, 16)));
    runFrames(1);
    const quint64 before = snapshot().recordCount;
    // A reset adds one record of kind 9, with value 1, and raises the epoch from 0 to 1, so
    // records from before and after it can be told apart.
    host().reset();
    TraceSnapshot view = snapshot();
    ASSERT_EQ(view.recordCount, before + 1);
    // Refers to a row inside view, so it must not be used once view is assigned again further
    // down.
    const DebugTraceRecord& mark = view.rows.last().record;
    EXPECT_EQ(mark.event.kind, 9u);
    EXPECT_EQ(mark.event.value, 1u);
    EXPECT_EQ(mark.epoch, 1u);
    EXPECT_EQ(view.epoch, 1u);
    EXPECT_EQ(mark.sequence, before + 1);

    // While video is suppressed, neither the two frames nor the reset may leave a trace: the
    // record count and the epoch both stay as they were.
    host().beginVideoSuppression();
    runFrames(2);
    host().reset();
    host().endVideoSuppression();
    view = snapshot();
    EXPECT_EQ(view.recordCount, before + 1) << "hidden frames and their discontinuities add no records";
    EXPECT_EQ(view.epoch, 1u);
    runFrames(1);
    EXPECT_GT(snapshot().recordCount, before + 1) << "the next ordinary frame binds again";
    EXPECT_EQ(snapshot().rows.last().record.epoch, 1u);
}

TEST_F(TraceCaptureTest, ABindingRefusedAtAFrameStartEndsTheCaptureWithTheStatus)
{
    ASSERT_TRUE(trace(startCommand(kMain, 1, 16)));
    runFrames(1);
    const QByteArray state = host().serializeState();
    ASSERT_FALSE(state.isEmpty());
    // The refusal is set only now, after the start and one frame have bound without trouble, so it
    // can strike only when the next frame begins. Restoring the state is what makes a new binding
    // necessary.
    ASSERT_EQ(module.control("trace_bind_refuse=1"), 1);
    ASSERT_TRUE(host().unserializeState(state));
    runFrames(1);
    const TraceSnapshot view = snapshot();
    EXPECT_FALSE(view.capturing);
    EXPECT_EQ(view.message, QStringLiteral("Трассировка остановлена: выбранное устройство больше недоступно."));
    // The last record is a discontinuity again, kind 9 as after a reset but with value 3 where a
    // reset has 1. No instruction of the refused frame follows it.
    EXPECT_EQ(view.rows.last().record.event.kind, 9u);
    EXPECT_EQ(view.rows.last().record.event.value, 3u);
}

TEST_F(TraceCaptureTest, ThePeersMainProcessorIsTracedAloneWhileVdpWritesComeFromBoth)
{
    QString error;
    ASSERT_TRUE(host().setLinkCable(true, &error)) << error.toStdString();
    ASSERT_TRUE(host().peer);
    // The primary console is asked for VDP writes only, and not at all when
    // only instructions are traced.
    module.clearLog();
    ASSERT_TRUE(trace(startCommand(kPeerMain, 1, 16), &error)) << error.toStdString();
    EXPECT_EQ(countLines(module.logLines(), "retro_vimocorvisio_trace_bind_v1 1 0x0 0x0 -> 1"), 2u)
        << "the releases of the stop and of the start";
    EXPECT_EQ(countLines(module.logLines(), "retro_vimocorvisio_trace_bind_v1"), 2u) << "no binding of its own";
    module.clearLog();
    ASSERT_TRUE(trace(startCommand(kPeerMain, 3, 16), &error)) << error.toStdString();
    // The two numbers are the processor filter and the event mask: no processor, and 2 for VDP
    // writes. The primary console therefore adds no instructions of its own.
    EXPECT_EQ(countLines(module.logLines(), "retro_vimocorvisio_trace_bind_v1 1 0x0 0x2 -> 1"), 1u);
    runFrames(2);
    TraceSnapshot view = snapshot();
    ASSERT_FALSE(view.rows.isEmpty());
    std::set<quint32> vdpInstances;
    bool peerExec = false;
    for (const DebugTraceRow& row : view.rows) {
        if (row.record.event.kind == 1) {
            // Puts the processor number together again from console and processor, so it can be
            // compared with the filter that was asked for.
            EXPECT_EQ(row.record.instance * 256 + row.record.event.cpu, kPeerMain);
            peerExec = true;
        } else if (row.record.event.kind == 2) {
            vdpInstances.insert(row.record.instance);
        }
    }
    EXPECT_TRUE(peerExec);
    // The rows hold the newest records only: look for both consoles' VDP
    // writes through a capture of VDP writes alone.
    ASSERT_TRUE(trace(startCommand(kPeerMain, 2, 16), &error)) << error.toStdString();
    runFrames(1);
    for (const DebugTraceRow& row : snapshot().rows)
        vdpInstances.insert(row.record.instance);
    EXPECT_EQ(vdpInstances, (std::set<quint32> {0, 1}));

    // The peer goes while its processor is traced: its binding is let go
    // first, and the next frame start ends the capture.
    ASSERT_TRUE(trace(startCommand(kPeerMain, 3, 16), &error));
    // The handle on the other console's module is taken before the cable goes, because the release
    // is logged during disconnectLinkCable and read after it.
    StandInModule peerModule("vcstandin", true);
    peerModule.clearLog();
    host().disconnectLinkCable();
    EXPECT_GE(countLines(peerModule.logLines(), "retro_vimocorvisio_trace_bind_v1 1 0x0 0x0"), 1u);
    // Disconnecting does not end the capture by itself. That happens when the next frame looks for
    // the processor and does not find it.
    runFrames(1);
    view = snapshot();
    EXPECT_FALSE(view.capturing);
    EXPECT_EQ(view.message, QStringLiteral("Трассировка остановлена: выбранное устройство больше недоступно."));
}

TEST_F(TraceCaptureTest, SwitchingTheCableStopsTheCaptureAndEmptiesTheHistory)
{
    ASSERT_TRUE(trace(startCommand(kMain, 1, 16)));
    runFrames(1);
    QString error;
    // Plugging in and unplugging are both covered. Each pass starts a new capture, since the
    // switch in the pass before has ended the last one.
    for (const bool on : {true, false}) {
        ASSERT_TRUE(trace(startCommand(kMain, 1, 16), &error)) << error.toStdString();
        runFrames(1);
        ASSERT_GT(snapshot().recordCount, 0u);
        ASSERT_TRUE(host().setLinkCable(on, &error)) << error.toStdString();
        runFrames(1);
        const TraceSnapshot view = snapshot();
        EXPECT_FALSE(view.capturing);
        EXPECT_EQ(view.recordCount, 0u);
        EXPECT_TRUE(view.rows.isEmpty());
        // An empty message sets this apart from a capture that ended because its device was gone:
        // switching the cable is not reported as a fault.
        EXPECT_EQ(view.message, QString());
    }
}

TEST_F(TraceCaptureTest, AFileCaptureStreamsEveryRecordAndAnExportWaitsForIt)
{
    const QString path = data.filePath(QStringLiteral("capture.tsv"));
    ASSERT_TRUE(trace(startCommand(kMain, 1, 1, path)));
    feed(1000);
    QString message;
    // An export is refused while the capture is still writing its own file.
    EXPECT_FALSE(trace([&] {
        DebugTraceCommand command = actionCommand(4);
        command.exportFilePath = data.filePath(QStringLiteral("export.tsv"));
        return command;
    }(), &message));
    EXPECT_EQ(message, QStringLiteral("Дождитесь окончания записи файла трассы."));
    ASSERT_TRUE(trace(actionCommand(2)));
    waitForWriter();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 1000 records, three header lines and the closing line.
    ASSERT_EQ(lines.size(), 1004);
    EXPECT_EQ(lines[1], QStringLiteral("# game\t") + host().gameName);
    EXPECT_EQ(lines.last(), QStringLiteral("# complete"));
    EXPECT_EQ(snapshot().filePath, path);

    DebugTraceCommand exportCommand = actionCommand(4);
    exportCommand.exportFilePath = data.filePath(QStringLiteral("export.tsv"));
    // The same request is accepted once the capture file is complete. The export goes through the
    // writer as well, so a second wait is needed before its result can be checked.
    EXPECT_TRUE(trace(exportCommand, &message)) << message.toStdString();
    waitForWriter();
    EXPECT_EQ(snapshot().message, QString());
    EXPECT_TRUE(QFile::exists(exportCommand.exportFilePath));
}

// Does without the fixture, because the host has to be destroyed in the middle of the test.
TEST(TraceCaptureHost, DestroyingTheHostMidCaptureLeavesTheTrailerOnDisk)
{
    // Declared outside the inner block so that the folder, and the file in it, outlive the host.
    QTemporaryDir data;
    const QString path = data.filePath(QStringLiteral("capture.tsv"));
    {
        StandInConsole standIn(data.path());
        ASSERT_TRUE(standIn.loadGame(vcstandin::buildToyRom(vcstandin::RomRecipe {})));
        QString message;
        ASSERT_TRUE(standIn.host.debugger().applyTraceCommand(startCommand(kMain, 3, 16, path), message));
        for (int i = 0; i < 3; ++i)
            standIn.host.runFrame(true, true);
    }
    // Read straight after the block without any waiting: the host's destructor must have finished
    // the file by the time it returns, although no stop command was given.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The newline in front makes sure that the closing line stands on its own and does not follow
    // a half-written record.
    EXPECT_TRUE(bytes.endsWith("\n# complete\n"));
    // More than 1000 lines show that the records were written out too, not just the header and the
    // closing line.
    EXPECT_GT(bytes.count('\n'), 1000);
}

} // namespace
