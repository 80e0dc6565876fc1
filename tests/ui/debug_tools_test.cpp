// The inspector windows in the main window: the merged inspection request
// and its timing, the answers handed out, the refusals, the trace and
// coverage polls, memory writes and the layer and channel controls.
#include "debug/ui/debug_coverage_dialog.h"
#include "debug/ui/debug_audio_dialog.h"
#include "debug/ui/debug_heading_text.h"
#include "debug/ui/debug_graphics_dialog.h"
#include "debug/ui/debug_memory_dialog.h"
#include "debug/ui/debug_watch_dialog.h"
#include "debug/ui/trace_dialog.h"
#include "tests/ui/window_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

namespace {

// Starts each test with a loaded game and a recording port. Tests play the emulation's side by
// queueing a snapshot in the port and emitting the matching signal, then look at what was posted
// or shown.
class DebugToolsTest : public WindowFixture {
protected:
    void SetUp() override
    {
        createWindow();
        loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
        // Runs the refresh queued by loading, so that its requests are not counted in the test.
        QTest::qWait(0);
    }

    // Gives null as long as the window has not been created, which tests also use to see whether
    // it exists.
    template <typename Dialog>
    Dialog* find() const
    {
        return window->findChild<Dialog*>();
    }

    // Opens a window from its menu entry and lets the queued refresh run.
    void open(const QString& entry)
    {
        // A failed ASSERT leaves only this helper, not the calling test, so tests that need the
        // window check the result of find() as well.
        QAction* menuEntry = action(entry);
        ASSERT_NE(menuEntry, nullptr) << entry.toStdString();
        ASSERT_TRUE(menuEntry->isEnabled()) << entry.toStdString();
        menuEntry->trigger();
        QTest::qWait(0);
    }

    // The defaults offer video layers 0 to 4 (0x1F) and audio channels 0 to 3 (0xF).
    void offerLayers(uint video = 0x1F, qulonglong audio = 0xF)
    {
        emit emulation.debugControlsChanged(video, audio, false);
        QTest::qWait(0);
    }

    static QTabWidget* tabs(QWidget* dialog) { return dialog->findChild<QTabWidget*>(); }

    // Whether any label or heading line of the window reads text.
    static bool shows(const QWidget* dialog, const QString& text)
    {
        // The text may be part of a longer line. Labels and heading lines are searched separately
        // because they are different widget types.
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text().contains(text))
                return true;
        }
        for (const DebugHeadingText* line : dialog->findChildren<DebugHeadingText*>()) {
            if (line->text().contains(text))
                return true;
        }
        return false;
    }

    // Needs at least one posted request. The id and mask are copied from the latest one, so the
    // snapshot counts as current only until another request is posted.
    DebugInspectionSnapshot answerToLast() const
    {
        DebugInspectionSnapshot snapshot;
        snapshot.requestId = port.postedInspections.last().requestId;
        snapshot.captureMask = port.postedInspections.last().captureMask;
        auto info = QSharedPointer<InspectInfoRecord>::create();
        info->version = InspectInfoRecord::kVersion;
        qstrcpy(info->systemName, "Mega Drive");
        snapshot.info = info;
        snapshot.frameNumber = 77;
        return snapshot;
    }

    void deliver(const DebugInspectionSnapshot& snapshot)
    {
        // Queued first, because the window takes the snapshot when the signal arrives.
        port.inspections.push_back(snapshot);
        emit emulation.inspectionReady();
    }

    // Counts by the growth of the list, so it must not be cleared during the wait. The event loop
    // runs meanwhile, which lets the request timer fire.
    int requestsWithin(int ms)
    {
        const qsizetype before = port.postedInspections.size();
        QTest::qWait(ms);
        return int(port.postedInspections.size() - before);
    }
};

TEST_F(DebugToolsTest, TheGraphicsControlPageAsksNothingAndAVideoPageAsksEveryTenthOfASecond)
{
    offerLayers();
    open(QStringLiteral("Графика…"));
    auto* graphics = find<DebugGraphicsDialog>();
    ASSERT_NE(graphics, nullptr);
    // Opening the window may post a request, but then only an empty one.
    EXPECT_TRUE(port.postedInspections.isEmpty() || port.postedInspections.last().captureMask == 0);
    EXPECT_EQ(requestsWithin(250), 0) << "the control page captures nothing";

    tabs(graphics)->setCurrentIndex(1);
    QTest::qWait(0);
    ASSERT_FALSE(port.postedInspections.isEmpty());
    EXPECT_EQ(port.postedInspections.last().captureMask, DebugInspectionPage::Video) << "sent at once";
    // About three ticks fit into 350 ms; asking for two leaves room for a slow machine.
    EXPECT_GE(requestsWithin(350), 2) << "and then every 100 ms";
    const quint64 first = port.postedInspections.at(port.postedInspections.size() - 2).requestId;
    EXPECT_GT(port.postedInspections.last().requestId, first) << "each request has a new id";
}

TEST_F(DebugToolsTest, TenChangesInOnePassSendOneRequestAndAStaleAnswerIsDropped)
{
    open(QStringLiteral("Память…"));
    auto* memory = find<DebugMemoryDialog>();
    ASSERT_NE(memory, nullptr);
    port.postedInspections.clear();
    // The event loop does not turn between these signals, so they can only be merged if the
    // refresh is queued and not sent directly.
    for (int i = 0; i < 10; ++i)
        emit memory->inspectionChanged();
    QTest::qWait(0);
    ASSERT_EQ(port.postedInspections.size(), 1);
    EXPECT_EQ(port.postedInspections.last().captureMask, DebugInspectionPage::Memory);

    // Built while the first request is still the latest. The change that follows posts a second
    // one with a new id, which makes this answer outdated before it is delivered.
    DebugInspectionSnapshot stale = answerToLast();
    emit memory->inspectionChanged();
    QTest::qWait(0);
    stale.errorText = QStringLiteral("stale answer");
    deliver(stale);
    EXPECT_FALSE(shows(memory, stale.errorText)) << "an answer to an older request is ignored";
    DebugInspectionSnapshot current = answerToLast();
    current.errorText = QStringLiteral("current answer");
    deliver(current);
    EXPECT_TRUE(shows(memory, current.errorText));
}

TEST_F(DebugToolsTest, TheWatchWindowBesideTheHardwareTabAsksForWatchesWithoutAPage)
{
    open(QStringLiteral("Память…"));
    // The hardware tab shows no memory page, so a memory request can only come from the watch
    // window opened next.
    tabs(find<DebugMemoryDialog>())->setCurrentIndex(1);
    open(QStringLiteral("Наблюдение памяти…"));
    QTest::qWait(0);
    const DebugInspectionRequest request = port.postedInspections.last();
    // There is one request for all windows, so its mask joins what each needs: Hardware for the
    // tab and Memory for the watches. The page length stays 0, since no window shows a page.
    EXPECT_EQ(request.captureMask, DebugInspectionPage::Hardware | DebugInspectionPage::Memory);
    EXPECT_TRUE(request.directoryWanted);
    EXPECT_EQ(request.pageLength, 0u);
}

TEST_F(DebugToolsTest, HardcoreRefusesInEveryWindowStopsTheTimerAndClearsTheRequest)
{
    offerLayers();
    open(QStringLiteral("Память…"));
    open(QStringLiteral("Графика…"));
    open(QStringLiteral("Звуковые каналы…"));
    // Hidden on purpose: a window shown again later must not present old state as if it were
    // current.
    find<DebugGraphicsDialog>()->hide();
    emit emulation.achievementsHardcoreChanged(true);
    QTest::qWait(0);
    const QString refusal = QStringLiteral("Просмотр состояния недоступен в Hardcore.");
    EXPECT_TRUE(shows(find<DebugMemoryDialog>(), refusal));
    EXPECT_TRUE(shows(find<DebugGraphicsDialog>(), refusal)) << "hidden windows too";
    EXPECT_TRUE(shows(find<DebugAudioDialog>(), refusal));
    // The last request must be an empty one that replaces the previous request; stopping the timer
    // alone would leave that one in force.
    EXPECT_EQ(port.postedInspections.last().captureMask, 0u);
    EXPECT_EQ(port.postedInspections.last().requestId, 0u) << "the default request";
    EXPECT_EQ(requestsWithin(250), 0) << "the timer stopped";
}

TEST_F(DebugToolsTest, LoadingShowsLoadingAndTheNextRequestHasANewId)
{
    open(QStringLiteral("Память…"));
    const quint64 before = port.postedInspections.last().requestId;
    // This only starts the load. The game counts as loading until loadGame completes it below, and
    // the request is withdrawn in between.
    window->openGame(writeFile(QStringLiteral("other.md")), false);
    QTest::qWait(0);
    EXPECT_TRUE(shows(find<DebugMemoryDialog>(), QStringLiteral("Загрузка…")));
    EXPECT_EQ(port.postedInspections.last().captureMask, 0u);
    loadGame(writeFile(QStringLiteral("other.md")), QStringLiteral("other.md"));
    QTest::qWait(0);
    EXPECT_EQ(port.postedInspections.last().captureMask, DebugInspectionPage::Memory);
    // Ids go on rising across games, so a late answer meant for the previous game cannot match a
    // new request.
    EXPECT_GT(port.postedInspections.last().requestId, before);
}

TEST_F(DebugToolsTest, ANetworkRoleAloneDisablesTheDebuggerTraceAndCoverage)
{
    const QStringList entries = {QStringLiteral("Отладчик процессоров…"), QStringLiteral("Трассировка…"),
                                 QStringLiteral("Покрытие кода и данных…")};
    for (const QString& entry : entries)
        EXPECT_TRUE(action(entry)->isEnabled()) << entry.toStdString();
    // Set before the signal, so that the window finds the new mode when it reacts. The game stays
    // loaded and Hardcore stays off, which leaves the network role as the only cause.
    port.networkMode = 2;
    emit emulation.networkRoleChanged(1);
    for (const QString& entry : entries)
        EXPECT_FALSE(action(entry)->isEnabled()) << entry.toStdString();
}

TEST_F(DebugToolsTest, ARefusedWriteIsAnsweredAtOnceAndASessionAnswerRefreshes)
{
    open(QStringLiteral("Память…"));
    auto* memory = find<DebugMemoryDialog>();
    port.refused.insert(QStringLiteral("postMemoryWrite"));
    DebugMemoryWrite write;
    write.domain = 2;
    write.expectedBytes = QByteArray(1, '\0');
    write.newBytes = QByteArray(1, '\x09');
    emit memory->writeRequested(write);
    // The port records the write even though it refuses it, which shows that the window did pass
    // it on.
    EXPECT_EQ(port.postedMemoryWrites.size(), 1);
    EXPECT_TRUE(shows(memory, QStringLiteral("Запись памяти пока недоступна.")));

    // Cleared so that the count below covers only the refresh caused by the finished write.
    port.postedInspections.clear();
    emit emulation.debugMemoryWriteFinished(QString());
    QTest::qWait(0);
    EXPECT_TRUE(shows(memory, QStringLiteral("Байты записаны")));
    EXPECT_EQ(port.postedInspections.size(), 1) << "a fresh page is asked for";
}

TEST_F(DebugToolsTest, TheOfferedLayersAndChannelsDecideTheEntriesMasksAndGains)
{
    EXPECT_FALSE(action(QStringLiteral("Графика…"))->isVisible());
    offerLayers(0x1F, 0xF);
    EXPECT_TRUE(action(QStringLiteral("Графика…"))->isVisible());
    EXPECT_TRUE(action(QStringLiteral("Звуковые каналы…"))->isVisible());
    open(QStringLiteral("Графика…"));
    open(QStringLiteral("Звуковые каналы…"));

    // 0x30 names layers 4 and 5, but only 0 to 4 are offered: 0x30 & 0x1F = 0x10, which is the 16
    // expected in the call.
    emit find<DebugGraphicsDialog>()->maskChanged(0x30);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setDebugMasks")).last(), QStringLiteral("setDebugMasks(16, 0)"))
        << "cut to the layers offered";
    // With 0xF offered the channels are 0 to 3, so the gain for channel 2 goes through and the one
    // for channel 5 is dropped.
    emit find<DebugAudioDialog>()->gainChanged(2, 55);
    emit find<DebugAudioDialog>()->gainChanged(5, 55);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setDebugChannelGain")),
              QStringList {QStringLiteral("setDebugChannelGain(2, 55)")})
        << "a channel the game lacks is ignored";
    emit find<DebugGraphicsDialog>()->backdropChanged(0xFF00FF);
    // 16711935 is 0xFF00FF in decimal, so the colour is passed on unchanged.
    EXPECT_EQ(port.callsNamed(QStringLiteral("setDebugBackdropColor")).last(),
              QStringLiteral("setDebugBackdropColor(16711935)"));

    emit emulation.achievementsHardcoreChanged(true);
    QTest::qWait(0);
    // Layer 4 is among those offered, so the zero mask comes from Hardcore and not from the cut
    // tested above.
    emit find<DebugGraphicsDialog>()->maskChanged(0x10);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setDebugMasks")).last(), QStringLiteral("setDebugMasks(0, 0)"))
        << "no layer is hidden under Hardcore";

    // Offering nothing hides the entries altogether, as before the first offer.
    offerLayers(0, 0);
    EXPECT_FALSE(action(QStringLiteral("Графика…"))->isVisible());
    EXPECT_FALSE(action(QStringLiteral("Звуковые каналы…"))->isVisible());
}

// Stops are told apart by their exception number: 3 opens the window, 3 again does not, and 4
// opens it once more.
TEST_F(DebugToolsTest, AnExceptionStopOpensTheTraceWindowOncePerStop)
{
    TraceSnapshot stop;
    stop.available = true;
    stop.exceptionNumber = 3;
    stop.rows.append(DebugTraceRow());
    port.traces.push_back(stop);
    emit emulation.traceReady();
    auto* trace = find<TraceDialog>();
    ASSERT_NE(trace, nullptr);
    EXPECT_TRUE(trace->isVisible());
    // Hidden as a user would close it; a repeated snapshot of the same stop must not bring it
    // back.
    trace->hide();
    port.traces.push_back(stop);
    emit emulation.traceReady();
    EXPECT_FALSE(trace->isVisible()) << "the same stop opens nothing";
    stop.exceptionNumber = 4;
    port.traces.push_back(stop);
    emit emulation.traceReady();
    EXPECT_TRUE(trace->isVisible());
}

TEST_F(DebugToolsTest, WithoutAGameTraceAndCoverageStayUsableWhileTheyHoldData)
{
    TraceSnapshot trace;
    // One row is enough for the trace to count as holding data; for coverage it is the hasDataset
    // flag below.
    trace.rows.append(DebugTraceRow());
    port.traces.push_back(trace);
    emit emulation.traceReady();
    CoverageSnapshot coverage;
    coverage.hasDataset = true;
    port.coverages.push_back(coverage);
    emit emulation.coverageReady();
    closeGame();
    QTest::qWait(0);
    EXPECT_TRUE(action(QStringLiteral("Трассировка…"))->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("Покрытие кода и данных…"))->isEnabled());
    // Memory and the debugger need a running game, so they go off while the collected data stays
    // open to view.
    EXPECT_FALSE(action(QStringLiteral("Память…"))->isEnabled());
    EXPECT_FALSE(action(QStringLiteral("Отладчик процессоров…"))->isEnabled());
}

TEST_F(DebugToolsTest, TheTraceAndCoverageWindowsPollWhileVisible)
{
    open(QStringLiteral("Трассировка…"));
    open(QStringLiteral("Покрытие кода и данных…"));
    // Drops the commands sent on opening, so that only those from the next 450 ms are counted.
    port.postedTraceCommands.clear();
    port.postedCoverageCommands.clear();
    QTest::qWait(450);
    EXPECT_GE(port.postedTraceCommands.size(), 2);
    EXPECT_GE(port.postedCoverageCommands.size(), 2);
    find<TraceDialog>()->hide();
    find<CoverageDialog>()->hide();
    // Lets the work queued by hiding run first; what it posts is then cleared along with the
    // earlier polls.
    QTest::qWait(0);
    port.postedTraceCommands.clear();
    port.postedCoverageCommands.clear();
    QTest::qWait(450);
    // Other commands may still be posted for a hidden window; only Refresh here, and SelectPage
    // for coverage, count as polls.
    for (const DebugTraceCommand& command : port.postedTraceCommands)
        EXPECT_NE(command.action, DebugTraceCommand::Refresh) << "no polls while hidden";
    for (const DebugCoverageCommand& command : port.postedCoverageCommands)
        EXPECT_NE(command.kind, DebugCoverageCommand::SelectPage) << "no polls while hidden";
}

} // namespace
