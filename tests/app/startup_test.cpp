// Start-up steps and test modes inside one process, on Qt's offscreen platform.
#include "app/library_paths.h"
#include "app/startup_steps.h"
#include "app/test_modes.h"
#include "app/text_lookup.h"
#include "session/emulation_session.h"
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct AnsweredBox {
    QString title;
    QString text;
};

// Answers the next modal message box with OK once it is shown.
void answerNextMessageBox(AnsweredBox* answered)
{
    // Has to be called before the code that opens the box, because a modal box blocks its caller
    // in an event loop of its own, and the timer fires inside that loop. If no message box is
    // active after 50 ms, it arms itself again. The target has to live until the box is answered.
    QTimer::singleShot(50, [answered] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            answerNextMessageBox(answered);
            return;
        }
        // The texts are copied before the click, since the click ends the box and lets the blocked
        // caller go on.
        answered->title = box->windowTitle();
        answered->text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
}

void runEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Creates a file of one byte. The parent folder has to exist, as QFile does not create folders.
bool writeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

TEST(LibraryPaths, PluginFolderBesideTheProgramIsTheOnlyPath)
{
    QTemporaryDir program;
    const QStringList current {QStringLiteral("/qt/plugins"), QStringLiteral("/usr/lib"), QStringLiteral("/usr/lib")};
    // With no plugins folder beside the program, the given plugin path comes first and repeated
    // entries are dropped: three current paths, one of them double, become two.
    EXPECT_EQ(libraryPathsFor(program.path(), QStringLiteral("/qt/plugins"), current),
        (QStringList {QStringLiteral("/qt/plugins"), QStringLiteral("/usr/lib")}));
    // An empty plugin path adds no entry of its own.
    EXPECT_EQ(libraryPathsFor(program.path(), QString(), current),
        (QStringList {QStringLiteral("/qt/plugins"), QStringLiteral("/usr/lib")}));
    // Paths that differ only in case count as different, so both stay.
    EXPECT_EQ(libraryPathsFor(program.path(), QStringLiteral("/Qt/Plugins"), {QStringLiteral("/qt/plugins")}),
        (QStringList {QStringLiteral("/Qt/Plugins"), QStringLiteral("/qt/plugins")}));

    ASSERT_TRUE(QDir(program.path()).mkdir(QStringLiteral("plugins")));
    EXPECT_EQ(libraryPathsFor(program.path(), QStringLiteral("/qt/plugins"), current),
        QStringList {program.filePath(QStringLiteral("plugins"))});
}

TEST(DataDirectoryCreation, FailureShowsTheTranslatedMessageWithTheDirectory)
{
    // An empty folder holds neither settings nor language files, so the message is expected in the
    // built-in English.
    const QTemporaryDir empty;
    loadTranslations(empty.path(), empty.path());
    QTemporaryDir root;
    ASSERT_TRUE(writeFile(root.filePath(QStringLiteral("file"))));
    // The parent is a regular file, so the directory cannot be created whatever rights the user
    // has.
    const QString data = root.filePath(QStringLiteral("file/data"));

    AnsweredBox answered;
    answerNextMessageBox(&answered);
    EXPECT_FALSE(createDataDirectory(data));
    EXPECT_EQ(answered.title, QStringLiteral("Vimo Corvisio"));
    EXPECT_EQ(answered.text, QStringLiteral("Failed to create data directory: ") + data);

    EXPECT_TRUE(createDataDirectory(root.filePath(QStringLiteral("a/b/data"))));
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("a/b/data"))).isDir());
}

TEST(SmokeTestResult, FollowsTheOrderOfFailures)
{
    struct Case {
        bool failed, screenshotFailed, frameSeen, gameGiven;
        int expected;
    };
    // An earlier failure hides later ones: failed gives 2 even with a bad screenshot and no frame,
    // then a failed screenshot gives 4, then a missing frame gives 3. The missing frame counts
    // only when a game was given, which is why the first row gives 0 and the fourth gives 3.
    const Case cases[] = {
        {false, false, false, false, 0},
        {true, true, false, true, 2},
        {false, true, true, true, 4},
        {false, false, false, true, 3},
        {false, false, true, true, 0},
        {false, true, false, false, 4},
    };
    for (const Case& c : cases) {
        StartupTestState state;
        state.failed = c.failed;
        state.screenshotFailed = c.screenshotFailed;
        state.frameSeen = c.frameSeen;
        EXPECT_EQ(smokeTestResult(state, c.gameGiven), c.expected)
            << c.failed << c.screenshotFailed << c.frameSeen << c.gameGiven;
    }
}

TEST(PerformanceLine, CarriesTheFourCounters)
{
    StartupTestState state;
    // The line reports elapsed milliseconds, so the clock has to run first. The three counters get
    // different values so that a mix-up between them would show.
    state.clock.start();
    state.coreFrames = 7;
    state.guiFrames = 5;
    state.swaps = 3;
    const QString line = QString::fromLatin1(performanceLine(state));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^PERF ms=\\d+ core=7 gui=5 swaps=3\n$")).match(line).hasMatch())
        << line.toStdString();
}

// Shows a main window without a running core, as the core path does not exist. The members depend
// on their order: the session and the window use the data folder, and the window uses the session,
// so it is built last and destroyed first.
class ShownWindow : public ::testing::Test {
protected:
    ShownWindow()
        : session(QStringLiteral("/nonexistent/core.so"), data.path())
        , window(&session, data.path(), true)
    {
        window.show();
    }

    QTemporaryDir data;
    EmulationSession session;
    MainWindow window;
};

TEST_F(ShownWindow, ScreenshotIsWhatTheGameViewShows)
{
    // Neither new nor new/folder exists yet, so saving has to create both.
    const QString path = data.filePath(QStringLiteral("new/folder/shot.png"));
    ASSERT_TRUE(saveSmokeTestScreenshot(window, path));
    const QImage image(path);
    EXPECT_EQ(image.size(), window.centralWidget()->size());
    EXPECT_EQ(image.pixelColor(2, 2), QColor(0x11, 0x14, 0x1B));
}

TEST_F(ShownWindow, ScreenshotBelowARegularFileFailsWithItsMessage)
{
    ASSERT_TRUE(writeFile(data.filePath(QStringLiteral("file"))));
    // Static because a message handler is a plain function pointer: the lambda may not capture,
    // yet it can reach a static variable. Cleared first so that a repeated run in the same process
    // starts empty.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
              if (type == QtCriticalMsg)
                  messages.append(text);
          });
    // EXPECT rather than ASSERT, because an early return would skip the next line and leave the
    // test's handler installed.
    EXPECT_FALSE(saveSmokeTestScreenshot(window, data.filePath(QStringLiteral("file/shot.png"))));
    qInstallMessageHandler(previous);
    EXPECT_EQ(messages, QStringList {QStringLiteral("Could not save smoke-test screenshot")});
}

TEST(FullScreenKeyCheck, PassesInFullScreenAndFailsOutsideIt)
{
    QTemporaryDir data;
    EmulationSession session(QStringLiteral("/nonexistent/core.so"), data.path());
    MainWindow fullScreen(&session, data.path(), true);
    MainWindow windowed(&session, data.path(), true);
    fullScreen.show();
    windowed.show();
    fullScreen.setFullScreen(true);

    // Both states are passed by reference and read after the event loop has run, so they have to
    // outlive the scheduled steps.
    StartupTestState fullScreenState;
    StartupTestState windowedState;
    scheduleFullScreenKeyCheck(fullScreen, fullScreenState);
    scheduleFullScreenKeyCheck(windowed, windowedState);
    runEventLoopFor(3400);
    // A passed check also leaves its window out of full screen with the menu bar visible. The
    // window that never was in full screen has to report failure.
    EXPECT_FALSE(fullScreenState.failed);
    EXPECT_FALSE(fullScreen.isFullScreen());
    EXPECT_TRUE(fullScreen.isMenuBarVisible());
    EXPECT_TRUE(windowedState.failed);
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
