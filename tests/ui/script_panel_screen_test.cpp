// A panel window as the X server shows it (a root-window capture by xwd):
// the window appears at its own size with its graph line drawn, and a
// caption that looks like markup stays plain characters.
#include "support/root_capture.h"
#include "ui/script_panel_manager.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

ScriptUiState graphPanel()
{
    ScriptPanelControl label;
    label.id = QStringLiteral("note");
    label.type = ScriptPanelControl::Label;
    label.text = QStringLiteral("<img src=x> & more");
    ScriptPanelControl graph;
    graph.id = QStringLiteral("plot");
    graph.type = ScriptPanelControl::Graph;
    graph.text = QStringLiteral("Speed");
    graph.graph = {0, 10, 0, 10, 0};
    ScriptPanelState panel;
    panel.scriptId = 1;
    panel.scriptSerial = 1;
    panel.panelId = 1;
    panel.title = QStringLiteral("Panel");
    panel.controls = {label, graph};
    ScriptUiState state;
    state.generation = 1;
    state.epoch = 1;
    state.panels = {panel};
    return state;
}

TEST(PanelScreen, ThePanelWindowShowsItsGraphOnTheScreen)
{
    QWidget mainWindow;
    ScriptPanelManager manager(&mainWindow);
    manager.applyUiState(graphPanel());
    QWidget* window = mainWindow.findChild<QWidget*>(QStringLiteral("luaScriptPanel"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(300);

    const QImage root = captureRootWindow();
    ASSERT_FALSE(root.isNull());
    QWidget* graph = window->findChild<QWidget*>(QStringLiteral("plot"));
    ASSERT_NE(graph, nullptr);
    const QImage shown = root.copy(QRect(graph->mapToGlobal(QPoint(0, 0)), graph->size()));
    ASSERT_EQ(shown.size(), graph->size());
    const QColor highlight = graph->palette().color(QPalette::Highlight);
    int lineRows = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y);
            if (std::abs(qRed(p) - highlight.red()) < 40 && std::abs(qGreen(p) - highlight.green()) < 40
                && std::abs(qBlue(p) - highlight.blue()) < 40) {
                ++lineRows;
                break;
            }
        }
    }
    // A zigzag from bottom to top crosses nearly every row of the plot.
    EXPECT_GE(lineRows, graph->height() - 12);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("note"))->text(), QStringLiteral("<img src=x> & more"));
    if (qEnvironmentVariableIsSet("VC_KEEP_CAPTURE"))
        root.save(qEnvironmentVariable("VC_KEEP_CAPTURE"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
