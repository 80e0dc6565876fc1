// The "Ввод" menu: proposed and refused file names, the commands it posts
// and the entries that follow the session's movie reports.
#include "tests/ui/window_fixture.h"

#include "session/emulation_session.h"
#include "ui/game_files.h"

#include <QRegularExpression>

namespace {

// Tests drive the window from both ends: they trigger its menu actions, and they emit the signals
// of `emulation` themselves. Nothing answers a posted command on its own, so a command stays
// pending until the test reports a mode or an error. `prompts` supplies the dialog answers and
// `port` records the calls, both of which the tests then compare.
class MovieControlsTest : public WindowFixture {
protected:
    QString moviesFolder() const { return QDir(data.path()).filePath(QStringLiteral("movies")); }

    void SetUp() override
    {
        createWindow();
        // The title carries a colon and angle brackets on purpose: the record test expects each of
        // them to become an underscore in the proposed file name.
        loadGame(writeFile(QStringLiteral("Sonic: The <Hedgehog>.md")), QStringLiteral("Sonic: The <Hedgehog>.md"));
        // Drops whatever calls creating the window and loading the game left behind, so the exact
        // call lists and counts below cover the test's own commands alone.
        port.calls.clear();
    }

    QAction* entry(const char* objectName) const
    {
        // The lookup gives null for an unknown object name, and callers use the result unchecked,
        // so the names here must match those the window sets.
        return window->findChild<QAction*>(QString::fromLatin1(objectName));
    }

    void report(int mode, const QString& path = QString())
    {
        // The modes as the tests use them: 0 is no movie, 1 recording, 2 playing and 3 a playback
        // that reached its end. Tests look at the menu right after this call, so they rely on the
        // window having handled the signal by the time it returns.
        emit emulation.movieStatusChanged(mode, path, 0, 0, 60.0);
    }

    // The enabled movie entries, in menu order.
    QStringList enabledEntries() const
    {
        // The order of this list is part of each comparison, so a new entry must go in at the
        // place where the expected lists name it.
        QStringList names;
        for (const char* name : {"movieRecord", "movieResume", "moviePlay", "movieTakeover", "movieRerecord",
                                 "movieStop"}) {
            if (entry(name)->isEnabled())
                names.append(QString::fromLatin1(name));
        }
        return names;
    }
};

TEST(MovieFileName, TitleTimestampAndBranchSuffix)
{
    // One-digit parts show the padding: month 3 becomes 03 and 89 milliseconds become 089.
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    EXPECT_EQ(movieFileName(QStringLiteral("A:B"), time, false), QStringLiteral("A_B_2026-03-04_05-06-07-089.vcm"));
    // A title of blanks alone falls back to "game", and the branch suffix stands before the
    // extension.
    EXPECT_EQ(movieFileName(QStringLiteral("  "), time, true),
              QStringLiteral("game_2026-03-04_05-06-07-089-branch.vcm"));
}

TEST_F(MovieControlsTest, RecordProposesATimestampedNameAndStaysPendingUntilRecordingIsReported)
{
    // The answer has no extension; the posted command below must carry "run.vcm".
    const QString chosen = QDir(moviesFolder()).filePath(QStringLiteral("run"));
    // The answer has to be queued before the trigger, because the dialog is answered while the
    // action runs.
    prompts.fileAnswers.push_back(chosen);
    entry("movieRecord")->trigger();

    ASSERT_EQ(prompts.fileRequests.size(), 1);
    EXPECT_EQ(prompts.fileRequests[0].title, QStringLiteral("Начать запись ввода"));
    EXPECT_EQ(prompts.fileRequests[0].filter, QStringLiteral("Записи ввода (*.vcm)"));
    // Despite its name, the `directory` of a request holds the whole proposed path, file name
    // included.
    const QFileInfo proposed(prompts.fileRequests[0].directory);
    EXPECT_EQ(proposed.absolutePath(), QFileInfo(moviesFolder()).absoluteFilePath());
    // The colon, "<" and ">" each turn into an underscore, and one more separates the title from
    // the time, hence the two after "Hedgehog".
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                                       "^Sonic_ The _Hedgehog__\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-\\d{3}\\.vcm$"))
                    .match(proposed.fileName())
                    .hasMatch())
        << proposed.fileName().toStdString();
    // The test itself creates no folder here, so the program must have made it.
    EXPECT_TRUE(QFileInfo(moviesFolder()).isDir());

    EXPECT_EQ(port.callsNamed(QStringLiteral("startMovieRecording")),
              QStringList {QStringLiteral("startMovieRecording(%1.vcm)").arg(chosen)});
    EXPECT_EQ(enabledEntries(), QStringList());
    // Quick save is locked along with the movie entries while the command is pending, and comes
    // back with the matching report.
    EXPECT_FALSE(action(QStringLiteral("Быстрое сохранение"))->isEnabled());

    // A report of another mode leaves the command pending.
    report(2, chosen);
    EXPECT_EQ(enabledEntries(), QStringList());
    report(1, chosen + QStringLiteral(".vcm"));
    EXPECT_EQ(enabledEntries(), QStringList {QStringLiteral("movieStop")});
    EXPECT_EQ(entry("movieStop")->text(), QStringLiteral("Сохранить и закончить запись"));
    EXPECT_TRUE(action(QStringLiteral("Быстрое сохранение"))->isEnabled());
}

TEST_F(MovieControlsTest, ExistingFilesAndBranchesOntoThePlayedFileAreRefused)
{
    const QString existing = writeFile(QStringLiteral("movies/old.vcm"));
    prompts.fileAnswers.push_back(existing);
    entry("movieRecord")->trigger();
    EXPECT_EQ(prompts.warnings,
              QStringList {QStringLiteral("Файл уже существует. Выберите новое имя: %1")
                               .arg(QDir::toNativeSeparators(QFileInfo(existing).absoluteFilePath()))});

    // Played from a path spelt in another letter case; the branch onto it
    // (not yet on disk) is refused after cleaning both.
    const QString played = QDir(moviesFolder()).filePath(QStringLiteral("Play.vcm"));
    // Cleaning turns "sub/../play.VCM" into "play.VCM", which differs from the chosen "Play.vcm"
    // by letter case alone. The folder "sub" need not exist.
    report(2, QDir(moviesFolder()).filePath(QStringLiteral("sub/../play.VCM")));
    EXPECT_TRUE(entry("movieRerecord")->isEnabled());
    prompts.fileAnswers.push_back(played);
    entry("movieRerecord")->trigger();
    EXPECT_TRUE(prompts.fileRequests.last().directory.endsWith(QStringLiteral("-branch.vcm")));
    EXPECT_EQ(prompts.warnings.last(), QStringLiteral("Для продолжения записи выберите новый файл."));
    // Counts both commands since the setup, so neither of the two refusals may have reached the
    // port.
    EXPECT_EQ(port.count(QStringLiteral("startMovieRecording")) + port.count(QStringLiteral("recordMovieFromHere")), 0);

    // A free name is accepted straight afterwards without a new report, which shows that a refusal
    // leaves no command pending.
    const QString branch = QDir(moviesFolder()).filePath(QStringLiteral("branch.vcm"));
    prompts.fileAnswers.push_back(branch);
    entry("movieRerecord")->trigger();
    EXPECT_EQ(port.callsNamed(QStringLiteral("recordMovieFromHere")),
              QStringList {QStringLiteral("recordMovieFromHere(%1)").arg(branch)});
}

// A name with a dot of its own still gets the suffix, and the refusal of an
// existing file sees the name that would be written.
TEST_F(MovieControlsTest, ANameWithADotOfItsOwnGetsTheSuffix)
{
    const QString taken = writeFile(QStringLiteral("movies/run.old.vcm"));
    // "run.old" itself is not on disk, but "run.old.vcm" is. Taking ".old" for the extension would
    // miss the clash.
    prompts.fileAnswers.push_back(QDir(moviesFolder()).filePath(QStringLiteral("run.old")));
    entry("movieRecord")->trigger();
    EXPECT_EQ(prompts.warnings, QStringList {QStringLiteral("Файл уже существует. Выберите новое имя: %1")
                                                 .arg(QDir::toNativeSeparators(QFileInfo(taken).absoluteFilePath()))});
    EXPECT_EQ(port.count(QStringLiteral("startMovieRecording")), 0);

    prompts.fileAnswers.push_back(QDir(moviesFolder()).filePath(QStringLiteral("run.new")));
    entry("movieRecord")->trigger();
    const QString written = QFileInfo(QDir(moviesFolder()).filePath(QStringLiteral("run.new.vcm"))).absoluteFilePath();
    EXPECT_EQ(port.callsNamed(QStringLiteral("startMovieRecording")),
              QStringList {QStringLiteral("startMovieRecording(%1)").arg(written)});
}

TEST_F(MovieControlsTest, PlayResumeTakeoverAndStopPostTheirCommands)
{
    const QString movie = writeFile(QStringLiteral("movies/a.vcm"));
    prompts.fileAnswers.push_back(movie);
    entry("moviePlay")->trigger();
    EXPECT_EQ(prompts.fileRequests.last().title, QStringLiteral("Воспроизвести запись ввода"));
    // Playing also offers all files, unlike the filter for a new recording.
    EXPECT_EQ(prompts.fileRequests.last().filter, QStringLiteral("Записи ввода (*.vcm);;Все файлы (*)"));
    // A movie without frames ends at once: mode 3 settles the play command.
    report(3, movie);
    EXPECT_EQ(enabledEntries(),
              (QStringList {QStringLiteral("movieTakeover"), QStringLiteral("movieRerecord"), QStringLiteral("movieStop")}));
    EXPECT_EQ(entry("movieStop")->text(), QStringLiteral("Остановить воспроизведение"));

    entry("movieTakeover")->trigger();
    EXPECT_EQ(port.count(QStringLiteral("finishMovieAndKeep")), 1);
    // Taking over is pending like any other command, so even stop is disabled until mode 0
    // arrives.
    EXPECT_EQ(enabledEntries(), QStringList());
    report(0);
    prompts.fileAnswers.push_back(movie);
    // Resuming takes a file that exists, where starting a new recording would refuse it.
    entry("movieResume")->trigger();
    EXPECT_EQ(prompts.fileRequests.last().title, QStringLiteral("Продолжить запись ввода"));
    EXPECT_EQ(port.callsNamed(QStringLiteral("resumeMovieRecording")),
              QStringList {QStringLiteral("resumeMovieRecording(%1)").arg(movie)});
    report(1, movie);
    entry("movieStop")->trigger();
    EXPECT_EQ(port.count(QStringLiteral("stopMovie")), 1);

    // An error of the session clears the pending command.
    emit emulation.errorOccurred(QStringLiteral("disk full"));
    // The last reported mode is still 1, so clearing the pending stop brings back the stop entry
    // and not the idle ones.
    EXPECT_EQ(enabledEntries(), QStringList {QStringLiteral("movieStop")});
}

TEST_F(MovieControlsTest, EntriesFollowHardcoreTasAndAnUnsavedRecording)
{
    EXPECT_EQ(enabledEntries(),
              (QStringList {QStringLiteral("movieRecord"), QStringLiteral("movieResume"), QStringLiteral("moviePlay")}));
    emit emulation.achievementsHardcoreChanged(true);
    // Hardcore takes away resuming and playing, but a new recording may still start.
    EXPECT_EQ(enabledEntries(), QStringList {QStringLiteral("movieRecord")});
    report(2, QStringLiteral("/m/a.vcm"));
    // During a playback hardcore removes the branch entry only; taking over and stopping stay.
    EXPECT_EQ(enabledEntries(), (QStringList {QStringLiteral("movieTakeover"), QStringLiteral("movieStop")}));
    // Hardcore goes off first, so that the empty list below can come only from the open TAS
    // project.
    emit emulation.achievementsHardcoreChanged(false);

    port.tasProjectOpen = true;
    // Setting the flag on the port sends no signal; the new report makes the window work out its
    // entries again.
    report(2, QStringLiteral("/m/b.vcm"));
    EXPECT_EQ(enabledEntries(), QStringList());
    port.tasProjectOpen = false;

    // The write of a stopped recording failed: stop stays there to retry,
    // even without a game.
    port.unsavedRecording = true;
    report(0);
    closeGame();
    QMenu* menu = window->findChild<QMenu*>(QStringLiteral("movieMenu"));
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_EQ(enabledEntries(), QStringList {QStringLiteral("movieStop")});
    EXPECT_EQ(entry("movieStop")->text(), QStringLiteral("Сохранить и закончить запись"));
    port.unsavedRecording = false;
    // The cleared flag needs this signal to be noticed. With no game and nothing left to save, the
    // whole menu is then disabled.
    emit emulation.movieFileOperationChanged();
    EXPECT_FALSE(menu->isEnabled());
}

// A command the session's queue does not take runs nothing: the window is
// not left waiting for its report, and says why.
TEST_F(MovieControlsTest, ARefusedMovieCommandLeavesTheMenuAsItWas)
{
    // `mode` is reported before the trigger, `call` is the port command to refuse, and `enabled`
    // must hold both before and after the attempt.
    struct Case {
        const char* entry;
        const char* call;
        int mode;
        QStringList enabled;
    };
    const QString played = writeFile(QStringLiteral("movies/take.vcm"));
    const std::vector<Case> cases {
        {"movieRecord", "startMovieRecording", 0,
         {QStringLiteral("movieRecord"), QStringLiteral("movieResume"), QStringLiteral("moviePlay")}},
        {"moviePlay", "startMoviePlayback", 0,
         {QStringLiteral("movieRecord"), QStringLiteral("movieResume"), QStringLiteral("moviePlay")}},
        {"movieResume", "resumeMovieRecording", 0,
         {QStringLiteral("movieRecord"), QStringLiteral("movieResume"), QStringLiteral("moviePlay")}},
        {"movieStop", "stopMovie", 1, {QStringLiteral("movieStop")}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.entry);
        report(row.mode, row.mode ? played : QString());
        ASSERT_EQ(enabledEntries(), row.enabled);
        // Replaces the set of the previous row, so one command is refused at a time.
        port.refused = {QString::fromLatin1(row.call)};
        port.calls.clear();
        const bool record = QString::fromLatin1(row.entry) == QLatin1String("movieRecord");
        // Stop, the only row with another mode, asks for no file. Recording needs a name not yet
        // on disk, since an existing one would be turned down before the port is called; the other
        // two get the existing file.
        if (row.mode == 0)
            prompts.fileAnswers.push_back(record ? QDir(moviesFolder()).filePath(QStringLiteral("new")) : played);
        entry(row.entry)->trigger();
        // The command must have been tried once; otherwise an unchanged menu would prove nothing
        // about the refusal.
        EXPECT_EQ(port.count(QString::fromLatin1(row.call)), 1);
        EXPECT_EQ(enabledEntries(), row.enabled) << "not waiting for a command that was refused";
        EXPECT_TRUE(action(QStringLiteral("Быстрое сохранение"))->isEnabled());
        // An answer left unused must not reach the dialog of the next row.
        prompts.fileAnswers.clear();
    }
}

} // namespace
