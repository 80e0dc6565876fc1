// Pausing the demo game from the CPU debugger window of the whole program on
// an X server: "Пауза" stops the Main 68000 inside a frame, the status line
// on the screen says where, the game view keeps its last picture and no
// samples come; three F7 move the stop; F5 continues and every later frame
// equals the frame of a run that never stopped.
#include "debug/ui/cpu_debugger_dialog.h"
#include "session/emulation_session.h"
#include "support/gui_thread_spy.h"
#include "support/root_capture.h"
#include "support/standin_picture.h"
#include "tests/ui/screen_support.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// The resumed run must get more than this many frames past the stop; the closing check asks for
// more than half of it, so at least 46 matched frames.
constexpr quint32 kFramesAfterResume = 90;

using FrameHashes = std::map<quint32, QByteArray>;

// Hashes pixel values only: converting first makes equal pictures in different formats hash alike,
// and taking width * 4 bytes of each row leaves out stride bytes behind the last pixel.
QByteArray pictureHash(const QImage& frame)
{
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
    return hash.result();
}

// Holds only while pixel (0, 0) of the capture is global (0, 0) and one widget unit is one
// captured pixel.
QImage screenPart(const QImage& screen, const QWidget& widget)
{
    return screen.copy(QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()));
}

// The stop address of a status line, empty when it names none.
QString stopAddress(const QString& status)
{
    // Without a match captured(1) is a null string; "по 0x0012AB" gives "0x0012AB". Lower-case hex
    // digits end the match.
    static const QRegularExpression pattern(QStringLiteral("по (0x[0-9A-F]+)"));
    return pattern.match(status).captured(1);
}

// The main window on a real session with the stand-in's built-in game,
// keeping every picture the session sends by its drawn frame number.
class ProgramRun {
public:
    explicit ProgramRun(const QString& dataPath)
        : session(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), dataPath)
    {
        // With the session as context object the handler runs in the thread the session lives in.
        // Connected before the window exists, so no picture is missed.
        QObject::connect(&session, &EmulationSession::videoFrame, &session, [this](const QImage& frame, double) {
            lastFrame = frame;
            // A number that arrives twice keeps the hash of its last picture.
            frames[drawnFrameCounter(frame)] = pictureHash(frame);
        });
        QObject::connect(&session, &EmulationSession::audioSamples, &session,
                         [this](const QByteArray& pcm, int) { audioBytes += pcm.size(); });
        window = std::make_unique<MainWindow>(&session, dataPath, true);
        // The window takes x from 0 to 639, which leaves the screen from x = 660 free for the
        // debugger window.
        window->move(0, 0);
        window->resize(640, 440);
        window->show();
    }

    // True once a picture numbered above 30 has come without an error; an error ends the wait
    // early, and both an error and a timeout give false.
    bool open(const QString& game)
    {
        // Made before openGame, so an error raised during that call is counted too.
        GuiThreadSpy failed(&session, &EmulationSession::errorOccurred);
        window->openGame(game, true);
        return waitFor([&] { return !failed.isEmpty() || (!lastFrame.isNull() && drawnFrameCounter(lastFrame) > 30); })
            && failed.isEmpty();
    }

    // 0 while no picture has come, which keeps every "greater than" wait going.
    quint32 shownFrame() const { return lastFrame.isNull() ? 0 : drawnFrameCounter(lastFrame); }

    // Declared before the window, which gets a pointer to it: the session is built first and
    // destroyed after the window.
    EmulationSession session;
    std::unique_ptr<MainWindow> window;
    QImage lastFrame;
    FrameHashes frames;
    qint64 audioBytes = 0;
};

class DebuggerRunScreen : public ::testing::Test {
protected:
    // Must finish before a ProgramRun is built on the same folder. The temporary QSettings writes
    // its file as it is destroyed at the end of the statement.
    void SetUp() override
    {
        game = data.filePath(QStringLiteral("demo.md"));
        ASSERT_TRUE(writeBuiltInGame(game));
        // The debugger window takes the focus; the game keeps running.
        QSettings(data.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("emulation/pauseOnFocusLoss"), false);
    }

    QTemporaryDir data;
    QString game;
};

TEST_F(DebuggerRunScreen, PauseStopsInsideAFrameStepsMoveAndF5ResumesExactly)
{
    FrameHashes unstopped;
    quint32 lastCompared = 0;
    {
        // The block destroys the reference run before the second one starts, so only one window
        // and one session exist at a time.
        ProgramRun run(data.path());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(run.window.get()));
        ASSERT_TRUE(run.open(game));
        // The reference has to reach beyond the frames compared later: a stop at frame 150 makes
        // the second run go on to 241 at least, well inside 400.
        ASSERT_TRUE(waitFor([&] { return run.shownFrame() > 400; }));
        unstopped = run.frames;
    }

    ProgramRun run(data.path());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run.window.get()));
    ASSERT_TRUE(run.open(game));
    auto* action = run.window->findChild<QAction*>(QStringLiteral("cpuDebuggerAction"));
    ASSERT_TRUE(action && action->isEnabled());
    action->trigger();
    auto* dialog = run.window->findChild<CpuDebuggerDialog*>(QStringLiteral("cpuDebuggerDialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Without a window manager a window over another stays black in a capture.
    dialog->move(660, 0);
    auto* status = dialog->findChild<QLabel*>(QStringLiteral("debugCpuStatus"));
    auto* pause = dialog->findChild<QPushButton*>(QStringLiteral("debugCpuPause"));
    ASSERT_TRUE(status && pause);
    ASSERT_TRUE(waitFor([&] { return pause->isEnabled(); })) << status->text().toStdString();
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Main 68000 · Выполняется · Кадр "))) << status->text().toStdString();
    QTest::qWait(300);
    const QImage runningStatus = screenPart(captureRootWindow(), *status);

    QTest::mouseClick(pause, Qt::LeftButton);
    // The anchored pattern takes six hex digits and the closing "Незавершённый кадр", so a stop
    // reported without an unfinished frame does not pass.
    static const QRegularExpression stopped(
        QStringLiteral("^Main 68000 · Остановлено перед исполнением по 0x[0-9A-F]{6} · Кадр \\d+ · Незавершённый кадр$"));
    ASSERT_TRUE(waitFor([&] { return stopped.match(status->text()).hasMatch(); })) << status->text().toStdString();
    // Read before the settling wait: a picture that still arrives after the stop is shown changes
    // shownFrame() and fails the check below.
    const quint32 stopFrame = run.shownFrame();
    // Samples already on their way may still arrive, so the audio baseline is taken only after
    // this wait.
    QTest::qWait(300);
    const qint64 audioAtStop = run.audioBytes;
    const QImage atStop = captureRootWindow();
    ASSERT_FALSE(atStop.isNull()) << "no root-window capture";
    const QImage stoppedStatus = screenPart(atStop, *status);
    EXPECT_NE(stoppedStatus, runningStatus) << "the status line on the screen changed";
    // pixelColor gives an invalid colour outside the image, so an empty cut-out fails here.
    EXPECT_NE(stoppedStatus.pixelColor(0, 0), QColor()) << "a readable capture";

    QWidget* view = run.window->centralWidget();
    ASSERT_NE(view, nullptr);
    // At 50 or 60 frames a second a running game would draw 25 to 30 frames in this time.
    QTest::qWait(500);
    const QImage later = captureRootWindow();
    EXPECT_EQ(screenPart(later, *status), stoppedStatus) << "a stopped line stays, a running one counts frames";
    EXPECT_EQ(screenPart(later, *view), screenPart(atStop, *view)) << "the game view keeps its picture";
    EXPECT_EQ(run.shownFrame(), stopFrame);
    // A number missing from the reference gets an empty hash from operator[], which equals no
    // SHA-1 result, so the check fails instead of passing unnoticed.
    EXPECT_EQ(run.frames[stopFrame], unstopped[stopFrame]) << "the last complete picture";
    EXPECT_EQ(run.audioBytes, audioAtStop) << "no samples while stopped";

    const QString firstAddress = stopAddress(status->text());
    // The text of the previous stop already matches the pattern, so waitFor alone would return at
    // once; the fixed wait gives the key time to act.
    for (int step = 0; step < 3; ++step) {
        QTest::keyClick(dialog, Qt::Key_F7);
        QTest::qWait(250);
        ASSERT_TRUE(waitFor([&] { return stopped.match(status->text()).hasMatch(); })) << status->text().toStdString();
    }
    EXPECT_NE(stopAddress(status->text()), firstAddress) << "three steps move the stop";
    EXPECT_EQ(run.shownFrame(), stopFrame) << "steps stay inside the frame";
    EXPECT_EQ(run.audioBytes, audioAtStop);

    QTest::keyClick(dialog, Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return run.shownFrame() > stopFrame + kFramesAfterResume; }));
    EXPECT_TRUE(status->text().contains(QStringLiteral("Выполняется"))) << status->text().toStdString();
    EXPECT_GT(run.audioBytes, audioAtStop) << "the sound plays again";

    int compared = 0;
    // Pictures up to the stop say nothing about resuming, and numbers the reference never recorded
    // have nothing to be compared with; both are skipped.
    for (const auto& [frame, hash] : run.frames) {
        const auto unstoppedFrame = unstopped.find(frame);
        if (frame <= stopFrame || unstoppedFrame == unstopped.end())
            continue;
        EXPECT_EQ(hash, unstoppedFrame->second) << "frame " << frame;
        ++compared;
        // The map runs in rising frame order, so this ends as the highest frame compared.
        lastCompared = frame;
    }
    // Without this count the loop would pass even when the two runs had no frame in common.
    EXPECT_GT(compared, int(kFramesAfterResume / 2)) << "frames after the stop compared, up to " << lastCompared;
}

} // namespace

int main(int argc, char** argv)
{
    // Widgets need a live QApplication, so it is built before the tests run and outlives them.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
