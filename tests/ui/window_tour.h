#pragma once

// A tour of every window and dialog of the program at its first size on a
// 1280 × 720 screen, in the language the test program loaded: each is
// checked for cuts on every tab and page (tests/support/window_fit.h), and
// may be looked at further by the test.
#include "achievements/achievements_types.h"
#include "debug/debugger_types.h"
#include "tests/support/window_fit.h"
#include "tests/ui/window_fixture.h"

#include <QStringList>

#include <functional>

class WindowTour : public WindowFixture {
protected:
    using LookAt = std::function<void(const QString& where, const QWidget& root)>;

    // Opens the main window with a game, its dialogs, every tool window and
    // the network play windows, and inspects each; lookAt sees each of them
    // too. Expects every window to open.
    void tourEveryWindow(const LookAt& lookAt);

    // The cuts found, each prefixed with the window, and each window's first
    // size, for the record.
    QStringList cuts;
    QStringList sizes;

private:
    void inspect(const QString& where, QWidget& root, const LookAt& lookAt, const window_fit::Allowances& allowances = {});
    // Runs the action; the modal dialog it opens is inspected at its first
    // size before it closes.
    void inspectModal(const QString& where, const std::function<void()>& open, const LookAt& lookAt);
    void inspectGuestLobbyWithTheLongestNicknames();
};

// A logged-in player's game with an unlocked and a measured achievement.
AchievementsState twoAchievements();

// The main 68000 stopped in code with the longest instructions and a label.
DebuggerSnapshot stoppedCodeView();
