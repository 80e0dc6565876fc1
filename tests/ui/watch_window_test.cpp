// The memory watch window in the main window: its menu entry, the
// inspection requests made while it is visible, the snapshots handed to it,
// the scripts' watches and the RAM search's watches.
#include "debug/ui/debug_watch_dialog.h"
#include "tests/ui/window_fixture.h"
#include "ui/cheat_search_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QTest>

namespace {

// Plays the session's part by hand around a main window and its watch dialog. A change in the
// dialog or the game queues a refresh, which posts a request to the recording port; answer()
// builds a snapshot for the last request, and deliver() hands it back through the port and a
// signal. Because refreshes are queued, a test has to let the event loop run, mostly with
// qWait(0), between a change and a look at the posted requests. The menu entry, the scripts'
// watches and the RAM search are checked against the same port and session.
class WatchWindowTest : public WindowFixture {
protected:
    // The window exists before the test body starts, so settings written in a body would come too
    // late for it.
    void SetUp() override { createWindow(); }

    void loadDemo()
    {
        loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
        QTest::qWait(0);
    }

    QAction* watchAction() const { return action(QStringLiteral("Наблюдение памяти…")); }
    // Null until something opens the watch window, which is created on demand. status() and
    // valueCell() use the result unchecked, so they need an opened window.
    DebugWatchDialog* watchWindow() const { return window->findChild<DebugWatchDialog*>(); }

    // Opens the window from its menu entry and lets the queued refresh run.
    DebugWatchDialog* openWatchWindow()
    {
        watchAction()->trigger();
        QTest::qWait(0);
        return watchWindow();
    }

    QString status() const
    {
        return watchWindow()->findChild<QLabel*>(QStringLiteral("debugWatchStatus"))->text();
    }

    QString valueCell(int row) const
    {
        const QAbstractItemModel* model =
            watchWindow()->findChild<QTableView*>(QStringLiteral("debugWatchTable"))->model();
        // Column 2 holds the value, shown as a dash while there is none.
        return model->data(model->index(row, 2)).toString();
    }

    // A valid answer to the last request with the RAM of console A.
    DebugInspectionSnapshot answer(const QList<DebugWatchValue>& values) const
    {
        DebugInspectionSnapshot snapshot;
        // Takes the number of the last posted request, so at least one must have been posted. A
        // request posted after this call makes the snapshot stale.
        snapshot.requestId = port.postedInspections.last().requestId;
        auto info = QSharedPointer<InspectInfoRecord>::create();
        info->version = InspectInfoRecord::kVersion;
        snapshot.info = info;
        snapshot.identityText = QStringLiteral("demo");
        snapshot.pageDomain = 2;
        DebugDomainEntry ram;
        // The id matches the domain used by ramWatch(), so the watches of these tests point into a
        // listed domain.
        ram.domain.id = 2;
        ram.domain.size = 0x10000;
        ram.domain.base = 0xFF0000;
        ram.domain.byteOrder = 1;
        snapshot.directory = {ram};
        snapshot.watchValues = values;
        return snapshot;
    }

    void deliver(const DebugInspectionSnapshot& snapshot)
    {
        // The signal carries no data, so the snapshot must be in the port before it is emitted.
        port.inspections.push_back(snapshot);
        emit emulation.inspectionReady();
    }

    static DebugWatchEntry ramWatch(quint32 offset)
    {
        DebugWatchEntry entry;
        entry.domain = 2;
        entry.offset = offset;
        // One byte in decimal, so the byte 0x05 shows as "5". The id is left alone here; tests
        // read the one in use from entries().
        entry.width = 1;
        entry.format = 1;
        return entry;
    }
};

TEST_F(WatchWindowTest, TheMenuEntryOpensTheWindowOnlyWithAGameAndNoBlock)
{
    ASSERT_NE(watchAction(), nullptr);
    EXPECT_FALSE(watchAction()->isEnabled());
    EXPECT_TRUE(topMenu(QStringLiteral("Читы"))->actions().contains(watchAction()));
    loadDemo();
    EXPECT_TRUE(watchAction()->isEnabled());
    emit emulation.achievementsHardcoreChanged(true);
    EXPECT_FALSE(watchAction()->isEnabled());
    // The game is still loaded, so lifting the block is enough to enable the entry again.
    emit emulation.achievementsHardcoreChanged(false);
    ASSERT_TRUE(watchAction()->isEnabled());
    DebugWatchDialog* dialog = openWatchWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->parent(), window.get());
}

TEST_F(WatchWindowTest, AVisibleWindowAsksForItsWatchesAndTheDomains)
{
    loadDemo();
    // Set before the signal, which only says that there is something to fetch from the port.
    port.annotations.watches = {ramWatch(0x40)};
    emit emulation.scriptAnnotationsReady();
    openWatchWindow()->addEntry(ramWatch(2));
    // The add has only queued its request by now. Clearing here drops the requests made by opening
    // the window, and the one counted below is the add's own.
    port.postedInspections.clear();
    QTest::qWait(0);
    ASSERT_EQ(port.postedInspections.size(), 1) << "the add asked for a new request";
    const DebugInspectionRequest request = port.postedInspections.last();
    EXPECT_EQ(request.captureMask, 1u);
    EXPECT_EQ(request.pageLength, 0u);
    EXPECT_TRUE(request.directoryWanted);
    ASSERT_EQ(request.userWatches.size(), 1);
    EXPECT_EQ(request.userWatches.at(0).offset, 2u);
    ASSERT_EQ(request.scriptWatches.size(), 1);
    EXPECT_EQ(request.scriptWatches.at(0).offset, 0x40u);
    // Values come back in one list for both kinds of watch and are matched by id, so a shared id
    // would mix up their values.
    EXPECT_NE(request.scriptWatches.at(0).id, request.userWatches.at(0).id);

    watchWindow()->hide();
    QTest::qWait(0);
    EXPECT_EQ(port.postedInspections.last().captureMask, 0u) << "hiding withdraws the request";
    const qsizetype posted = port.postedInspections.size();
    // Long enough for a polling timer that was still running to post again, which would change the
    // count.
    QTest::qWait(250);
    EXPECT_EQ(port.postedInspections.size(), posted) << "no polling while hidden";
}

TEST_F(WatchWindowTest, ManyTriggersInOnePassMakeOneRequest)
{
    loadDemo();
    DebugWatchDialog* dialog = openWatchWindow();
    port.postedInspections.clear();
    // All ten adds happen before the event loop runs, so they share one queued refresh, and its
    // request carries all ten watches.
    for (quint32 i = 0; i < 10; ++i)
        dialog->addEntry(ramWatch(i));
    QTest::qWait(0);
    ASSERT_EQ(port.postedInspections.size(), 1);
    EXPECT_EQ(port.postedInspections.last().userWatches.size(), 10);
}

TEST_F(WatchWindowTest, OnlyTheAnswerToTheLatestRequestIsShown)
{
    loadDemo();
    DebugWatchDialog* dialog = openWatchWindow();
    dialog->addEntry(ramWatch(2));
    QTest::qWait(0);
    const quint32 id = dialog->entries().at(0).id;
    DebugInspectionSnapshot stale = answer({DebugWatchValue {id, QByteArray("\x05", 1), true}});
    // One below the latest number, as if the answer belonged to the request before it. The cell
    // has to keep its dash.
    stale.requestId -= 1;
    deliver(stale);
    EXPECT_EQ(valueCell(0), QStringLiteral("\u2014"));
    deliver(answer({DebugWatchValue {id, QByteArray("\x05", 1), true}}));
    EXPECT_EQ(valueCell(0), QStringLiteral("5"));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("debugWatchStatus"))->isHidden());
}

TEST_F(WatchWindowTest, HardcoreStopsTheRequestsAndSaysWhy)
{
    loadDemo();
    DebugWatchDialog* dialog = openWatchWindow();
    dialog->addEntry(ramWatch(2));
    QTest::qWait(0);
    const quint32 id = dialog->entries().at(0).id;
    // Built while the request for values is still the last one, so the snapshot carries that
    // number. The block then posts an empty request, and the snapshot arrives after it.
    const DebugInspectionSnapshot onItsWay = answer({DebugWatchValue {id, QByteArray("\x05", 1), true}});
    emit emulation.achievementsHardcoreChanged(true);
    QTest::qWait(0);
    EXPECT_EQ(status(), QStringLiteral("Просмотр состояния недоступен в Hardcore."));
    EXPECT_EQ(port.postedInspections.last().captureMask, 0u);
    deliver(onItsWay);
    EXPECT_EQ(valueCell(0), QStringLiteral("\u2014")) << "a snapshot already on its way is dropped";
    const qsizetype posted = port.postedInspections.size();
    QTest::qWait(250);
    EXPECT_EQ(port.postedInspections.size(), posted) << "the inspection timer stopped";

    // The block is lifted before the game is closed, so the status text below can only come from
    // the missing game.
    emit emulation.achievementsHardcoreChanged(false);
    QTest::qWait(0);
    closeGame();
    QTest::qWait(0);
    EXPECT_EQ(status(), QStringLiteral("Игра не загружена"));
}

TEST_F(WatchWindowTest, ScriptWatchesReachTheWindowWheneverTheyChange)
{
    loadDemo();
    // The watch window does not exist yet, so the main window has to keep this list and pass it on
    // when the dialog is created.
    port.annotations.watches = {ramWatch(0x10)};
    emit emulation.scriptAnnotationsReady();
    DebugWatchDialog* dialog = openWatchWindow();
    ASSERT_EQ(dialog->scriptEntries().size(), 1) << "kept before the window existed";
    port.annotations.watches = {ramWatch(0x10), ramWatch(0x11)};
    emit emulation.scriptAnnotationsReady();
    EXPECT_EQ(dialog->scriptEntries().size(), 2);
}

TEST_F(WatchWindowTest, RamSearchWatchesNeedTheEntryEnabledAndAGame)
{
    loadDemo();
    emit emulation.cheatsChanged(CheatList {}, 1, true, QString());
    QTest::qWait(30);
    action(QStringLiteral("Поиск читов…"))->trigger();
    // Becomes null if the dialog is deleted. The checks after each change of the block make sure
    // it is still there before a signal is emitted through it.
    const QPointer<CheatSearchDialog> search = window->findChild<CheatSearchDialog*>();
    ASSERT_NE(search, nullptr);

    emit emulation.achievementsHardcoreChanged(true);
    ASSERT_FALSE(search.isNull());
    // Emitted directly, past any button, so the receiver itself has to turn the request down; no
    // watch window may appear.
    emit search->watchRequested(ramWatch(4));
    EXPECT_EQ(watchWindow(), nullptr);
    emit emulation.achievementsHardcoreChanged(false);
    ASSERT_FALSE(search.isNull());

    // The same request now opens the window without the menu entry and adds the watch to it.
    emit search->watchRequested(ramWatch(4));
    ASSERT_NE(watchWindow(), nullptr);
    EXPECT_TRUE(watchWindow()->isVisible());
    ASSERT_EQ(watchWindow()->entries().size(), 1);
    EXPECT_EQ(watchWindow()->entries().at(0).offset, 4u);
}

TEST_F(WatchWindowTest, TheActiveWatchWindowKeepsTheGameRunning)
{
    const auto lastPause = [this] {
        // Only the last call counts, since moving between windows may report several states. With
        // no call at all the text is empty and the comparison fails without reading an empty list.
        const QStringList calls = port.callsNamed(QStringLiteral("setFocusPaused"));
        return calls.isEmpty() ? QString() : calls.last();
    };
    loadDemo();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    DebugWatchDialog* dialog = openWatchWindow();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Gives the program time to settle on the new active window before the pause state is read.
    QTest::qWait(30);
    EXPECT_EQ(lastPause(), QStringLiteral("setFocusPaused(false)"));
    // A plain window of the same application that belongs neither to the main window nor to the
    // dialog. Activating it takes the focus from both, and the game has to pause.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::qWait(30);
    EXPECT_EQ(lastPause(), QStringLiteral("setFocusPaused(true)"));
}

} // namespace
