// The windows with the English interface: no widget of any window or dialog
// shows a Cyrillic letter in its text, tool tip, items or headers, or is cut
// at the window's first size on a 1280 × 720 screen; the cheat search widths
// read as English units; and the achievements headers, the controls table and
// the BIOS page are shown whole.
#include "tests/ui/window_fixture.h"

#include "achievements/achievements_dialog.h"
#include "achievements/achievements_types.h"
#include "app/text_lookup.h"
#include "debug/ui/cpu_debugger_dialog.h"
#include "debug/ui/debug_graphics_dialog.h"
#include "netplay/netplay_create_dialog.h"
#include "netplay/netplay_join_dialog.h"
#include "netplay/netplay_lobby.h"
#include "tests/debug/ui/debugger_view_builder.h"
#include "tests/netplay/lobby_states.h"
#include "tests/support/window_fit.h"
#include "ui/cheat_search_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/settings_page_frame.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>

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
    for (quint32 i = 0; i < 40; ++i)
        view.lines.append(line(0x200 + 10 * i, QByteArray::fromHex("23FC1234567800FF0000"), "move.l #$12345678,$00FF0000"));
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

    void inspect(const QString& where, const QWidget& root, const QList<const QWidget*>& scrollingAllowed = {})
    {
        russian += russianIn(where, root);
        for (const QString& cut : window_fit::cutsIn(root, scrollingAllowed))
            cuts.append(where + QStringLiteral(" → ") + cut);
    }

    // Runs the action; a modal dialog it opens is inspected at its first
    // size before it closes. The settings pages scroll by design where the
    // screen is too low for them; the BIOS page has its own test.
    void inspectModal(const QString& where, const std::function<void()>& open)
    {
        const int before = prompts.dialogs;
        prompts.dialogHandler = [&](QDialog& dialog) {
            dialog.show();
            QTest::qWait(20);
            QList<const QWidget*> pages;
            if (const auto* settings = qobject_cast<const SettingsDialog*>(&dialog)) {
                for (const QScrollArea* page : settings->pages()->findChildren<QScrollArea*>())
                    pages.append(page);
            }
            inspect(where, dialog, pages);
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

    for (int page = 0; page < SettingsDialog::pageCount; ++page) {
        inspectModal(QStringLiteral("settings page %1").arg(page), [&] { window->showSettingsDialog(page); });
    }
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

    QStringList opened;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window.get() || !top->isVisible() || qobject_cast<QMenu*>(top))
            continue;
        const QString name = top->objectName().isEmpty() ? QLatin1String(top->metaObject()->className()) : top->objectName();
        opened.append(name);
        inspect(name, *top);
    }
    for (const char* expected :
         {"cheatSearchDialog", "cpuDebuggerDialog", "tasEditorDialog", "picoPageWindow", "picoTabletWindow",
          "picoDevicesWindow", "debugWatchDialog", "debugMemoryDialog", "debugGraphicsDialog", "debugAudioDialog",
          "traceDialog", "coverageDialog", "luaScriptsDialog", "updateDialog", "netplayLobby", "NetplayCreateDialog",
          "NetplayJoinDialog"})
        EXPECT_TRUE(opened.contains(QLatin1String(expected))) << expected << " not opened: " << opened.join(u' ').toStdString();
    russian.removeDuplicates();
    EXPECT_TRUE(russian.isEmpty()) << russian.join(u'\n').toStdString();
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
