/*
 * Walks through the main window, its dialogs, the tool windows and the network play windows and
 * records for each its size and the texts found cut. Modal dialogs are inspected one at a time,
 * from a handler that runs while the dialog is open; the other windows are opened together and
 * then gathered from the application's top-level widgets. Both paths end in inspect, which adds to
 * the shared lists cuts and sizes. A cut is recorded without failing the test, so the calling test
 * has to check cuts after the tour.
 */
#include "tests/ui/window_tour.h"

#include "app/text_lookup.h"
#include "debug/ui/cpu_debugger_dialog.h"
#include "netplay/netplay_create_dialog.h"
#include "netplay/netplay_join_dialog.h"
#include "netplay/netplay_lobby.h"
#include "netplay/request_refusals.h"
#include "tests/debug/ui/debugger_view_builder.h"
#include "tests/netplay/lobby_name_cells.h"
#include "tests/netplay/lobby_states.h"
#include "ui/settings_dialog.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFontInfo>
#include <QMap>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

namespace {

// A digest of a fixed text: it has the length of a real SHA-256 hash and is the same in every run.
const QByteArray kPicoHash = QCryptographicHash::hash("toured book", QCryptographicHash::Sha256);

} // namespace

// The totals are set by hand and have to agree with the entries: two achievements, one unlocked,
// and 5 points, which are those of the first entry alone.
AchievementsState twoAchievements()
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

DebuggerSnapshot stoppedCodeView()
{
    using namespace debugger_views;
    DebuggerSnapshot view = stoppedAt(1, 1, 0x200);
    view.cpuStates = {state(1, 0x200, {reg("D0", 0x12345678, 8), reg("A7", 0xFFFE00, 8), reg("SR", 0x2700, 4)})};
    // Starts at the address the CPU stopped at, so the first line of the list is the current
    // instruction.
    quint32 address = 0x200;
    // Each round adds a 10-byte and a 4-byte instruction, hence the step of 14: the second pair
    // starts at 0x20E and the last line lies at 0x314. If the bytes change, both offsets have to
    // follow.
    for (int i = 0; i < 20; ++i) {
        view.lines.append(line(address, QByteArray::fromHex("23FC1234567800FF0000"), "move.l #$12345678,$00FF0000"));
        view.lines.append(line(address + 10, QByteArray::fromHex("48E7FFFE"), "movem.l d0-d7/a0-a6,-(sp)"));
        address += 14;
    }
    return view;
}

void WindowTour::inspect(const QString& where, QWidget& root, const LookAt& lookAt, const window_fit::Allowances& allowances)
{
    // The test's own look comes before cutsIn, which goes through the tabs and pages, so it sees
    // the window on the page it opened with.
    lookAt(where, root);
    // A dialog named "cheats" of 640 by 480 pixels is recorded as "cheats 640×480".
    sizes.append(QStringLiteral("%1 %2×%3").arg(where).arg(root.width()).arg(root.height()));
    for (const QString& cut : window_fit::cutsIn(root, allowances))
        cuts.append(where + QStringLiteral(" → ") + cut);
}

// The settings pages scroll down by design where the screen is too low for
// them.
void WindowTour::inspectModal(const QString& where, const std::function<void()>& open, const LookAt& lookAt)
{
    // Taken before the action, so that the check at the end holds for exactly one opened dialog:
    // none fails it, and so does a second one.
    const int before = prompts.dialogs;
    // The handler refers to this call's arguments, so it has to be taken off again before the
    // method returns.
    prompts.dialogHandler = [&](QDialog& dialog) {
        dialog.show();
        // Lets the event loop run for 20 ms, so that the layout has settled before anything is
        // measured.
        QTest::qWait(20);
        window_fit::Allowances allowances;
        // Other dialogs are checked with the default allowances.
        if (const auto* settings = qobject_cast<const SettingsDialog*>(&dialog)) {
            for (int page = 0; page < settings->pages()->count(); ++page)
                allowances.scrollingDown.append(settings->pages()->widget(page));
        }
        inspect(where, dialog, lookAt, allowances);
        // The dialog ends as cancelled, so nothing entered in it counts as accepted.
        return int(QDialog::Rejected);
    };
    open();
    prompts.dialogHandler = nullptr;
    EXPECT_EQ(prompts.dialogs, before + 1) << where.toStdString() << " opened no dialog";
}

// The guest's side with the longest nicknames: a name too long for its cell
// is whole in its tool tip, and every marker shows whole. The nicknames are
// Russian in every language, as players type them, so the test's own look
// (at the interface's language) is spared this window. It closes before the
// windows are gathered, which tell windows apart by their names.
void WindowTour::inspectGuestLobbyWithTheLongestNicknames()
{
    NetplayLobby guest;
    guest.setState(lobby_states::guestWithTheLongestNicknames());
    guest.show();
    QTest::qWait(50);
    window_fit::Allowances nicknames;
    // Takes the nickname column, column 0, out of the general check; namesCut below looks at those
    // cells by the rule for long names. Both find the table by the same object name.
    nicknames.elidingColumns.append({QStringLiteral("netplayParticipants"), 0});
    const QString where = QStringLiteral("guest lobby with the longest nicknames");
    inspect(where, guest, [](const QString&, const QWidget&) {}, nicknames);
    for (const QString& cut : lobby_name_cells::namesCut(*guest.findChild<QTableWidget*>(QStringLiteral("netplayParticipants"))))
        cuts.append(where + QStringLiteral(" → ") + cut);
}

void WindowTour::tourEveryWindow(const LookAt& lookAt)
{
    // The modal dialogs come first, as each is closed again before the next step; the windows
    // opened after them stay open until they are gathered at the end.
    createWindow();
    window->show();
    loadGame(writeFile(QStringLiteral("toy.md")), QStringLiteral("toy.md"));
    // The emulation's signals are raised by hand to give the window a cheat and achievements to
    // show. The pending events are handled before the first inspection, so that it sees the
    // result.
    emit emulation.cheatsChanged({{QStringLiteral("FFFF00:0001"), QStringLiteral("Lives"), true}}, 0, true,
                                 QStringLiteral("Game Genie XXXX-XXXX"));
    emit emulation.achievementsChanged(twoAchievements());
    QApplication::processEvents();
    inspect(QStringLiteral("main window"), *window, lookAt);
    // A menu taller than the screen scrolls its last entries away.
    const int screenHeight = window->screen()->availableGeometry().height();
    for (QAction* entry : window->menuBar()->actions()) {
        // The size hint gives the height without opening the menu. Entries without a menu are
        // passed over.
        if (entry->menu() && entry->menu()->sizeHint().height() > screenHeight)
            cuts.append(QStringLiteral("menu %1 is %2 high on a %3-high screen")
                            .arg(entry->text())
                            .arg(entry->menu()->sizeHint().height())
                            .arg(screenHeight));
    }

    // Every page of the settings dialog, in one opening (window_fit selects each).
    inspectModal(QStringLiteral("settings"), [&] { window->showSettingsDialog(0); }, lookAt);
    // This action is looked up by its text, so the source text is translated first and has to
    // match the menu entry exactly.
    inspectModal(QStringLiteral("cheats"), [&] { action(translateText(QStringLiteral("Коды / Game Genie…")))->trigger(); },
                 lookAt);
    inspectModal(QStringLiteral("achievements"),
                 [&] { window->findChild<QAction*>(QStringLiteral("achievementsAction"))->trigger(); }, lookAt);
    inspectModal(QStringLiteral("about"), [&] { window->findChild<QAction*>(QStringLiteral("aboutAction"))->trigger(); },
                 lookAt);

    action(translateText(QStringLiteral("Поиск читов…")))->trigger();
    for (const char* name : {"cpuDebuggerAction", "debugWatchAction", "tasEditor", "debugMemoryAction", "debugGraphicsAction",
                             "debugAudioAction", "traceAction", "coverageAction", "luaScriptsAction", "checkUpdatesAction"}) {
        QAction* entry = window->findChild<QAction*>(QLatin1String(name));
        // Object names stay the same in every language. A missing action ends the tour here, since
        // going on would dereference null.
        ASSERT_NE(entry, nullptr) << name;
        entry->trigger();
    }
    // Filled after its action has been triggered, so that the dialog is inspected with registers
    // and long instructions instead of an empty view.
    window->findChild<CpuDebuggerDialog*>()->setDebuggerView(stoppedCodeView());
    emit emulation.picoChanged(kPicoHash, 0x80000000u);
    // The book, the tablet and the devices windows, from the Sega Pico menu.
    for (QAction* entry : window->findChild<QMenu*>(QStringLiteral("picoMenu"))->actions())
        entry->trigger();

    // The windows made from here on are local objects: they have to live until the last inspection
    // below, or they would be missing from the top-level widgets.
    NetplayLobby lobby;
    lobby.setInvitationSource(&lobby_states::invitation);
    lobby.setState(lobby_states::hostState(
        {lobby_states::hostRecord(QStringLiteral("Host")),
         lobby_states::participant(QStringLiteral("1"), QStringLiteral("Bob"), QStringLiteral("player2"),
                                   QStringLiteral("syncing"), 48),
         lobby_states::participant(QStringLiteral("2"), QStringLiteral("Eve"))}));
    lobby.show();
    inspectGuestLobbyWithTheLongestNicknames();
    NetplayCreateDialog create({});
    create.show();
    NetplayJoinDialog join;
    join.show();
    // Each dialog as a refusal leaves it, its longest reason below its fields.
    NetplayCreateDialog refusedCreate({});
    // A name of its own keeps this dialog apart from the plain one above, which is still open.
    refusedCreate.setObjectName(QStringLiteral("refusedCreateDialog"));
    refusedCreate.show();
    refusedCreate.refuse(RequestRefusals::hosting(QAbstractSocket::SocketAccessError, 65535, QString()), true);
    NetplayJoinDialog refusedJoin;
    refusedJoin.setObjectName(QStringLiteral("refusedJoinDialog"));
    // Names the same host and port as the refusal below, so that field and reason belong together.
    refusedJoin.fill(QStringLiteral("vimocorvisio://join?host=game-host.example.org&port=33445"), QString());
    refusedJoin.show();
    refusedJoin.refuse(
        RequestRefusals::joining(QAbstractSocket::HostNotFoundError, QStringLiteral("game-host.example.org"), 33445, {}));
    // Gives the windows time to lay themselves out, with the refusals' added text, before their
    // sizes are taken.
    QTest::qWait(50);

    // Holds one window for each name: a second one of the same name would replace the first and go
    // uninspected. The map is sorted, so the record has the same order whatever order Qt lists the
    // widgets in.
    QMap<QString, QWidget*> tops;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The main window has been inspected already, and hidden widgets and menus are no windows
        // of the tour.
        if (top != window.get() && top->isVisible() && !qobject_cast<QMenu*>(top))
            tops.insert(top->objectName().isEmpty() ? QLatin1String(top->metaObject()->className()) : top->objectName(), top);
    }
    const QStringList opened = tops.keys();
    for (auto top = tops.begin(); top != tops.end(); ++top)
        inspect(top.key(), **top, lookAt);
    // A window that failed to open would have no cuts and pass unnoticed, so its name is asked for
    // here. One missing name does not stop the check of the others.
    for (const char* expected :
         {"cheatSearchDialog", "cpuDebuggerDialog", "tasEditorDialog", "picoPageWindow", "picoTabletWindow",
          "picoDevicesWindow", "debugWatchDialog", "debugMemoryDialog", "debugGraphicsDialog", "debugAudioDialog",
          "traceDialog", "coverageDialog", "luaScriptsDialog", "updateDialog", "netplayLobby", "NetplayCreateDialog",
          "NetplayJoinDialog", "refusedCreateDialog", "refusedJoinDialog"})
        EXPECT_TRUE(opened.contains(QLatin1String(expected))) << expected << " not opened: " << opened.join(u' ').toStdString();
}
