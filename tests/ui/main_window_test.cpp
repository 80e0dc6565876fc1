#include "ui/main_window.h"

#include "session/emulation_session.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Closes every message box that comes up while the window is used and
// remembers its text.
class MessageBoxWatcher {
public:
    MessageBoxWatcher()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_texts.append(box->text());
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start();
    }
    QStringList texts() const { return m_texts; }

private:
    QTimer m_timer;
    QStringList m_texts;
};

class MainWindowTest : public ::testing::Test {
protected:
    QTemporaryDir data;
    EmulationSession session {QStringLiteral("/nonexistent/core.so"), data.path()};
};

TEST_F(MainWindowTest, MissingGameIsReportedUnlessInSmokeTest)
{
    const QString missing = data.filePath(QStringLiteral("missing.md"));
    for (const bool smokeTest : {false, true}) {
        SCOPED_TRACE(smokeTest);
        MainWindow window(&session, data.path(), smokeTest);
        window.show();
        MessageBoxWatcher watcher;
        window.openGame(missing, true);
        window.openGame(data.path(), true); // a folder is no game file either
        const QStringList expected = smokeTest ? QStringList()
                                               : QStringList {QStringLiteral("Файл не найден: ") + missing,
                                                   QStringLiteral("Файл не найден: ") + data.path()};
        EXPECT_EQ(watcher.texts(), expected);
    }
}

TEST_F(MainWindowTest, SettingsFileHoldsTheWindowGeometryAfterwards)
{
    const QString settingsPath = QDir(data.path()).filePath(QStringLiteral("settings.ini"));
    {
        MainWindow window(&session, data.path(), true);
        window.show();
        EXPECT_EQ(window.size(), QSize(920, 620));
        window.resize(700, 500);
    }
    EXPECT_FALSE(
        QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("window/geometry")).toByteArray().isEmpty());
    MainWindow restored(&session, data.path(), true);
    EXPECT_EQ(restored.size(), QSize(700, 500));
}

TEST_F(MainWindowTest, EscapeTogglesTheMenuBarOnlyInFullScreen)
{
    MainWindow window(&session, data.path(), true);
    window.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &escape);
    EXPECT_TRUE(window.isMenuBarVisible());

    window.setFullScreen(true);
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_FALSE(window.isMenuBarVisible());
    QApplication::sendEvent(&window, &escape);
    EXPECT_TRUE(window.isMenuBarVisible());
    QApplication::sendEvent(&window, &escape);
    EXPECT_FALSE(window.isMenuBarVisible());

    QKeyEvent altShiftReturn(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&window, &altShiftReturn);
    EXPECT_TRUE(window.isFullScreen());
    QKeyEvent altEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
    QApplication::sendEvent(&window, &altEnter);
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_TRUE(window.isMenuBarVisible());
}

TEST_F(MainWindowTest, ClosingInFullScreenStoresTheGeometryOfTheFirstRequest)
{
    MainWindow window(&session, data.path(), true);
    window.show();
    window.resize(800, 500);
    window.setFullScreen(true);
    window.setFullScreen(true);
    EXPECT_TRUE(window.isFullScreen());
    // Closing in full screen stores the geometry from before full screen.
    window.close();
    MainWindow restored(&session, data.path(), true);
    EXPECT_EQ(restored.size(), QSize(800, 500));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
