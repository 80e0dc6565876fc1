// Opening games: the checks before the command, archives and their chooser,
// drag and drop, the open dialog and the session's answers.
#include "tests/ui/window_fixture.h"

#include "input/input_manager.h"
#include "media/archive_fixtures.h"
#include "video/game_view.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace {

// Drives a real main window between two recorders: port keeps the commands the window sends,
// prompts keeps the warnings, dialogs and file requests it raises. A test opens a game through
// openGame, a drop or the open dialog and then compares both records. The session's replies come
// when a test emits an emulation signal or calls loadGame or closeGame, so an accepted open leaves
// the view loading until then.
class OpenGameTest : public WindowFixture {
protected:
    // A test that wants smoke-test mode must reset this window first and build another with
    // createWindow(true).
    void SetUp() override { createWindow(); }

    // Looked up on each call instead of being stored, so it follows the window when a test
    // replaces it.
    GameView* view() const { return qobject_cast<GameView*>(window->centralWidget()); }
    // The tests below see 1 for .sms, 2 for .gg, and 0 for a loaded .md game or when a refused
    // open leaves no game.
    int inputProfile() const { return window->findChild<InputManager*>()->system(); }

    // Uses EXPECT because ASSERT needs a function that returns void. A failed write is therefore
    // recorded and the path is still returned.
    QString writeZip(const QString& name, const QList<FixtureEntry>& entries) const
    {
        const QString path = QDir(data.path()).filePath(name);
        EXPECT_TRUE(writeArchive(path, FixtureFormat::Zip, entries));
        return path;
    }

    // A drop of the given paths; true when the window accepted it.
    bool drop(const QStringList& paths)
    {
        // The events keep a pointer to the mime data and no copy, so it has to outlive both
        // sendEvent calls.
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->centralWidget(), &enter);
        // Sent even when the enter event was refused, which a real drag would not do. The result
        // is false if either of the two was not accepted.
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->centralWidget(), &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    }
};

TEST_F(OpenGameTest, AMissingFileOrAFolderIsReportedAndNothingStarts)
{
    const QString missing = QDir(data.path()).filePath(QStringLiteral("missing.md"));
    window->openGame(missing, true);
    // The data folder does exist, so a test for mere existence would let it through. It has to end
    // in the same message as a missing file.
    window->openGame(data.path(), true);
    EXPECT_EQ(prompts.warnings, (QStringList {QStringLiteral("Файл не найден: ") + missing,
                                              QStringLiteral("Файл не найден: ") + data.path()}));
    // value(0) yields an empty string when no warning came, so the comparison fails cleanly
    // instead of reading past the list.
    EXPECT_EQ(prompts.warningTitles.value(0), QStringLiteral("Vimo Corvisio"));
    EXPECT_EQ(port.count(QStringLiteral("openGame")), 0);
    EXPECT_FALSE(view()->isLoading());
}

TEST_F(OpenGameTest, AMissingFileInSmokeTestModeShowsNoBox)
{
    window.reset();
    createWindow(true);
    window->openGame(QDir(data.path()).filePath(QStringLiteral("missing.md")), true);
    EXPECT_TRUE(prompts.warnings.isEmpty());
}

TEST_F(OpenGameTest, APlainGameIsPostedWithItsProfileAndFolder)
{
    // The upper-case extension shows that the profile is picked without regard to case.
    const QString path = writeFile(QStringLiteral("roms/Game.SMS"));
    window->openGame(path, false);
    // The recorded text ends with the flag given to openGame as its second argument: false here,
    // true in most other tests.
    EXPECT_EQ(port.callsNamed(QStringLiteral("openGame")),
              QStringList {QStringLiteral("openGame(%1, -1, false)").arg(path)});
    EXPECT_EQ(inputProfile(), 1);
    // The folder is stored as soon as the command is posted; no reply from the session has arrived
    // at this point.
    EXPECT_EQ(storedSetting(QStringLiteral("files/lastDirectory")).toString(), QFileInfo(path).absolutePath());
    EXPECT_TRUE(view()->isLoading());
    EXPECT_FALSE(action(QStringLiteral("Открыть игру…"))->isEnabled());

    // While loading, further opens do nothing.
    window->openGame(writeFile(QStringLiteral("other.md")), true);
    EXPECT_EQ(port.count(QStringLiteral("openGame")), 1);
}

TEST_F(OpenGameTest, AGameANetplaySessionDownloadedIsNeitherRecentNorTheFolderToStartFrom)
{
    // This game is both opened and loaded, so the last folder and the recent list hold known
    // values before the downloaded game could change them.
    const QString own = writeFile(QStringLiteral("roms/own.md"));
    window->openGame(own, true);
    loadGame(own, QStringLiteral("own"));
    // Expands to netplay/downloads/v2-, 32 letters a, a folder named with 64 letters b, then
    // game.md, all under the data folder.
    const QString downloaded = writeFile(QStringLiteral("netplay/downloads/v2-%1/%2/game.md")
                                             .arg(QString(32, QLatin1Char('a')), QString(64, QLatin1Char('b'))));
    window->openGame(downloaded, false);
    loadGame(downloaded, QStringLiteral("game"));
    // Two commands prove that the downloaded game really was opened; it is only kept out of the
    // two stored settings.
    EXPECT_EQ(port.count(QStringLiteral("openGame")), 2);
    EXPECT_EQ(storedSetting(QStringLiteral("files/lastDirectory")).toString(), QFileInfo(own).absolutePath());
    EXPECT_EQ(storedSetting(QStringLiteral("recent/files")).toStringList(), QStringList {own});
}

TEST_F(OpenGameTest, AnArchiveWithOneGameOpensItWithoutTheChooser)
{
    // Covers an upper-case archive extension and a game inside a subfolder. The inner path has to
    // reach the command whole.
    const QString zip = writeZip(QStringLiteral("pack.ZIP"), {filledEntry("dir/handheld.gg", 2048)});
    window->openGame(zip, true);
    EXPECT_EQ(prompts.dialogs, 0);
    ASSERT_EQ(port.count(QStringLiteral("openGameFromArchive")), 1);
    EXPECT_TRUE(port.callsNamed(QStringLiteral("openGameFromArchive"))[0].startsWith(
        QStringLiteral("openGameFromArchive(%1, dir/handheld.gg, ").arg(zip)));
    // The profile follows the extension of the entry, .gg, and not that of the archive.
    EXPECT_EQ(inputProfile(), 2);
}

TEST_F(OpenGameTest, TheChooserListsTheGamesAndLoadsTheChosenOne)
{
    // One byte apart to pin the rounding of sizes: 1024 bytes show as 1 КиБ, while 1025 are
    // rounded up to 2 КиБ.
    const QString zip
        = writeZip(QStringLiteral("pack.zip"), {filledEntry("first.md", 1024), filledEntry("second.sms", 1025)});
    // Runs in place of the user while openGame waits for the chooser; the returned value is the
    // dialog's result.
    prompts.dialogHandler = [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Выбор игры из архива"));
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("archiveGameList"));
        // ASSERT cannot be used in a lambda that returns int, so a missing list is recorded here
        // and the handler leaves by hand before the pointer is used.
        EXPECT_NE(list, nullptr);
        if (!list)
            return int(QDialog::Rejected);
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentRow(), 0);
        EXPECT_EQ(list->item(0)->toolTip(), QStringLiteral("first.md\n1 КиБ"));
        EXPECT_EQ(list->item(1)->toolTip(), QStringLiteral("second.sms\n2 КиБ"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Загрузить"));
        // Row 0 is preselected, so moving to row 1 shows that the choice is what gets loaded, and
        // not the default.
        list->setCurrentRow(1);
        // click() runs the button's handlers before it returns, so result() already holds the
        // outcome.
        buttons->button(QDialogButtonBox::Ok)->click();
        return dialog.result();
    };
    window->openGame(zip, true);
    EXPECT_EQ(prompts.dialogs, 1);
    ASSERT_EQ(port.count(QStringLiteral("openGameFromArchive")), 1);
    // The entry's index 1 and its size 1025 follow the name; what comes after them is not
    // compared.
    EXPECT_TRUE(port.callsNamed(QStringLiteral("openGameFromArchive"))[0].contains(
        QStringLiteral(", second.sms, 1, 1025, ")));
    EXPECT_EQ(inputProfile(), 1);
}

TEST_F(OpenGameTest, CancellingTheChooserEndsTheLoading)
{
    const QString zip = writeZip(QStringLiteral("pack.zip"), {filledEntry("a.md", 1024), filledEntry("b.md", 1024)});
    prompts.dialogHandler = [](QDialog& dialog) {
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        return dialog.result();
    };
    window->openGame(zip, true);
    // Both commands are counted, since an archive can also go out as a plain openGame, as it does
    // in smoke-test mode.
    EXPECT_EQ(port.count(QStringLiteral("openGame")) + port.count(QStringLiteral("openGameFromArchive")), 0);
    EXPECT_FALSE(view()->isLoading());
    EXPECT_TRUE(action(QStringLiteral("Открыть игру…"))->isEnabled());
    // Cancelling is the user's own choice, so it must not be reported as an error.
    EXPECT_TRUE(prompts.warnings.isEmpty());
}

TEST_F(OpenGameTest, ArchivesWithoutGamesOrUnreadableAreReported)
{
    // A readable archive that holds only a text file, so listing succeeds and finds no game.
    window->openGame(writeZip(QStringLiteral("notes.zip"), {fileEntry("readme.txt", QByteArray(600, 'x'))}), true);
    // Has the archive extension but is not built as an archive, so reading it fails.
    const QString broken = writeFile(QStringLiteral("broken.zip"), 4096);
    window->openGame(broken, true);
    ASSERT_EQ(prompts.warnings.size(), 2);
    EXPECT_EQ(prompts.warnings[0], QStringLiteral("В архиве нет поддерживаемых игр."));
    EXPECT_FALSE(prompts.warnings[1].isEmpty());
    // The wording of the read error is left open; it must only differ from the message about an
    // archive without games.
    EXPECT_NE(prompts.warnings[1], prompts.warnings[0]);
    EXPECT_FALSE(view()->isLoading());
    EXPECT_EQ(port.count(QStringLiteral("openGame")), 0);
}

TEST_F(OpenGameTest, InSmokeTestModeArchivesNeedNoAnswer)
{
    window.reset();
    createWindow(true);
    const QString broken = writeFile(QStringLiteral("broken.zip"), 4096);
    window->openGame(broken, true);
    // The broken archive is not reported by the window here. Its path is posted like that of a
    // plain game and the answer is left to the session.
    EXPECT_EQ(port.callsNamed(QStringLiteral("openGame")),
              QStringList {QStringLiteral("openGame(%1, -1, true)").arg(broken)});
    // Ends the first load. Without this reply the next openGame would be ignored as a second open
    // during loading. The error itself must not raise a box either.
    emit emulation.errorOccurred(QStringLiteral("no"));

    // Two games would bring up the chooser in normal mode; here the archive's path is posted with
    // no entry picked.
    const QString two = writeZip(QStringLiteral("two.zip"), {filledEntry("a.md", 1024), filledEntry("b.md", 1024)});
    window->openGame(two, true);
    EXPECT_EQ(prompts.dialogs, 0);
    EXPECT_EQ(port.callsNamed(QStringLiteral("openGame")).last(), QStringLiteral("openGame(%1, -1, true)").arg(two));
    EXPECT_TRUE(prompts.warnings.isEmpty());
}

TEST_F(OpenGameTest, DropsOpenTheFirstGameAndIgnoreTheRest)
{
    // The folder carries a game extension, so a check of the name alone would accept it.
    const QString folder = QDir(data.path()).filePath(QStringLiteral("folder.md"));
    QDir().mkpath(folder);
    EXPECT_FALSE(drop({folder}));
    EXPECT_FALSE(drop({writeFile(QStringLiteral("notes.txt"))}));
    EXPECT_EQ(port.count(QStringLiteral("openGame")), 0);

    const QString first = writeFile(QStringLiteral("first.gen"));
    // The text file is skipped, first.gen is taken and second.md is left alone, so exactly one
    // command is expected.
    EXPECT_TRUE(drop({writeFile(QStringLiteral("notes.txt")), first, writeFile(QStringLiteral("second.md"))}));
    EXPECT_EQ(port.callsNamed(QStringLiteral("openGame")),
              QStringList {QStringLiteral("openGame(%1, -1, true)").arg(first)});
    // A load in progress takes no drop.
    EXPECT_FALSE(drop({writeFile(QStringLiteral("second.md"))}));
}

TEST_F(OpenGameTest, TheOpenDialogStartsAtHomeAndRemembersTheFolder)
{
    // No answer is queued in prompts, so this call behaves like a cancelled dialog and posts
    // nothing.
    window->showOpenGameDialog();
    ASSERT_EQ(prompts.fileRequests.size(), 1);
    EXPECT_EQ(prompts.fileRequests[0].title, QStringLiteral("Открыть игру"));
    EXPECT_EQ(prompts.fileRequests[0].directory, QDir::homePath());
    EXPECT_TRUE(prompts.fileRequests[0].filter.startsWith(QStringLiteral("Игры Sega (*.md *.gen")));
    EXPECT_EQ(port.count(QStringLiteral("openGame")), 0);

    const QString path = writeFile(QStringLiteral("roms/demo.md"));
    prompts.fileAnswers.push_back(path);
    window->showOpenGameDialog();
    EXPECT_EQ(port.count(QStringLiteral("openGame")), 1);
    // Ends the load so that the dialog can be shown again. It also shows that the folder is
    // remembered even though the load failed.
    emit emulation.errorOccurred(QStringLiteral("load failed"));
    window->showOpenGameDialog();
    EXPECT_EQ(prompts.fileRequests.last().directory, QFileInfo(path).absolutePath());
}

TEST_F(OpenGameTest, AFailedLoadReturnsToTheProfileOfTheLoadedGame)
{
    loadGame(writeFile(QStringLiteral("running.md")), QStringLiteral("running.md"));
    // The profile switches to 2 on posting, before the outcome is known, which is why a failure
    // has to switch it back.
    window->openGame(writeFile(QStringLiteral("next.gg")), true);
    EXPECT_EQ(inputProfile(), 2);
    // The angle brackets check that the session's text reaches the warning unchanged.
    emit emulation.errorOccurred(QStringLiteral("Ошибка <i>entry.gg</i>"));
    EXPECT_EQ(inputProfile(), 0);
    EXPECT_FALSE(view()->isLoading());
    EXPECT_EQ(prompts.warnings, QStringList {QStringLiteral("Ошибка <i>entry.gg</i>")});
    // The game loaded before is still the current one, and the title shows its name without the
    // extension.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("running — Vimo Corvisio"));
}

TEST_F(OpenGameTest, ARefusedOpenCommandEndsTheLoadingWithAMessage)
{
    // The command is turned down at once and no session reply follows, so openGame has to end the
    // loading state itself.
    port.refused.insert(QStringLiteral("openGame"));
    window->openGame(writeFile(QStringLiteral("game.sg")), true);
    EXPECT_FALSE(view()->isLoading());
    EXPECT_EQ(inputProfile(), 0);
    // This message is a toast and not a warning box. The list must not be empty before last() is
    // called on it.
    ASSERT_FALSE(view()->toastBoard().toasts().isEmpty());
    EXPECT_EQ(view()->toastBoard().toasts().last().text,
              QStringLiteral("Команда не принята: очередь эмуляции переполнена."));
    EXPECT_TRUE(action(QStringLiteral("Открыть игру…"))->isEnabled());
}

TEST_F(OpenGameTest, AnUnsavedTasProjectIsAskedAboutFirst)
{
    bool discard = false;
    // The lambda captures by reference, so changing discard later changes the answer without
    // installing the check again.
    window->setDiscardChecks([&discard] { return discard; }, nullptr);
    const QString path = writeFile(QStringLiteral("demo.md"));
    window->openGame(path, true);
    EXPECT_EQ(port.count(QStringLiteral("openGame")), 0);
    discard = true;
    // The same path now goes through, which also shows that the refused attempt left no loading
    // state behind.
    window->openGame(path, true);
    EXPECT_EQ(port.count(QStringLiteral("openGame")), 1);
}

TEST_F(OpenGameTest, ClosingTheGameWaitsForTheSession)
{
    bool discard = false;
    window->setDiscardChecks([&discard] { return discard; }, nullptr);
    QAction* close = action(QStringLiteral("Закрыть игру"));
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    // The check says no, so nothing is posted and the window stays ready to open games.
    close->trigger();
    EXPECT_EQ(port.count(QStringLiteral("closeGame")), 0);
    EXPECT_TRUE(action(QStringLiteral("Открыть игру…"))->isEnabled());

    discard = true;
    close->trigger();
    EXPECT_EQ(port.count(QStringLiteral("closeGame")), 1);
    EXPECT_FALSE(view()->isLoading());
    // Closing is pending until the session answers: the view is not loading, yet opening is
    // blocked and a second close posts nothing.
    EXPECT_FALSE(action(QStringLiteral("Открыть игру…"))->isEnabled());
    close->trigger();
    EXPECT_EQ(port.count(QStringLiteral("closeGame")), 1);
    closeGame();
    EXPECT_TRUE(action(QStringLiteral("Открыть игру…"))->isEnabled());

    // Nothing closes while a recording is exported to video.
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    emit emulation.videoRecordingChanged(true, true, QString());
    EXPECT_FALSE(close->isEnabled());
    // trigger() does nothing on a disabled action, so the count stays at the one close posted
    // earlier.
    close->trigger();
    EXPECT_EQ(port.count(QStringLiteral("closeGame")), 1);
}

} // namespace
