// The Cheats menu of the main window: one enabled rule for both entries,
// the cheats window's result, the RAM search window and a found address
// merged into the list.
#include "tests/ui/window_fixture.h"

#include "ui/cheat_search_dialog.h"
#include "ui/cheats_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Tests how the main window connects its two cheat entries with the session. The emulation object
// plays the session's signals, the port records what the window asks for, and scripted prompts run
// the modal cheats window. Nothing answers by itself: after a request is recorded, the test emits
// the reply. A game must be loaded and its cheat support reported before either entry can be used.
const CheatEntry kA {QStringLiteral("AAAA-AAAA"), QStringLiteral("A"), false};
const CheatEntry kB {QStringLiteral("BBBB-BBBB"), QStringLiteral("B"), true};
const QString kHelp = QStringLiteral("Game Genie XXXX-XXXX; Action Replay / прямой код AAAAAA:DDDD.");

// Each test starts with a window that has no game loaded.
class CheatsMenuTest : public WindowFixture {
protected:
    void SetUp() override { createWindow(); }

    QAction* codes() const { return action(QStringLiteral("Коды / Game Genie…")); }
    QAction* search() const { return action(QStringLiteral("Поиск читов…")); }

    // Loading comes first, then the list with its support flag, as a game alone doesn't enable the
    // entries. The help text ends up as the tooltip of the codes entry.
    void loadWithCheats(const CheatList& cheats, bool supported = true)
    {
        loadGame(QStringLiteral("/games/toy.md"), QStringLiteral("Toy"));
        emit emulation.cheatsChanged(cheats, 0, supported, kHelp);
    }

    // Null while no search window exists, so it also shows whether a closed one has really been
    // deleted.
    CheatSearchDialog* searchWindow() const { return window->findChild<CheatSearchDialog*>(); }
};

// Each obstacle (no support, a movie, hardcore mode, no game) is raised from an enabled state or
// lifted by itself, so a change in the entries can only come from that one.
TEST_F(CheatsMenuTest, BothEntriesFollowOneRule)
{
    EXPECT_NE(topMenu(QStringLiteral("Читы")), nullptr);
    ASSERT_NE(codes(), nullptr);
    ASSERT_NE(search(), nullptr);
    EXPECT_FALSE(codes()->isEnabled());
    EXPECT_FALSE(search()->isEnabled());

    loadWithCheats({}, false);
    EXPECT_FALSE(codes()->isEnabled()) << "the core takes no cheats";
    emit emulation.cheatsChanged({}, 0, true, kHelp);
    EXPECT_TRUE(codes()->isEnabled());
    EXPECT_TRUE(search()->isEnabled());
    EXPECT_EQ(codes()->toolTip(), kHelp);

    emit emulation.movieStatusChanged(1, QStringLiteral("/movies/a.vcm"), 0, 0, 60.0);
    EXPECT_FALSE(codes()->isEnabled());
    EXPECT_FALSE(search()->isEnabled());
    emit emulation.movieStatusChanged(0, QString(), 0, 0, 60.0);
    EXPECT_TRUE(search()->isEnabled());

    emit emulation.achievementsHardcoreChanged(true);
    EXPECT_FALSE(codes()->isEnabled());
    emit emulation.achievementsHardcoreChanged(false);
    EXPECT_TRUE(codes()->isEnabled());

    closeGame();
    EXPECT_FALSE(codes()->isEnabled());
    EXPECT_FALSE(search()->isEnabled());
}

// Closing the window while a movie records first asks the session to stop
// the movie; until it answers no list may go out, also after input passes.
TEST_F(CheatsMenuTest, APendingMovieCommandDisablesTheEntries)
{
    loadWithCheats({});
    ASSERT_TRUE(codes()->isEnabled());
    // With this flag the window refuses to close at once and asks the port for closeGame instead,
    // which this test leaves unanswered.
    port.movieRecording = true;
    EXPECT_FALSE(window->close());
    EXPECT_EQ(port.count(QStringLiteral("closeGame")), 1);
    EXPECT_FALSE(codes()->isEnabled());
    // Long enough for several input passes; none of them may enable the entries again while the
    // command is pending.
    QTest::qWait(40);
    EXPECT_FALSE(codes()->isEnabled());
    EXPECT_FALSE(search()->isEnabled());
}

TEST_F(CheatsMenuTest, TheCheatsWindowPostsOnlyAChangedList)
{
    loadWithCheats({kA, kB});
    CheatList seen;
    QString title;
    // Runs in place of the modal loop: it presses Save in the real dialog and returns the result
    // the caller would have got. The first run changes nothing, so no list may be posted.
    prompts.dialogHandler = [&](QDialog& dialog) {
        auto& cheats = static_cast<CheatsDialog&>(dialog);
        title = cheats.windowTitle();
        cheats.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        seen = cheats.cheats();
        return cheats.result();
    };
    codes()->trigger();
    EXPECT_EQ(prompts.dialogs, 1);
    EXPECT_EQ(title, QStringLiteral("Читы — Toy"));
    EXPECT_EQ(seen, (CheatList {kA, kB}));
    EXPECT_EQ(port.count(QStringLiteral("setCheats")), 0);

    prompts.dialogHandler = [&](QDialog& dialog) {
        auto& cheats = static_cast<CheatsDialog&>(dialog);
        // Enabled rows are shown first, so row 1 is kA. The posted list still has kA in first
        // place.
        cheats.findChild<QTableWidget*>()->item(1, 0)->setCheckState(Qt::Checked);
        cheats.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        return cheats.result();
    };
    codes()->trigger();
    ASSERT_EQ(port.postedCheats.size(), 1);
    EXPECT_EQ(port.postedCheats.first(), (CheatList {{kA.code, kA.description, true}, kB}));

    emit emulation.achievementsHardcoreChanged(true);
    codes()->trigger();
    EXPECT_EQ(prompts.dialogs, 2) << "a disabled entry opens nothing";
}

// Walks through a search, a save and the forced close in one window, with the test giving the
// session's replies.
TEST_F(CheatsMenuTest, TheSearchWindowTalksToTheSessionAndClosesUnderHardcore)
{
    loadWithCheats({kA});
    search()->trigger();
    CheatSearchDialog* dialog = searchWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // A second trigger reuses the open window and doesn't create another one.
    search()->trigger();
    EXPECT_EQ(window->findChildren<CheatSearchDialog*>().size(), 1);

    dialog->findChild<QPushButton*>(QStringLiteral("cheatSearchNew"))->click();
    ASSERT_EQ(port.count(QStringLiteral("searchCheats")), 1);
    // The port records a call as text; cutting at the first comma leaves width 1, comparison 5,
    // value 0 and restart true, the state of an untouched window.
    EXPECT_EQ(port.callsNamed(QStringLiteral("searchCheats")).first().section(u',', 1),
              QStringLiteral(" 1, 5, 0, true)"));
    // Takes the text between the bracket and the first comma. The answer has to carry this id, or
    // the dialog ignores it.
    const quint64 id
        = port.callsNamed(QStringLiteral("searchCheats")).first().section(u'(', 1).section(u',', 0, 0).toULongLong();
    // The base 16711680 is 0xFF0000 and the address 16711683 is 0xFF0003, whose byte code is
    // written with FF0002.
    emit emulation.cheatSearchResults(id,
        R"({"error":"","count":1,"width":1,"base":16711680,"bigEndian":true,"watchDomain":0,"results":[{"address":16711683,"previous":9,"value":8}]})");
    EXPECT_EQ(dialog->findChild<QTableWidget*>()->rowCount(), 1);

    // A found code already listed replaces its entry.
    emit emulation.cheatsChanged({kA, {QStringLiteral("FF0002:0009"), QStringLiteral("old"), false}}, 0, true, kHelp);
    dialog->findChild<QLineEdit*>(QStringLiteral("cheatSearchDesiredValue"))->setText(QStringLiteral("9"));
    dialog->findChild<QPushButton*>(QStringLiteral("cheatSearchAdd"))->click();
    ASSERT_EQ(port.postedCheats.size(), 1);
    // The entry keeps its place in the list but takes the new description and is switched on; a
    // second entry with the same code would be a duplicate.
    const CheatList merged {kA, {QStringLiteral("FF0002:0009"), QStringLiteral("RAM 0xFF0003"), true}};
    EXPECT_EQ(port.postedCheats.first(), merged);
    // The port only records the posted list, so the test sends it back as the session's
    // confirmation; until then the save is pending.
    emit emulation.cheatsChanged(merged, 0, true, kHelp);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("cheatSearchStatus"))->text(), QStringLiteral("Чит сохранён."));

    emit emulation.achievementsHardcoreChanged(true);
    // deleteLater() acts only when its event is delivered, and the test runs no event loop at this
    // point, so the event is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(searchWindow(), nullptr) << "the window closes and deletes itself";
    EXPECT_EQ(port.count(QStringLiteral("resetCheatSearch")), 1);
}

TEST_F(CheatsMenuTest, ClosingTheGameClosesTheSearchWindow)
{
    loadWithCheats({});
    search()->trigger();
    ASSERT_NE(searchWindow(), nullptr);
    // Closing the game has to close the search window too, as its addresses belong to the memory
    // of that game.
    closeGame();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(searchWindow(), nullptr);
}

} // namespace
