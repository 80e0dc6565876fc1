// The 8 ms input pass: gamepad refresh and the evaluation of eight connected
// players, two of them on gamepads (budget: 50 µs).
#include "input/input_manager.h"
#include "tests/input/virtual_pad.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Measures one input pass with nothing changing: a settings file in a temporary directory
// configures the manager, a key and two virtual pads are put in a held state, and one untimed pass
// comes first. The timed loop then only repeats that pass. The settings object is local to its
// function, so its destructor writes the values out before the manager opens the same path.
void writeEightPlayers(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    // Team Player on both ports: players 1 to 8 are connected.
    settings.setValue(QStringLiteral("input/md/adapter"), 3);
    settings.setValue(QStringLiteral("input/md/player2/device"), QStringLiteral("auto"));
    settings.setValue(QStringLiteral("input/md/player2/pad/26"), QStringLiteral("b:3"));
    settings.setValue(QStringLiteral("input/md/player1/padSecondary/0"), QStringLiteral("a:2:1"));
}

void InputPollWithEightPlayersAndTwoPads(benchmark::State& state)
{
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are
    // locals declared before it.
    int argc = 1;
    char name[] = "input_poll_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QTemporaryDir data;
    const QString settingsPath = QDir(data.path()).filePath(QStringLiteral("settings.ini"));
    writeEightPlayers(settingsPath);
    VirtualPad first("Bench Pad");
    VirtualPad second("Bench Pad", {.buttons = 12, .axes = 2, .hats = 1, .controller = false});
    // Declared after the pads and the directory, so it is destroyed before them.
    InputManager input(settingsPath);
    input.setKeyboardActive(true);
    input.handleKey(Qt::Key_Up, true);
    first.button(0, true);
    first.axis(2, 12000);
    second.hat(0, SDL_HAT_LEFT);
    input.poll();
    // Needs no return: once the state is skipped with an error, the loop below ends without
    // running its body.
    if (input.gamepads().size() != 2)
        state.SkipWithError("the virtual pads were not found");
    for (auto _ : state)
        input.poll();
}

BENCHMARK(InputPollWithEightPlayersAndTwoPads)->Unit(benchmark::kMicrosecond);

} // namespace
