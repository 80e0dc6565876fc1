// The "Видео" menu on a recording session port: file names, the commands
// posted, the export progress dialog, the result and refused posts.
#include "tests/ui/window_fixture.h"

#include "video/game_view.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kQueueFull = QStringLiteral("Команда не принята: очередь эмуляции переполнена.");

// The port records posts and can refuse them, but does not run them. The tests therefore emit the
// session's signals by hand, and the gap between a post and its signal can be checked too.
class VideoControlsTest : public WindowFixture {
protected:
    void SetUp() override
    {
        createWindow().show();
        loadGame(writeFile(QStringLiteral("Sonic.md")), QStringLiteral("Sonic: Test"));
        // Forgets the posts made while loading, so counts start from zero in every test.
        port.calls.clear();
    }

    QAction* named(const char* name) const { return window->findChild<QAction*>(QString::fromUtf8(name)); }
    QString videos() const { return QDir(data.path()).filePath(QStringLiteral("videos")); }
    // Returns null when there is no dialog. The tests let the event loop run briefly before they
    // expect null, since the dialog may be deleted later than the event that ends it.
    QProgressDialog* progress() const
    {
        return window->findChild<QProgressDialog*>(QStringLiteral("videoExportProgress"));
    }
    // Takes the newest toast and needs at least one on the board, so it belongs after an action
    // that raises one.
    const ToastEntry& lastToast() const
    {
        return window->findChild<GameView*>()->toastBoard().toasts().last();
    }

    // Starts an export of movie.vcm into out.mov.
    void startExport()
    {
        // The answers are used in order: first the movie to read, then the output name, which gets
        // its .mov suffix from the window.
        prompts.fileAnswers = {writeFile(QStringLiteral("movies/run.vcm")), QDir(videos()).filePath(QStringLiteral("out"))};
        named("videoExport")->trigger();
    }
};

TEST_F(VideoControlsTest, RecordingProposesATimestampedNameAndPostsOnce)
{
    prompts.fileAnswers = {QDir(videos()).filePath(QStringLiteral("clip"))};
    named("videoRecord")->trigger();
    ASSERT_EQ(prompts.fileRequests.size(), 1);
    EXPECT_EQ(prompts.fileRequests[0].filter, QStringLiteral("Видео MOV без потерь (*.mov)"));
    // The title "Sonic: Test" turns into "Sonic_ Test", as the colon is replaced; date, time and
    // three digits of milliseconds follow.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/videos/Sonic_ Test_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-\\d{3}\\.mov$"))
                    .match(prompts.fileRequests[0].directory)
                    .hasMatch())
        << prompts.fileRequests[0].directory.toStdString();
    // The typed name had no suffix, and the post has to carry clip.mov.
    const QString clip = QDir(videos()).filePath(QStringLiteral("clip.mov"));
    EXPECT_EQ(port.callsNamed(QStringLiteral("startVideoRecording")),
              QStringList {QStringLiteral("startVideoRecording(%1)").arg(clip)});
    // Between the post and the session's signal, a second recording is already blocked while a
    // stop is possible.
    EXPECT_FALSE(named("videoRecord")->isEnabled()) << "requested";
    EXPECT_TRUE(named("videoStop")->isEnabled());

    // The second flag is false for a recording and true for an export.
    emit emulation.videoRecordingChanged(true, false, clip);
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" — запись видео")));
    EXPECT_EQ(named("videoRecord")->text(), QStringLiteral("Идёт запись видео"));
    EXPECT_TRUE(topMenu(QStringLiteral("&Эмуляция"))->menuAction()->isEnabled()) << "only an export locks menus";

    // The first trigger disables the action, so the second one posts nothing.
    named("videoStop")->trigger();
    named("videoStop")->trigger();
    EXPECT_EQ(port.count(QStringLiteral("stopVideoRecording")), 1);
    EXPECT_FALSE(named("videoStop")->isEnabled());
    emit emulation.videoRecordingChanged(false, false, clip);
    // An empty second argument means success; the error test below puts a message there.
    emit emulation.videoRecordingFinished(clip, QString());
    EXPECT_EQ(lastToast().text, QStringLiteral("Видео сохранено: %1").arg(QDir::toNativeSeparators(clip)));
    EXPECT_EQ(lastToast().key, QStringLiteral("video"));
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("запись видео")));
    EXPECT_TRUE(named("videoRecord")->isEnabled());
}

TEST_F(VideoControlsTest, AnExistingFileIsNeverChosen)
{
    const QString existing = writeFile(QStringLiteral("videos/taken.mov"));
    prompts.fileAnswers = {existing};
    named("videoRecord")->trigger();
    EXPECT_EQ(prompts.warnings,
              QStringList {QStringLiteral("Файл уже существует. Выберите новое имя: %1").arg(QDir::toNativeSeparators(existing))});
    // The refusal comes before the post, and the action stays enabled for another try.
    EXPECT_EQ(port.count(QStringLiteral("startVideoRecording")), 0);
    EXPECT_TRUE(named("videoRecord")->isEnabled());

    // A name with a dot of its own gets the suffix before the check.
    const QString dotted = writeFile(QStringLiteral("videos/take.old.mov"));
    // "take.old" must not pass as a name that already has a suffix: it becomes take.old.mov, which
    // exists, and is refused.
    prompts.fileAnswers = {QDir(videos()).filePath(QStringLiteral("take.old"))};
    named("videoRecord")->trigger();
    EXPECT_EQ(prompts.warnings.last(),
              QStringLiteral("Файл уже существует. Выберите новое имя: %1").arg(QDir::toNativeSeparators(dotted)));
    EXPECT_EQ(port.count(QStringLiteral("startVideoRecording")), 0);
}

TEST_F(VideoControlsTest, AnExportShowsItsProgressAndLocksTheWindow)
{
    startExport();
    const QString out = QDir(videos()).filePath(QStringLiteral("out.mov"));
    ASSERT_EQ(port.count(QStringLiteral("startVideoExport")), 1);
    EXPECT_EQ(port.callsNamed(QStringLiteral("startVideoExport"))[0],
              QStringLiteral("startVideoExport(%1, %2)").arg(QDir(data.path()).filePath(QStringLiteral("movies/run.vcm")), out));
    ASSERT_NE(progress(), nullptr);
    EXPECT_FALSE(progress()->isModal());
    EXPECT_EQ(progress()->maximum(), 0) << "busy until the first report";
    EXPECT_FALSE(action(QStringLiteral("Открыть игру…"))->isEnabled());
    EXPECT_FALSE(topMenu(QStringLiteral("&Эмуляция"))->menuAction()->isEnabled());

    emit emulation.videoRecordingChanged(true, true, out);
    struct Case {
        qulonglong done, total;
        int maximum, value;
        const char* label;
    };
    // A total of 0 keeps the bar busy. 300 of 600 gives 300 * 1000 / 600 = 500; 700 of 600 is held
    // at the maximum of 1000, while the label still shows the reported numbers.
    const Case cases[] = {{0, 0, 0, 0, nullptr},
                          {300, 600, 1000, 500, "Экспорт: 300 / 600 кадров"},
                          {700, 600, 1000, 1000, "Экспорт: 700 / 600 кадров"}};
    for (const Case& c : cases) {
        emit emulation.videoExportProgress(c.done, c.total);
        EXPECT_EQ(progress()->maximum(), c.maximum);
        if (c.label) {
            EXPECT_EQ(progress()->value(), c.value);
            EXPECT_EQ(progress()->labelText(), QString::fromUtf8(c.label));
        }
    }

    QPushButton* cancel = progress()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    cancel->click();
    EXPECT_EQ(port.count(QStringLiteral("stopVideoRecording")), 1) << "the stop is posted once";
    EXPECT_TRUE(progress()->isVisible());
    EXPECT_EQ(progress()->labelText(), QStringLiteral("Завершение видео…"));
    // A report that arrives after the cancel must not replace the closing message.
    emit emulation.videoExportProgress(650, 700);
    EXPECT_EQ(progress()->labelText(), QStringLiteral("Завершение видео…"));

    emit emulation.videoRecordingChanged(false, false, out);
    emit emulation.videoRecordingFinished(out, QString());
    QTest::qWait(10);
    EXPECT_EQ(progress(), nullptr);
    // The session's signals are the same as for a finished export; the earlier cancel is what
    // turns the text into "stopped, part saved".
    EXPECT_EQ(lastToast().text,
              QStringLiteral("Экспорт остановлен. Готовая часть сохранена: %1").arg(QDir::toNativeSeparators(out)));
    EXPECT_TRUE(action(QStringLiteral("Открыть игру…"))->isEnabled());
    EXPECT_TRUE(topMenu(QStringLiteral("&Эмуляция"))->menuAction()->isEnabled());
}

TEST_F(VideoControlsTest, AnExportThatEndsByItselfIsSavedAndAnErrorOpensABox)
{
    startExport();
    const QString out = QDir(videos()).filePath(QStringLiteral("out.mov"));
    // The same signals as in the cancelled export, but with no cancel clicked, so the ordinary
    // "saved" text is expected.
    emit emulation.videoRecordingChanged(true, true, out);
    emit emulation.videoRecordingChanged(false, false, out);
    emit emulation.videoRecordingFinished(out, QString());
    EXPECT_EQ(lastToast().text, QStringLiteral("Видео сохранено: %1").arg(QDir::toNativeSeparators(out)));

    prompts.fileAnswers = {QDir(videos()).filePath(QStringLiteral("broken.mov"))};
    named("videoRecord")->trigger();
    // The error arrives without a preceding start signal. Its markup has to reach the prompt
    // unchanged.
    emit emulation.videoRecordingFinished(QDir(videos()).filePath(QStringLiteral("broken.mov")),
                                          QStringLiteral("<b>disk full</b>"));
    EXPECT_EQ(prompts.openedWarnings, 1) << "the box does not block";
    EXPECT_EQ(prompts.warnings, QStringList {QStringLiteral("<b>disk full</b>")});
    EXPECT_EQ(prompts.warningTitles, QStringList {QStringLiteral("Видео")});
}

TEST_F(VideoControlsTest, RefusedPostsClearTheWaitingStates)
{
    // The port turns down both starts, as it would with a full queue.
    port.refused = {QStringLiteral("startVideoRecording"), QStringLiteral("startVideoExport")};
    prompts.fileAnswers = {QDir(videos()).filePath(QStringLiteral("a.mov"))};
    named("videoRecord")->trigger();
    EXPECT_EQ(lastToast().text, kQueueFull);
    EXPECT_TRUE(named("videoRecord")->isEnabled());
    EXPECT_FALSE(named("videoStop")->isEnabled());

    startExport();
    QTest::qWait(10);
    EXPECT_EQ(progress(), nullptr) << "no dialog waits for an export that never started";
    EXPECT_TRUE(topMenu(QStringLiteral("&Эмуляция"))->menuAction()->isEnabled());
    EXPECT_TRUE(named("videoExport")->isEnabled());

    // This replaces the whole set, so starts are accepted again and only the stop is refused.
    port.refused = {QStringLiteral("stopVideoRecording")};
    prompts.fileAnswers = {QDir(videos()).filePath(QStringLiteral("b.mov"))};
    named("videoRecord")->trigger();
    emit emulation.videoRecordingChanged(true, false, QDir(videos()).filePath(QStringLiteral("b.mov")));
    named("videoStop")->trigger();
    EXPECT_EQ(lastToast().text, kQueueFull);
    EXPECT_TRUE(named("videoStop")->isEnabled()) << "the next stop can be tried";
    port.refused.clear();
    named("videoStop")->trigger();
    // The port counts refused posts as well: one refused and one accepted make two.
    EXPECT_EQ(port.count(QStringLiteral("stopVideoRecording")), 2);
}

} // namespace
