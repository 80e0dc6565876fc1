// The window following a game: title, recent games, frames, slots, state
// files and screenshots.
#include "tests/ui/stderr_capture.h"
#include "tests/ui/window_fixture.h"

#include "audio/audio_output.h"
#include "input/input_manager.h"
#include "session/emulation_session.h"
#include "support/file_bytes.h"
#include "video/game_view.h"

#include <QApplication>
#include <QImageReader>
#include <QTimer>

#include <deque>
#include <vector>

namespace {

// The tests play the session's part: they emit the signals of `emulation` and then read the
// window's reaction from its widgets, from the calls recorded in `port` and from the dialogs
// recorded in `prompts`.
class GameReactionsTest : public WindowFixture {
protected:
    void SetUp() override { createWindow(); }

    GameView* view() const { return qobject_cast<GameView*>(window->centralWidget()); }

    // The menu is found by its visible title, so a change of that text has to be repeated here. It
    // is looked up on every call, which keeps the result right after a test has rebuilt the
    // window.
    QMenu* recentMenu() const
    {
        for (QMenu* menu : window->findChildren<QMenu*>()) {
            if (menu->title() == QStringLiteral("Недавние игры"))
                return menu;
        }
        return nullptr;
    }

    QString lastToast() const
    {
        const auto& toasts = view()->toastBoard().toasts();
        return toasts.isEmpty() ? QString() : toasts.last().text;
    }

    // The frame has to be in the port's queue before the signal goes out, because the signal
    // carries no picture and only tells the window to fetch one. Tests read the view straight
    // after this call, without running the event loop.
    void presentFrame(const QColor& colour = QColor(0x30, 0x60, 0x90))
    {
        QImage image(320, 224, QImage::Format_RGB32);
        image.fill(colour);
        port.frames.push_back({image, 4.0 / 3.0, QRectF()});
        emit emulation.videoFrameReady();
    }
};

// Messages of the given kind logged while the work runs.
template <typename Work>
QStringList logged(QtMsgType type, Work&& work)
{
    // A message handler is a plain function pointer, so the lambda below can capture nothing and
    // reaches its data through statics. They outlive the call and are therefore reset on each one.
    // Calls with the same kind of work must not be nested, as they would share the list.
    static QStringList messages;
    static QtMsgType wanted;
    messages.clear();
    wanted = type;
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType kind, const QMessageLogContext&, const QString& text) {
              // Messages of other kinds are dropped while the work runs: nothing is passed on to
              // the previous handler.
              if (kind == wanted)
                  messages.append(text);
          });
    work();
    qInstallMessageHandler(previous);
    return messages;
}

// Problems of the audio output, the input manager and the session become
// toasts; they and the session's errors are one line each on stderr.
TEST_F(GameReactionsTest, NoticesAndErrorsReachTheToastsOrABoxAndOneLineOfStderrEach)
{
    QStringList toasts;
    // The toast is read after each signal, inside the capture, since a later notice would take its
    // place as the last one.
    const QByteArray errors = stderrOf([&] {
        emit window->findChild<AudioOutput*>()->unavailable(QStringLiteral("Звук недоступен: нет устройства"));
        toasts.append(lastToast());
        emit window->findChild<InputManager*>()->notification(QStringLiteral("Геймпады недоступны: нет SDL"));
        toasts.append(lastToast());
        // The line break stays in the toast but becomes a space on stderr, which keeps one line
        // for each notice.
        emit emulation.notification(QStringLiteral("Не удалось записать сохранение:\nдиск заполнен"));
        toasts.append(lastToast());
        // An error opens a warning box and adds no toast, so the checks below expect three toasts
        // but four lines on stderr.
        emit emulation.errorOccurred(QStringLiteral("Ядро не загружено."));
    });
    EXPECT_EQ(toasts,
              (QStringList {QStringLiteral("Звук недоступен: нет устройства"),
                            QStringLiteral("Геймпады недоступны: нет SDL"),
                            QStringLiteral("Не удалось записать сохранение:\nдиск заполнен")}));
    EXPECT_EQ(prompts.warnings, QStringList {QStringLiteral("Ядро не загружено.")});
    EXPECT_EQ(QString::fromUtf8(errors),
              QStringLiteral("Звук недоступен: нет устройства\nГеймпады недоступны: нет SDL\n"
                             "Не удалось записать сохранение: диск заполнен\nЯдро не загружено.\n"));
}

TEST_F(GameReactionsTest, TheRecentListMovesAReopenedGameFirstAndKeepsTen)
{
    const QString a = writeFile(QStringLiteral("a.md"));
    const QString demo = writeFile(QStringLiteral("roms/demo.md"));
    const QString demoUpper = writeFile(QStringLiteral("ROMS/DEMO.md"));
    // The list grows as demo; a, demo; demo, a; and finally DEMO, demo, a. Opening demo again
    // moves its entry, while the path in capitals counts as another file.
    for (const QString& path : {demo, a, demo, demoUpper})
        loadGame(path, QFileInfo(path).fileName());
    EXPECT_EQ(storedSetting(QStringLiteral("recent/files")).toStringList(), (QStringList {demoUpper, demo, a}));

    // With these, 13 different paths have been opened. The limit of ten pushes out the three from
    // above and leaves g9 down to g0.
    for (int i = 0; i < 10; ++i) {
        const QString path = writeFile(QStringLiteral("g%1.md").arg(i));
        loadGame(path, QFileInfo(path).fileName());
    }
    const QStringList stored = storedSetting(QStringLiteral("recent/files")).toStringList();
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(stored.first(), QDir(data.path()).filePath(QStringLiteral("g9.md")));
    EXPECT_EQ(recentMenu()->actions().size(), 10);
    EXPECT_EQ(recentMenu()->actions().first()->text(), QStringLiteral("g9.md"));
    // The entry shows only the file name, so the tooltip is where two games of the same name in
    // different folders can be told apart.
    EXPECT_EQ(recentMenu()->actions().first()->toolTip(), stored.first());
}

TEST_F(GameReactionsTest, RecentEntriesOfMissingFilesDisappearFromTheMenu)
{
    // This path is stored in the settings but no file is written for it, so it must not get a menu
    // entry.
    const QString gone = QDir(data.path()).filePath(QStringLiteral("gone.md"));
    writeSettings({{QStringLiteral("recent/files"), QStringList {gone, writeFile(QStringLiteral("here.md"))}}});
    // SetUp() built its window before the list was stored. A new window has to be created to start
    // from these settings.
    window.reset();
    createWindow();
    ASSERT_EQ(recentMenu()->actions().size(), 1);
    EXPECT_EQ(recentMenu()->actions().first()->text(), QStringLiteral("here.md"));
    EXPECT_TRUE(recentMenu()->isEnabled());

    recentMenu()->actions().first()->trigger();
    EXPECT_EQ(port.count(QStringLiteral("openGame")), 1);
}

TEST_F(GameReactionsTest, TheTitleFollowsTheGameAndClosingDisablesItsEntries)
{
    const QString path = writeFile(QStringLiteral("demo.bin"));
    // The title comes from the content name in the second argument and not from the path, which is
    // demo.bin both times. Only the last suffix goes, so game.tar.gz shows as game.tar.
    loadGame(path, QStringLiteral("Demo Game (World) (Rev 1).bin"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Demo Game (World) (Rev 1) — Vimo Corvisio"));
    loadGame(path, QStringLiteral("game.tar.gz"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("game.tar — Vimo Corvisio"));

    closeGame();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vimo Corvisio"));
    for (const char* text : {"Пауза", "Сброс", "Перезапуск питания", "Ускорение", "Перемотка назад",
                             "Быстрое сохранение", "Быстрая загрузка", "Сохранить в файл…", "Загрузить из файла…",
                             "Сохранить скриншот", "Закрыть игру"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(action(QString::fromUtf8(text))->isEnabled());
    }
    // Closing a game disables the entries that act on it but leaves its place in the recent list,
    // so it can be opened again.
    EXPECT_EQ(recentMenu()->actions().first()->toolTip(), path);
}

TEST_F(GameReactionsTest, AVideoRecordingMarksTheTitle)
{
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    emit emulation.videoRecordingChanged(true, false, QString());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("demo — Vimo Corvisio — запись видео"));
    // The recording ends with an error text here. The mark has to leave the title in that case
    // too, and the text reaches the warning box with its angle brackets unchanged.
    emit emulation.videoRecordingFinished(QString(), QStringLiteral("encoder <failed>"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("demo — Vimo Corvisio"));
    EXPECT_EQ(prompts.warnings, QStringList {QStringLiteral("encoder <failed>")});
}

TEST_F(GameReactionsTest, SlotReportsShowTheStripOnlyForTheCurrentSlot)
{
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    // No slot has been chosen, so slot 0 is current and a report for slot 4 must not bring up the
    // strip. The mask 0x11 has bits 0 and 4 set.
    emit emulation.stateSlotsChanged(4, 0x11);
    EXPECT_FALSE(view()->toastBoard().slotStripShown());
    emit emulation.stateSlotsChanged(0, 0x11);
    EXPECT_TRUE(view()->toastBoard().slotStripShown());
    EXPECT_EQ(view()->toastBoard().occupiedMask(), 0x11u);
}

TEST_F(GameReactionsTest, FramesReachTheViewOncePerPublication)
{
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    presentFrame();
    const quint64 shown = view()->frameCounter();
    EXPECT_TRUE(view()->hasFrame());
    // This signal comes with no new frame in the queue. The counter must stay as it is, or the
    // same picture would be counted twice.
    emit emulation.videoFrameReady();
    EXPECT_EQ(view()->frameCounter(), shown);
}

TEST_F(GameReactionsTest, StateFilesProposeTheTitleAndGetTheirSuffix)
{
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("Demo: Act 2.md"));
    // The two answers are used in turn. "mysave" has no suffix and gets .vcs, while "other.sav"
    // keeps the one it has.
    prompts.fileAnswers = {QDir(data.path()).filePath(QStringLiteral("mysave")),
                           QDir(data.path()).filePath(QStringLiteral("other.sav"))};
    window->saveStateToFile();
    window->saveStateToFile();
    ASSERT_EQ(prompts.fileRequests.size(), 2);
    EXPECT_EQ(prompts.fileRequests[0].title, QStringLiteral("Сохранить в файл"));
    // The proposed name is built from the content name: its suffix is dropped and the colon, which
    // cannot stand in a file name, becomes an underscore.
    EXPECT_EQ(prompts.fileRequests[0].directory,
              QDir(data.path()).filePath(QStringLiteral("states/Demo_ Act 2.vcs")));
    EXPECT_EQ(prompts.fileRequests[0].filter, QStringLiteral("Сохранения Vimo Corvisio (*.vcs);;Все файлы (*)"));
    // The port records a call as text, with the argument in parentheses, so comparing the whole
    // list checks the paths and their order together.
    const QString call = QStringLiteral("saveStateToFile(%1)");
    EXPECT_EQ(port.callsNamed(QStringLiteral("saveStateToFile")),
              (QStringList {call.arg(QDir(data.path()).filePath(QStringLiteral("mysave.vcs"))),
                            call.arg(QDir(data.path()).filePath(QStringLiteral("other.sav")))}));

    prompts.fileAnswers = {QDir(data.path()).filePath(QStringLiteral("mysave.vcs"))};
    window->loadStateFromFile();
    // Loading starts in the states folder without proposing a file name, unlike saving.
    EXPECT_EQ(prompts.fileRequests.last().directory, QDir(data.path()).filePath(QStringLiteral("states")));
    EXPECT_EQ(port.count(QStringLiteral("loadStateFromFile")), 1);
}

TEST_F(GameReactionsTest, StateFileEntriesInHardcoreModeAndAsANetplayClient)
{
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    QAction* save = window->findChild<QAction*>(QStringLiteral("saveStateFileAction"));
    QAction* load = window->findChild<QAction*>(QStringLiteral("loadStateFileAction"));
    emit emulation.achievementsHardcoreChanged(true);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(load->isEnabled());
    // The direct call goes round the disabled entry: the method has to refuse by itself, before it
    // asks for a file.
    window->loadStateFromFile();
    EXPECT_TRUE(prompts.fileRequests.isEmpty());
    // Hardcore mode is switched off again so that the network mode alone decides the states
    // checked next.
    emit emulation.achievementsHardcoreChanged(false);

    port.networkMode = 1;
    // Setting the field in the port notifies nobody. This signal makes the window read the mode
    // again and update both entries: mode 1 leaves them enabled and mode 2 disables them.
    emit emulation.movieFileOperationChanged();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(load->isEnabled());
    port.networkMode = 2;
    emit emulation.movieFileOperationChanged();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(load->isEnabled());
    window->saveStateToFile();
    EXPECT_TRUE(prompts.fileRequests.isEmpty());
}

TEST_F(GameReactionsTest, ScreenshotsTakeAFreeNameInTheChosenFormat)
{
    // The window already exists when the format is stored, so a value remembered from its
    // construction would fail this test.
    writeSettings({{QStringLiteral("screenshot/format"), QStringLiteral("jpeg")}});
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("My:Game.md"));
    presentFrame();
    QStringList infos = logged(QtInfoMsg, [this] { action(QStringLiteral("Сохранить скриншот"))->trigger(); });
    const QDir folder(QDir(data.path()).filePath(QStringLiteral("screenshots")));
    const QStringList files = folder.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("My_Game_")));
    EXPECT_TRUE(files[0].endsWith(QStringLiteral(".jpg")));
    // The suffix alone proves little: a PNG could be saved under a .jpg name. The reader's format
    // shows what the file can be decoded as.
    EXPECT_EQ(QImageReader(folder.filePath(files[0])).format(), QByteArray("jpeg"));
    EXPECT_EQ(lastToast(), QStringLiteral("Скриншот сохранён: ") + files[0]);
    // The log gets the full path in the platform's notation, while the toast names only the file.
    const QString saved = QDir::toNativeSeparators(folder.filePath(files[0]));
    EXPECT_EQ(infos, QStringList {QStringLiteral("Screenshot saved: ") + saved});

    // The second picture follows at once. Two files in the folder show that it took a name of its
    // own and did not overwrite the first.
    action(QStringLiteral("Сохранить скриншот"))->trigger();
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 2);
}

TEST_F(GameReactionsTest, AScreenshotWithoutAFrameFails)
{
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    // No frame has been presented, so there is nothing to save. The same reason has to appear in
    // the toast for the player and in the log as a warning.
    const QStringList warnings = logged(QtWarningMsg, [this] { window->saveScreenshot(); });
    EXPECT_EQ(lastToast(), QStringLiteral("Не удалось сохранить скриншот: кадр игры ещё не готов"));
    EXPECT_EQ(warnings, QStringList {QStringLiteral("Screenshot failed: кадр игры ещё не готов")});
}

TEST_F(GameReactionsTest, AScreenshotFolderThatCannotBeCreatedIsReported)
{
    // A plain file takes the name that the folder needs, so creating the folder fails. The check
    // compares only the start of the toast because the rest depends on the temporary path.
    writeFile(QStringLiteral("screenshots"));
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    presentFrame();
    window->saveScreenshot();
    EXPECT_TRUE(lastToast().startsWith(QStringLiteral("Не удалось сохранить скриншот: не удалось создать папку ")));
}

// The save dialog's own steps answered by a test: the chosen names in turn
// (empty: cancelled) and the replace questions with their answers.
class AnsweredSaveDialog : public UserPrompts {
public:
    std::deque<QString> names;
    QStringList proposed;
    std::deque<bool> answers;
    QStringList questions;

    // The proposed path is recorded even when no name is left. The empty string returned then
    // counts as a cancelled dialog, which also ends the repetition after a No.
    QString newFileName(QWidget*, const QString&, const QString& proposedPath, const QString&) override
    {
        proposed.append(proposedPath);
        if (names.empty())
            return {};
        const QString name = names.front();
        names.pop_front();
        return name;
    }

    // Without a prepared answer the reply is No. The text is recorded first, so a question that a
    // case does not expect still shows up in the count.
    bool question(QWidget*, const QString&, const QString& text) override
    {
        questions.append(text);
        const bool answer = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }
};

// A name without the default suffix gets it, also when it has a dot of its
// own; the replace question names the file that will be written, and No
// goes back to the dialog with that name.
TEST(UserPromptsSaveDialog, TheDefaultSuffixIsAddedBeforeTheReplaceQuestion)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // This is the only name that collides. Its contents are compared after each case.
    const QString taken = folder.filePath(QStringLiteral("run.old.vctas"));
    ASSERT_TRUE(writeBytes(taken, "project"));
    const QString replace = QStringLiteral("Файл %1 уже существует. Заменить его?");
    // A dialog left open by a prompt that shows the real one fails the test
    // instead of waiting for a person.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    // A modal dialog runs an event loop of its own, so the timer keeps firing while the test is
    // held inside the dialog.
    closer.start(500);

    // "run.new" has a dot but not the wanted suffix, so it becomes run.new.vctas; "run.VCTAS"
    // already has it, as case does not matter. "run.old" becomes the existing run.old.vctas and
    // raises the question: Yes returns it, No followed by a cancel returns nothing, and No
    // followed by "other" returns other.vctas without a second question.
    const struct {
        const char* typed;
        std::vector<bool> answers;
        const char* second; // typed into the dialog shown again, when asked
        const char* result;
        int questions;
    } cases[] = {
        {"run.new", {}, nullptr, "run.new.vctas", 0},
        {"run.VCTAS", {}, nullptr, "run.VCTAS", 0},
        {"run.old", {true}, nullptr, "run.old.vctas", 1},
        {"run.old", {false}, nullptr, "", 1},
        {"run.old", {false}, "other", "other.vctas", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        AnsweredSaveDialog prompts;
        prompts.names = {folder.filePath(QString::fromLatin1(c.typed))};
        if (c.second)
            prompts.names.push_back(folder.filePath(QString::fromLatin1(c.second)));
        prompts.answers = {c.answers.begin(), c.answers.end()};
        const QString chosen = prompts.saveFileNameWithSuffix(nullptr, QStringLiteral("Сохранить проект TAS"),
                                                              folder.filePath(QStringLiteral("game.vctas")),
                                                              QStringLiteral("Vimo TAS (*.vctas)"), QStringLiteral("vctas"));
        EXPECT_EQ(chosen, *c.result ? folder.filePath(QString::fromLatin1(c.result)) : QString());
        // The count is asserted, not just expected, because the lines below index into the list.
        ASSERT_EQ(prompts.questions.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(prompts.questions[0], replace.arg(QDir::toNativeSeparators(taken)));
            if (!c.answers[0]) {
                // The first proposal is the caller's game.vctas. The second must be the full name
                // with the suffix added, not the "run.old" that was typed.
                ASSERT_EQ(prompts.proposed.size(), 2);
                EXPECT_EQ(prompts.proposed[1], taken) << "shown again with the name it would write";
            }
        }
        // The prompt only chooses a name. Even after Yes the old file keeps its contents, and the
        // later cases need it to be there still.
        EXPECT_EQ(fileBytes(taken), QByteArray("project"));
    }
}

TEST(UserPromptsBoxes, ShowOutsideTextAsPlainText)
{
    const auto box = UserPrompts::messageBox(QMessageBox::Warning, nullptr, QStringLiteral("Vimo Corvisio"),
                                             QStringLiteral("<b>entry.md</b>"), QMessageBox::Ok);
    // With the default format Qt guesses from the text and would show this one as bold. The format
    // is the check that matters, since text() returns the raw string either way.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), QStringLiteral("<b>entry.md</b>"));
}

} // namespace
