#pragma once

#include "ui/main_window.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <functional>

// Helpers of the tests that run the main window on a real session.

inline constexpr int kScreenWaitMs = 20000;

// Runs the event loop until done holds; false when the time ran out.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = kScreenWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Shows the window at the screen's top left corner, 640 x 440, with focus
// pausing off; false when the server never exposed it.
inline bool showAtCorner(MainWindow& window)
{
    window.setFocusPauseAllowed(false);
    window.move(0, 0);
    window.resize(640, 440);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// The window's entry whose text before a tab is text.
inline QAction* menuAction(const MainWindow& window, const QString& text)
{
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == text)
            return action;
    }
    return nullptr;
}

// A game file without the toy header, so that the stand-in core runs its
// built-in game.
inline bool writeBuiltInGame(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(65536, '\0')) == 65536;
}
