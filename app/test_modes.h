#pragma once

#include <QElapsedTimer>
#include <QString>

#include <atomic>

class QMainWindow;

// What the smoke test and the performance check collect while the event
// loop runs. Everything but coreFrames is touched on the GUI thread only.
struct StartupTestState {
    // The session reported an error, or a full-screen key check failed.
    bool failed = false;
    // The smoke-test screenshot could not be written.
    bool screenshotFailed = false;
    // A frame with a non-null image arrived.
    bool frameSeen = false;
    // Frames published, counted on the emulation thread.
    std::atomic<int> coreFrames {0};
    // Frame announcements that reached the GUI thread.
    int guiFrames = 0;
    // Buffer swaps of the OpenGL game view.
    int swaps = 0;
    QElapsedTimer clock;
};

// The exit code of a finished smoke test.
int smokeTestResult(const StartupTestState& state, bool gameGiven);

// Writes what the game view (the window's central widget) shows to path, in
// the format of its suffix, creating the folder first. On failure logs
// "Could not save smoke-test screenshot" and returns false.
bool saveSmokeTestScreenshot(QMainWindow& window, const QString& path);

// "PERF ms=… core=… gui=… swaps=…" with a line feed.
QByteArray performanceLine(const StartupTestState& state);

// Starts the full-screen key check on a window in full screen: Escape at
// 1100 ms leaves it, Alt+Return at 2600 ms enters it again without the menu
// bar, Escape at 3200 ms leaves it; each state is checked, and failed is set
// on a mismatch.
void scheduleFullScreenKeyCheck(QMainWindow& window, StartupTestState& state);
