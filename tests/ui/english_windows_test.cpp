// The windows with the English interface: no widget of any window or dialog
// shows a Cyrillic letter in its text, tool tip, items or headers, or is cut
// on any tab or page at the window's first size on a 1280 × 720 screen (see
// window_fit), nor in the states where users found cuts; the cheat search
// widths read as English units; the achievements headers, the controls table
// and the BIOS page are shown whole; and the test programs see only the
// pinned font files and no desktop session.
#include "tests/ui/window_fixture.h"

#include "achievements/achievements_dialog.h"
#include "achievements/achievements_types.h"
#include "app/text_lookup.h"
#include "debug/ui/cpu_debugger_dialog.h"
#include "debug/ui/debug_graphics_dialog.h"
#include "net/invitation_link.h"
#include "net/session_secret.h"
#include "netplay/netplay_create_dialog.h"
#include "netplay/netplay_join_dialog.h"
#include "netplay/netplay_lobby.h"
#include "tests/debug/ui/debugger_view_builder.h"
#include "tests/debug/ui/video_snapshot_fixture.h"
#include "tests/netplay/lobby_states.h"
#include "tests/support/window_fit.h"
#include "ui/cheat_search_dialog.h"
#include "ui/lua_api_hints.h"
#include "ui/lua_scripts_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/settings_page_frame.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <iostream>

namespace {

bool hasCyrillic(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

// Collects the Russian texts of widgets and actions, each with where it
// was seen.
class RussianTexts {
public:
    explicit RussianTexts(QString where)
        : m_where(std::move(where))
    {
    }

    const QStringList& found() const { return m_found; }

    void scan(const QWidget& root)
    {
        scanWidget(root);
        for (const QWidget* child : root.findChildren<QWidget*>())
            scanWidget(*child);
        for (const QAction* action : root.findChildren<QAction*>())
            scanAction(*action);
    }

private:
    void note(const QObject& owner, const QString& kind, const QString& text)
    {
        if (hasCyrillic(text)) {
            const QString name = owner.objectName().isEmpty() ? QLatin1String(owner.metaObject()->className())
                                                              : owner.objectName();
            m_found.append(QStringLiteral("%1: %2 %3: %4").arg(m_where, name, kind, text));
        }
    }

    void scanAction(const QAction& action)
    {
        note(action, QStringLiteral("text"), action.text());
        note(action, QStringLiteral("tool tip"), action.toolTip());
        note(action, QStringLiteral("status tip"), action.statusTip());
    }

    void scanModel(const QObject& owner, const QAbstractItemModel& model, const QModelIndex& parent = {})
    {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            for (int column = 0; column < model.columnCount(parent); ++column) {
                const QModelIndex index = model.index(row, column, parent);
                note(owner, QStringLiteral("item"), model.data(index, Qt::DisplayRole).toString());
                note(owner, QStringLiteral("item tool tip"), model.data(index, Qt::ToolTipRole).toString());
                if (model.hasChildren(index))
                    scanModel(owner, model, index);
            }
        }
        if (parent.isValid())
            return;
        for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
            const int sections = orientation == Qt::Horizontal ? model.columnCount() : model.rowCount();
            for (int section = 0; section < sections; ++section) {
                note(owner, QStringLiteral("header"), model.headerData(section, orientation).toString());
                note(owner, QStringLiteral("header tool tip"),
                     model.headerData(section, orientation, Qt::ToolTipRole).toString());
            }
        }
    }

    void scanWidget(const QWidget& widget)
    {
        note(widget, QStringLiteral("title"), widget.windowTitle());
        note(widget, QStringLiteral("tool tip"), widget.toolTip());
        note(widget, QStringLiteral("status tip"), widget.statusTip());
        note(widget, QStringLiteral("what's this"), widget.whatsThis());
        if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
            note(widget, QStringLiteral("text"), button->text());
        if (const auto* label = qobject_cast<const QLabel*>(&widget))
            note(widget, QStringLiteral("text"), label->text());
        if (const auto* group = qobject_cast<const QGroupBox*>(&widget))
            note(widget, QStringLiteral("title"), group->title());
        if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
            note(widget, QStringLiteral("text"), edit->text());
            note(widget, QStringLiteral("placeholder"), edit->placeholderText());
        }
        if (const auto* edit = qobject_cast<const QTextEdit*>(&widget)) {
            note(widget, QStringLiteral("text"), edit->toPlainText());
            note(widget, QStringLiteral("placeholder"), edit->placeholderText());
        }
        if (const auto* edit = qobject_cast<const QPlainTextEdit*>(&widget)) {
            note(widget, QStringLiteral("text"), edit->toPlainText());
            note(widget, QStringLiteral("placeholder"), edit->placeholderText());
        }
        if (const auto* spin = qobject_cast<const QSpinBox*>(&widget)) {
            note(widget, QStringLiteral("prefix"), spin->prefix());
            note(widget, QStringLiteral("suffix"), spin->suffix());
        }
        if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&widget))
            note(widget, QStringLiteral("special value"), spin->specialValueText());
        if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                note(widget, QStringLiteral("item"), combo->itemText(i));
                note(widget, QStringLiteral("item tool tip"), combo->itemData(i, Qt::ToolTipRole).toString());
            }
        }
        if (const auto* tabs = qobject_cast<const QTabBar*>(&widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                note(widget, QStringLiteral("tab"), tabs->tabText(i));
                note(widget, QStringLiteral("tab tool tip"), tabs->tabToolTip(i));
            }
        }
        if (const auto* menu = qobject_cast<const QMenu*>(&widget))
            note(widget, QStringLiteral("title"), menu->title());
        if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget); view && view->model())
            scanModel(widget, *view->model());
    }

    QString m_where;
    QStringList m_found;
};

const QByteArray kPicoHash = QCryptographicHash::hash("english book", QCryptographicHash::Sha256);

// The main 68000 stopped in code with the longest instructions and a label.
DebuggerSnapshot stoppedCodeView()
{
    using namespace debugger_views;
    DebuggerSnapshot view = stoppedAt(1, 1, 0x200);
    view.cpuStates = {state(1, 0x200, {reg("D0", 0x12345678, 8), reg("A7", 0xFFFE00, 8), reg("SR", 0x2700, 4)})};
    quint32 address = 0x200;
    for (int i = 0; i < 20; ++i) {
        view.lines.append(line(address, QByteArray::fromHex("23FC1234567800FF0000"), "move.l #$12345678,$00FF0000"));
        view.lines.append(line(address + 10, QByteArray::fromHex("48E7FFFE"), "movem.l d0-d7/a0-a6,-(sp)"));
        address += 14;
    }
    return view;
}

class EnglishWindowsTest : public WindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(currentLanguageCode(), QStringLiteral("en"));
        createWindow();
        window->show();
    }

    // The Russian texts of root, prefixed with where.
    static QStringList russianIn(const QString& where, const QWidget& root)
    {
        RussianTexts texts(where);
        texts.scan(root);
        return texts.found();
    }

    QStringList russian;
    QStringList cuts;
    // Each window's first size, printed for the record.
    QStringList sizes;

    void inspect(const QString& where, QWidget& root, const window_fit::Allowances& allowances = {})
    {
        russian += russianIn(where, root);
        sizes.append(QStringLiteral("%1 %2×%3").arg(where).arg(root.width()).arg(root.height()));
        for (const QString& cut : window_fit::cutsIn(root, allowances))
            cuts.append(where + QStringLiteral(" → ") + cut);
    }

    // Runs the action; a modal dialog it opens is inspected at its first
    // size before it closes. The settings pages scroll down by design where
    // the screen is too low for them; the BIOS page has its own test.
    void inspectModal(const QString& where, const std::function<void()>& open)
    {
        const int before = prompts.dialogs;
        prompts.dialogHandler = [&](QDialog& dialog) {
            dialog.show();
            QTest::qWait(20);
            window_fit::Allowances allowances;
            if (const auto* settings = qobject_cast<const SettingsDialog*>(&dialog)) {
                for (int page = 0; page < settings->pages()->count(); ++page)
                    allowances.scrollingDown.append(settings->pages()->widget(page));
            }
            inspect(where, dialog, allowances);
            return int(QDialog::Rejected);
        };
        open();
        prompts.dialogHandler = nullptr;
        EXPECT_EQ(prompts.dialogs, before + 1) << where.toStdString() << " opened no dialog";
    }

    static AchievementsState achievements()
    {
        AchievementsState state;
        state.enabled = true;
        state.loggedIn = true;
        state.userName = QStringLiteral("player");
        state.gameTitle = QStringLiteral("Toy");
        state.gameId = 7;
        state.achievementCount = 2;
        state.unlockedCount = 1;
        state.unlockedPoints = 5;
        AchievementEntry first;
        first.id = 1;
        first.points = 5;
        first.title = QStringLiteral("First");
        first.description = QStringLiteral("Start the game");
        first.unlockedSoftcore = true;
        first.rarity = 50.0;
        AchievementEntry second;
        second.id = 2;
        second.points = 10;
        second.title = QStringLiteral("Second");
        second.description = QStringLiteral("Finish the game");
        second.measuredProgress = QStringLiteral("1/3");
        second.type = 3;
        state.achievements = {first, second};
        return state;
    }
};

// Every window and dialog at its first size: no Russian text and nothing cut
// (see window_fit), under the pinned fonts and, as ui_english_tests.noto,
// under the wider Noto Sans.
TEST_F(EnglishWindowsTest, EveryWindowIsEnglishAndWhole)
{
    loadGame(writeFile(QStringLiteral("toy.md")), QStringLiteral("toy.md"));
    emit emulation.cheatsChanged({{QStringLiteral("FFFF00:0001"), QStringLiteral("Lives"), true}}, 0, true,
                                 QStringLiteral("Game Genie XXXX-XXXX"));
    emit emulation.achievementsChanged(achievements());
    QApplication::processEvents();
    inspect(QStringLiteral("main window"), *window);
    // A menu taller than the screen scrolls its last entries away.
    const int screenHeight = window->screen()->availableGeometry().height();
    for (QAction* entry : window->menuBar()->actions()) {
        if (entry->menu() && entry->menu()->sizeHint().height() > screenHeight)
            cuts.append(QStringLiteral("menu %1 is %2 high on a %3-high screen")
                            .arg(entry->text())
                            .arg(entry->menu()->sizeHint().height())
                            .arg(screenHeight));
    }

    // Every page of the settings dialog, in one opening (window_fit selects each).
    inspectModal(QStringLiteral("settings"), [&] { window->showSettingsDialog(0); });
    inspectModal(QStringLiteral("cheats"), [&] { action(QStringLiteral("Codes / Game Genie…"))->trigger(); });
    inspectModal(QStringLiteral("achievements"),
                 [&] { window->findChild<QAction*>(QStringLiteral("achievementsAction"))->trigger(); });
    inspectModal(QStringLiteral("about"), [&] { window->findChild<QAction*>(QStringLiteral("aboutAction"))->trigger(); });

    action(QStringLiteral("Cheat search…"))->trigger();
    for (const char* name : {"cpuDebuggerAction", "debugWatchAction", "tasEditor", "debugMemoryAction", "debugGraphicsAction",
                             "debugAudioAction", "traceAction", "coverageAction", "luaScriptsAction", "checkUpdatesAction"}) {
        QAction* entry = window->findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(entry, nullptr) << name;
        entry->trigger();
    }
    window->findChild<CpuDebuggerDialog*>()->setDebuggerView(stoppedCodeView());
    emit emulation.picoChanged(kPicoHash, 0x80000000u);
    // The book, the tablet and the devices windows, from the Sega Pico menu.
    for (QAction* entry : window->findChild<QMenu*>(QStringLiteral("picoMenu"))->actions())
        entry->trigger();

    NetplayLobby lobby;
    lobby.setInvitationSource(&lobby_states::invitation);
    lobby.setState(lobby_states::hostState(
        {lobby_states::hostRecord(QStringLiteral("Host")),
         lobby_states::participant(QStringLiteral("1"), QStringLiteral("Bob"), QStringLiteral("player2"),
                                   QStringLiteral("syncing"), 48),
         lobby_states::participant(QStringLiteral("2"), QStringLiteral("Eve"))}));
    lobby.show();
    NetplayCreateDialog create({});
    create.show();
    NetplayJoinDialog join;
    join.show();
    QTest::qWait(50);

    QMap<QString, QWidget*> tops;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window.get() && top->isVisible() && !qobject_cast<QMenu*>(top))
            tops.insert(top->objectName().isEmpty() ? QLatin1String(top->metaObject()->className()) : top->objectName(), top);
    }
    const QStringList opened = tops.keys();
    for (auto top = tops.begin(); top != tops.end(); ++top)
        inspect(top.key(), **top);
    for (const char* expected :
         {"cheatSearchDialog", "cpuDebuggerDialog", "tasEditorDialog", "picoPageWindow", "picoTabletWindow",
          "picoDevicesWindow", "debugWatchDialog", "debugMemoryDialog", "debugGraphicsDialog", "debugAudioDialog",
          "traceDialog", "coverageDialog", "luaScriptsDialog", "updateDialog", "netplayLobby", "NetplayCreateDialog",
          "NetplayJoinDialog"})
        EXPECT_TRUE(opened.contains(QLatin1String(expected))) << expected << " not opened: " << opened.join(u' ').toStdString();
    russian.removeDuplicates();
    EXPECT_TRUE(russian.isEmpty()) << russian.join(u'\n').toStdString();
    std::cout << "first sizes under " << QFontInfo(QApplication::font()).family().toStdString() << ": "
              << sizes.join(QStringLiteral(", ")).toStdString() << std::endl;
    EXPECT_TRUE(cuts.isEmpty()) << "under " << QFontInfo(QApplication::font()).family().toStdString() << ":\n"
                                << cuts.join(u'\n').toStdString();
}

TEST_F(EnglishWindowsTest, TheCheatSearchWidthsReadAsEnglishUnits)
{
    CheatSearchDialog dialog;
    auto* widths = dialog.findChild<QComboBox*>(QStringLiteral("cheatSearchWidth"));
    ASSERT_NE(widths, nullptr);
    QStringList items;
    for (int i = 0; i < widths->count(); ++i)
        items.append(widths->itemText(i));
    EXPECT_EQ(items, (QStringList {QStringLiteral("1 byte"), QStringLiteral("2 bytes"), QStringLiteral("4 bytes")}));
}

// The sprite table's entry column is a table entry, not a movie recording.
TEST_F(EnglishWindowsTest, TheSpriteTableNamesItsEntryColumn)
{
    DebugGraphicsDialog dialog;
    const auto* sprites = dialog.findChild<QTableWidget*>(QStringLiteral("debugVideoSpriteList"));
    ASSERT_NE(sprites, nullptr);
    EXPECT_EQ(sprites->horizontalHeaderItem(0)->text(), QStringLiteral("Entry"));
}

TEST_F(EnglishWindowsTest, EveryAchievementsColumnIsNamedAndItsHeaderWhole)
{
    AchievementsDialog dialog;
    dialog.setState(achievements());
    dialog.show();
    QApplication::processEvents();
    const QHeaderView* header = dialog.table()->horizontalHeader();
    const QAbstractItemModel* model = dialog.table()->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString label = model->headerData(column, Qt::Horizontal).toString();
        EXPECT_FALSE(label.isEmpty()) << column;
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << label.toStdString() << " is cut";
    }
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Badge"));
    EXPECT_EQ(model->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Unlocked by %"));
}

// Even at the dialog's smallest size the table of a Mega Drive pad shows all
// its rows, down to "Mode", also while that key is being assigned and the
// status line is shown below: the page scrolls instead.
TEST_F(EnglishWindowsTest, TheControlsTableKeepsEveryRowWhileAKeyIsAssigned)
{
    loadGame(writeFile(QStringLiteral("toy.md")), QStringLiteral("toy.md"));
    // Every row at once, so none is scrolled away either.
    const auto everyRowShown = [](const QTableWidget& table) {
        const QRect first = table.visualRect(table.model()->index(0, 0));
        const QRect last = table.visualRect(table.model()->index(table.rowCount() - 1, 0));
        return first.top() >= 0 && !last.isEmpty() && last.bottom() < table.viewport()->height();
    };
    bool checked = false;
    prompts.dialogHandler = [&](QDialog& shown) {
        auto& dialog = static_cast<SettingsDialog&>(shown);
        dialog.show();
        dialog.resize(dialog.minimumSize());
        QTest::qWait(50);
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("gameMappingTable"));
        EXPECT_NE(table, nullptr);
        if (!table)
            return int(QDialog::Rejected);
        EXPECT_EQ(table->item(table->rowCount() - 1, 0)->text(), QStringLiteral("Mode"));
        EXPECT_TRUE(everyRowShown(*table)) << "before the assignment";
        table->setCurrentCell(table->rowCount() - 1, 1);
        dialog.findChild<QPushButton*>(QStringLiteral("assignBinding"))->click();
        QTest::qWait(50);
        EXPECT_TRUE(dialog.validationLabel()->isVisible());
        EXPECT_TRUE(everyRowShown(*table)) << "while the key is assigned";
        checked = true;
        dialog.reject();
        return dialog.result();
    };
    window->showSettingsDialog(SettingsDialog::controlsPage);
    EXPECT_TRUE(checked);
}

// A page built on the common frame is headed by the name it has in the
// navigation list.
TEST_F(EnglishWindowsTest, SettingsPagesAreHeadedByTheirNavigationNames)
{
    int headed = 0;
    prompts.dialogHandler = [&](QDialog& shown) {
        auto& dialog = static_cast<SettingsDialog&>(shown);
        for (int index = 0; index < dialog.pages()->count(); ++index) {
            auto* page = qobject_cast<QScrollArea*>(dialog.pages()->widget(index));
            QLabel* heading = page && page->widget() ? page->widget()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)
                                                     : nullptr;
            if (!heading || !heading->font().bold())
                continue;
            ++headed;
            EXPECT_EQ(heading->text(), dialog.navigationList()->item(index)->text()) << "page " << index;
        }
        dialog.reject();
        return dialog.result();
    };
    window->showSettingsDialog(0);
    EXPECT_GE(headed, 4);
}

// At the size the dialog opens with on a 1280 × 720 screen the BIOS page
// shows everything down to its closing paragraph without scrolling.
TEST_F(EnglishWindowsTest, TheBiosPageFitsTheDefaultDialog)
{
    bool checked = false;
    prompts.dialogHandler = [&](QDialog& shown) {
        auto& dialog = static_cast<SettingsDialog&>(shown);
        dialog.show();
        dialog.resize(settingsDialogSize(QSize(1280, 720)).initial);
        QTest::qWait(50);
        auto* page = qobject_cast<QScrollArea*>(dialog.pages()->currentWidget());
        EXPECT_NE(page, nullptr);
        if (!page)
            return int(QDialog::Rejected);
        QLabel* closing = nullptr;
        for (QLabel* label : page->widget()->findChildren<QLabel*>()) {
            if (label->text().startsWith(QLatin1String("The import starts")))
                closing = label;
        }
        EXPECT_NE(closing, nullptr);
        EXPECT_EQ(page->verticalScrollBar()->maximum(), 0) << "the page scrolls";
        if (closing) {
            const int bottom = closing->mapTo(page->viewport(), QPoint(0, closing->height())).y();
            EXPECT_LE(bottom, page->viewport()->height()) << "the closing paragraph is cut off";
        }
        checked = true;
        dialog.reject();
        return dialog.result();
    };
    window->showSettingsDialog(SettingsDialog::biosPage);
    EXPECT_TRUE(checked);
}

// The windows in the states users found cut, each a named case: the fit
// check must find each of them whole.
struct ReportedState {
    const char* name;
    // The window in that state, shown at its first size.
    std::function<std::unique_ptr<QWidget>(ScriptedPrompts&)> open;
};

template<typename Window>
std::unique_ptr<QWidget> shown(std::unique_ptr<Window> window)
{
    window->show();
    QTest::qWait(50);
    return window;
}

std::unique_ptr<QWidget> hostLobbyWithThreeParticipants(ScriptedPrompts&)
{
    using namespace lobby_states;
    auto lobby = std::make_unique<NetplayLobby>();
    lobby->setInvitationSource(&invitation);
    lobby->setState(hostState({hostRecord(), participant(QStringLiteral("1"), QStringLiteral("Bob"), QStringLiteral("player2"),
                                                         QStringLiteral("syncing"), 48),
                               participant(QStringLiteral("2"), QStringLiteral("Eve"), QStringLiteral("spectator"),
                                           QStringLiteral("ready"), 35)}));
    lobby->setQuality({{"active", true}, {"pingMs", 48}, {"jitterMs", 6}, {"delayFrames", 2}});
    return shown(std::move(lobby));
}

std::unique_ptr<QWidget> debuggerStoppedInTheLongestInstructions(ScriptedPrompts& prompts)
{
    std::unique_ptr<QWidget> debugger = shown(std::make_unique<CpuDebuggerDialog>(prompts));
    static_cast<CpuDebuggerDialog&>(*debugger).setDebuggerView(stoppedCodeView());
    QTest::qWait(50);
    return debugger;
}

// The scripts window with its editor open and the longest API hint chosen.
std::unique_ptr<QWidget> scriptsWindowWithTheLongestHint(ScriptedPrompts& prompts)
{
    auto scripts = shown(std::make_unique<LuaScriptsDialog>(prompts, nullptr));
    scripts->findChild<QToolButton*>(QStringLiteral("luaEditorToggle"))->click();
    const QStringList& hints = luaApiHints();
    const QString longest = *std::max_element(hints.begin(), hints.end(),
                                              [](const QString& a, const QString& b) { return a.size() < b.size(); });
    for (QAction* hint : scripts->findChild<QToolButton*>(QStringLiteral("luaApiHints"))->menu()->actions()) {
        if (longest.section(u'(', 0, 0).trimmed() == hint->text())
            hint->trigger();
    }
    QTest::qWait(50);
    EXPECT_EQ(scripts->findChild<QLabel*>(QStringLiteral("luaApiHint"))->text(), longest);
    return scripts;
}

std::unique_ptr<QWidget> scriptsWindowWithTheLongestHintReopened(ScriptedPrompts& prompts)
{
    std::unique_ptr<QWidget> scripts = scriptsWindowWithTheLongestHint(prompts);
    scripts->hide();
    QTest::qWait(20);
    scripts->show();
    QTest::qWait(50);
    return scripts;
}

std::unique_ptr<QWidget> joinDialog(ScriptedPrompts&)
{
    return shown(std::make_unique<NetplayJoinDialog>());
}

// The warning of a link without a host key, after the first OK.
std::unique_ptr<QWidget> joinDialogWarningOfNoHostKey(ScriptedPrompts& prompts)
{
    std::unique_ptr<QWidget> join = joinDialog(prompts);
    join->findChild<QLineEdit*>(QStringLiteral("netplayJoinInvite"))
        ->setText(vimo::net::makeInvitationLink(QStringLiteral("192.0.2.1"), 33445, vimo::net::generateSessionSecret()));
    join->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QTest::qWait(50);
    EXPECT_TRUE(join->isVisible());
    return join;
}

// The map page of the graphics window with its first cell selected: a cell
// without flips or priority.
std::unique_ptr<QWidget> graphicsMapSelection(ScriptedPrompts&)
{
    auto graphics = shown(std::make_unique<DebugGraphicsDialog>());
    auto* tabs = graphics->findChild<QTabWidget*>();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        if (tabs->tabText(tab) == QLatin1String("Map"))
            tabs->setCurrentIndex(tab);
    }
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("Map"));
    DebugInspectionSnapshot snapshot = video_fixture::mode5Snapshot();
    video_fixture::putWord(snapshot.domainCaptures[VdpDomain::Vram], 0xC000, 0x0012);
    static_cast<DebugGraphicsDialog&>(*graphics).setInspection(snapshot);
    QTest::qWait(50);
    return graphics;
}

void PrintTo(const ReportedState& state, std::ostream* out)
{
    *out << state.name;
}

class ReportedCut : public ::testing::TestWithParam<ReportedState> {
protected:
    ScriptedPrompts prompts;
};

TEST_P(ReportedCut, IsWhole)
{
    std::unique_ptr<QWidget> window = GetParam().open(prompts);
    const QStringList cuts = window_fit::cutsIn(*window);
    EXPECT_TRUE(cuts.isEmpty()) << "under " << QFontInfo(QApplication::font()).family().toStdString() << " at "
                                << window->width() << "×" << window->height() << ":\n"
                                << cuts.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Listed, ReportedCut,
    ::testing::Values(ReportedState {"HostLobbyWithThreeParticipants", hostLobbyWithThreeParticipants},
                      ReportedState {"DebuggerStoppedInTheLongestInstructions", debuggerStoppedInTheLongestInstructions},
                      ReportedState {"ScriptsWindowWithTheLongestHint", scriptsWindowWithTheLongestHint},
                      ReportedState {"ScriptsWindowWithTheLongestHintReopened", scriptsWindowWithTheLongestHintReopened},
                      ReportedState {"JoinDialog", joinDialog},
                      ReportedState {"JoinDialogWarningOfNoHostKey", joinDialogWarningOfNoHostKey},
                      ReportedState {"GraphicsMapSelection", graphicsMapSelection}),
    [](const ::testing::TestParamInfo<ReportedState>& info) { return std::string(info.param.name); });

// The fit check's own rules on small windows: a cut on a tab not shown is
// found and the shown tab kept; an allowed scroll area may scroll down but
// not across; an elided cell is whole only in a column meant to elide whose
// tool tip holds the full text.
TEST(WindowFit, FindsACutOnATabNotShownAndKeepsTheShownTab)
{
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("Shown"));
    auto* page = new QWidget;
    auto* field = new QLineEdit(page);
    field->setPlaceholderText(QStringLiteral("A placeholder far wider than its field"));
    field->setGeometry(0, 0, 40, 24);
    tabs.addTab(page, QStringLiteral("Other"));
    tabs.resize(300, 200);
    tabs.show();
    QTest::qWait(20);
    const QStringList cuts = window_fit::cutsIn(tabs);
    ASSERT_EQ(cuts.size(), 1) << cuts.join(u'\n').toStdString();
    EXPECT_TRUE(cuts.first().contains(QStringLiteral("placeholder"))) << cuts.first().toStdString();
    EXPECT_EQ(tabs.currentIndex(), 0);
}

TEST(WindowFit, AnAllowedScrollAreaScrollsDownButNotAcross)
{
    QScrollArea area;
    auto* page = new QWidget;
    page->setMinimumSize(600, 600);
    area.setWidget(page);
    area.resize(200, 200);
    area.show();
    QTest::qWait(20);
    window_fit::Allowances allowances;
    allowances.scrollingDown.append(&area);
    const QStringList cuts = window_fit::cutsIn(area, allowances);
    ASSERT_EQ(cuts.size(), 1) << cuts.join(u'\n').toStdString();
    EXPECT_TRUE(cuts.first().endsWith(QStringLiteral("across"))) << cuts.first().toStdString();
}

TEST(WindowFit, AnElidedCellIsWholeOnlyWhereItsColumnMayElideAndItsToolTipHoldsIt)
{
    QTableWidget table(2, 1);
    table.setObjectName(QStringLiteral("paths"));
    table.setWordWrap(false);
    table.horizontalHeader()->setStretchLastSection(false);
    table.setColumnWidth(0, 60);
    const QString path = QStringLiteral("/a/rather/long/path/to/a/file.bin");
    for (int row = 0; row < 2; ++row)
        table.setItem(row, 0, new QTableWidgetItem(path));
    table.item(0, 0)->setToolTip(path);
    table.resize(300, 200);
    table.show();
    QTest::qWait(20);
    EXPECT_EQ(window_fit::cutsIn(table).size(), 2);
    window_fit::Allowances allowances;
    allowances.elidingColumns.append({QStringLiteral("paths"), 0});
    const QStringList cuts = window_fit::cutsIn(table, allowances);
    ASSERT_EQ(cuts.size(), 1) << cuts.join(u'\n').toStdString();
    EXPECT_TRUE(cuts.first().contains(QStringLiteral("cell 1, 0"))) << cuts.first().toStdString();
}

// The test programs see the font files tests/fonts names and no others,
// whatever else the machine holds in the same folders.
TEST(TestFonts, OnlyTheNamedFilesAreSeen)
{
    QProcess list;
    list.start(QStringLiteral("fc-list"), {QStringLiteral("--format=%{file}\n")});
    ASSERT_TRUE(list.waitForFinished(30000));
    QStringList files = QString::fromLocal8Bit(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    files.sort();
    QStringList expected;
    const bool noto = qEnvironmentVariable("VC_TEST_FONTS") == QLatin1String("noto");
    if (noto) {
        for (const char* face : {"Bold", "BoldItalic", "Italic", "Regular"})
            expected.append(QStringLiteral("/usr/share/fonts/truetype/noto/NotoSans-%1.ttf").arg(QLatin1String(face)));
    }
    for (const char* face : {"Sans-Bold", "Sans", "SansMono-Bold", "SansMono", "Serif-Bold", "Serif"})
        expected.append(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVu%1.ttf").arg(QLatin1String(face)));
    expected.sort();
    EXPECT_EQ(files, expected);
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), noto ? QStringLiteral("Noto Sans") : QStringLiteral("DejaVu Sans"));
}

const char* const kDesktopSession[] = {"XDG_CURRENT_DESKTOP", "KDE_SESSION_VERSION", "KDE_FULL_SESSION", "DESKTOP_SESSION",
                                       "GNOME_DESKTOP_SESSION_ID", "QT_QPA_PLATFORMTHEME"};

// Neither the test program nor a program it starts sees a desktop session.
TEST(TestDesktop, NoDesktopSessionReachesTheTestOrItsPrograms)
{
    QProcess child;
    child.start(QStringLiteral("env"), {});
    ASSERT_TRUE(child.waitForFinished(10000));
    const QString childEnvironment = QString::fromLocal8Bit(child.readAllStandardOutput());
    for (const char* name : kDesktopSession) {
        EXPECT_FALSE(qEnvironmentVariableIsSet(name)) << name;
        EXPECT_FALSE(childEnvironment.contains(QLatin1String(name) + u'=')) << name << " reaches a started program";
    }
}

// Started from a KDE session, the test program clears it before it starts.
TEST(TestDesktop, AProgramStartedInAKdeSessionClearsIt)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : kDesktopSession)
        environment.insert(QLatin1String(name), QStringLiteral("KDE"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TestDesktop.NoDesktopSessionReachesTheTestOrItsPrograms")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

} // namespace

// The English tables are loaded before any test starts a thread that reads them.
int main(int argc, char** argv)
{
    // An offscreen screen of 1280 × 720, the smallest common desktop.
    const QTemporaryDir settings;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == QLatin1String("offscreen")) {
        const QString screen = QDir(settings.path()).filePath(QStringLiteral("screen.json"));
        QFile file(screen);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 720,
                                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                < 0)
            return 1;
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.toLocal8Bit());
    }
    QApplication application(argc, argv);
    QSettings(QDir(settings.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("ui/language"), QStringLiteral("en"));
    loadTranslations(settings.path(), settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
