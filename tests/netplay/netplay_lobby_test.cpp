// The lobby window: what it shows for a lobby state and a quality object,
// which requests the user's actions make, and that a state sent again
// writes nothing.
#include "netplay/netplay_lobby.h"
#include "netplay/rom_file_chooser.h"
#include "tests/netplay/lobby_states.h"
#include "tests/support/file_bytes.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace lobby_states;

// The values are table column indices, so their order has to match the window's table: NameColumn
// is 0 and PingColumn is 3. They go straight into item() and cellWidget(), and one test compares a
// model index with int(PingColumn). A column added to or moved in the table needs the same change
// here.
enum Column { NameColumn, RoleColumn, ReadinessColumn, PingColumn };

// What a tool tip shows: Qt takes text that looks like markup as rich text.
QString shownToolTip(const QString& toolTip)
{
    // The same heuristic Qt applies when it displays a tool tip decides here, so plain text comes
    // back untouched. An escaped tip such as "&lt;b&gt;bold&lt;/b&gt;" goes through the document
    // below and comes back as "<b>bold</b>", which can then be compared with the peer's literal
    // text.
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    // Rendering to plain text drops tags and resolves entities. A tip that took a peer's
    // "<b>bold</b>" unescaped would come back as "bold" and fail the comparison, which is how a
    // test notices markup being interpreted.
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

// Widgets are reached through their object names and not through accessors of the window, so those
// names are part of what these tests pin down. Renaming a widget in the window breaks the lookups
// here at run time, not at compile time.
class LobbyWindow : public ::testing::Test {
protected:
    // The source is attached before a test can send a state, so invitation texts are available
    // from the first render on. The window gets a pointer, and the fixture itself does not hold
    // the object behind it.
    LobbyWindow() { lobby.setInvitationSource(&invitation); }

    template <typename T = QWidget>
    T* child(const char* name) const
    {
        // findChild searches the whole widget tree by type and name, so a widget may move between
        // layouts without breaking a test. A name that exists with another type is not found
        // either. The check is EXPECT because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one; the name in the message tells which
        // lookup missed.
        T* found = lobby.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QCheckBox* box(const char* name) const { return child<QCheckBox>(name); }
    QTableWidget* table() const { return child<QTableWidget>("netplayParticipants"); }
    QString status() const { return child<QLabel>("netplayStatus")->text(); }
    // Shown within the window, whether or not the window itself is.
    bool shows(const char* name) const { return child(name)->isVisibleTo(&lobby); }

    QString cell(int row, int column) const
    {
        // A cell without an item yields a marker text, so the comparison in the test fails with a
        // readable value instead of dereferencing null. cellToolTip() has no such fallback and is
        // meant for cells known to be filled.
        const QTableWidgetItem* item = table()->item(row, column);
        return item ? item->text() : QStringLiteral("<no item>");
    }
    QString cellToolTip(int row, int column) const { return table()->item(row, column)->toolTip(); }
    // The cast passes null through, so a row without a cell widget gives null. The tests use that
    // to tell a host's rows, which have a selector, from a client's rows, which have none.
    QComboBox* selector(int row) const { return qobject_cast<QComboBox*>(table()->cellWidget(row, RoleColumn)); }
    QStringList entries(int row) const
    {
        // The row must have a selector, as it is dereferenced without a check; the caller asserts
        // that selector(row) is not null first.
        QStringList texts;
        for (int i = 0; i < selector(row)->count(); ++i)
            texts << selector(row)->itemText(i);
        return texts;
    }

    void show(const QJsonObject& state)
    {
        // Showing comes first so that setState() renders at once. On a hidden window the state
        // would only be stored until the next showing, which is a path of its own with its own
        // test.
        lobby.show();
        lobby.setState(state);
    }

    // The participants header's text.
    QString participantsHeader() const
    {
        // The label is recognised by the start of its text because the rest is the changing count.
        // If no label matches, the empty result fails the comparison in the calling test.
        for (QLabel* label : lobby.findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Участники")))
                return label->text();
        }
        return {};
    }

    // gtest builds a new fixture for each test, so each test starts with a window that has never
    // been shown or given a state. It is a plain member, destroyed with the fixture, so the window
    // must not delete itself when closed.
    NetplayLobby lobby;
};

// The same expectations run before and after the first showing, which proves that the constructor
// already leaves the widgets in their no-session look and that showing without a state changes
// nothing.
TEST_F(LobbyWindow, FrameAndFreshWindowBeforeAndAfterTheFirstShowing)
{
    EXPECT_EQ(lobby.objectName(), QStringLiteral("netplayLobby"));
    EXPECT_EQ(lobby.windowTitle(), QStringLiteral("Сетевое лобби — Vimo Corvisio"));
    // 660 × 560 and at least 600 × 500, or more where the font needs it.
    const QSize whole = lobby.layout()->totalMinimumSize();
    // expandedTo() takes the larger value in each dimension separately. With a layout minimum of
    // 700 × 480 the window's minimum would be 700 × 500 and its initial size 700 × 560. Fixed
    // numbers here would fail on a machine with a larger font.
    EXPECT_EQ(lobby.minimumSize(), whole.expandedTo(QSize(600, 500)));
    EXPECT_EQ(lobby.size(), QSize(660, 560).expandedTo(lobby.minimumSize()));
    EXPECT_TRUE(lobby.isWindow());
    // With this attribute set, close() would delete the window, but the owner keeps it across
    // closings and here it is not even on the heap.
    EXPECT_FALSE(lobby.testAttribute(Qt::WA_DeleteOnClose));
    const Qt::WindowFlags flags = lobby.windowFlags();
    // CustomizeWindowHint turns off the default title bar hints, so the title and the close button
    // have to be requested explicitly. Without those two flags the window could lose its close
    // button along with minimize and maximize.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    // The order matters: the pass without show() must come first, since a window that was shown
    // once can no longer stand for one that never was.
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "never shown");
        if (shown)
            lobby.show();
        EXPECT_EQ(status(), QStringLiteral("Нет сетевого сеанса"));
        EXPECT_FALSE(button("netplayLeave")->isEnabled());
        // shows() asks for visibility relative to the lobby, so these checks mean something in the
        // first pass too, when isVisible() would be false for every widget in the unshown window.
        for (const char* hidden : {"netplayStopWaiting", "netplayCopyLanInvite", "netplayRetryAddress",
                                   "netplayCopyWithPassword", "netplayQuality", "netplayTransferProgress",
                                   "netplayAddressStatus"})
            EXPECT_FALSE(shows(hidden)) << hidden;
        const auto* invite = child<QLineEdit>("netplayInvite");
        EXPECT_TRUE(invite->text().isEmpty());
        EXPECT_EQ(invite->placeholderText(), QStringLiteral("Доступно после создания сеанса"));
        EXPECT_EQ(table()->rowCount(), 0);
        EXPECT_EQ(table()->columnCount(), 4);
        for (const char* disabled : {"netplayKick", "netplaySessionBan", "netplayPermanentBan", "netplaySelectRom",
                                     "netplayDownloadRom", "netplayCancelTransfer", "netplayCopyInvite"})
            EXPECT_FALSE(button(disabled)->isEnabled()) << disabled;
        for (const char* name : {"netplayAllowCommands", "netplayAllowDownloads", "netplayLinkCable"}) {
            EXPECT_FALSE(box(name)->isEnabled()) << name;
            EXPECT_FALSE(box(name)->isChecked()) << name;
        }
        EXPECT_EQ(child<QLabel>("netplayRomName")->text(), QStringLiteral("Игра не выбрана"));
        EXPECT_EQ(child<QLabel>("netplayRomStatus")->text(), QStringLiteral("ROM не выбран"));
        EXPECT_EQ(participantsHeader(), QStringLiteral("Участники (0)"));
    }
}

// The window is a view that can be closed and reopened during a session. The test closes it, sends
// a state and a quality object, checks that nothing was written, and then expects a single show()
// to catch up with both.
TEST_F(LobbyWindow, ClosingOnlyHidesAndWhatCameMeanwhileShowsAtTheNextShowing)
{
    QSignalSpy leave(&lobby, &NetplayLobby::leaveRequested);
    // QPointer turns null when its object is destroyed, so it detects a deletion without touching
    // a dead object.
    QPointer<NetplayLobby> alive(&lobby);
    lobby.show();
    lobby.close();
    EXPECT_FALSE(lobby.isVisible());
    EXPECT_FALSE(alive.isNull());
    EXPECT_EQ(leave.count(), 0) << "closing does not leave the session";

    lobby.setState(hostState());
    lobby.setQuality({{"active", true}, {"pingMs", 12}, {"jitterMs", 3}, {"delayFrames", 2}});
    EXPECT_EQ(status(), QStringLiteral("Нет сетевого сеанса")) << "a hidden window only stores";
    EXPECT_EQ(table()->rowCount(), 0);

    lobby.show();
    EXPECT_EQ(status(), QStringLiteral("Лобби создано."));
    EXPECT_EQ(table()->rowCount(), 3);
    // The summary has two lines, and section() with 0, 0 cuts out the first. The second line, with
    // input delay and rollbacks, is left to the QualitySummary test.
    EXPECT_EQ(child<QLabel>("netplayQuality")->text().section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("У вас: пинг 12 мс · разброс 3 мс"));

    // Only a new quality object while hidden: the next showing refreshes it.
    lobby.close();
    // The state is the one already rendered, so a window that looked for a changed state alone
    // would keep showing 12 ms here. A new quality object has to count as pending work by itself.
    lobby.setQuality({});
    lobby.show();
    EXPECT_EQ(child<QLabel>("netplayQuality")->text(), QStringLiteral("Качество связи появится после запуска игры"));
}

TEST_F(LobbyWindow, StatusLine)
{
    // A non-empty status text wins whether or not a session is active, so the reason for an ended
    // session stays readable. With an empty or missing text the fallback depends on "active". The
    // leave button follows "active" alone: the ended case has a text and still disables it, and a
    // set "host" flag does not enable it.
    const struct {
        const char* name;
        QJsonObject state;
        QString status;
        bool leaveEnabled;
    } cases[] = {
        {"status text", hostState(), QStringLiteral("Лобби создано."), true},
        {"active without text", [] {
             // The lambda is called on the spot; it lets a table entry hold a standard state with
             // one key changed.
             QJsonObject s = clientState();
             s[QStringLiteral("status")] = QString();
             return s;
         }(), QStringLiteral("Сетевой сеанс"), true},
        {"ended", QJsonObject {{"active", false}, {"status", "Онлайн-сессия завершена"}},
         QStringLiteral("Онлайн-сессия завершена"), false},
        {"inactive without text", QJsonObject {{"active", false}, {"host", true}}, QStringLiteral("Нет сетевого сеанса"),
         false},
    };
    lobby.show();
    for (const auto& c : cases) {
        lobby.setState(c.state);
        EXPECT_EQ(status(), c.status) << c.name;
        EXPECT_EQ(button("netplayLeave")->isEnabled(), c.leaveEnabled) << c.name;
    }
    QSignalSpy leave(&lobby, &NetplayLobby::leaveRequested);
    // The last case left the session inactive and the button disabled, and click() on a disabled
    // button does nothing. An active state has to come first for the signal to be expected.
    lobby.setState(hostState());
    button("netplayLeave")->click();
    EXPECT_EQ(leave.count(), 1);
}

// One state drives several widgets whose rules differ: some are hidden, some just disabled. The
// table lists the expected outcome for each combination, and one loop checks them all against the
// same window, so leftovers of the previous case would also show up.
TEST_F(LobbyWindow, InvitationRowsFollowTheHostsInvitationsAndAddressLookup)
{
    // Each call starts from a fresh hostState(), so a case lists just the keys in which it differs
    // and the changes of one case cannot leak into the next.
    const auto host = [](const std::function<void(QJsonObject&)>& change) {
        QJsonObject state = hostState();
        change(state);
        return state;
    };
    // The copy button follows "inviteReady". The password button is shown and enabled together, by
    // "invitePassword". The LAN button stays visible for a host and is merely disabled without
    // "lanInviteReady". The placeholder has three texts: a running search, no invitation and no
    // search, and the default, which also applies when an invitation is there. A non-empty
    // "addressStatus" shows the address line, and "addressRetry" shows the retry button.
    const struct {
        const char* name;
        QJsonObject state;
        QString invite;
        QString placeholder;
        bool copy, withPassword, lanShown, lanEnabled, addressShown, retry;
    } cases[] = {
        {"host with every invitation", hostState(), QStringLiteral("vimo://join/abc"),
         QStringLiteral("Доступно после создания сеанса"), true, true, true, true, false, false},
        {"host, address still looked up", host([](QJsonObject& s) {
             s[QStringLiteral("inviteReady")] = false;
             s[QStringLiteral("invitePassword")] = false;
             s[QStringLiteral("addressStatus")] = QStringLiteral("Определение внешнего адреса…");
             s[QStringLiteral("addressSearching")] = true;
         }),
         QString(), QStringLiteral("Определение адреса…"), false, false, true, true, true, false},
        {"host, search ended without an address", host([](QJsonObject& s) {
             s[QStringLiteral("inviteReady")] = false;
             s[QStringLiteral("invitePassword")] = false;
             s[QStringLiteral("addressStatus")] = QStringLiteral("Не удалось определить адрес");
             s[QStringLiteral("addressRetry")] = true;
         }),
         QString(), QStringLiteral("Внешний адрес не определён"), false, false, true, true, true, true},
        {"host, no search and no invitation", host([](QJsonObject& s) {
             s[QStringLiteral("inviteReady")] = false;
             s[QStringLiteral("invitePassword")] = false;
         }),
         QString(), QStringLiteral("Внешний адрес не определён"), false, false, true, true, false, false},
        {"host without a password", host([](QJsonObject& s) {
             s[QStringLiteral("invitePassword")] = false;
         }),
         QStringLiteral("vimo://join/abc"), QStringLiteral("Доступно после создания сеанса"), true, false, true, true,
         false, false},
        {"host, lookup failed", host([](QJsonObject& s) {
             s[QStringLiteral("lanInviteReady")] = false;
             s[QStringLiteral("addressStatus")] = QStringLiteral("Не удалось определить адрес");
             s[QStringLiteral("addressRetry")] = true;
         }),
         QStringLiteral("vimo://join/abc"), QStringLiteral("Доступно после создания сеанса"), true, true, true, false,
         true, true},
        {"client, whatever the state carries", [] {
             // The host's keys are set on purpose in a client's state: the role has to override
             // them, so that a client neither shows an invitation nor offers its buttons.
             QJsonObject s = clientState();
             s[QStringLiteral("inviteReady")] = true;
             s[QStringLiteral("invitePassword")] = true;
             s[QStringLiteral("lanInviteReady")] = true;
             s[QStringLiteral("addressStatus")] = QStringLiteral("x");
             s[QStringLiteral("addressRetry")] = true;
             return s;
         }(),
         QString(), QStringLiteral("Доступно после создания сеанса"), false, false, false, false, false, false},
    };
    lobby.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lobby.setState(c.state);
        const auto* invite = child<QLineEdit>("netplayInvite");
        // text() returns the real content even though the echo mode masks it on screen, so the
        // invitation can be compared directly.
        EXPECT_EQ(invite->text(), c.invite);
        EXPECT_EQ(invite->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(invite->isReadOnly());
        EXPECT_EQ(invite->placeholderText(), c.placeholder);
        EXPECT_EQ(button("netplayCopyInvite")->isEnabled(), c.copy);
        EXPECT_EQ(shows("netplayCopyWithPassword"), c.withPassword);
        EXPECT_EQ(button("netplayCopyWithPassword")->isEnabled(), c.withPassword);
        EXPECT_EQ(shows("netplayCopyLanInvite"), c.lanShown);
        EXPECT_EQ(button("netplayCopyLanInvite")->isEnabled(), c.lanEnabled);
        EXPECT_EQ(shows("netplayAddressStatus"), c.addressShown);
        EXPECT_EQ(shows("netplayRetryAddress"), c.retry);
        EXPECT_EQ(button("netplayRetryAddress")->isEnabled(), c.retry);
    }
    // The loop ended with the client case, whose state carries "addressRetry" as true. The click
    // must still emit nothing, and the same spy then counts the one click made as a host.
    QSignalSpy retry(&lobby, &NetplayLobby::retryAddressRequested);
    button("netplayRetryAddress")->click();
    EXPECT_EQ(retry.count(), 0) << "the client's retry button is hidden and disabled";
    // Index 5 is "host, lookup failed", the case with a status text and a retry button. A case
    // inserted before it shifts the index and has to be reflected here.
    lobby.setState(cases[5].state);
    EXPECT_EQ(child<QLabel>("netplayAddressStatus")->text(), QStringLiteral("Не удалось определить адрес"));
    button("netplayRetryAddress")->click();
    EXPECT_EQ(retry.count(), 1);
}

// The texts copied are the complete ones, though the field shows the invitation masked and the
// other two are not displayed in it at all.
TEST_F(LobbyWindow, CopyButtonsPutTheStoredTextsOnTheClipboard)
{
    show(hostState());
    const struct {
        const char* button;
        QString text;
    } cases[] = {
        {"netplayCopyInvite", QStringLiteral("vimo://join/abc")},
        {"netplayCopyWithPassword", QStringLiteral("vimo://join/abc?password=secret")},
        {"netplayCopyLanInvite", QStringLiteral("vimo://join/lan")},
    };
    for (const auto& c : cases) {
        // The clipboard is shared by the whole application and outlives each step. Overwriting it
        // first means that a button which copies nothing fails on "before" instead of passing on
        // an earlier text.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        button(c.button)->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text) << c.button;
    }
    // displayText() is what the line edit paints, so with the password echo mode it consists of
    // mask characters.
    EXPECT_NE(child<QLineEdit>("netplayInvite")->displayText(), QStringLiteral("vimo://join/abc")) << "masked";
}

// Three conditions must hold together: the session is active, this side is the host, and
// "connectionWaiting" is set. Each of the three negative cases breaks exactly one of them.
TEST_F(LobbyWindow, StopWaitingShowsOnlyForAWaitingHost)
{
    // Both keys are overwritten, so the last case keeps the host and waiting flags of a session
    // while "active" is false. Stale flags of an ended session must not bring the button back.
    const auto waiting = [](QJsonObject state, bool active) {
        state[QStringLiteral("connectionWaiting")] = true;
        state[QStringLiteral("active")] = active;
        return state;
    };
    const struct {
        const char* name;
        QJsonObject state;
        bool shown;
    } cases[] = {
        {"waiting host", waiting(hostState(), true), true},
        {"host not waiting", hostState(), false},
        {"waiting client", waiting(clientState(), true), false},
        {"inactive host flags", waiting(hostState(), false), false},
    };
    lobby.show();
    QSignalSpy stop(&lobby, &NetplayLobby::stopWaitingRequested);
    for (const auto& c : cases) {
        lobby.setState(c.state);
        EXPECT_EQ(shows("netplayStopWaiting"), c.shown) << c.name;
        EXPECT_EQ(button("netplayStopWaiting")->isEnabled(), c.shown) << c.name;
        EXPECT_EQ(button("netplayStopWaiting")->text(), QStringLiteral("Продолжить без отключившихся"));
    }
    // The last case hid and disabled the button, so the waiting host is sent again before the
    // click.
    lobby.setState(cases[0].state);
    button("netplayStopWaiting")->click();
    EXPECT_EQ(stop.count(), 1);
}

// Besides the wording, the table covers the boundaries of the progress value and the rule that an
// inactive session turns the buttons off whatever the "rom" object allows.
TEST_F(LobbyWindow, RomGroupWordsProgressAndButtons)
{
    // Progress is rounded and clamped to 0 to 100: 42.6 gives 43, 250 gives 100 and -3 gives 0.
    // The bar is shown in exactly the rows where rom() gets true as its fourth argument. An empty
    // status has its own wording, while an unknown one such as "unpacking" appears as it came. In
    // the "no session" row the flags are true and the three buttons are disabled, yet the status
    // text and the bar remain.
    const struct {
        const char* name;
        QJsonObject rom;
        bool active;
        QString status;
        bool progressShown;
        int progress;
        bool select, download, cancel;
    } cases[] = {
        {"missing", rom(QStringLiteral("missing"), true, true), true,
         QStringLiteral("Выберите ROM или запросите загрузку"), false, 0, true, true, false},
        {"mismatch", rom(QStringLiteral("mismatch")), true, QStringLiteral("ROM не совпадает с игрой хоста"), false, 0,
         true, false, false},
        {"matched", rom(QStringLiteral("matched")), true, QStringLiteral("ROM совпадает"), false, 0, true, false, false},
        {"verifying", rom(QStringLiteral("verifying")), true, QStringLiteral("Проверка ROM"), false, 0, true, false,
         false},
        {"downloading", rom(QStringLiteral("downloading"), true, false, true, 42.6), true,
         QStringLiteral("Загрузка ROM"), true, 43, true, false, true},
        {"progress above 100", rom(QStringLiteral("downloading"), false, false, true, 250), true,
         QStringLiteral("Загрузка ROM"), true, 100, false, false, true},
        {"negative progress", rom(QStringLiteral("downloading"), false, false, true, -3), true,
         QStringLiteral("Загрузка ROM"), true, 0, false, false, true},
        {"empty status", rom(QString()), true, QStringLiteral("ROM не выбран"), false, 0, true, false, false},
        {"unknown status", rom(QStringLiteral("unpacking")), true, QStringLiteral("unpacking"), false, 0, true, false,
         false},
        {"no session", rom(QStringLiteral("missing"), true, true, true), false,
         QStringLiteral("Выберите ROM или запросите загрузку"), true, 0, false, false, false},
    };
    lobby.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject state = clientState();
        state[QStringLiteral("rom")] = c.rom;
        state[QStringLiteral("active")] = c.active;
        lobby.setState(state);
        EXPECT_EQ(child<QLabel>("netplayRomName")->text(), QStringLiteral("Sonic.md"));
        EXPECT_EQ(child<QLabel>("netplayRomStatus")->text(), c.status);
        EXPECT_EQ(shows("netplayTransferProgress"), c.progressShown);
        // The value is compared just for a visible bar; the 0 in the other rows is a filler and
        // promises nothing about a hidden bar.
        if (c.progressShown) {
            EXPECT_EQ(child<QProgressBar>("netplayTransferProgress")->value(), c.progress);
        }
        EXPECT_EQ(button("netplaySelectRom")->isEnabled(), c.select);
        EXPECT_EQ(button("netplayDownloadRom")->isEnabled(), c.download);
        EXPECT_EQ(button("netplayCancelTransfer")->isEnabled(), c.cancel);
    }
    QSignalSpy download(&lobby, &NetplayLobby::downloadRomRequested);
    QSignalSpy cancel(&lobby, &NetplayLobby::cancelTransferRequested);
    QJsonObject state = clientState();
    // This object permits download and cancel at the same time, so both clicks can be tried on one
    // state and each must emit its own request once.
    state[QStringLiteral("rom")] = rom(QStringLiteral("downloading"), true, true, true, 10);
    lobby.setState(state);
    button("netplayDownloadRom")->click();
    button("netplayCancelTransfer")->click();
    EXPECT_EQ(download.count(), 1);
    EXPECT_EQ(cancel.count(), 1);
    // An empty file name is treated like a missing one and gives the placeholder text, not a blank
    // label.
    state[QStringLiteral("rom")] = QJsonObject {{"filename", ""}};
    lobby.setState(state);
    EXPECT_EQ(child<QLabel>("netplayRomName")->text(), QStringLiteral("Игра не выбрана"));
}

// Answers the next modal file dialog once it is up.
void answerFileDialog(const std::function<void(QFileDialog&)>& answer)
{
    // The file dialog runs its own event loop, so the click that opens it does not return until
    // the dialog is closed. The answer therefore has to be scheduled before the click, and this
    // timer, which keeps ticking inside the dialog's loop, delivers it.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        // Until the dialog is up there is no active modal widget; the cast then gives null and the
        // next tick tries again. A modal widget of another type is passed over in the same way.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // The timer is emitting right now and owns the connection to this lambda, so it may not be
        // deleted directly; deleteLater() waits for the event loop. Stopping it before the answer
        // keeps a further tick from answering a second time.
        poll->deleteLater();
        poll->stop();
        answer(*dialog);
    });
    poll->start(10);
}

TEST_F(LobbyWindow, OwnRomComesFromTheFileDialogAndACancelledDialogAsksNothing)
{
    QTemporaryDir folder;
    const QString game = folder.filePath(QStringLiteral("game.md"));
    // The file has to exist because accepting the dialog checks it. Without it the dialog would
    // stay open and the click would not return, so the test stops here if writing fails.
    ASSERT_TRUE(writeBytes(game, "rom"));
    // A native dialog belongs to the platform and could not be found through activeModalWidget()
    // or driven from here, so the chooser is told to use Qt's own. The window takes ownership of
    // the chooser.
    lobby.setRomChooser(std::make_unique<RomFileChooser>(QFileDialog::DontUseNativeDialog));
    show(clientState());
    QSignalSpy chosen(&lobby, &NetplayLobby::selectRomRequested);

    QString caption;
    QStringList filters;
    bool modal = false;
    // Capturing locals by reference works because the dialog is answered while button()->click()
    // is still running, inside this scope. The values are stored and compared afterwards, when the
    // dialog has gone.
    answerFileDialog([&](QFileDialog& dialog) {
        caption = dialog.windowTitle();
        filters = dialog.nameFilters();
        modal = dialog.isModal() && dialog.parentWidget() == &lobby;
        dialog.selectFile(game);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast to the base.
        // The call is virtual, so the file dialog's version still runs.
        static_cast<QDialog&>(dialog).accept(); // the file dialog's own accept checks the file
    });
    button("netplaySelectRom")->click();
    EXPECT_EQ(caption, QStringLiteral("Выбрать ROM для сетевой игры"));
    EXPECT_EQ(filters, (QStringList {QStringLiteral("Игры (*.md *.gen *.bin *.atf *.smd *.sms *.gg *.sg *.68k *.zip "
                                                    "*.7z *.cue *.iso *.chd *.m3u)"),
                                     QStringLiteral("Все файлы (*)")}));
    EXPECT_TRUE(modal);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toString(), game);

    // The answer is used up after one dialog, so a second one is scheduled before the second
    // click. The spy keeps its count of 1 from the accepted dialog.
    answerFileDialog([](QFileDialog& dialog) { dialog.reject(); });
    button("netplaySelectRom")->click();
    EXPECT_EQ(chosen.count(), 1) << "a cancelled dialog emits nothing";
}

// A check box is both a display of the state and a way to ask for a change. The test separates the
// two: values coming from a state must not be reported as requests, and a user's toggle holds just
// until the next state says what is really in force.
TEST_F(LobbyWindow, CheckBoxesRequestOnlyOnTheUsersToggleAndReturnToTheState)
{
    // Each row ties a box to the state key it displays and the signal it emits, so a box wired to
    // its neighbour's signal leaves its own spy at 0.
    const struct {
        const char* box;
        const char* key;
        void (NetplayLobby::*signal)(bool);
    } cases[] = {
        {"netplayAllowCommands", "allowCommands", &NetplayLobby::allowCommandsRequested},
        {"netplayAllowDownloads", "allowDownloads", &NetplayLobby::allowDownloadsRequested},
        {"netplayLinkCable", "linkCable", &NetplayLobby::linkCableRequested},
    };
    lobby.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        QSignalSpy requests(&lobby, c.signal);
        QJsonObject state = hostState();
        const QString key = QLatin1String(c.key);
        // Both directions are sent so that a box which emits on any change would be caught. The
        // sequence ends with true, which is why the click below unchecks the box and the request
        // carries false.
        for (const bool value : {true, false, true}) {
            state[key] = value;
            lobby.setState(state);
            EXPECT_EQ(box(c.box)->isChecked(), value);
            EXPECT_TRUE(box(c.box)->isEnabled());
        }
        EXPECT_EQ(requests.count(), 0) << "a state's values are no requests";

        box(c.box)->click();
        ASSERT_EQ(requests.count(), 1);
        EXPECT_FALSE(requests.first().first().toBool());
        EXPECT_FALSE(box(c.box)->isChecked());

        // This state equals the one last sent, but the box no longer matches it. The window
        // therefore may not skip an equal state altogether; it has to compare with what the
        // widgets show and put the tick back without emitting.
        lobby.setState(state); // the controller refused: the same state comes back
        EXPECT_TRUE(box(c.box)->isChecked());
        EXPECT_EQ(requests.count(), 1);
    }
}

TEST_F(LobbyWindow, AClientSeesTheRightsCheckedAsTheStateSaysButDisabled)
{
    QJsonObject state = clientState();
    // Just the link cable is switched on here; the other two rights are already true in
    // clientState(), otherwise the checks below could not hold. A client sees the host's settings
    // but cannot change them.
    state[QStringLiteral("linkCable")] = true;
    show(state);
    for (const char* name : {"netplayAllowCommands", "netplayAllowDownloads", "netplayLinkCable"}) {
        EXPECT_TRUE(shows(name)) << name;
        EXPECT_FALSE(box(name)->isEnabled()) << name;
        EXPECT_TRUE(box(name)->isChecked()) << name;
    }
}

TEST_F(LobbyWindow, FortyParticipantsAreCountedAndThirtyTwoShown)
{
    // The header counts the participants in the state, while the table stops at 32 rows and keeps
    // their order, so the last row, 31, shows guest31. Going down to 3 afterwards proves that
    // surplus rows are removed.
    show(crowdedHostState(40));
    EXPECT_EQ(participantsHeader(), QStringLiteral("Участники (40)"));
    EXPECT_EQ(table()->rowCount(), 32);
    EXPECT_EQ(cell(31, NameColumn), QStringLiteral("guest31"));
    lobby.setState(crowdedHostState(3));
    EXPECT_EQ(participantsHeader(), QStringLiteral("Участники (3)"));
    EXPECT_EQ(table()->rowCount(), 3);
}

// A role is accepted only in the exact form "player" plus one digit from 1 to 8, or "spectator".
// "player01", "player9", "player0", "Player1" and "player 1" count as no role chosen. What follows
// the player number depends on the session's layout keys.
TEST_F(LobbyWindow, RoleLabels)
{
    // "roleKinds" is indexed by player number minus one: {0, 0, 3} gives player 3 kind 3. A kind
    // adds a suffix only on a slot it fits, so kind 3 works for players 2 and 3 but not for player
    // 1. A link cable takes precedence over the kinds. With J-Cart the port is the number minus
    // "jcartBase": base 2 puts player 4 on port 2 and player 3 on port 1, and player 2 is below
    // it. The largest int must not overflow, and the string "2" is no number.
    const struct {
        QString role;
        QJsonObject layout;
        QString label;
    } cases[] = {
        {QStringLiteral("player3"), {{"roleKinds", QJsonArray {0, 0, 3}}}, QStringLiteral("Игрок 3 · Justifier 2 (порт 2)")},
        {QStringLiteral("player2"), {{"roleKinds", QJsonArray {0, 3}}}, QStringLiteral("Игрок 2 · Justifier 1 (порт 2)")},
        {QStringLiteral("player1"), {{"roleKinds", QJsonArray {3}}}, QStringLiteral("Игрок 1")},
        {QStringLiteral("player2"), {{"linkCable", true}, {"roleKinds", QJsonArray {1, 1}}},
         QStringLiteral("Игрок 2 · консоль B")},
        {QStringLiteral("player1"), {{"linkCable", true}}, QStringLiteral("Игрок 1 · консоль A")},
        {QStringLiteral("player4"), {{"jcart", true}, {"jcartBase", 2}}, QStringLiteral("Игрок 4 · J-Cart (порт 2)")},
        {QStringLiteral("player3"), {{"jcart", true}, {"jcartBase", 2}}, QStringLiteral("Игрок 3 · J-Cart (порт 1)")},
        {QStringLiteral("player2"), {{"jcart", true}, {"jcartBase", 2}}, QStringLiteral("Игрок 2")},
        {QStringLiteral("player4"), {{"jcart", false}, {"jcartBase", 2}}, QStringLiteral("Игрок 4")},
        {QStringLiteral("player4"), {{"jcart", true}, {"jcartBase", 2147483647}}, QStringLiteral("Игрок 4")},
        {QStringLiteral("player4"), {{"jcart", true}, {"jcartBase", "2"}}, QStringLiteral("Игрок 4")},
        {QStringLiteral("player1"), {{"roleKinds", QJsonArray {1}}}, QStringLiteral("Игрок 1 · Light Phaser (порт 1)")},
        {QStringLiteral("player3"), {{"roleKinds", QJsonArray {0, 0, 1}}}, QStringLiteral("Игрок 3")},
        {QStringLiteral("player2"), {{"roleKinds", QJsonArray {0, 2}}}, QStringLiteral("Игрок 2 · Menacer (порт 2)")},
        {QStringLiteral("player1"), {{"roleKinds", QJsonArray {2}}}, QStringLiteral("Игрок 1")},
        {QStringLiteral("player2"), {{"roleKinds", QJsonArray {0, 4}}}, QStringLiteral("Игрок 2 · MD Mouse (порт 2)")},
        {QStringLiteral("player1"), {{"roleKinds", QJsonArray {5}}}, QStringLiteral("Игрок 1 · SMS Paddle (порт 1)")},
        {QStringLiteral("player2"), {{"roleKinds", QJsonArray {0, 6}}}, QStringLiteral("Игрок 2 · Sports Pad (порт 2)")},
        {QStringLiteral("player5"), {{"roleKinds", QJsonArray {0, 0}}}, QStringLiteral("Игрок 5")},
        {QStringLiteral("player8"), {}, QStringLiteral("Игрок 8")},
        {QStringLiteral("spectator"), {}, QStringLiteral("Зритель")},
        {QStringLiteral("player01"), {}, QStringLiteral("Не выбрана")},
        {QStringLiteral("player9"), {}, QStringLiteral("Не выбрана")},
        {QStringLiteral("player0"), {}, QStringLiteral("Не выбрана")},
        {QStringLiteral("Player1"), {}, QStringLiteral("Не выбрана")},
        {QStringLiteral("player 1"), {}, QStringLiteral("Не выбрана")},
        {QString(), {}, QStringLiteral("Не выбрана")},
    };
    lobby.show();
    for (const auto& c : cases) {
        QJsonObject state = clientState();
        // The layout keys are laid over a fresh client state, so a case without a layout tests the
        // bare role and nothing remains from the case before.
        for (auto it = c.layout.begin(); it != c.layout.end(); ++it)
            state[it.key()] = it.value();
        state[QStringLiteral("participants")] = QJsonArray {participant(QStringLiteral("5"), QStringLiteral("n"), c.role)};
        lobby.setState(state);
        EXPECT_EQ(cell(0, RoleColumn), c.label) << c.role.toStdString() << " " << QJsonDocument(c.layout).toJson().data();
        // For a client the role is text in the table item, which is why cell() can read it; a
        // host's rows carry a combo box in that column as well.
        EXPECT_EQ(selector(0), nullptr) << "a client has no selectors";
    }
}

// Readiness and name are texts that come from another player. They have to appear character by
// character, in the cell as well as in the tool tip, where Qt would otherwise interpret markup.
TEST_F(LobbyWindow, ReadinessWordsAndToolTipsShowAPeersTextLiterally)
{
    // Known codes are translated, and both "waiting" and an empty code read as waiting. A code
    // without a translation is shown unchanged. The last row matters because Qt also takes text
    // with "&lt;" for rich text: set unescaped, that tool tip would display "<i>" instead of the
    // literal entity.
    const struct {
        QString readiness;
        QString word;
    } cases[] = {
        {QStringLiteral("ready"), QStringLiteral("Готов")},
        {QStringLiteral("syncing"), QStringLiteral("Синхронизация")},
        {QStringLiteral("reconnecting"), QStringLiteral("Переподключение")},
        {QStringLiteral("waiting"), QStringLiteral("Ожидание")},
        {QString(), QStringLiteral("Ожидание")},
        {QStringLiteral("rom-missing"), QStringLiteral("Нет ROM")},
        {QStringLiteral("rom-mismatch"), QStringLiteral("ROM не совпадает")},
        {QStringLiteral("disconnected"), QStringLiteral("Отключён")},
        {QStringLiteral("paused"), QStringLiteral("paused")},
        {QStringLiteral("<b>bold</b>"), QStringLiteral("<b>bold</b>")},
        {QStringLiteral("<img src=\"x.png\">"), QStringLiteral("<img src=\"x.png\">")},
        {QStringLiteral("&lt;i&gt;"), QStringLiteral("&lt;i&gt;")},
    };
    lobby.show();
    for (const auto& c : cases) {
        QJsonObject state = hostState();
        // The host's record comes first, so the participant under test is in row 1.
        state[QStringLiteral("participants")] = QJsonArray {
            hostRecord(), participant(QStringLiteral("1"), QStringLiteral("<i>Боб</i>"), QStringLiteral("player2"), c.readiness)};
        lobby.setState(state);
        EXPECT_EQ(cell(1, ReadinessColumn), c.word) << c.readiness.toStdString();
        EXPECT_EQ(shownToolTip(cellToolTip(1, ReadinessColumn)), c.word) << c.readiness.toStdString();
        EXPECT_EQ(cell(1, NameColumn), QStringLiteral("<i>Боб</i>"));
    }
}

// The two suffixes are independent: "host" adds one, "local" the other, and with both set the host
// suffix comes first.
TEST_F(LobbyWindow, NamesCarryHostAndOwnSuffixesAndItemsAreNotEditable)
{
    QJsonObject guest = participant(QStringLiteral("7"), QStringLiteral("Ева"));
    guest[QStringLiteral("local")] = true;
    // A host's record is local by default, as row 0 shows, so the flag has to be cleared to get a
    // host on another computer.
    QJsonObject remoteHost = hostRecord(QStringLiteral("Хост"));
    remoteHost[QStringLiteral("local")] = false;
    QJsonObject state = hostState({hostRecord(QStringLiteral("Я")), remoteHost, guest,
                                   participant(QStringLiteral("8"), QStringLiteral("Боб"))});
    show(state);
    EXPECT_EQ(cell(0, NameColumn), QStringLiteral("Я (хост) (вы)"));
    EXPECT_EQ(cell(1, NameColumn), QStringLiteral("Хост (хост)"));
    EXPECT_EQ(cell(2, NameColumn), QStringLiteral("Ева (вы)"));
    EXPECT_EQ(cell(3, NameColumn), QStringLiteral("Боб"));
    // The name item carries the participant's id under UserRole and the local flag under the next
    // role. Rows can thus be identified without parsing the name, which may contain anything.
    EXPECT_EQ(table()->item(2, NameColumn)->data(Qt::UserRole).toString(), QStringLiteral("7"));
    EXPECT_TRUE(table()->item(2, NameColumn)->data(Qt::UserRole + 1).toBool());
    EXPECT_FALSE(table()->item(3, NameColumn)->data(Qt::UserRole + 1).toBool());
    for (int row = 0; row < table()->rowCount(); ++row) {
        // The loop also requires that an item exists in each cell, including the role column,
        // where the host's selector sits on top of it.
        for (int column = 0; column < 4; ++column)
            EXPECT_FALSE(table()->item(row, column)->flags().testFlag(Qt::ItemIsEditable)) << row << "," << column;
    }
}

// Selection belongs to a participant, not to a row number. The test moves the selected guest up,
// then down, then removes it, since a selection kept by row would let the host kick the wrong
// player after a list update.
TEST_F(LobbyWindow, SelectionFollowsItsParticipantAndKickAndBanSpareTheLocalRow)
{
    show(hostState());
    QSignalSpy kicks(&lobby, &NetplayLobby::kickRequested);
    QSignalSpy bans(&lobby, &NetplayLobby::banRequested);
    // The three buttons have to agree, so one helper checks that and returns the shared value for
    // the expectation at the call.
    const auto actionsEnabled = [&] {
        const bool kick = button("netplayKick")->isEnabled();
        EXPECT_EQ(button("netplaySessionBan")->isEnabled(), kick);
        EXPECT_EQ(button("netplayPermanentBan")->isEnabled(), kick);
        return kick;
    };

    table()->selectRow(0);
    EXPECT_FALSE(actionsEnabled()) << "the local row";
    table()->selectRow(2);
    EXPECT_TRUE(actionsEnabled());

    // Guest 1 leaves: guest 2 moves up a row and stays selected.
    lobby.setState(hostState({hostRecord(), participant(QStringLiteral("2"), QStringLiteral("Ева"))}));
    // Guest 2 was in row 2 and is now in row 1. Both the current row and the visible selection
    // have to follow, and the requests below must carry the id "2".
    EXPECT_EQ(table()->currentRow(), 1);
    EXPECT_TRUE(table()->item(1, NameColumn)->isSelected());
    EXPECT_TRUE(actionsEnabled());
    button("netplayKick")->click();
    button("netplaySessionBan")->click();
    button("netplayPermanentBan")->click();
    ASSERT_EQ(kicks.count(), 1);
    EXPECT_EQ(kicks.first().first().toString(), QStringLiteral("2"));
    ASSERT_EQ(bans.count(), 2);
    // The second argument tells the bans apart: false for the session, true for the permanent one.
    // The order of the entries is the order of the clicks above.
    EXPECT_EQ(bans.at(0), (QList<QVariant> {QStringLiteral("2"), false}));
    EXPECT_EQ(bans.at(1), (QList<QVariant> {QStringLiteral("2"), true}));

    // A newcomer ahead of it in the order does not take its selection.
    lobby.setState(hostState({hostRecord(), participant(QStringLiteral("1"), QStringLiteral("Боб")),
                              participant(QStringLiteral("2"), QStringLiteral("Ева"))}));
    EXPECT_EQ(table()->currentRow(), 2);
    EXPECT_TRUE(table()->item(2, NameColumn)->isSelected());

    // Guest 2 goes: nothing stays selected.
    lobby.setState(hostState({hostRecord(), participant(QStringLiteral("1"), QStringLiteral("Боб"))}));
    EXPECT_TRUE(table()->selectedItems().isEmpty());
    EXPECT_FALSE(actionsEnabled());

    // A client never kicks.
    lobby.setState(clientState());
    // A row is selected explicitly, so the disabled buttons here follow from being a client and
    // not from an empty selection.
    table()->selectRow(0);
    EXPECT_FALSE(actionsEnabled());
}

TEST_F(LobbyWindow, HostsRoleSelectorsOfferOneEntryPerSlotAndReportOnlyPicks)
{
    QSignalSpy roles(&lobby, &NetplayLobby::roleRequested);
    // With countKey false the key is removed rather than set to 0, because a missing count and a
    // count of 0 lead to different lists.
    const auto withLayout = [](int playerCount, bool linkCable, bool countKey = true) {
        QJsonObject state = hostState();
        if (countKey)
            state[QStringLiteral("playerCount")] = playerCount;
        else
            state.remove(QStringLiteral("playerCount"));
        state[QStringLiteral("linkCable")] = linkCable;
        return state;
    };
    // The list is the spectator entry plus one per slot. A link cable fixes the slots at 2 even
    // with a count of 4, a missing count also means 2, and a count of 0 is raised to 1.
    const struct {
        const char* name;
        QJsonObject state;
        QStringList entries;
    } cases[] = {
        {"link cable at player count 4", withLayout(4, true),
         {QStringLiteral("Зритель"), QStringLiteral("Игрок 1 · консоль A"), QStringLiteral("Игрок 2 · консоль B")}},
        {"four players", withLayout(4, false),
         {QStringLiteral("Зритель"), QStringLiteral("Игрок 1"), QStringLiteral("Игрок 2"), QStringLiteral("Игрок 3"),
          QStringLiteral("Игрок 4")}},
        {"no player count", withLayout(0, false, false),
         {QStringLiteral("Зритель"), QStringLiteral("Игрок 1"), QStringLiteral("Игрок 2")}},
        {"player count 0", withLayout(0, false), {QStringLiteral("Зритель"), QStringLiteral("Игрок 1")}},
    };
    lobby.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lobby.setState(c.state);
        for (int row = 0; row < 3; ++row) {
            ASSERT_NE(selector(row), nullptr) << row;
            EXPECT_EQ(selector(row)->objectName(), QStringLiteral("netplayParticipantRole"));
            EXPECT_EQ(entries(row), c.entries) << row;
        }
        EXPECT_EQ(selector(1)->property("peerId").toString(), QStringLiteral("1"));
        // Guest 1 holds player2. With one slot that role is not on offer, so no entry is current
        // and currentData() is an invalid variant that converts to an empty string. The role is
        // not replaced by another one.
        EXPECT_EQ(selector(1)->currentData().toString(), c.entries.size() > 2 ? QStringLiteral("player2") : QString());
        EXPECT_EQ(selector(2)->currentData().toString(), QStringLiteral("spectator"));
    }
    QJsonObject nine = withLayout(12, false);
    lobby.setState(nine);
    // A count of 12 is cut to 8 slots, and the spectator entry makes 9.
    EXPECT_EQ(selector(0)->count(), 9) << "at most 8 slots";
    EXPECT_EQ(roles.count(), 0) << "building and setting selectors emits nothing";

    lobby.setState(withLayout(2, false));
    // Index 2 is player2, after the spectator and player 1. A change made from code stands for the
    // pick here, so the window has to listen to a change of index; QComboBox emits activated()
    // just for real user input. That in turn means its own updates must be kept from emitting.
    selector(2)->setCurrentIndex(2);
    ASSERT_EQ(roles.count(), 1);
    EXPECT_EQ(roles.first(), (QList<QVariant> {QStringLiteral("2"), QStringLiteral("player2")}));
    // The pointer is remembered to check later that the next state reuses this selector instead of
    // building a new one, which would close a list the host has just opened.
    QComboBox* kept = selector(1);
    kept->setCurrentIndex(0);
    ASSERT_EQ(roles.count(), 2);
    EXPECT_EQ(roles.last(), (QList<QVariant> {QStringLiteral("1"), QStringLiteral("spectator")}));

    lobby.setState(withLayout(2, false)); // refused: back to the state's roles
    EXPECT_EQ(selector(1), kept) << "the same participant and entry count keep the selector";
    EXPECT_EQ(kept->currentData().toString(), QStringLiteral("player2"));
    EXPECT_EQ(selector(2)->currentData().toString(), QStringLiteral("spectator"));
    EXPECT_EQ(roles.count(), 2);

    // An unknown role selects nothing; a client's rows lose their selectors.
    QJsonObject odd = withLayout(2, false);
    // The capital letter makes "Player2" an unknown role. The selector must show nothing rather
    // than fall back to its first entry, which would claim that the guest is a spectator.
    odd[QStringLiteral("participants")] = QJsonArray {hostRecord(), participant(QStringLiteral("1"), QStringLiteral("Боб"),
                                                                                QStringLiteral("Player2"))};
    lobby.setState(odd);
    EXPECT_EQ(selector(1)->currentIndex(), -1);
    lobby.setState(clientState());
    EXPECT_EQ(selector(0), nullptr);
    EXPECT_EQ(selector(1), nullptr);
    EXPECT_EQ(roles.count(), 2);
}

TEST_F(LobbyWindow, RoleSelectorTextsFollowTheControllerKinds)
{
    QJsonObject state = hostState();
    state[QStringLiteral("playerCount")] = 3;
    show(state);
    QComboBox* first = selector(1);
    // Three players give four entries before and after, so the selector stays and its texts are
    // rewritten in place. Index 3 is player 3 because index 0 is the spectator.
    state[QStringLiteral("roleKinds")] = QJsonArray {0, 0, 3};
    lobby.setState(state);
    EXPECT_EQ(selector(1), first);
    EXPECT_EQ(first->itemText(3), QStringLiteral("Игрок 3 · Justifier 2 (порт 2)"));
}

// States arrive often and mostly differ in little. Needless writes would repaint the table and
// disturb open selectors, so the test counts the model's dataChanged signals and compares the
// selector pointers.
TEST_F(LobbyWindow, TheSameStateTwiceWritesNothingAndOnePingOneCell)
{
    QJsonObject state = crowdedHostState(32);
    show(state);
    // The spy is created after the first render, so filling the table is not counted. dataChanged
    // covers any item data, tool tips included, not just texts.
    QSignalSpy written(table()->model(), &QAbstractItemModel::dataChanged);
    QList<QComboBox*> selectors;
    for (int row = 0; row < 32; ++row)
        selectors << selector(row);

    lobby.setState(state);
    EXPECT_EQ(written.count(), 0) << "the same state";
    // The changed status makes this a different state, so the window does render; the table must
    // stay untouched because its own part is the same.
    state[QStringLiteral("status")] = QStringLiteral("Игрок подключился.");
    lobby.setState(state);
    EXPECT_EQ(status(), QStringLiteral("Игрок подключился."));
    EXPECT_EQ(written.count(), 0) << "a render with the same participants";

    // Qt's JSON containers return copies, so the array and the record are taken out, changed and
    // put back at each level. Changing a copy alone would leave the state as it was.
    QJsonArray participants = state[QStringLiteral("participants")].toArray();
    QJsonObject guest = participants[5].toObject();
    guest[QStringLiteral("pingMs")] = 99;
    participants[5] = guest;
    state[QStringLiteral("participants")] = participants;
    lobby.setState(state);
    // One changed ping means one signal. The tool tip of a lobby ping does not contain the figure,
    // so it is not written a second time.
    ASSERT_EQ(written.count(), 1);
    const QModelIndex cellIndex = written.first().first().toModelIndex();
    EXPECT_EQ(cellIndex.row(), 5);
    EXPECT_EQ(cellIndex.column(), int(PingColumn));
    EXPECT_EQ(cell(5, PingColumn), QStringLiteral("99 мс"));
    for (int row = 0; row < 32; ++row)
        EXPECT_EQ(selector(row), selectors[row]) << row;

    written.clear();
    // No quality object was ever set, so an empty one is no change and must not touch the ping
    // column.
    lobby.setQuality({});
    EXPECT_EQ(written.count(), 0) << "an unchanged quality object";
}

// The column has two sources: the lobby ping in the participant's record and the game ping in the
// quality object. The test goes from the first to the second and back, so a game ping left over
// after the game ends would be noticed.
TEST_F(LobbyWindow, PingColumnTakesTheGamePingOverTheLobbyPing)
{
    QJsonObject state = hostState({hostRecord(), participant(QStringLiteral("1"), QStringLiteral("Боб"), "player2", "ready", 80),
                                   participant(QStringLiteral("2"), QStringLiteral("Ева"), "spectator", "ready", 40),
                                   participant(QStringLiteral("3"), QStringLiteral("Ян"), "spectator", "ready", -1)});
    QJsonArray participants = state[QStringLiteral("participants")].toArray();
    QJsonObject self = participants[0].toObject();
    // The host's own record gets a ping of 500 to prove that the local row ignores it and keeps
    // the dash.
    self[QStringLiteral("pingMs")] = 500;
    participants[0] = self;
    state[QStringLiteral("participants")] = participants;
    show(state);
    const QString lobbyTip = QStringLiteral("Служебный пинг лобби (TCP). Измерение игрового пинга сейчас недоступно.");
    // These expectations are needed twice, before a quality object exists and after it has been
    // withdrawn. A ping of -1 means not measured and is shown as a dash.
    const auto expectLobbyPings = [&] {
        EXPECT_EQ(cell(1, PingColumn), QStringLiteral("80 мс"));
        EXPECT_EQ(cellToolTip(1, PingColumn), lobbyTip);
        EXPECT_EQ(cell(2, PingColumn), QStringLiteral("40 мс"));
        EXPECT_EQ(cell(3, PingColumn), QStringLiteral("—"));
        EXPECT_EQ(cellToolTip(3, PingColumn), lobbyTip);
    };
    const auto expectLocalRow = [&] {
        EXPECT_EQ(cell(0, PingColumn), QStringLiteral("—"));
        EXPECT_EQ(cellToolTip(0, PingColumn), QStringLiteral("Этот компьютер."));
    };
    expectLocalRow();
    expectLobbyPings();

    // Guest 1 has both pings, and 25 replaces 80. The entry for "0" belongs to the local row and
    // is ignored. Guest 2 is not listed and keeps its lobby ping of 40. Guest 3 had no lobby ping
    // and now gets 9, with its jitter of -5 raised to 0.
    lobby.setQuality({{"active", true},
                      {"pingMs", 25},
                      {"jitterMs", 4},
                      {"peers", QJsonArray {QJsonObject {{"id", "1"}, {"pingMs", 25}, {"jitterMs", 4}},
                                            QJsonObject {{"id", "0"}, {"pingMs", 7}},
                                            QJsonObject {{"id", "3"}, {"pingMs", 9}, {"jitterMs", -5}}}}});
    expectLocalRow();
    EXPECT_EQ(cell(1, PingColumn), QStringLiteral("25 мс"));
    EXPECT_EQ(cellToolTip(1, PingColumn),
              QStringLiteral("Пинг игрового соединения (UDP), измеренный на этом компьютере. Разброс задержки: 4 мс."));
    EXPECT_EQ(cell(2, PingColumn), QStringLiteral("40 мс"));
    EXPECT_EQ(cellToolTip(2, PingColumn), lobbyTip);
    EXPECT_EQ(cell(3, PingColumn), QStringLiteral("9 мс"));
    EXPECT_TRUE(cellToolTip(3, PingColumn).endsWith(QStringLiteral("Разброс задержки: 0 мс.")));

    lobby.setQuality({});
    expectLocalRow();
    expectLobbyPings();
    EXPECT_EQ(child<QLabel>("netplayQuality")->text(), QStringLiteral("Качество связи появится после запуска игры"));
}

TEST_F(LobbyWindow, GamePingsComeFromTheFirst32PeersOfAnActiveObject)
{
    // Forty entries with distinct ids are followed by a second one for id "1". The cap applies to
    // entries read, so 32 ids remain, "32" is missing and "1" keeps its ping of 1. Reading further
    // would let the later entry win with 77.
    QJsonArray peers;
    for (int i = 0; i < 40; ++i)
        peers.append(QJsonObject {{"id", QString::number(i)}, {"pingMs", i}});
    peers.append(QJsonObject {{"id", "1"}, {"pingMs", 77}}); // beyond the 32nd
    // An inactive object gives no pings even if it lists peers. An entry needs a string id and a
    // ping that is present and not negative; the number 4 as id is dropped and not converted.
    const struct {
        const char* name;
        QJsonObject quality;
        QHash<QString, int> pings;
    } cases[] = {
        {"inactive", {{"active", false}, {"peers", QJsonArray {QJsonObject {{"id", "1"}, {"pingMs", 5}}}}}, {}},
        {"later entry wins",
         {{"active", true},
          {"peers", QJsonArray {QJsonObject {{"id", "1"}, {"pingMs", 5}}, QJsonObject {{"id", "1"}, {"pingMs", 6}}}}},
         {{"1", 6}}},
        {"no id, negative or missing ping",
         {{"active", true},
          {"peers", QJsonArray {QJsonObject {{"pingMs", 5}}, QJsonObject {{"id", "2"}, {"pingMs", -1}},
                                QJsonObject {{"id", "3"}}, QJsonObject {{"id", 4}, {"pingMs", 5}}}}},
         {}},
    };
    for (const auto& c : cases) {
        // The function is called without a window, so this checks the parsing alone. Comparing the
        // size and then the expected values rules out surplus entries as well as missing ones.
        const QHash<QString, PeerGamePing> pings = LobbyQuality::gamePings(c.quality);
        EXPECT_EQ(pings.size(), c.pings.size()) << c.name;
        for (auto it = c.pings.cbegin(); it != c.pings.cend(); ++it)
            EXPECT_EQ(pings.value(it.key()).pingMs, it.value()) << c.name;
    }
    const QHash<QString, PeerGamePing> many = LobbyQuality::gamePings({{"active", true}, {"peers", peers}});
    EXPECT_EQ(many.size(), 32);
    EXPECT_EQ(many.value(QStringLiteral("1")).pingMs, 1);
    EXPECT_FALSE(many.contains(QStringLiteral("32")));
}

TEST_F(LobbyWindow, QualitySummary)
{
    const QString idleTip = QStringLiteral(
        "Здесь появятся местные показатели игрового соединения и автоматической задержки ввода. Если игровое "
        "измерение недоступно, в таблице показан служебный пинг лобби (TCP).");
    // A negative ping means no measurement and puts dashes for ping and jitter alike. Once there
    // is a ping, even 0, a negative jitter is shown as 0. A negative delay becomes a dash, whereas
    // negative or missing rollbacks are shown as 0.
    const struct {
        const char* name;
        QJsonObject quality;
        QString text;
    } cases[] = {
        {"no ping yet", {{"active", true}, {"pingMs", -1}, {"delayFrames", 3}},
         QStringLiteral("У вас: пинг — · разброс —\nВвод: 3 кадр. (авто) · Откаты: 0 кадр./с")},
        {"measured", {{"active", true}, {"pingMs", 30}, {"jitterMs", 5}, {"delayFrames", 2}, {"rollbackFrames", 7}},
         QStringLiteral("У вас: пинг 30 мс · разброс 5 мс\nВвод: 2 кадр. (авто) · Откаты: 7 кадр./с")},
        {"spectator, negative figures",
         {{"active", true}, {"pingMs", 0}, {"jitterMs", -2}, {"delayFrames", -1}, {"rollbackFrames", -4}},
         QStringLiteral("У вас: пинг 0 мс · разброс 0 мс\nВвод: — кадр. (авто) · Откаты: 0 кадр./с")},
        {"inactive", {{"active", false}, {"pingMs", 30}}, QStringLiteral("Качество связи появится после запуска игры")},
        {"empty", {}, QStringLiteral("Качество связи появится после запуска игры")},
    };
    show(clientState());
    // The pointer is taken once and used for all cases, which relies on the window changing the
    // label's text and not replacing the label.
    const auto* label = child<QLabel>("netplayQuality");
    for (const auto& c : cases) {
        lobby.setQuality(c.quality);
        EXPECT_TRUE(shows("netplayQuality")) << c.name;
        EXPECT_EQ(label->text(), c.text) << c.name;
        if (!c.quality.value(QStringLiteral("active")).toBool()) {
            EXPECT_EQ(label->toolTip(), idleTip) << c.name;
        }
    }
    lobby.setQuality({{"active", true}, {"pingMs", 30}, {"rollbackEvents", 4}, {"maxRollbackFrames", 6}});
    EXPECT_TRUE(label->toolTip().startsWith(QStringLiteral("Наибольшие пинг и разброс задержки среди активных игроков")));
    // The rollback figures form the last line of the tool tip, with 4 events and a longest run of
    // 6 frames. Just the start and the end are compared, so the explanation between them can be
    // reworded freely.
    EXPECT_TRUE(label->toolTip().endsWith(QStringLiteral("\nЗа последний интервал: 4 откатов; самый длинный — 6 кадр.")));

    // The quality object is still active at this point. The session state decides whether the
    // summary is visible, so it has to disappear all the same.
    lobby.setState({{"active", false}});
    EXPECT_FALSE(shows("netplayQuality")) << "no summary without a session";
}

} // namespace
