// The debug project in the main window: the submenu's states and label, the
// files proposed, opened and saved through the worker, the question for
// another game's project, the hand-over to the windows, changes made while
// a file is read or written, and game changes with their recovery file.
#include "tests/ui/debug_project_fixture.h"
#include "tests/ui/stderr_capture.h"

#include <QTest>

#include <functional>
#include <stdexcept>

namespace {

using namespace debug_project_test;

// Takes one window through four states in turn: no game, a loaded game, Hardcore, and a closed
// game whose project remains. The order matters, because the last state needs the watch that is
// added once Hardcore is off again.
TEST_F(DebugProjectTest, TheSubmenuFollowsTheGameAndTheProject)
{
    EXPECT_EQ(label(), QStringLiteral("Без файла"));
    for (QAction* entry : {openAction(), saveAction(), saveAsAction(), watchAction()})
        EXPECT_FALSE(entry->isEnabled()) << entry->text().toStdString();

    loadDemo();
    EXPECT_TRUE(openAction()->isEnabled());
    EXPECT_TRUE(saveAction()->isEnabled()) << "the project belongs to the loaded game";
    EXPECT_TRUE(watchAction()->isEnabled());

    // The entries are checked with no wait after this signal, so the menu has to update while the
    // signal is being delivered.
    emit emulation.achievementsHardcoreChanged(true);
    for (QAction* entry : {openAction(), saveAction(), saveAsAction(), watchAction()})
        EXPECT_FALSE(entry->isEnabled()) << "Hardcore: " << entry->text().toStdString();
    // Hardcore must end here because a disabled action ignores trigger(), and addWatch works by
    // triggering the watch entry.
    emit emulation.achievementsHardcoreChanged(false);

    // The watch gives the project some content. Without it the project would be dropped when the
    // game closes, and the save entries checked below would be off.
    addWatch(0x10);
    closeGame();
    EXPECT_FALSE(openAction()->isEnabled()) << "no debugger without a game";
    EXPECT_TRUE(saveAction()->isEnabled()) << "the project still has its game";
    EXPECT_TRUE(saveAsAction()->isEnabled());
    EXPECT_TRUE(watchAction()->isEnabled());
    EXPECT_TRUE(window->findChild<QMenu*>(QStringLiteral("debugMenu"))->menuAction()->isVisible());
}

// After the game closes a project stays only with a file or with something
// in it; one that holds nothing names no game, so the Debug menu goes, and
// the same game loaded again names it anew.
TEST_F(DebugProjectTest, AProjectThatHoldsNothingIsNotKeptAfterTheGameCloses)
{
    // fill runs between loading and closing the game. kept is the state expected of the menu and
    // its entries after closing, and label is the text expected both after closing and after
    // loading the same game again.
    const struct {
        const char* name;
        std::function<void()> fill;
        bool kept;
        QString label;
    } cases[] = {
        {"nothing", [] {}, false, QStringLiteral("Без файла")},
        {"an empty project saved to a file",
         [&] {
             // The wait lets the write end before the game closes, so the label already names the
             // file by then.
             prompts.fileAnswers = {gamePath(QStringLiteral("empty.vcdbg"))};
             saveAction()->trigger();
             waitForWorker();
         },
         true, QStringLiteral("empty.vcdbg")},
        {"a watch", [&] { addWatch(0x10); }, true, QStringLiteral("Без файла *")},
    };
    QMenu* debugMenu = window->findChild<QMenu*>(QStringLiteral("debugMenu"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a game of its own, for example "a_watch.md", because a project is carried
        // over when the same game is loaded again and one case would then leak into the next.
        const QString game = QString::fromLatin1(c.name).replace(u' ', u'_') + QStringLiteral(".md");
        loadDemo(game);
        // A game change can start a recovery write for a modified project, and the entries are off
        // while it runs. The wait keeps the cases independent of their order.
        waitForWorker();
        c.fill();
        closeGame();
        EXPECT_EQ(debugMenu->menuAction()->isVisible(), c.kept);
        EXPECT_EQ(saveAction()->isEnabled(), c.kept);
        EXPECT_EQ(watchAction()->isEnabled(), c.kept);
        EXPECT_EQ(label(), c.label);

        // A kept project must survive the reload with its label, and a dropped one must start
        // afresh as "Без файла", so the same expected label serves both.
        loadDemo(game);
        EXPECT_TRUE(saveAction()->isEnabled()) << "the same game names the project again";
        EXPECT_EQ(label(), c.label);
    }
}

TEST_F(DebugProjectTest, SavingProposesTheGameNameInTheDataDirectoryAndAddsTheSuffix)
{
    // The title has 40 + 2 + 58 = 100 characters. In the proposed name ":" and "?" each become "_"
    // and the result is cut to 80 characters, which leaves 40 + 2 + 38 before the suffix is added.
    const QString title = QString(40, QLatin1Char('a')) + QStringLiteral(":?") + QString(58, QLatin1Char('b'));
    loadDemo(title + QStringLiteral(".md"));
    prompts.fileAnswers = {gamePath(QStringLiteral("x.json"))};
    saveAction()->trigger();
    ASSERT_EQ(prompts.fileRequests.size(), 1);
    EXPECT_EQ(prompts.fileRequests[0].title, QStringLiteral("Сохранить проект отладки"));
    // The request's directory field carries the full proposed path, file name included, not just a
    // folder.
    EXPECT_EQ(prompts.fileRequests[0].directory,
              gamePath(QString(40, QLatin1Char('a')) + QStringLiteral("__") + QString(38, QLatin1Char('b'))
                       + QStringLiteral(".vcdbg")));
    EXPECT_EQ(prompts.fileRequests[0].filter, QStringLiteral("Проекты отладки (*.vcdbg);;Все файлы (*)"));
    // The write runs on the worker and its result is collected by a poll, which cannot fire before
    // the event loop turns. The busy state can therefore be checked right after the trigger.
    EXPECT_EQ(label(), kBusy);
    EXPECT_FALSE(saveAction()->isEnabled());
    waitForWorker();
    EXPECT_EQ(label(), QStringLiteral("x.json"));
    DebugProject saved;
    QString error;
    ASSERT_TRUE(readDebugProject(gamePath(QStringLiteral("x.json")), saved, error)) << error.toStdString();
    // Only the proposed file name is cleaned and cut; the game name stored in the project keeps
    // all 100 characters.
    EXPECT_EQ(saved.game, title);

    // Save as: a name without a suffix gets ".vcdbg"; the current file is
    // where the dialog starts.
    prompts.fileAnswers = {gamePath(QStringLiteral("y"))};
    // The answer "y" has no suffix, so it is written as "y.vcdbg", whereas "x.json" above kept the
    // suffix it came with.
    saveAsAction()->trigger();
    EXPECT_EQ(prompts.fileRequests.last().directory, gamePath(QStringLiteral("x.json")));
    waitForWorker();
    EXPECT_EQ(label(), QStringLiteral("y.vcdbg"));
    EXPECT_TRUE(QFileInfo::exists(gamePath(QStringLiteral("y.vcdbg"))));

    // A suffix added to a name that exists is asked about; No writes nothing.
    prompts.fileAnswers = {gamePath(QStringLiteral("y"))};
    // A file dialog can only ask about the name that was typed, here "y", which does not exist.
    // The window has to ask itself once the suffix turns it into the existing "y.vcdbg". No answer
    // is queued, which counts as No.
    saveAsAction()->trigger();
    // The count of one also shows that the two earlier saves, both to new names, asked nothing.
    EXPECT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(label(), QStringLiteral("y.vcdbg"));
}

// Opens the same file twice, first with no queued answer, which counts as No, then with Yes. The
// first pass must leave no trace that the second could build on.
TEST_F(DebugProjectTest, AProjectOfAnotherGameIsAppliedOnlyAfterYes)
{
    const QString path = writeProject(QStringLiteral("other.vcdbg"), projectFor(QStringLiteral("Other game")));
    loadDemo();
    open(path);
    EXPECT_EQ(prompts.fileRequests.last().title, QStringLiteral("Открыть проект отладки"));
    EXPECT_EQ(prompts.fileRequests.last().directory, data.path());
    EXPECT_EQ(label(), kBusy);
    for (QAction* entry : {openAction(), saveAction(), saveAsAction()})
        EXPECT_FALSE(entry->isEnabled()) << "while the file is read";
    waitForWorker();
    EXPECT_EQ(prompts.questions, QStringList {QStringLiteral("Проект создан для «Other game». Применить его к «demo»?")});
    // The question comes before the hand-over, so after No not even the debugger window has been
    // created.
    EXPECT_EQ(debugger(), nullptr) << "No changes nothing";
    EXPECT_EQ(label(), QStringLiteral("Без файла"));

    prompts.questionAnswers = {true};
    open(path);
    waitForApply();
    EXPECT_EQ(label(), kBusy) << "the debugger window has yet to answer";
    EXPECT_FALSE(openAction()->isEnabled());
    // The helper answers submission number 1. That fits here because the debugger window was
    // created for this project and has submitted nothing before.
    answerProjectApply(true);
    ASSERT_NE(watches(), nullptr);
    // The watches of projectFor do not depend on the game name, so an empty name is enough for the
    // comparison.
    EXPECT_EQ(watches()->entries(), projectFor(QString()).watches);
    EXPECT_EQ(label(), QStringLiteral("other.vcdbg"));
    EXPECT_TRUE(openAction()->isEnabled());
    EXPECT_TRUE(prompts.warnings.isEmpty());
}

// The breakpoints are checked first, and their refusal drops the whole project: no watches are
// installed and the label does not take the file's name.
TEST_F(DebugProjectTest, ARefusedApplyOfAHiddenDebuggerShowsItsReason)
{
    const QString path = writeProject(QStringLiteral("demo.vcdbg"), projectFor(QStringLiteral("demo")));
    loadDemo();
    open(path);
    waitForApply();
    EXPECT_TRUE(prompts.questions.isEmpty()) << "made for this game";
    answerProjectApply(false);
    ASSERT_EQ(prompts.warningTitles, QStringList {QStringLiteral("Проект отладки")});
    EXPECT_EQ(watches(), nullptr) << "the watches wait for the debugger's answer";
    EXPECT_EQ(label(), QStringLiteral("Без файла"));
    // The signal is sent by hand to play a late answer. The refusal has already discarded the
    // pending project, so even a positive answer must install nothing.
    emit debugger()->projectApplied(true);
    EXPECT_EQ(watches(), nullptr) << "an answer without a pending project is ignored";
}

// A submission the session's queue turns down ends as a refused apply at
// once instead of leaving the project waiting for an answer that never comes.
TEST_F(DebugProjectTest, AnApplyTheSessionCannotQueueIsRefusedAtOnce)
{
    const QString path = writeProject(QStringLiteral("demo.vcdbg"), projectFor(QStringLiteral("demo")));
    loadDemo();
    // The refusal has to be in place before the file is opened, because the project is submitted
    // as soon as the read result is collected.
    port.refused.insert(QStringLiteral("postDebuggerCommand"));
    open(path);
    waitForApply();
    // Nothing is answered through the port here. The warning has to come from the failed
    // submission itself, in the same pass that creates the debugger window.
    ASSERT_EQ(prompts.warningTitles, QStringList {QStringLiteral("Проект отладки")});
    EXPECT_FALSE(debugger()->isProjectBusy());
    EXPECT_EQ(debugger()->feedbackText(), QStringLiteral("Отладчик занят: команда не принята."));
    EXPECT_EQ(watches(), nullptr);
}

TEST_F(DebugProjectTest, ChangesWhileAFileIsReadOrWrittenAreKept)
{
    const QString path = writeProject(QStringLiteral("demo.vcdbg"), projectFor(QStringLiteral("demo")));
    loadDemo();
    addWatch(0x40);
    open(path);
    // Added before the event loop has turned since the open, so the change always falls between
    // the start of the read and the collection of its result.
    watches()->addEntry(watch(0x41, QStringLiteral("meanwhile")));
    waitForWorker();
    EXPECT_EQ(prompts.warnings,
              QStringList {QStringLiteral("Проект изменился во время чтения файла. Откройте файл ещё раз.")});
    EXPECT_EQ(watches()->entries().size(), 2) << "the read project was dropped";

    // A save finishing after a breakpoint change names the file and keeps
    // the " *".
    action(QStringLiteral("Отладчик процессоров…"))->trigger();
    ASSERT_NE(debugger(), nullptr);
    prompts.fileAnswers = {gamePath(QStringLiteral("saved.vcdbg"))};
    saveAction()->trigger();
    // Stands in for a breakpoint edit. It must come after the save has started and before its
    // result is collected, so that the file holds the state before the change.
    emit debugger()->projectChanged();
    waitForWorker();
    EXPECT_EQ(label(), QStringLiteral("saved.vcdbg *"));
    saveAction()->trigger();
    // The two requests are the open and the first save. The second save adds none, because the
    // project already has a file.
    EXPECT_EQ(prompts.fileRequests.size(), 2) << "a project with a file is saved without asking";
    waitForWorker();
    // Nothing changed during this second write, so the mark goes away.
    EXPECT_EQ(label(), QStringLiteral("saved.vcdbg"));
}

// Follows one project through a reload of its own game, a change to another game, and a change
// back. Only the middle step leaves a modified project behind, so one recovery file is expected at
// the end.
TEST_F(DebugProjectTest, AGameChangeKeepsTheSameGamesProjectAndWritesAModifiedOneToANewFile)
{
    loadDemo();
    addWatch(0x40);
    prompts.fileAnswers = {gamePath(QStringLiteral("demo.vcdbg"))};
    saveAction()->trigger();
    waitForWorker();
    // The saved file now holds one watch and the project two. The checks below tell the recovery
    // file from the saved one by these counts.
    watches()->addEntry(watch(0x44, QStringLiteral("unsaved")));
    EXPECT_EQ(label(), QStringLiteral("demo.vcdbg *"));

    loadDemo();
    EXPECT_EQ(label(), QStringLiteral("demo.vcdbg *")) << "the same game again";
    EXPECT_EQ(watches()->entries().size(), 2);
    EXPECT_TRUE(recoveryFiles().isEmpty());

    QByteArray written;
    // The wait belongs inside the capture, so that the message naming the recovery file is caught
    // whether it is printed at the start or at the end of the write.
    written = stderrOf([&] {
        loadGame(writeFile(QStringLiteral("other.md")), QStringLiteral("other.md"));
        // The new game gets its empty project at once, while the old one is still being written.
        EXPECT_TRUE(watches()->entries().isEmpty());
        EXPECT_EQ(label(), kBusy) << "the recovery file is being written";
        waitForWorker();
    });
    EXPECT_EQ(label(), QStringLiteral("Без файла"));
    ASSERT_EQ(recoveryFiles().size(), 1);
    const QString recovery = gamePath(recoveryFiles().first());
    EXPECT_TRUE(recoveryFiles().first().startsWith(QStringLiteral("demo_recovery_")));
    EXPECT_TRUE(QString::fromLocal8Bit(written).contains(recovery)) << written.constData();
    DebugProject kept;
    QString error;
    ASSERT_TRUE(readDebugProject(recovery, kept, error)) << error.toStdString();
    EXPECT_EQ(kept.game, QStringLiteral("demo"));
    EXPECT_EQ(kept.watches.size(), 2);
    DebugProject old;
    ASSERT_TRUE(readDebugProject(gamePath(QStringLiteral("demo.vcdbg")), old, error));
    EXPECT_EQ(old.watches.size(), 1) << "the saved file stays as it was";

    // An unmodified project goes without a file.
    loadDemo();
    // This is still the file from the first change; the project left behind for "other.md" was
    // never modified.
    EXPECT_EQ(recoveryFiles().size(), 1);
}

TEST_F(DebugProjectTest, AGameChangeDuringAReadOrWriteDropsItsResult)
{
    const QString path = writeProject(QStringLiteral("other.vcdbg"), projectFor(QStringLiteral("Other game")));
    loadDemo();
    open(path);
    // The game changes while the read result is still outstanding. The project read is for "Other
    // game", so without the drop its question would now appear over the wrong game.
    loadGame(writeFile(QStringLiteral("second.md")), QStringLiteral("second.md"));
    waitForWorker();
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_TRUE(prompts.warnings.isEmpty());
    EXPECT_EQ(debugger(), nullptr);

    prompts.fileAnswers = {gamePath(QStringLiteral("late.vcdbg"))};
    saveAction()->trigger();
    loadDemo();
    waitForWorker();
    // The write itself is not cancelled: the file is complete on disk, and only its effect on the
    // label is dropped.
    EXPECT_TRUE(QFileInfo::exists(gamePath(QStringLiteral("late.vcdbg"))));
    EXPECT_EQ(label(), QStringLiteral("Без файла")) << "the write belonged to the game before";
}

TEST_F(DebugProjectTest, FailuresReachTheWindowAndStderr)
{
    loadDemo();
    // Starts from the real file functions and replaces the read alone, so the other accesses keep
    // working.
    DebugProjectFileAccess throwing = DebugProjectFileAccess::files();
    // The exception is thrown inside the worker's read. It has to be turned into a general message
    // there, and its own text, "disk", does not reach the user.
    throwing.read = [](const QString&, DebugProject&, QString&) -> bool { throw std::runtime_error("disk"); };
    window->setDebugProjectFileAccess(throwing);
    const QByteArray written = stderrOf([&] {
        // The file need not exist, since the replaced read throws before it touches the disk.
        open(gamePath(QStringLiteral("any.vcdbg")));
        waitForWorker();
    });
    EXPECT_EQ(prompts.warnings, QStringList {QStringLiteral("Не удалось обработать файл проекта.")});
    EXPECT_EQ(prompts.warningTitles, QStringList {QStringLiteral("Проект отладки")});
    EXPECT_TRUE(QString::fromLocal8Bit(written).contains(QStringLiteral("Не удалось обработать файл проекта.")));

    window->setDebugProjectFileAccess(DebugProjectFileAccess::files());
    // Here the read fails in the ordinary way, so the user sees a specific reason instead of the
    // general message. The entry must be usable again afterwards.
    open(gamePath(QStringLiteral("missing.vcdbg")));
    waitForWorker();
    EXPECT_EQ(prompts.warnings.last(), QStringLiteral("Файл проекта отладчика недоступен."));
    EXPECT_TRUE(openAction()->isEnabled());
}

// The stored game name is the display name cut at 256 units; a project
// saved for it opens again without the question.
TEST_F(DebugProjectTest, ALongGameNameIsStoredCutAndMatchesWhenRead)
{
    // The four UTF-8 bytes form one character that takes two UTF-16 units, so the title has 255 +
    // 2 + 4 = 261 units. A cut at exactly 256 would split that pair, so the whole character goes
    // and 255 units are stored.
    const QString title = QString(255, QLatin1Char('n')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
    const QString content = title + QStringLiteral(".md");
    // The long name is passed only as the content name. As a real file name it would exceed the
    // limit of common file systems.
    loadGame(gamePath(QStringLiteral("long.md")), content);
    prompts.fileAnswers = {gamePath(QStringLiteral("long.vcdbg"))};
    saveAction()->trigger();
    waitForWorker();
    ASSERT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join(QLatin1Char('\n')).toStdString();
    DebugProject saved;
    QString error;
    ASSERT_TRUE(readDebugProject(gamePath(QStringLiteral("long.vcdbg")), saved, error)) << error.toStdString();
    EXPECT_EQ(saved.game, QString(255, QLatin1Char('n')));

    open(gamePath(QStringLiteral("long.vcdbg")));
    waitForApply();
    // The comparison has to use the cut form of the loaded game's name; the full title would
    // differ from the stored one and raise the question.
    EXPECT_TRUE(prompts.questions.isEmpty());
}

// A hidden window checks the project's breakpoints as kind 12 and answers
// through projectApplied.
TEST_F(DebugProjectTest, YesInstallsTheBreakpointsThenTheWatches)
{
    const QString path = writeProject(QStringLiteral("other.vcdbg"), projectFor(QStringLiteral("Other game")));
    loadDemo();
    prompts.questionAnswers = {true};
    open(path);
    waitForApply();
    const QStringList sent = port.callsNamed(QStringLiteral("postDebuggerCommand"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().startsWith(QStringLiteral("postDebuggerCommand(12"))) << sent.first().toStdString();
    // At this point the breakpoints are submitted but unanswered, and the watches must not be
    // installed ahead of them.
    EXPECT_EQ(watches(), nullptr);
    EXPECT_TRUE(debugger()->isProjectBusy());

    DebuggerSnapshot answer;
    answer.answeredBreakpointSequence = 1;
    answer.breakpointsAccepted = true;
    // The view is queued before the signal, because the window fetches it when the signal arrives.
    port.debuggerViews.push_back(answer);
    emit emulation.debuggerReady();
    ASSERT_NE(watches(), nullptr) << "a hidden busy window gets the answer";
    EXPECT_EQ(watches()->entries(), projectFor(QString()).watches);
    EXPECT_EQ(debugger()->collectProject().breakpoints.size(), 1);
    EXPECT_EQ(label(), QStringLiteral("other.vcdbg"));
}

TEST_F(DebugProjectTest, TheDebuggerWindowIsAToolWindowOfTheGame)
{
    // The focus pause depends on which window is active, so the main window must really be shown
    // and active before the debugger takes the focus from it.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    loadDemo();
    action(QStringLiteral("Отладчик процессоров…"))->trigger();
    ASSERT_NE(debugger(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(debugger()));
    // Cleared once the debugger is active, so that only the settled state is judged. The last call
    // counts, whatever came before it.
    port.calls.clear();
    QTest::qWait(40);
    const QStringList pauses = port.callsNamed(QStringLiteral("setFocusPaused"));
    ASSERT_FALSE(pauses.isEmpty());
    EXPECT_EQ(pauses.last(), QStringLiteral("setFocusPaused(false)")) << "no focus pause in the debugger";

    // A view that says the debugger is gone stops the polling.
    DebuggerSnapshot gone;
    gone.statusText = QStringLiteral("Для отладчика требуется обновлённое ядро.");
    port.debuggerViews.push_back(gone);
    emit emulation.debuggerReady();
    // Cleared after the view was delivered, so a single command in the next 250 ms would show that
    // polling goes on.
    port.calls.clear();
    QTest::qWait(250);
    EXPECT_EQ(port.count(QStringLiteral("postDebuggerCommand")), 0);
}

// The read runs on the worker: the event loop keeps turning. The figure is
// the longest gap between 1 ms timer ticks from the open to the result.
} // namespace
