// The panel windows' cost of a state that changes only values: one window of
// 64 controls (numbers, check boxes, texts, selections and graphs of 64
// points), with every value different on each pass so nothing is skipped.
#include "ui/script_panel_manager.h"

#include <benchmark/benchmark.h>

#include <QWidget>

namespace {

constexpr int kControls = 64;

ScriptPanelState panelWith(int pass)
{
    ScriptPanelState panel;
    panel.scriptId = 1;
    panel.scriptSerial = 1;
    panel.panelId = 1;
    panel.title = QStringLiteral("Bench");
    for (int i = 0; i < kControls; ++i) {
        ScriptPanelControl c;
        c.id = QStringLiteral("c%1").arg(i);
        c.text = QStringLiteral("Control %1").arg(i);
        switch (i % 5) {
        case 0:
            c.type = ScriptPanelControl::Number;
            c.value = double(pass % 100);
            break;
        case 1:
            c.type = ScriptPanelControl::Checkbox;
            c.value = pass % 2 == 0;
            break;
        case 2:
            c.type = ScriptPanelControl::Text;
            c.value = QStringLiteral("value %1").arg(pass);
            break;
        case 3:
            c.type = ScriptPanelControl::Select;
            c.items = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
            c.value = 1 + pass % 3;
            break;
        default:
            c.type = ScriptPanelControl::Graph;
            for (int p = 0; p < 64; ++p)
                c.graph.append(double((p + pass) % 17));
            break;
        }
        panel.controls.append(c);
    }
    return panel;
}

void BM_ValueOnlyState64Controls(benchmark::State& state)
{
    QWidget mainWindow;
    ScriptPanelManager manager(&mainWindow);
    ScriptUiState ui;
    ui.epoch = 1;
    ui.generation = 1;
    ui.panels = {panelWith(0)};
    manager.applyUiState(ui);
    // Prepared outside the timed region: the copies the session hands over.
    std::vector<ScriptUiState> states;
    for (int pass = 1; pass <= 256; ++pass) {
        ui.generation = quint64(pass + 1);
        ui.panels = {panelWith(pass)};
        states.push_back(ui);
    }
    std::size_t next = 0;
    quint64 generation = 1000;
    for (auto _ : state) {
        ScriptUiState s = states[next];
        s.generation = ++generation;
        next = (next + 1) % states.size();
        manager.applyUiState(s);
    }
}
BENCHMARK(BM_ValueOnlyState64Controls)->Unit(benchmark::kMicrosecond);

} // namespace
