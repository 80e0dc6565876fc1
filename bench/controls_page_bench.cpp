// The controls page: apply with 40 changed players, each written through
// the input manager with settings.ini synced (target under 300 ms); the
// page's rebuild after a profile change (under 16 ms); the region rebuild
// of the six-button pad (under 1 ms).
#include "input/controller_diagram.h"
#include "input/controls_page.h"
#include "input/input_manager.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString settingsIn(const QTemporaryDir& data)
{
    return QDir(data.path()).filePath(QStringLiteral("settings.ini"));
}

// Gives every player of every profile the key K on its first button.
void shareKeyOnEveryPlayer(InputManager& input)
{
    for (int profile = 0; profile < InputProfile::kCount; ++profile) {
        for (int player = 0; player < kPlayerCount; ++player) {
            PlayerConfig config = input.playerConfig(profile, player);
            config.key[0] = Qt::Key_K;
            config.keySecondary.remove(0);
            input.setPlayerConfig(profile, player, config);
        }
    }
}

QPushButton* buttonNamed(QWidget& page, const QString& text)
{
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Taking K for a command takes it from all 40 players: 40 changed players.
void ApplyFortyChangedPlayers(benchmark::State& state)
{
    QTemporaryDir data;
    InputManager input(settingsIn(data));
    for (auto _ : state) {
        state.PauseTiming();
        shareKeyOnEveryPlayer(input);
        ControlsPage page(&input);
        page.show();
        auto* tabs = page.findChild<QTabBar*>(QStringLiteral("mappingTabs"));
        tabs->setCurrentIndex(tabs->count() - 1);
        auto* commands = page.findChild<QTableWidget*>(QStringLiteral("commandMappingTable"));
        commands->setCurrentCell(5, 1);
        buttonNamed(page, QStringLiteral("Назначить"))->click();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier);
        QCoreApplication::sendEvent(&page, &press);
        state.ResumeTiming();
        const bool applied = page.apply();
        state.PauseTiming();
        if (!applied || input.playerConfig(4, 7).key.value(0) != 0)
            state.SkipWithError("the page did not write the 40 players");
        state.ResumeTiming();
    }
}
BENCHMARK(ApplyFortyChangedPlayers)->Unit(benchmark::kMillisecond)->Iterations(10);

// repaint: also the paint that follows on the event loop.
void refreshAfterProfileChange(benchmark::State& state, bool repaint)
{
    QTemporaryDir data;
    InputManager input(settingsIn(data));
    ControlsPage page(&input);
    page.resize(900, 700);
    page.show();
    QCoreApplication::processEvents();
    auto* profiles = page.findChild<QComboBox*>(QStringLiteral("profileBox"));
    int profile = 0;
    for (auto _ : state) {
        profile = profile == 0 ? 1 : 0;
        profiles->setCurrentIndex(profile);
        if (repaint)
            page.repaint();
    }
}

void RefreshAfterProfileChange(benchmark::State& state)
{
    refreshAfterProfileChange(state, false);
}
BENCHMARK(RefreshAfterProfileChange)->Unit(benchmark::kMillisecond);

void RefreshAndRepaintAfterProfileChange(benchmark::State& state)
{
    refreshAfterProfileChange(state, true);
}
BENCHMARK(RefreshAndRepaintAfterProfileChange)->Unit(benchmark::kMillisecond);

void SixButtonPadRegions(benchmark::State& state)
{
    const QSet<int> targets {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (auto _ : state)
        benchmark::DoNotOptimize(buildTargetRegions(0, true, 0, targets));
}
BENCHMARK(SixButtonPadRegions)->Unit(benchmark::kMicrosecond);

} // namespace
