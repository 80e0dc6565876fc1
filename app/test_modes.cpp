#include "app/test_modes.h"

#include "video/game_view.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

namespace {

void sendKeyPress(QMainWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&window, &event);
}

void expectWindowState(QMainWindow& window, StartupTestState& state, bool fullScreen, bool menuBarVisible)
{
    if (window.isFullScreen() != fullScreen || window.menuBar()->isVisible() != menuBarVisible)
        state.failed = true;
}

void expectCentralWidgetAtTop(QMainWindow& window, StartupTestState& state)
{
    const int top = window.centralWidget()->mapTo(&window, QPoint(0, 0)).y();
    if (top == 0)
        return;
    qWarning("Fullscreen menu did not collapse: top=%d", top);
    state.failed = true;
}

} // namespace

int smokeTestResult(const StartupTestState& state, bool gameGiven)
{
    if (state.failed)
        return 2;
    if (state.screenshotFailed)
        return 4;
    if (gameGiven)
        return state.frameSeen ? 0 : 3;
    return 0;
}

bool saveSmokeTestScreenshot(QMainWindow& window, const QString& path)
{
    auto* view = qobject_cast<GameView*>(window.centralWidget());
    const bool saved = QDir().mkpath(QFileInfo(path).absolutePath()) && view && view->grabDisplayedImage().save(path);
    if (!saved)
        qCritical("Could not save smoke-test screenshot");
    return saved;
}

QByteArray performanceLine(const StartupTestState& state)
{
    return QByteArray("PERF ms=") + QByteArray::number(state.clock.elapsed())
           + " core=" + QByteArray::number(state.coreFrames.load()) + " gui=" + QByteArray::number(state.guiFrames)
           + " swaps=" + QByteArray::number(state.swaps) + '\n';
}

void scheduleFullScreenKeyCheck(QMainWindow& window, StartupTestState& state)
{
    QTimer::singleShot(1100, &window, [&window, &state] {
        expectWindowState(window, state, true, false);
        sendKeyPress(window, Qt::Key_Escape, Qt::NoModifier);
        expectWindowState(window, state, false, true);
    });
    QTimer::singleShot(2600, &window, [&window, &state] {
        sendKeyPress(window, Qt::Key_Return, Qt::AltModifier);
        expectWindowState(window, state, true, false);
        QTimer::singleShot(100, &window, [&window, &state] { expectCentralWidgetAtTop(window, state); });
    });
    QTimer::singleShot(3200, &window, [&window, &state] {
        sendKeyPress(window, Qt::Key_Escape, Qt::NoModifier);
        expectWindowState(window, state, false, true);
    });
}
