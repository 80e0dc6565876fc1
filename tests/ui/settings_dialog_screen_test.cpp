// The settings dialog on a running stand-in game under an X server: a key
// captured on the controls page reaches the console's pad word; the netplay
// page shows the permanent bans on the screen.
#include "input/controls_page.h"
#include "media/qt_printers.h"
#include "net/ban_file.h"
#include "session/emulation_session.h"
#include "support/gui_thread_spy.h"
#include "tests/support/root_capture.h"
#include "tests/support/screen_ink.h"
#include "tests/support/standin_module.h"
#include "tests/ui/screen_support.h"
#include "ui/main_window.h"
#include "ui/settings_dialog.h"
#include "video/game_view.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>


namespace {

// Compares the whole visible text and returns the first match, or null when there is none. The
// label has to be unique below the given parent, which is why the callers pass the page for its
// buttons and the dialog for ОК.
QPushButton* buttonNamed(QWidget& parent, const QString& text)
{
    for (QPushButton* button : parent.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

class SettingsDialogScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        logPath = QDir(data.path()).filePath(QStringLiteral("standin.log"));
        qputenv("VCSTANDIN_LOG_FILE", logPath.toLocal8Bit());
        session = std::make_unique<EmulationSession>(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path());
        game = QDir(data.path()).filePath(QStringLiteral("demo.md"));
        ASSERT_TRUE(writeBuiltInGame(game));
        window = std::make_unique<MainWindow>(session.get(), data.path(), true);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        // A widget reports the focus only inside the active window, and the key test waits for
        // exactly that on the game view.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view = qobject_cast<GameView*>(window->centralWidget());
    }

    void TearDown() override
    {
        // The window was built on a raw pointer to the session, so it goes first. The variable is
        // unset last, to keep the next test in this process from inheriting this log path.
        window.reset();
        session.reset();
        qunsetenv("VCSTANDIN_LOG_FILE");
    }

    // The first pad word of the last polled frame in the stand-in's log.
    int lastPortZeroWord() const
    {
        QFile file(logPath);
        // -1 stands for no reading yet, which keeps a missing log apart from a pad word of 0,
        // meaning no button is held.
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Searched from the end, so the newest line with a pad word wins and other log lines after
        // it are passed over.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            const int at = it->indexOf(" pads ");
            // The marker is six characters long with its spaces, so the word starts at at + 6 and
            // has four hexadecimal digits: " pads 0001" gives 1.
            if (at >= 0)
                return it->mid(at + 6, 4).toInt(nullptr, 16);
        }
        return -1;
    }

    QTemporaryDir data;
    QString logPath;
    QString game;
    std::unique_ptr<EmulationSession> session;
    std::unique_ptr<MainWindow> window;
    GameView* view = nullptr;
};

TEST_F(SettingsDialogScreen, CapturedKeyPressesTheButtonInTheGame)
{
    GuiThreadSpy loaded(session.get(), &EmulationSession::gameLoaded);
    window->openGame(game, true);
    ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty(); }));
    // Both are needed before the dialog opens: a picture in the view, and a first pad word in the
    // log to compare with later.
    ASSERT_TRUE(waitFor([&] { return view->hasFrame() && lastPortZeroWord() >= 0; }));

    QAction* settingsAction = window->findChild<QAction*>(QStringLiteral("emulatorSettingsAction"));
    ASSERT_NE(settingsAction, nullptr);
    bool driven = false;
    // The action opens a modal dialog and returns when it is closed, so the steps inside the
    // dialog are queued beforehand and run from the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // The sprite limit is changed along the way. Its effect is looked for at the end of the
        // test, after a power cycle.
        dialog->navigationList()->setCurrentRow(1);
        auto* spriteLimit = dialog->findChild<QComboBox*>(QStringLiteral("spriteLimitMode"));
        spriteLimit->setCurrentIndex(spriteLimit->findData(true));
        dialog->navigationList()->setCurrentRow(SettingsDialog::controlsPage);
        ControlsPage* page = dialog->controls();
        if (!page)
            return;
        auto* tabs = page->findChild<QTabBar*>(QStringLiteral("mappingTabs"));
        EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("Порт 1"));
        auto* table = page->findChild<QTableWidget*>(QStringLiteral("gameMappingTable"));
        int row = -1;
        // The row is found by the button number stored in its first cell, so the order in which
        // the table lists the buttons does not matter.
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->item(r, 0)->data(Qt::UserRole).toInt() == 0)
                row = r;
        }
        table->setCurrentCell(row, 1);
        // Cleared first and then assigned, so the T that appears comes from the capture and not
        // from an earlier binding.
        buttonNamed(*page, QStringLiteral("Очистить клавишу"))->click();
        EXPECT_EQ(table->item(row, 1)->text(), QStringLiteral("—"));
        buttonNamed(*page, QStringLiteral("Назначить"))->click();
        // Sent to the page itself, which takes the next key press as the binding once a capture
        // has begun.
        QTest::keyClick(page, Qt::Key_T);
        EXPECT_EQ(table->item(row, 1)->text(), QStringLiteral("T"));
        EXPECT_EQ(dialog->validationLabel()->text(), QStringLiteral("Клавиша назначена."));
        buttonNamed(*dialog, QStringLiteral("ОК"))->click();
        // Reached after every step above, so the check following the trigger fails if the dialog
        // was not found or its page was missing.
        driven = true;
    });
    settingsAction->trigger();
    ASSERT_TRUE(driven);
    // Read through a new QSettings on the file, to see what OK stored. The last part of the key is
    // the button number 0 from above, and 84 is the code of Qt::Key_T.
    EXPECT_EQ(QSettings(QDir(data.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
                  .value(QStringLiteral("input/md/player1/key/0"))
                  .toInt(),
              84);

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    view->setFocus();
    ASSERT_TRUE(waitFor([&] { return view->hasFocus(); }));
    // The window lets the keyboard drive the game from its next input pass.
    QTest::qWait(100);
    QTest::keyPress(view, Qt::Key_T);
    // Button 0 is the lowest bit of the pad word, so holding T makes the word odd, and releasing
    // it must bring the whole word back to 0.
    EXPECT_TRUE(waitFor([&] { return (lastPortZeroWord() & 1) != 0; }));
    QTest::keyRelease(view, Qt::Key_T);
    EXPECT_TRUE(waitFor([&] { return lastPortZeroWord() == 0; }));
    QTest::keyPress(view, Qt::Key_X);
    // An absence cannot be waited for, so the key is held for a fixed time in which further frames
    // are polled, and then the bit must still be clear.
    QTest::qWait(300);
    EXPECT_EQ(lastPortZeroWord() & 1, 0) << "X no longer presses B";
    QTest::keyRelease(view, Qt::Key_X);

    const StandInModule standin;
    const auto spriteLimitRemoved = [&] {
        return standin.query("options").find("genesis_plus_gx_no_sprite_limit=enabled") != std::string::npos;
    };
    for (QAction* entry : window->findChildren<QAction*>()) {
        // A menu text may carry its shortcut after a tab, so the part before the tab is compared.
        if (entry->text().section(QLatin1Char('\t'), 0, 0) == QStringLiteral("Перезапуск питания"))
            entry->trigger();
    }
    EXPECT_TRUE(waitFor(spriteLimitRemoved)) << standin.query("options");
}

// Every page as a person sees it, saved for a look: settings-page-<n>.png.
TEST_F(SettingsDialogScreen, PagesArePaintedForALook)
{
    const QDir shots(QStringLiteral(VC_BIN_DIR "/settings-pages"));
    QDir().mkpath(shots.path());
    int saved = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // Pages are reached through the navigation list, as a user does it, and get a short turn
        // of the event loop to lay themselves out before the grab.
        for (int page = 0; page < SettingsDialog::pageCount; ++page) {
            dialog->navigationList()->setCurrentRow(page);
            QTest::qWait(20);
            // A picture that cannot be written is not counted, so a failed save shows up as a
            // difference from the page count below.
            if (dialog->grab().save(shots.filePath(QStringLiteral("settings-page-%1.png").arg(page))))
                ++saved;
        }
        EXPECT_NE(dialog->controls(), nullptr);
        dialog->reject();
    });
    // Whatever held the focus before, the game view holds it after the dialog.
    view->clearFocus();
    // Proves the starting point: if the view still had the focus here, finding it there after the
    // dialog would show nothing.
    ASSERT_NE(window->focusWidget(), view);
    window->findChild<QAction*>(QStringLiteral("emulatorSettingsAction"))->trigger();
    EXPECT_EQ(saved, SettingsDialog::pageCount);
    EXPECT_EQ(window->focusWidget(), view) << "the game view has the focus again";
}

// Page 8 with two permanent bans, as the X server shows it: ink in the two
// rows of the ban list and none in the row below them.
TEST_F(SettingsDialogScreen, NetplayPageShowsTwoBans)
{
    constexpr int netplayPage = 8;
    QString error;
    // The keys are 64 characters long. The file is written before the dialog opens, so the page
    // finds both bans when it fills its list.
    ASSERT_TRUE(vimo::net::writeBanFile(QDir(data.path()).filePath(QStringLiteral("netplay-bans.json")),
                                        {{QString(64, QLatin1Char('a')), QStringLiteral("Ann")},
                                         {QString(64, QLatin1Char('b')), QStringLiteral("Bob")}},
                                        &error))
        << error.toStdString();
    bool shown = false;
    int listed = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        dialog->navigationList()->setCurrentRow(netplayPage);
        auto* bans = dialog->findChild<QListWidget*>(QStringLiteral("netplayPermanentBans"));
        // The row rectangles below read items 0 and 1, so they are measured only when both exist.
        // Otherwise listed stays 0 and the test fails after the dialog has closed.
        if (bans && bans->count() == 2) {
            listed = bans->count();
            // Rows 0 and 1 use their own item's rectangle. Row 2 has no item, so it takes that of
            // item 1 moved down by one row height: qMin(2, 1) is 1 and qMax(2 - 1, 0) is 1.
            const auto rowOnScreen = [&](int row) {
                QRect rect = bans->visualItemRect(bans->item(qMin(row, 1)));
                rect.translate(0, rect.height() * qMax(row - 1, 0));
                // An item can be wider than the visible list, so the width is cut to the viewport
                // to keep neighbouring widgets out of the count.
                rect.setWidth(qMin(rect.width(), bans->viewport()->width()));
                return QRect(bans->viewport()->mapToGlobal(rect.topLeft()), rect.size());
            };
            // The X server may show the list some time after Qt has painted it, so a new capture
            // is judged on each try. The empty row guards against counting something drawn over
            // the whole list as text.
            shown = waitFor([&] {
                const QImage screen = captureRootWindow();
                return inkPixels(screen, rowOnScreen(0)) > 40 && inkPixels(screen, rowOnScreen(1)) > 40
                       && inkPixels(screen, rowOnScreen(2)) == 0;
            });
        }
        // Closed on this path whatever was found, because the trigger below does not return while
        // the dialog is open.
        dialog->reject();
    });
    window->findChild<QAction*>(QStringLiteral("emulatorSettingsAction"))->trigger();
    EXPECT_EQ(listed, 2);
    EXPECT_TRUE(shown) << "both bans on the screen, nothing below them";
}

} // namespace
