// The RAM search through the whole program on an X server: the stand-in's
// lives byte is found by pressing B, frozen as a cheat, stays put, and shows
// in the cheats window; hardcore mode closes the search.
#include "app/data_directories.h"
#include "media/qt_printers.h"
#include "session/emulation_session.h"
#include "support/file_bytes.h"
#include "support/gui_thread_spy.h"
#include "support/standin_picture.h"
#include "tests/ui/screen_support.h"
#include "tests/ui/scripted_prompts.h"
#include "ui/cheat_search_dialog.h"
#include "ui/cheats_dialog.h"
#include "ui/session_port.h"
#include "video/game_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kEqual = 0;
constexpr int kUnchanged = 2;
constexpr int kDecreased = 4;
constexpr int kUnknown = 5;
// The lives byte (logical offset 2) as the search sees the work RAM.
constexpr quint32 kLivesAddress = 0xFF0002;

class CheatSearchScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = data.filePath(QStringLiteral("demo.md"));
        ASSERT_TRUE(writeBytes(game, QByteArray(65536, '\0')));
        QObject::connect(&session, &EmulationSession::videoFrame, &session,
                         [this](const QImage& frame, double) { lastFrame = frame; });
        window = std::make_unique<MainWindow>(port, prompts, data.path(), true);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        view = qobject_cast<GameView*>(window->centralWidget());
        window->openGame(game, true);
        ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty(); }));
        ASSERT_TRUE(waitFor([&] { return menuAction(*window, QStringLiteral("Поиск читов…"))->isEnabled(); }));
        focusGame();
        ASSERT_TRUE(waitFor([&] { return drawnFrameCounter(lastFrame) > 10; }));
    }

    // The game runs and takes the keyboard only while its window is active.
    void focusGame()
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view->setFocus();
        ASSERT_TRUE(waitFor([&] { return view->hasFocus(); }));
        // The input pass that lets the keyboard drive the game runs every 8 ms.
        QTest::qWait(50);
    }

    // Frames run for at least count more frames.
    void runFrames(quint32 count)
    {
        const quint32 start = drawnFrameCounter(lastFrame);
        ASSERT_TRUE(waitFor([&] { return drawnFrameCounter(lastFrame) >= start + count; }));
    }

    // X is B of the first player; each press costs the game a life.
    // A press that reaches the view before the window's input pass has let
    // the keyboard drive the game is dropped, as a real one would be; a
    // loaded machine can delay that pass, so an unseen press is made again.
    void pressB()
    {
        bool seen = false;
        for (int attempt = 0; attempt < 3 && !seen; ++attempt) {
            focusGame();
            QTest::keyPress(view, Qt::Key_X);
            seen = waitFor([&] { return drawnPadBit(lastFrame, 0, 0); }, 3000);
            if (!seen)
                QTest::keyRelease(view, Qt::Key_X);
        }
        ASSERT_TRUE(seen);
        QTest::keyRelease(view, Qt::Key_X);
        ASSERT_TRUE(waitFor([&] { return !drawnPadBit(lastFrame, 0, 0); }));
        runFrames(2);
    }

    template <typename Widget>
    Widget* child(const char* name) const
    {
        return dialog->findChild<Widget*>(QString::fromLatin1(name));
    }

    // One step of the search window; waits for its answer.
    void step(bool restart, int comparison, const QString& value = QString())
    {
        child<QComboBox>("cheatSearchWidth")->setCurrentIndex(0);
        child<QComboBox>("cheatSearchComparison")->setCurrentIndex(comparison);
        child<QLineEdit>("cheatSearchValue")->setText(value);
        const qsizetype answers = results.size();
        child<QPushButton>(restart ? "cheatSearchNew" : "cheatSearchFilter")->click();
        ASSERT_TRUE(waitFor([&] { return results.size() > answers; }));
        ASSERT_TRUE(waitFor([&] { return child<QPushButton>("cheatSearchNew")->isEnabled(); }));
        ASSERT_TRUE(status().startsWith(QStringLiteral("Найдено: "))) << status().toStdString();
    }

    QString status() const { return child<QLabel>("cheatSearchStatus")->text(); }
    QTableWidget* table() const { return child<QTableWidget>("cheatSearchResults"); }
    quint32 rowAddress(int row) const { return table()->item(row, 0)->data(Qt::UserRole).toUInt(); }

    QTemporaryDir data;
    QString game;
    EmulationSession session {QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path()};
    SessionPort port {&session};
    ScriptedPrompts prompts;
    GuiThreadSpy loaded {&session, &EmulationSession::gameLoaded};
    GuiThreadSpy results {&session, &EmulationSession::cheatSearchResults};
    QImage lastFrame;
    std::unique_ptr<MainWindow> window;
    GameView* view = nullptr;
    CheatSearchDialog* dialog = nullptr;
};

TEST_F(CheatSearchScreen, TheLivesByteIsFoundFrozenAndListed)
{
    menuAction(*window, QStringLiteral("Поиск читов…"))->trigger();
    dialog = window->findChild<CheatSearchDialog*>();
    ASSERT_NE(dialog, nullptr);
    // The search window takes the focus when the server gets to it; the game
    // window must be activated after that, or the presses go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    step(true, kUnknown);
    EXPECT_EQ(status(), QStringLiteral("Найдено: 65536 · показаны первые 256"));

    // Each life lost is a decrease; what changes without input goes with
    // the steps in between. The game starts with three lives.
    for (int press = 0; press < 3 && table()->rowCount() != 1; ++press) {
        pressB();
        step(false, kDecreased);
        focusGame();
        runFrames(20);
        step(false, kUnchanged);
    }
    ASSERT_EQ(table()->rowCount(), 1) << status().toStdString();
    EXPECT_EQ(rowAddress(0), kLivesAddress);

    table()->setCurrentCell(0, 0);
    child<QLineEdit>("cheatSearchDesiredValue")->setText(QStringLiteral("9"));
    ASSERT_TRUE(child<QCheckBox>("cheatSearchFreeze")->isChecked());
    child<QPushButton>("cheatSearchAdd")->click();
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("Чит сохранён."); })) << status().toStdString();
    const QString cheatFile = QDir(DataDirectories::folderPath(data.path(), QStringLiteral("cheats")))
                                  .filePath(QStringLiteral("demo.json"));
    // The file is written after the list is in force.
    EXPECT_TRUE(waitFor([&] { return fileBytes(cheatFile).contains("\"FF0003:0009\""); }))
        << fileBytes(cheatFile).toStdString();

    pressB();
    pressB();
    step(false, kEqual, QStringLiteral("9"));
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(table()->item(0, 2)->text(), QStringLiteral("9"));

    CheatList listed;
    prompts.dialogHandler = [&](QDialog& opened) {
        listed = static_cast<CheatsDialog&>(opened).cheats();
        return int(QDialog::Rejected);
    };
    menuAction(*window, QStringLiteral("Коды / Game Genie…"))->trigger();
    EXPECT_EQ(listed, (CheatList {{QStringLiteral("FF0003:0009"), QStringLiteral("RAM 0xFF0002"), true}}));

    QPointer<CheatSearchDialog> guard(dialog);
    emit session.achievementsHardcoreChanged(true);
    EXPECT_FALSE(menuAction(*window, QStringLiteral("Коды / Game Genie…"))->isEnabled());
    EXPECT_FALSE(menuAction(*window, QStringLiteral("Поиск читов…"))->isEnabled());
    EXPECT_TRUE(waitFor([&] { return guard.isNull(); }));
}

} // namespace
