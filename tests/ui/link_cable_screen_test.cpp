// The link cable switched from the CPU debugger window of the whole program
// on an X server: the box follows the published view, the game starts again
// with console 2 linked, whose latch console 1 then shows in its last rows;
// a Master System game hides the box.
#include "debug/ui/cpu_debugger_dialog.h"
#include "session/emulation_session.h"
#include "support/gui_thread_spy.h"
#include "support/standin_picture.h"
#include "tests/ui/screen_support.h"
#include "ui/main_window.h"
#include "tests/support/button_clicks.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>


namespace {

// The bits console 1 draws in its last rows: the partner's latch among them.
QByteArray lastRow(const QImage& frame)
{
    // RGB32 takes four bytes a pixel, so a row has no padding and two rows can be compared byte by
    // byte.
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    // Counted from the bottom: in a frame of 224 rows this is row 220.
    const int y = image.height() - 4;
    // The byte array copies the row, so it stays valid after image is gone.
    return QByteArray(reinterpret_cast<const char*>(image.constScanLine(y)), image.bytesPerLine());
}

// Member order matters here. The session is built on data's path and the spies on the session; the
// window, declared last, is destroyed first, while the session it points to still exists.
class LinkCableScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the toy header the stand-in runs its built-in game.
        for (const char* name : {"demo.md", "demo.sms"}) {
            QFile file(data.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Both files hold the same 64 KiB of zeros, so they differ in nothing but the name.
            file.write(QByteArray(65536, '\0'));
        }
        // The debugger window takes the focus; the game keeps running.
        QSettings(data.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("emulation/pauseOnFocusLoss"), false);
        // The session as context object makes Qt run the lambda in the session's own thread.
        // Connected before any game is opened, so lastFrame is null until the first frame.
        QObject::connect(&session, &EmulationSession::videoFrame, &session,
                         [this](const QImage& frame, double) { lastFrame = frame; });
        window = std::make_unique<MainWindow>(&session, data.path(), true);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Can be called again for another game: the count taken beforehand tells the new load from
    // earlier ones.
    void open(const char* name)
    {
        const int before = int(loaded.size());
        window->openGame(data.filePath(QString::fromLatin1(name)), true);
        // An error ends the wait too, so a failed load is reported with its own text on the next
        // line instead of as a timeout.
        ASSERT_TRUE(waitFor([&] { return loaded.size() > before || !failed.isEmpty(); }));
        ASSERT_TRUE(failed.isEmpty()) << failed.first().first().toString().toStdString();
        ASSERT_TRUE(waitFor([&] { return !lastFrame.isNull() && drawnFrameCounter(lastFrame) > 30; }));
    }

    QTemporaryDir data;
    EmulationSession session {QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path()};
    GuiThreadSpy loaded {&session, &EmulationSession::gameLoaded};
    GuiThreadSpy failed {&session, &EmulationSession::errorOccurred};
    QImage lastFrame;
    std::unique_ptr<MainWindow> window;
};

TEST_F(LinkCableScreen, TheBoxLinksTheConsolesOnlyAsTheViewReports)
{
    open("demo.md");
    auto* action = window->findChild<QAction*>(QStringLiteral("cpuDebuggerAction"));
    ASSERT_TRUE(action && action->isEnabled());
    action->trigger();
    auto* dialog = window->findChild<CpuDebuggerDialog*>(QStringLiteral("cpuDebuggerDialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("debugCpuLinkCable"));
    ASSERT_TRUE(waitFor([&] { return box->isVisible() && box->isEnabled(); }));
    // The reference for the later comparisons. It has to stay the same for 100 ms, or a changed
    // row would not prove that the link is there.
    const QByteArray unlinkedRow = lastRow(lastFrame);
    QTest::qWait(100);
    EXPECT_EQ(lastRow(lastFrame), unlinkedRow) << "no partner, no latch";

    // A restart shows as the drawn counter falling: if it stood at 45 here, a frame numbered 3
    // proves that the game began anew.
    const quint32 before = drawnFrameCounter(lastFrame);
    clickButton(box);
    EXPECT_FALSE(box->isChecked()) << "unticked until the view reports the link";
    ASSERT_TRUE(waitFor([&] { return box->isChecked(); }));
    ASSERT_TRUE(waitFor([&] { return drawnFrameCounter(lastFrame) < before; })) << "the game started again";
    EXPECT_TRUE(waitFor([&] { return lastRow(lastFrame) != unlinkedRow; })) << "console 2's latch in the last rows";

    // A power cycle links the pair again.
    ASSERT_TRUE(waitFor([&] { return drawnFrameCounter(lastFrame) > 60; }));
    // Past 60 the counter is well clear of a fresh start, so its fall below this value can again
    // be seen.
    const quint32 running = drawnFrameCounter(lastFrame);
    menuAction(*window, QStringLiteral("Перезапуск питания"))->trigger();
    ASSERT_TRUE(waitFor([&] { return drawnFrameCounter(lastFrame) < running; })) << "the game started again";
    EXPECT_TRUE(failed.isEmpty()) << failed.last().first().toString().toStdString();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(waitFor([&] { return lastRow(lastFrame) != unlinkedRow; })) << "linked after the power cycle";

    // Unlinks and waits for the view to report it before another game replaces this one.
    clickButton(box);
    ASSERT_TRUE(waitFor([&] { return !box->isChecked(); }));
    open("demo.sms");
    EXPECT_TRUE(waitFor([&] { return !box->isVisible(); })) << "a Master System game hides the box";
}

} // namespace

int main(int argc, char** argv)
{
    // Widgets need the application object first. It also takes Qt's own options out of argv before
    // GoogleTest reads the rest.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
