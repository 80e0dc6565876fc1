// The CPU debugger's whole story through the program on an X server, on the
// stand-in core's demo game, across a restart. The first run goes to the
// game's subroutine, sets a breakpoint in its gutter and stops there, steps
// in, steps out to the caller and runs on; it finds the lives with the RAM
// search, watches them change when B is pressed, labels the subroutine's
// line and saves the debug project. The second run, a fresh process, opens
// the game and the project and finds the breakpoint, the label and the watch
// back, with the game stopped at the subroutine again. Both judge the screen
// by root-window captures.
//
// The test binary is its own child: "--debugger-step=first|again <folder>"
// runs one run of the program instead of the tests.
#include "debug/ui/cpu_debugger_dialog.h"
#include "debug/ui/debug_watch_dialog.h"
#include "session/emulation_session.h"
#include "support/gui_thread_spy.h"
#include "support/root_capture.h"
#include "support/screen_ink.h"
#include "support/standin_module.h"
#include "support/standin_picture.h"
#include "tests/app/program_runner.h"
#include "tests/ui/program_steps.h"
#include "tests/ui/screen_support.h"
#include "tests/ui/scripted_prompts.h"
#include "ui/cheat_search_dialog.h"
#include "ui/main_window.h"
#include "ui/session_port.h"
#include "ui/tool_glyph.h"
#include "video/game_view.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace {

constexpr int kStepTimeoutMs = 240000;
constexpr int kBreakColumn = 0;
constexpr int kPcColumn = 1;
constexpr int kAddressColumn = 2;
constexpr int kTextColumn = 4;
constexpr int kLabelColumn = 5;
constexpr int kPcGlyph = 1;
constexpr int kActiveBreakpointGlyph = 2;
constexpr int kInactiveBreakpointGlyph = 3;
// The RAM search's comparisons by index, and the lives byte as it sees the work RAM.
constexpr int kUnchanged = 2;
constexpr int kDecreased = 4;
constexpr int kUnknown = 5;
constexpr quint32 kLivesAddress = 0xFF0002;
// The watch window's change highlight, rgb(233, 190, 80).
constexpr QRgb kChangeHighlight = 0xE9BE50;
const QString kLabel = QStringLiteral("scratch_pass");
const QString kProjectName = QStringLiteral("demo.vcdbg");

QString gamePath(const QDir& folder) { return folder.filePath(QStringLiteral("demo.md")); }
QString dataPath(const QDir& folder) { return folder.filePath(QStringLiteral("data")); }
QString projectPath(const QDir& folder) { return folder.filePath(kProjectName); }

QString hexAddress(quint32 address)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(address, 6, 16, QLatin1Char('0')).toUpper();
}


// Where the debugger window's status line says the machine stands.
struct Stop {
    quint32 address = 0;
    quint64 frame = 0;
};

// The main window on a real session with the stand-in core, the game view
// and the last picture the session sent.
class Program {
public:
    explicit Program(const QDir& folder)
        : session(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), dataPath(folder))
        , window(port, prompts, dataPath(folder), false)
    {
        QObject::connect(&session, &EmulationSession::videoFrame, &session,
                         [this](const QImage& frame, double) { lastFrame = frame; });
    }

    void open(const QString& game)
    {
        require(showAtCorner(window), QStringLiteral("the main window was never shown"));
        view = qobject_cast<GameView*>(window.centralWidget());
        require(view != nullptr, QStringLiteral("no game view"));
        GuiThreadSpy loaded(&session, &EmulationSession::gameLoaded);
        window.openGame(game, true);
        require(waitFor([&] { return !loaded.isEmpty() && shownFrame() > 10; }),
                QStringLiteral("the game did not start"));
        require(window.findChild<QAction*>(QStringLiteral("cpuDebuggerAction"))->isEnabled(),
                QStringLiteral("the debugger entry is disabled"));
    }

    quint32 label(const char* name) const
    {
        bool ok = false;
        const quint32 address = QString::fromStdString(standIn.query(std::string("pc.") + name)).toUInt(&ok, 16);
        require(ok, QStringLiteral("the stand-in names no pc.%1").arg(QLatin1String(name)));
        return address;
    }

    quint32 shownFrame() const { return lastFrame.isNull() ? 0 : drawnFrameCounter(lastFrame); }
    bool shownPadB() const { return !lastFrame.isNull() && drawnPadBit(lastFrame, 0, 0); }

    // The game runs and takes the keyboard only while its window is active.
    void focusGame()
    {
        window.activateWindow();
        require(QTest::qWaitForWindowActive(&window), QStringLiteral("the main window did not become active"));
        view->setFocus();
        require(waitFor([&] { return view->hasFocus(); }), QStringLiteral("the game view took no focus"));
        // The input pass that lets the keyboard drive the game runs every 8 ms.
        QTest::qWait(50);
    }

    void runFrames(quint32 count)
    {
        const quint32 start = shownFrame();
        require(waitFor([&] { return shownFrame() >= start + count; }), QStringLiteral("the game stands still"));
    }

    // X is B of the first player; each press costs the game a life. A press
    // that reaches the view before the window's input pass lets the keyboard
    // drive the game is dropped, so an unseen press is made again.
    void pressB()
    {
        bool seen = false;
        for (int attempt = 0; attempt < 3 && !seen; ++attempt) {
            focusGame();
            QTest::keyPress(view, Qt::Key_X);
            seen = waitFor([&] { return shownPadB(); }, 3000);
            if (!seen)
                QTest::keyRelease(view, Qt::Key_X);
        }
        require(seen, QStringLiteral("the game never saw B"));
        QTest::keyRelease(view, Qt::Key_X);
        require(waitFor([&] { return !shownPadB(); }), QStringLiteral("B stays held"));
        runFrames(2);
    }

    // The debug project submenu's first row: the file name, " *" when changed.
    QString projectLabel() const
    {
        const auto* menu = window.findChild<QMenu*>(QStringLiteral("debugProjectMenu"));
        return menu ? menu->actions().constFirst()->text() : QString();
    }

    void trigger(const QString& text)
    {
        QAction* action = menuAction(window, text);
        require(action != nullptr, QStringLiteral("no entry %1").arg(text));
        require(waitFor([&] { return action->isEnabled(); }), QStringLiteral("%1 stays disabled").arg(text));
        action->trigger();
    }

    void requireNoWarnings() const
    {
        require(prompts.warnings.isEmpty(), QStringLiteral("the program warned: %1").arg(prompts.warnings.join(u'|')));
    }

    StandInModule standIn;
    EmulationSession session;
    SessionPort port {&session};
    ScriptedPrompts prompts;
    MainWindow window;
    GameView* view = nullptr;
    QImage lastFrame;
};

// The CPU debugger window as the user drives it: its status line, address
// field, disassembly table and keys.
class Debugger {
public:
    explicit Debugger(Program& program)
    {
        program.window.findChild<QAction*>(QStringLiteral("cpuDebuggerAction"))->trigger();
        dialog = program.window.findChild<CpuDebuggerDialog*>(QStringLiteral("cpuDebuggerDialog"));
        require(dialog != nullptr && QTest::qWaitForWindowExposed(dialog), QStringLiteral("no debugger window"));
        // Without a window manager a window over another stays black in a capture.
        dialog->move(0, 470);
        status = dialog->findChild<QLabel*>(QStringLiteral("debugCpuStatus"));
        address = dialog->findChild<QLineEdit*>(QStringLiteral("debugCpuAddress"));
        table = dialog->findChild<QTableWidget*>(QStringLiteral("debugCpuDisassembly"));
        require(status && address && table, QStringLiteral("the debugger window lacks its widgets"));
    }

    // The X server may still hand the focus to a window activated before.
    void activate()
    {
        require(waitFor([&] {
            if (!dialog->isActiveWindow())
                dialog->activateWindow();
            if (!QTest::qWaitForWindowActive(dialog, 2000))
                return false;
            QTest::qWait(200);
            return dialog->isActiveWindow();
        }),
                QStringLiteral("the debugger window did not become active"));
    }

    std::optional<Stop> stop() const
    {
        static const QRegularExpression pattern(
            QStringLiteral("^Main 68000 · Остановлено перед исполнением по 0x([0-9A-F]{6}) · Кадр (\\d+)"));
        const QRegularExpressionMatch match = pattern.match(status->text());
        if (!match.hasMatch())
            return std::nullopt;
        return Stop {match.captured(1).toUInt(nullptr, 16), match.captured(2).toULongLong()};
    }

    int rowOf(quint32 at) const
    {
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* item = table->item(row, kAddressColumn);
            if (item && item->data(Qt::UserRole).toUInt() == at)
                return row;
        }
        return -1;
    }

    quint32 addressAt(int row) const { return table->item(row, kAddressColumn)->data(Qt::UserRole).toUInt(); }

    int glyph(quint32 at, int column) const
    {
        const int row = rowOf(at);
        const QTableWidgetItem* item = row >= 0 ? table->item(row, column) : nullptr;
        return item ? item->data(UiSymbol::GlyphRole).toInt() : -1;
    }

    QString labelText(quint32 at) const
    {
        const int row = rowOf(at);
        const QTableWidgetItem* item = row >= 0 ? table->item(row, kLabelColumn) : nullptr;
        return item ? item->text() : QString();
    }

    // The status line names a stop at address and the PC glyph marks its row.
    bool stoppedAt(quint32 at) const
    {
        const std::optional<Stop> now = stop();
        return now && now->address == at && glyph(at, kPcColumn) == kPcGlyph;
    }

    void waitForStopAt(quint32 at, const char* what)
    {
        require(waitFor([&] { return stoppedAt(at); }),
                QStringLiteral("%1: no stop at %2, the status reads \"%3\"")
                    .arg(QLatin1String(what), hexAddress(at), status->text()));
    }

    // Ctrl+G, the address typed, Return: the disassembly shows that line.
    void goTo(quint32 at)
    {
        activate();
        QTest::keyClick(dialog, Qt::Key_G, Qt::ControlModifier);
        require(address->hasFocus(), QStringLiteral("Ctrl+G left the address field without focus"));
        QTest::keyClicks(address, hexAddress(at));
        QTest::keyClick(address, Qt::Key_Return);
        require(waitFor([&] { return rowOf(at) >= 0; }), QStringLiteral("no line at %1").arg(hexAddress(at)));
    }

    QRect cellRect(quint32 at, int column) const
    {
        const int row = rowOf(at);
        return row >= 0 ? table->visualItemRect(table->item(row, column)) : QRect();
    }

    // The cell of the line at address on the screen, without its grid lines.
    QRect cellOnScreen(quint32 at, int column) const
    {
        return onScreen(*table->viewport(), cellRect(at, column)).adjusted(2, 2, -2, -2);
    }

    // The breakpoint gutter of the line at address, clicked.
    void clickGutter(quint32 at)
    {
        const int row = rowOf(at);
        require(row >= 0, QStringLiteral("no line at %1 to click").arg(hexAddress(at)));
        table->scrollToItem(table->item(row, kBreakColumn));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellRect(at, kBreakColumn).center());
    }

    // A right click on the line at address and the entry chosen in its menu.
    void chooseFromLineMenu(quint32 at, const QString& entry)
    {
        const int row = rowOf(at);
        require(row >= 0, QStringLiteral("no line at %1 for the menu").arg(hexAddress(at)));
        table->scrollToItem(table->item(row, kTextColumn));
        bool chosen = false;
        QTimer picker;
        picker.setInterval(20);
        QObject::connect(&picker, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions()) {
                if (action->text() == entry && action->isEnabled()) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    chosen = true;
                    break;
                }
            }
            if (!chosen)
                menu->close();
            picker.stop();
        });
        picker.start();
        const QPoint point = table->viewport()->mapTo(dialog, cellRect(at, kTextColumn).center());
        QTest::mouseClick(dialog->windowHandle(), Qt::RightButton, {}, point);
        require(waitFor([&] { return !picker.isActive(); }, 5000) && chosen,
                QStringLiteral("the line's menu offered no %1").arg(entry));
    }

    CpuDebuggerDialog* dialog = nullptr;
    QLabel* status = nullptr;
    QLineEdit* address = nullptr;
    QTableWidget* table = nullptr;
};

// The PC glyph of the line at address is on the screen, and not on another.
void requirePcGlyphShown(const Debugger& debugger, quint32 at, const QString& captureName)
{
    const int row = debugger.rowOf(at);
    require(row >= 0, QStringLiteral("the stopped line is not listed"));
    const quint32 other = debugger.addressAt(row + 1 < debugger.table->rowCount() ? row + 1 : row - 1);
    bool pictured = false;
    int ink = 0;
    int otherInk = 0;
    const bool shown = screenShows(
        [&](const QImage& screen) {
            pictured = true;
            ink = inkPixels(screen, debugger.cellOnScreen(at, kPcColumn));
            otherInk = inkPixels(screen, debugger.cellOnScreen(other, kPcColumn));
            return ink > 10 && otherInk == 0;
        },
        captureName);
    require(pictured, QStringLiteral("xwd gave no picture"));
    require(shown, QStringLiteral("the PC cell shows %1 ink pixels, its neighbour %2").arg(ink).arg(otherInk));
}

// A breakpoint set in the gutter stops the game; F7 steps into the
// subroutine, Shift+F8 returns to its caller and F5 runs on to the next hit.
// The breakpoint then goes off and the game runs freely.
void stopStepAndRunOn(Program& program, Debugger& debugger, quint32 sub, quint32 caller)
{
    require(waitFor([&] { return debugger.status->text().contains(QStringLiteral("Выполняется")); }),
            QStringLiteral("the debugger shows no running game: %1").arg(debugger.status->text()));
    debugger.goTo(sub);
    debugger.clickGutter(sub);
    debugger.waitForStopAt(sub, "the breakpoint");
    require(debugger.glyph(sub, kBreakColumn) == kActiveBreakpointGlyph, QStringLiteral("no breakpoint glyph"));
    const Stop atBreakpoint = *debugger.stop();
    const quint32 stoppedFrame = program.shownFrame();
    requirePcGlyphShown(debugger, sub, QStringLiteral("debugger-stop.png"));
    const quint32 second = debugger.addressAt(debugger.rowOf(sub) + 1);

    debugger.activate();
    QTest::keyClick(debugger.dialog, Qt::Key_F7);
    debugger.waitForStopAt(second, "F7");
    QTest::keyClick(debugger.dialog, Qt::Key_F8, Qt::ShiftModifier);
    debugger.waitForStopAt(caller, "Shift+F8");
    require(debugger.stop()->frame == atBreakpoint.frame, QStringLiteral("the steps left the frame"));
    require(program.shownFrame() == stoppedFrame, QStringLiteral("the game view moved while stopped"));
    QTest::keyClick(debugger.dialog, Qt::Key_F5);
    require(waitFor([&] {
        const std::optional<Stop> now = debugger.stop();
        return now && now->frame > atBreakpoint.frame && debugger.stoppedAt(sub);
    }),
            QStringLiteral("F5 did not run on to the next hit: %1").arg(debugger.status->text()));

    debugger.clickGutter(sub);
    require(waitFor([&] { return debugger.glyph(sub, kBreakColumn) == kInactiveBreakpointGlyph; }),
            QStringLiteral("the gutter click left the breakpoint on"));
    debugger.activate();
    QTest::keyClick(debugger.dialog, Qt::Key_F5);
    require(waitFor([&] { return debugger.status->text().contains(QStringLiteral("Выполняется")); }),
            QStringLiteral("F5 did not resume: %1").arg(debugger.status->text()));
    program.runFrames(10);
}

// The RAM search singles out the lives: each life lost is a decrease; what
// changes without input goes with the steps in between.
CheatSearchDialog* findTheLives(Program& program)
{
    program.trigger(QStringLiteral("Поиск читов…"));
    auto* search = program.window.findChild<CheatSearchDialog*>();
    require(search != nullptr, QStringLiteral("no RAM search window"));
    search->move(650, 0);
    require(QTest::qWaitForWindowActive(search), QStringLiteral("the RAM search was never active"));
    GuiThreadSpy results(&program.session, &EmulationSession::cheatSearchResults);
    const auto searchStep = [&](bool restart, int comparison) {
        search->findChild<QComboBox*>(QStringLiteral("cheatSearchWidth"))->setCurrentIndex(0);
        search->findChild<QComboBox*>(QStringLiteral("cheatSearchComparison"))->setCurrentIndex(comparison);
        const qsizetype answers = results.size();
        auto* newSearch = search->findChild<QPushButton*>(QStringLiteral("cheatSearchNew"));
        (restart ? newSearch : search->findChild<QPushButton*>(QStringLiteral("cheatSearchFilter")))->click();
        require(waitFor([&] { return results.size() > answers && newSearch->isEnabled(); }),
                QStringLiteral("the RAM search gave no answer"));
    };
    auto* found = search->findChild<QTableWidget*>(QStringLiteral("cheatSearchResults"));
    searchStep(true, kUnknown);
    for (int press = 0; press < 3 && found->rowCount() != 1; ++press) {
        program.pressB();
        searchStep(false, kDecreased);
        program.focusGame();
        program.runFrames(20);
        searchStep(false, kUnchanged);
    }
    require(found->rowCount() == 1 && found->item(0, 0)->data(Qt::UserRole).toUInt() == kLivesAddress,
            QStringLiteral("the RAM search did not single out the lives"));
    return search;
}

// "Добавить наблюдение" puts the lives into the watch window, whose value
// follows B with its highlight on the screen.
void watchTheLives(Program& program, CheatSearchDialog& search)
{
    auto* addWatch = search.findChild<QPushButton*>(QStringLiteral("cheatSearchWatch"));
    require(addWatch->text() == QStringLiteral("Добавить наблюдение") && addWatch->isEnabled(),
            QStringLiteral("\"Добавить наблюдение\" is not offered"));
    QTest::mouseClick(addWatch, Qt::LeftButton);

    auto* watches = program.window.findChild<DebugWatchDialog*>();
    require(watches != nullptr && QTest::qWaitForWindowExposed(watches), QStringLiteral("no watch window"));
    watches->setGeometry(860, 470, 410, 300);
    auto* table = watches->findChild<QTableView*>(QStringLiteral("debugWatchTable"));
    const QAbstractItemModel* model = table->model();
    const auto value = [&] { return model->data(model->index(0, 2)).toString(); };
    require(waitFor([&] {
        return model->rowCount() == 1 && model->data(model->index(0, 1)).toString() == QStringLiteral("0xFF0002")
            && value() != QStringLiteral("\u2014");
    }),
            QStringLiteral("the watch shows no lives"));
    // A selected row shows the selection's colours, so the new row is let go.
    const QModelIndex cell = model->index(0, 2);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, table->visualRect(cell).center());
    require(!table->selectionModel()->hasSelection(), QStringLiteral("the watch row stays selected"));

    // The highlight lasts a second after the change; a slow capture tries again.
    bool highlighted = false;
    for (int press = 0; press < 3 && !highlighted; ++press) {
        const QString before = value();
        program.pressB();
        require(waitFor([&] { return value() != before; }), QStringLiteral("the watch did not follow B"));
        const QRect rect = onScreen(*table->viewport(), table->visualRect(cell));
        const QImage screen = captureRootWindow();
        highlighted = !screen.isNull()
            && pixelsNear(screen, rect, kChangeHighlight, 7) > rect.width() * rect.height() / 2;
        keepCapture(screen, QStringLiteral("watch-change.png"));
    }
    require(highlighted, QStringLiteral("the changed value was never seen highlighted"));
}

// The subroutine's line gets a label, the breakpoint goes on again and the
// game stops there; the project is saved under a new name.
void labelAndSave(Program& program, Debugger& debugger, quint32 sub, const QDir& folder)
{
    debugger.goTo(sub);
    program.prompts.textAnswers = {kLabel};
    debugger.chooseFromLineMenu(sub, QStringLiteral("Метка…"));
    require(waitFor([&] { return debugger.labelText(sub) == kLabel; }), QStringLiteral("the line shows no label"));
    debugger.clickGutter(sub);
    debugger.waitForStopAt(sub, "the breakpoint switched on again");

    require(program.projectLabel().endsWith(QStringLiteral(" *")), QStringLiteral("the project is not marked changed"));
    program.prompts.fileAnswers = {projectPath(folder)};
    program.trigger(QStringLiteral("Сохранить проект как…"));
    require(waitFor([&] { return program.projectLabel() == kProjectName; }),
            QStringLiteral("the project was not saved: %1").arg(program.projectLabel()));
}

// The first run, which tells the parent where the subroutine is.
void firstRun(const QDir& folder)
{
    Program program(folder);
    program.open(gamePath(folder));
    const quint32 sub = program.label("sub");
    std::printf("pc.sub=%s\n", qPrintable(hexAddress(sub)));
    std::fflush(stdout);
    Debugger debugger(program);
    stopStepAndRunOn(program, debugger, sub, program.label("wrap_read"));
    watchTheLives(program, *findTheLives(program));
    labelAndSave(program, debugger, sub, folder);
    program.requireNoWarnings();
}

// The second run, after the restart: the game and the project opened bring
// back the breakpoint, the label and the watch, and the game stops again.
void secondRun(const QDir& folder)
{
    Program program(folder);
    program.open(gamePath(folder));
    const quint32 sub = program.label("sub");
    program.prompts.fileAnswers = {projectPath(folder)};
    program.trigger(QStringLiteral("Открыть проект…"));
    require(waitFor([&] { return program.projectLabel() == kProjectName; }),
            QStringLiteral("the project was not opened: %1").arg(program.projectLabel()));

    Debugger debugger(program);
    debugger.waitForStopAt(sub, "the project's breakpoint");
    require(debugger.glyph(sub, kBreakColumn) == kActiveBreakpointGlyph, QStringLiteral("no breakpoint glyph"));
    require(debugger.labelText(sub) == kLabel, QStringLiteral("the line shows no label: %1").arg(debugger.labelText(sub)));
    const quint32 stoppedFrame = program.shownFrame();
    requirePcGlyphShown(debugger, sub, QStringLiteral("debugger-restored.png"));
    const QImage screen = captureRootWindow();
    require(inkPixels(screen, debugger.cellOnScreen(sub, kLabelColumn)) > 10, QStringLiteral("the label is not drawn"));
    require(program.shownFrame() == stoppedFrame, QStringLiteral("the game runs past the breakpoint"));

    program.trigger(QStringLiteral("Наблюдение памяти…"));
    auto* watches = program.window.findChild<DebugWatchDialog*>();
    require(watches != nullptr && QTest::qWaitForWindowExposed(watches), QStringLiteral("no watch window"));
    watches->setGeometry(860, 470, 410, 300);
    const QAbstractItemModel* model = watches->findChild<QTableView*>(QStringLiteral("debugWatchTable"))->model();
    require(waitFor([&] {
        return model->rowCount() == 1 && model->data(model->index(0, 1)).toString() == QStringLiteral("0xFF0002")
            && model->data(model->index(0, 2)).toString() != QStringLiteral("\u2014");
    }),
            QStringLiteral("the watch on the lives is not back"));
    program.requireNoWarnings();
}

ProgramRun startStep(const char* step, const QString& folder)
{
    return runProgram({QStringLiteral("--debugger-step=") + QLatin1String(step), folder},
                      QCoreApplication::applicationFilePath(), programEnvironment(false), {}, kStepTimeoutMs);
}

QJsonArray projectArray(const QJsonObject& project, const char* name)
{
    return project.value(QLatin1String(name)).toArray();
}

TEST(DebuggerProgram, TheBreakpointLabelAndWatchOfASavedProjectComeBackAfterARestart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(writeBuiltInGame(gamePath(QDir(folder.path()))));

    const ProgramRun first = startStep("first", folder.path());
    ASSERT_TRUE(first.finished) << "the first run did not end";
    ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
    static const QRegularExpression subLine(QStringLiteral("pc.sub=0x([0-9A-F]{6})"));
    const QRegularExpressionMatch match = subLine.match(QString::fromUtf8(first.output));
    ASSERT_TRUE(match.hasMatch()) << first.output.toStdString();
    const qint64 sub = match.captured(1).toLongLong(nullptr, 16);

    // What the file holds: the breakpoint, the label and the watch.
    QFile file(projectPath(QDir(folder.path())));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject project = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray breakpoints = projectArray(project, "breakpoints");
    ASSERT_EQ(breakpoints.size(), 1) << QJsonDocument(project).toJson().toStdString();
    const QJsonObject breakpoint = breakpoints.at(0).toObject();
    EXPECT_EQ(breakpoint.value(QStringLiteral("cpu")).toInteger(), 1);
    EXPECT_EQ(breakpoint.value(QStringLiteral("events")).toInteger(), 1);
    EXPECT_EQ(breakpoint.value(QStringLiteral("first")).toInteger(), sub);
    EXPECT_EQ(breakpoint.value(QStringLiteral("last")).toInteger(), sub);
    EXPECT_TRUE(breakpoint.value(QStringLiteral("enabled")).toBool());
    const QJsonArray symbols = projectArray(project, "symbols");
    ASSERT_EQ(symbols.size(), 1);
    EXPECT_EQ(symbols.at(0).toObject().value(QStringLiteral("address")).toInteger(), sub);
    EXPECT_EQ(symbols.at(0).toObject().value(QStringLiteral("label")).toString(), kLabel);
    const QJsonArray watches = projectArray(project, "watches");
    ASSERT_EQ(watches.size(), 1);
    EXPECT_EQ(watches.at(0).toObject().value(QStringLiteral("offset")).toInteger(), kLivesAddress & 0xFFFF);
    EXPECT_EQ(watches.at(0).toObject().value(QStringLiteral("width")).toInteger(), 1);

    const ProgramRun again = startStep("again", folder.path());
    ASSERT_TRUE(again.finished) << "the second run did not end";
    ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();
    std::printf("first run %lld ms, second run %lld ms\n", first.elapsedMs, again.elapsedMs);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString step = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (step == QStringLiteral("--debugger-step=first"))
        return runStep("debugger", firstRun, QDir(QString::fromLocal8Bit(argv[2])));
    if (step == QStringLiteral("--debugger-step=again"))
        return runStep("debugger", secondRun, QDir(QString::fromLocal8Bit(argv[2])));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
