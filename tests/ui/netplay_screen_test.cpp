// Online play on two X displays as the user drives it. The host is this
// test's own main window on a real session with the stand-in core, driven
// with QTest through the "&Сетевая игра" menu, the create dialog and the
// lobby. The guest is the built program on an X server of the test's own,
// driven with xdotool: it opens the same toy game, joins by the invitation
// the host's "С паролем" button put on the clipboard, is made player 2 and
// plays with a key held, as the host does. Both stand-ins log the state
// digest of every frame (a frame run again by a rollback logs again; its
// last line counts), and the test compares 300 frames. Closing the guest
// program takes it off the host's table at once. The host's lobby, the
// create dialog and the guest's join dialog are saved under test-screens/
// for a person to look at.
//
// VC_KEEP_NETPLAY keeps the folder with the logs.
#include "netplay/netplay_create_dialog.h"
#include "netplay/netplay_lobby.h"
#include "session/emulation_session.h"
#include "support/gui_thread_spy.h"
#include "support/root_capture.h"
#include "support/screen_ink.h"
#include "support/standin_module.h"
#include "tests/app/program_runner.h"
#include "tests/app/toy_games.h"
#include "tests/ui/frame_log.h"
#include "tests/ui/program_steps.h"
#include "tests/ui/screen_support.h"
#include "tests/ui/scripted_prompts.h"
#include "tests/ui/session_watch.h"
#include "ui/main_window.h"
#include "ui/session_port.h"
#include "video/game_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <optional>

#include <sys/prctl.h>

namespace {

constexpr int kComparedFrames = 300;
// Frames each side runs past the compared ones, so that every compared
// frame is confirmed on both sides.
constexpr int kTrailingFrames = 180;
constexpr int kWaitMs = 120000;
// Far below the time the host holds a lost peer's slot.
constexpr qint64 kLeaveMs = 3000;
constexpr int kNameColumn = 0;
constexpr int kRoleColumn = 1;
constexpr int kReadinessColumn = 2;
const QString kPassword = QStringLiteral("Vimo-2P secret");

// Children die with this process, whatever ends it.
void dieWithParent(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Waits with the event loop running, so that the host's session goes on.
bool finished(QProcess& process, int timeoutMs)
{
    return waitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished();
}

// An X server of the test's own on a display number the server picked
// itself as free; it is killed when this ends.
class SecondDisplay {
public:
    SecondDisplay()
    {
        dieWithParent(m_server);
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        waitFor([&] {
            m_output += m_server.readAllStandardOutput();
            return m_output.contains('\n') || m_server.state() == QProcess::NotRunning;
        });
        bool number = false;
        m_output.trimmed().toUInt(&number);
        if (number && m_server.state() == QProcess::Running)
            m_name = QStringLiteral(":") + QString::fromLatin1(m_output.trimmed());
    }
    ~SecondDisplay() { stop(m_server); }

    // Empty when the server did not start.
    QString name() const { return m_name; }
    QByteArray errors() { return m_server.readAllStandardError(); }

    QProcessEnvironment environment(QProcessEnvironment base) const
    {
        base.insert(QStringLiteral("DISPLAY"), m_name);
        base.remove(QStringLiteral("XAUTHORITY"));
        return base;
    }

    // What the server shows, or a null image.
    QImage capture() const
    {
        QProcess xwd;
        startRootCapture(xwd, m_name);
        return finished(xwd, 20000) ? capturedPicture(xwd) : QImage();
    }

    // Runs xdotool on this display; its output, or nothing when it failed
    // or ran out of time.
    std::optional<QByteArray> xdotool(const QStringList& arguments, int timeoutMs = 30000) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!finished(tool, timeoutMs)) {
            stop(tool);
            return std::nullopt;
        }
        if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return std::nullopt;
        return tool.readAllStandardOutput().trimmed();
    }

    void run(const QStringList& arguments) const
    {
        require(xdotool(arguments).has_value(),
                QStringLiteral("xdotool %1 failed").arg(arguments.join(QLatin1Char(' '))));
    }

    // The first shown window of the process whose title matches name.
    QString window(qint64 pid, const QString& name) const
    {
        const std::optional<QByteArray> found =
            xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--all"),
                     QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), name},
                    kWaitMs);
        require(found && !found->isEmpty(), QStringLiteral("the guest never showed \"%1\"").arg(name));
        return QString::fromLatin1(found->split('\n').constFirst());
    }

    void focus(const QString& window) const
    {
        run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    }

    QRect geometry(const QString& window) const
    {
        const std::optional<QByteArray> shell =
            xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        require(shell.has_value(), QStringLiteral("no geometry of window %1").arg(window));
        QMap<QString, int> values;
        for (const QByteArray& line : shell->split('\n')) {
            const QString text = QString::fromLatin1(line);
            values[text.section(QLatin1Char('='), 0, 0)] = text.section(QLatin1Char('='), 1).toInt();
        }
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                     values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }

private:
    QProcess m_server;
    QByteArray m_output;
    QString m_name;
};

quint64 lastFrame(const FrameLog& log)
{
    return log.digests.isEmpty() ? 0 : log.digests.lastKey();
}

bool bothPressed(const FrameLog& log, quint64 frame)
{
    const QList<QByteArray> words = log.pads.value(frame);
    return words.size() >= 2 && words[0].toULongLong(nullptr, 16) != 0 && words[1].toULongLong(nullptr, 16) != 0;
}

// The first frame from which on both pads stay pressed to the end.
std::optional<quint64> bothHeldSince(const FrameLog& log)
{
    std::optional<quint64> since;
    for (auto it = log.pads.cbegin(); it != log.pads.cend(); ++it) {
        if (!bothPressed(log, it.key()))
            since.reset();
        else if (!since)
            since = it.key();
    }
    return since;
}

// Like waitFor, for a check too costly to make every 10 ms.
bool waitSparingly(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer sinceCheck;
    sinceCheck.start();
    bool first = true;
    return waitFor(
        [&] {
            if (!first && sinceCheck.elapsed() < 250)
                return false;
            first = false;
            sinceCheck.restart();
            return done();
        },
        timeoutMs);
}

// A port free for TCP and UDP alike just now.
quint16 freePort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::Any, 0))
            continue;
        QUdpSocket udp;
        if (udp.bind(QHostAddress::Any, tcp.serverPort()))
            return tcp.serverPort();
    }
    return 0;
}

void saveScreen(const QImage& picture, const char* name)
{
    require(saveTestScreen(picture, QLatin1String(name)), QStringLiteral("could not save %1").arg(QLatin1String(name)));
}

// Captures part of the screen until two captures in a row agree (the game
// beside it runs on) and drawn holds.
QImage settledCapture(const std::function<QImage()>& capture, const QRect& part,
                      const std::function<bool(const QImage&)>& drawn, const QString& what)
{
    QImage screen;
    QImage previous;
    const bool settled = waitFor(
        [&] {
            previous = screen;
            screen = capture();
            return !screen.isNull() && !previous.isNull() && screen.copy(part) == previous.copy(part) && drawn(screen);
        },
        kWaitMs);
    require(!screen.isNull(), QStringLiteral("xwd captured nothing"));
    require(settled, QStringLiteral("%1 was never drawn").arg(what));
    return screen.copy(part);
}

// The host: the main window on a real session with the stand-in core.
class Host {
public:
    explicit Host(const QString& data)
        : session(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data)
        , window(port, prompts, data, false)
    {
        // The module handle here resets the controls the module read when it loaded.
        standIn.control("frame_digest=1");
        trackStandInFrame(session, standIn, frame);
        collectSessionMessages(session, &window, messages);
    }

    void open(const QString& game)
    {
        require(showAtCorner(window), QStringLiteral("the main window was never shown"));
        lobby = window.findChild<NetplayLobby*>();
        view = qobject_cast<GameView*>(window.centralWidget());
        require(lobby && view, QStringLiteral("the window has no netplay lobby or game view"));
        GuiThreadSpy loaded(&session, &EmulationSession::gameLoaded);
        window.openGame(game, true);
        require(waitFor([&] { return !loaded.isEmpty() && frame.load() > 10; }, kWaitMs),
                QStringLiteral("the game did not start"));
    }

    QMenu* onlineMenu() const { return window.findChild<QMenu*>(QStringLiteral("onlineMenu")); }

    // Opens the online menu from the menu bar and clicks the entry.
    void chooseOnline(const char* objectName)
    {
        QMenuBar* bar = window.menuBar();
        QMenu* menu = onlineMenu();
        auto* entry = window.findChild<QAction*>(QLatin1String(objectName));
        require(menu && entry, QStringLiteral("no online menu entry %1").arg(QLatin1String(objectName)));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        require(waitFor([&] { return menu->isVisible(); }), QStringLiteral("the online menu did not open"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        require(waitFor([&] { return !menu->isVisible(); }), QStringLiteral("the online menu stayed open"));
    }

    QString status() const { return lobby->findChild<QLabel*>(QStringLiteral("netplayStatus"))->text(); }
    QTableWidget* table() const { return lobby->findChild<QTableWidget*>(QStringLiteral("netplayParticipants")); }

    // The table row of the participant with id, or -1.
    int rowOf(const QString& id) const
    {
        QTableWidget* rows = table();
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QWidget* selector = rows->cellWidget(row, kRoleColumn);
            if (selector && selector->property("peerId").toString() == id)
                return row;
        }
        return -1;
    }
    QString cell(int row, int column) const
    {
        const QTableWidgetItem* item = row >= 0 ? table()->item(row, column) : nullptr;
        return item ? item->text() : QString();
    }
    QComboBox* selector(int row) const
    {
        return row >= 0 ? qobject_cast<QComboBox*>(table()->cellWidget(row, kRoleColumn)) : nullptr;
    }

    QString guestId() const
    {
        for (const QJsonValue& value : lobby->state().value(QStringLiteral("participants")).toArray()) {
            if (!value.toObject().value(QStringLiteral("host")).toBool())
                return value.toObject().value(QStringLiteral("id")).toString();
        }
        return {};
    }

    QJsonObject participant(const QString& id) const
    {
        for (const QJsonValue& value : lobby->state().value(QStringLiteral("participants")).toArray()) {
            if (value.toObject().value(QStringLiteral("id")).toString() == id)
                return value.toObject();
        }
        return {};
    }

    QString describe() const
    {
        QStringList rows;
        for (int row = 0; row < table()->rowCount(); ++row) {
            const QComboBox* role = selector(row);
            rows << cell(row, kNameColumn) + QLatin1Char('/') + (role ? role->currentText() : QString())
                    + QLatin1Char('/') + cell(row, kReadinessColumn);
        }
        return QStringLiteral("status \"%1\", rows [%2]; the session said: %3")
            .arg(status(), rows.join(QStringLiteral(", ")), messages.join(QStringLiteral(" | ")));
    }

    // Holds X (B of the first pad) in the game view, made active first. A
    // press before the window's input pass lets the keyboard drive the game
    // is dropped, so an unseen press is made again.
    void holdB(const QString& log)
    {
        bool seen = false;
        for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
            window.activateWindow();
            require(QTest::qWaitForWindowActive(&window), QStringLiteral("the main window did not become active"));
            view->setFocus();
            require(waitFor([&] { return view->hasFocus(); }), QStringLiteral("the game view took no focus"));
            QTest::keyPress(view, Qt::Key_X);
            const quint64 pressed = frame.load();
            seen = waitSparingly(
                [&] {
                    const FrameLog frames = readFrameLog(log);
                    for (auto it = frames.pads.lowerBound(pressed); it != frames.pads.cend(); ++it) {
                        if (!it.value().isEmpty() && it.value()[0].toULongLong(nullptr, 16) != 0)
                            return true;
                    }
                    return false;
                },
                3000);
            if (!seen)
                QTest::keyRelease(view, Qt::Key_X);
        }
        require(seen, QStringLiteral("the host's game never saw B"));
    }

    StandInModule standIn;
    std::atomic<quint64> frame {0};
    EmulationSession session;
    SessionPort port {&session};
    ScriptedPrompts prompts;
    MainWindow window;
    NetplayLobby* lobby = nullptr;
    GameView* view = nullptr;
    QStringList messages;
};

// Creates the session from the menu with the password, the address
// 127.0.0.1 and a free port, and saves the filled dialog.
void createSession(Host& host)
{
    host.chooseOnline("netplayCreateAction");
    NetplayCreateDialog* dialog = nullptr;
    require(waitFor([&] { return (dialog = host.window.findChild<NetplayCreateDialog*>()) && dialog->isVisible(); }),
            QStringLiteral("no create dialog"));
    dialog->move(660, 0);
    require(QTest::qWaitForWindowExposed(dialog), QStringLiteral("the create dialog was never shown"));
    auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("netplayCreatePassword"));
    auto* advanced = dialog->findChild<QToolButton*>(QStringLiteral("netplayAdvancedOptions"));
    auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("netplayAdvertisedAddress"));
    auto* port = dialog->findChild<QSpinBox*>(QStringLiteral("netplayCreatePort"));
    require(password && advanced && address && port, QStringLiteral("the create dialog lacks its fields"));
    QTest::keyClicks(password, kPassword);
    QTest::mouseClick(advanced, Qt::LeftButton);
    require(waitFor([&] { return address->isVisible(); }), QStringLiteral("the advanced section stayed closed"));
    QTest::keyClicks(address, QStringLiteral("127.0.0.1"));
    const quint16 free = freePort();
    require(free != 0, QStringLiteral("no free port"));
    port->selectAll();
    QTest::keyClicks(port, QString::number(free));
    require(port->value() == free, QStringLiteral("the port field reads %1").arg(port->value()));

    QPushButton* create = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    const QImage screen = settledCapture(
        captureRootWindow, dialog->frameGeometry(),
        [&](const QImage& image) {
            return inkPixels(image, onScreen(*password)) > 5 && inkPixels(image, onScreen(*address)) > 5
                && inkPixels(image, onScreen(*create)) > 20;
        },
        QStringLiteral("the create dialog"));
    saveScreen(screen, "netplay-create.png");
    QTest::mouseClick(create, Qt::LeftButton);
    require(waitFor([&] { return host.status() == QStringLiteral("Игра готова к подключению участников"); }, kWaitMs),
            [&] { return QStringLiteral("the lobby is not ready: ") + host.describe(); });
}

// The guest program on the second display, its main window and its log. It
// shows its texts in English, the language it falls back to.
class Guest {
public:
    Guest(const SecondDisplay& display, const QDir& folder)
        : screen(display)
        , log(folder.filePath(QStringLiteral("guest.log")))
    {
        QProcessEnvironment environment = display.environment(programEnvironment(false));
        environment.insert(QStringLiteral("VCSTANDIN_CONTROLS"), QStringLiteral("frame_digest=1"));
        environment.insert(QStringLiteral("VCSTANDIN_LOG_FILE"), log);
        process.setProcessEnvironment(environment);
        dieWithParent(process);
        process.start(builtProgram(), {QStringLiteral("--data"), folder.filePath(QStringLiteral("guest/data")),
                                       QStringLiteral("--core"), standInCore(),
                                       folder.filePath(QStringLiteral("guest/demo.md"))});
    }
    ~Guest() { stop(process); }

    void waitForGame()
    {
        require(process.waitForStarted(20000), QStringLiteral("the guest program did not start"));
        main = screen.window(process.processId(), QStringLiteral("Vimo Corvisio$"));
        require(waitSparingly([&] { return lastFrame(readFrameLog(log)) > 10; }, kWaitMs),
                [&] { return QStringLiteral("the guest's game did not start: ") + errors(); });
    }

    // "Join…" from the online menu, by the keyboard: Alt+N opens the menu
    // with its first entry, "Create session…", active, and Down goes to the
    // next one.
    void openJoinDialog()
    {
        screen.focus(main);
        screen.run({QStringLiteral("key"), QStringLiteral("alt+n")});
        // The menu is open once a window of its own shows.
        const bool opened = waitFor([&] {
            const std::optional<QByteArray> shown = screen.xdotool(
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--all"), QStringLiteral("--pid"),
                 QString::number(process.processId()), QStringLiteral("--name"), QStringLiteral(".*")});
            return shown && shown->count('\n') >= 1;
        });
        require(opened, QStringLiteral("the guest's online menu did not open"));
        screen.run({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
        join = screen.window(process.processId(), QStringLiteral("^Join a network game$"));
    }

    // Types the invitation into the dialog, saves it and presses Return.
    void joinWith(const QString& invite)
    {
        // Without a window manager a window over another stays black in a capture.
        screen.run({QStringLiteral("windowmove"), QStringLiteral("--sync"), join, QStringLiteral("0"),
                    QStringLiteral("660")});
        screen.focus(join);
        screen.run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("4"), QStringLiteral("--"),
                    invite});
        const QRect where = screen.geometry(join);
        const QImage shown = settledCapture(
            [&] { return screen.capture(); }, where,
            [&](const QImage& image) { return inkPixels(image, where) > 200; }, QStringLiteral("the join dialog"));
        saveScreen(shown, "netplay-join.png");
        screen.focus(join);
        screen.run({QStringLiteral("key"), QStringLiteral("Return")});
    }

    // Holds X in the game window; a press the game did not see is made again.
    void holdB(const QString& hostLog)
    {
        bool seen = false;
        for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
            screen.focus(main);
            screen.run({QStringLiteral("keydown"), QStringLiteral("x")});
            seen = waitSparingly(
                [&] {
                    for (const QString& path : {log, hostLog}) {
                        const FrameLog frames = readFrameLog(path);
                        const auto last = frames.pads.isEmpty() ? frames.pads.cend() : std::prev(frames.pads.cend());
                        if (last == frames.pads.cend() || last.value().size() < 2
                            || last.value()[1].toULongLong(nullptr, 16) == 0)
                            return false;
                    }
                    return true;
                },
                3000);
            if (!seen)
                screen.run({QStringLiteral("keyup"), QStringLiteral("x")});
        }
        require(seen, QStringLiteral("neither game saw the guest's B"));
    }

    void quit()
    {
        screen.focus(main);
        screen.run({QStringLiteral("keyup"), QStringLiteral("x")});
        screen.run({QStringLiteral("key"), QStringLiteral("ctrl+q")});
        require(finished(process, kWaitMs), QStringLiteral("the guest program did not end"));
        require(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                [&] { return QStringLiteral("the guest program failed: ") + errors(); });
    }

    QString errors() { return QString::fromLocal8Bit(process.readAllStandardError()); }

    const SecondDisplay& screen;
    const QString log;
    QProcess process;
    QString main;
    QString join;
};

void play(const QDir& folder)
{
    SecondDisplay display;
    require(!display.name().isEmpty(),
            [&] { return QStringLiteral("the second X server did not start: ") + QString::fromLocal8Bit(display.errors()); });
    for (const char* side : {"host", "guest"}) {
        require(folder.mkpath(QLatin1String(side)) && writeDemoGame(folder.filePath(QLatin1String(side) + QStringLiteral("/demo.md"))),
                QStringLiteral("could not write the game"));
    }
    Guest guest(display, folder);
    const QString hostLog = folder.filePath(QStringLiteral("host.log"));
    Host host(folder.filePath(QStringLiteral("host/data")));
    host.open(folder.filePath(QStringLiteral("host/demo.md")));
    host.lobby->move(0, 460);
    guest.waitForGame();

    createSession(host);
    require(waitFor([&] { return host.lobby->isVisible(); }), QStringLiteral("the lobby was not shown"));
    require(waitFor([&] { return !host.lobby->invitation(InvitationKind::WithPassword).isEmpty(); },
                    kWaitMs),
            [&] { return QStringLiteral("no invitation: ") + host.describe(); });
    auto* withPassword = host.lobby->findChild<QPushButton*>(QStringLiteral("netplayCopyWithPassword"));
    require(withPassword && withPassword->isVisible(), QStringLiteral("no \"С паролем\" button"));
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(withPassword, Qt::LeftButton);
    QString invite;
    require(waitFor([&] { return !(invite = QGuiApplication::clipboard()->text()).isEmpty(); }),
            QStringLiteral("\"С паролем\" put nothing on the clipboard"));
    require(invite == host.lobby->invitation(InvitationKind::WithPassword),
            QStringLiteral("the clipboard holds another text"));

    guest.openJoinDialog();
    guest.joinWith(invite);

    // The guest shows in the table, ready; the host makes it player 2.
    QString guestId;
    require(waitFor(
                [&] {
                    guestId = host.guestId();
                    return host.rowOf(guestId) >= 0
                        && host.cell(host.rowOf(guestId), kReadinessColumn) == QStringLiteral("Готов");
                },
                kWaitMs),
            [&] { return QStringLiteral("the guest never showed ready: ") + host.describe() + QLatin1Char(' ') + guest.errors(); });
    QComboBox* role = host.selector(host.rowOf(guestId));
    const int playerTwo = role->findText(QStringLiteral("Игрок 2"));
    require(playerTwo > 0, QStringLiteral("the selector has no \"Игрок 2\""));
    QTest::mouseClick(role, Qt::LeftButton);
    require(waitFor([&] { return role->view()->isVisible(); }), QStringLiteral("the role list did not open"));
    QAbstractItemView* list = role->view();
    // The list drops a mouse release that comes soon after it opened; keys it takes at once.
    for (int step = 0; step < role->count() && list->currentIndex().row() != playerTwo; ++step)
        QTest::keyClick(list, list->currentIndex().row() < playerTwo ? Qt::Key_Down : Qt::Key_Up);
    require(list->currentIndex().row() == playerTwo, QStringLiteral("the role list never reached \"Игрок 2\""));
    QTest::keyClick(list, Qt::Key_Return);
    require(waitFor(
                [&] {
                    const int row = host.rowOf(guestId);
                    const QComboBox* current = host.selector(row);
                    const QJsonObject guestState = host.participant(guestId);
                    return current && current->currentText() == QStringLiteral("Игрок 2")
                        && guestState.value(QStringLiteral("role")).toString() == QStringLiteral("player2")
                        && guestState.value(QStringLiteral("readiness")).toString() == QStringLiteral("ready")
                        && host.cell(row, kReadinessColumn) == QStringLiteral("Готов");
                },
                kWaitMs),
            [&] { return QStringLiteral("the guest never became a ready player 2: ") + host.describe(); });

    QTableWidget* table = host.table();
    // Keys held on both sides, then 300 frames compared.
    host.holdB(hostLog);
    guest.holdB(hostLog);
    std::optional<quint64> first;
    require(waitSparingly(
                [&] {
                    const FrameLog hostFrames = readFrameLog(hostLog);
                    const FrameLog guestFrames = readFrameLog(guest.log);
                    const std::optional<quint64> hostSince = bothHeldSince(hostFrames);
                    const std::optional<quint64> guestSince = bothHeldSince(guestFrames);
                    if (!hostSince || !guestSince)
                        return false;
                    first = std::max(*hostSince, *guestSince);
                    const quint64 end = *first + kComparedFrames + kTrailingFrames;
                    return lastFrame(hostFrames) >= end && lastFrame(guestFrames) >= end;
                },
                kWaitMs),
            [&] { return QStringLiteral("the games did not run on with both keys held: ") + host.describe(); });
    const FrameLog hostFrames = readFrameLog(hostLog);
    const FrameLog guestFrames = readFrameLog(guest.log);
    for (quint64 frame = *first; frame < *first + kComparedFrames; ++frame) {
        require(hostFrames.digests.contains(frame) && guestFrames.digests.contains(frame),
                QStringLiteral("frame %1 is missing from a log").arg(frame));
        require(hostFrames.digests.value(frame) == guestFrames.digests.value(frame),
                QStringLiteral("the digests of frame %1 differ").arg(frame));
        require(bothPressed(hostFrames, frame) && bothPressed(guestFrames, frame),
                QStringLiteral("a pad was let go at frame %1").arg(frame));
    }
    // The lobby as it stands while both play.
    const int guestRow = host.rowOf(guestId);
    const QImage lobbyScreen = settledCapture(
        captureRootWindow, host.lobby->frameGeometry(),
        [&](const QImage& image) {
            return host.cell(guestRow, kReadinessColumn) == QStringLiteral("Готов")
                && inkPixels(image, onScreen(*host.lobby->findChild<QLabel*>(QStringLiteral("netplayStatus")))) > 10
                && inkPixels(image, cellOnScreen(*table, guestRow, kNameColumn)) > 10;
        },
        QStringLiteral("the host's lobby"));
    saveScreen(lobbyScreen, "lobby-host.png");

    QTest::keyRelease(host.view, Qt::Key_X);

    // Closing the guest program takes it off the table at once.
    guest.quit();
    QElapsedTimer sinceExit;
    sinceExit.start();
    require(waitFor([&] { return host.rowOf(guestId) < 0 && table->rowCount() == 1; }, kWaitMs),
            [&] { return QStringLiteral("the guest stays in the table: ") + host.describe(); });
    require(sinceExit.elapsed() <= kLeaveMs,
            [&] { return QStringLiteral("the guest left the table %1 ms after it ended").arg(sinceExit.elapsed()); });
    require(host.prompts.warnings.isEmpty(),
            [&] { return QStringLiteral("the host warned: ") + host.prompts.warnings.join(QStringLiteral(" | ")); });
}

TEST(NetplayScreen, AHostWindowAndAGuestProgramOnTwoDisplaysPlayAlike)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    QTemporaryDir temporary;
    temporary.setAutoRemove(qEnvironmentVariableIsEmpty("VC_KEEP_NETPLAY"));
    ASSERT_TRUE(temporary.isValid());
    // The stand-in reads these when it is loaded, in this process and in the guest.
    qputenv("VCSTANDIN_LOG_FILE", QDir(temporary.path()).filePath(QStringLiteral("host.log")).toLocal8Bit());
    try {
        play(QDir(temporary.path()));
    } catch (const StepFailed& failure) {
        FAIL() << failure.what.toStdString();
    }
    qunsetenv("VCSTANDIN_LOG_FILE");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
