// The main window's side of the TAS editor: the window made once, its
// commands posted, a refused post told by a toast, and the closing question
// asked before the game goes.
#include "tests/ui/window_fixture.h"

#include "ui/tas_editor_dialog.h"
#include "video/game_view.h"
#include "video/status_display.h"

namespace {

// The editor lookup gives null until the menu entry has been triggered; the view is the window's
// central widget and exists from the start.
class MainWindowTasTest : public WindowFixture {
protected:
    void SetUp() override { createWindow(); }

    TasEditorDialog* editor() const { return window->findChild<TasEditorDialog*>(); }
    GameView* view() const { return qobject_cast<GameView*>(window->centralWidget()); }
};

} // namespace

TEST_F(MainWindowTasTest, TheMenuEntryOpensOneEditorWhoseCommandsArePosted)
{
    QAction* open = action(QStringLiteral("Редактор ввода (TAS)…"));
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isEnabled());
    // Triggered twice on purpose: the second time must show the same editor and not make another.
    open->trigger();
    open->trigger();
    EXPECT_EQ(window->findChildren<TasEditorDialog*>().size(), 1);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->defaultFolder, QDir(data.path()).filePath(QStringLiteral("movies")));
    EXPECT_TRUE(editor()->isVisible());

    TasCommand step;
    step.kind = TasCommand::Step;
    step.value = 1;
    // The count is compared with its value from before, so posts made while the editor opened do
    // not matter.
    const int before = port.count(QStringLiteral("postTasCommand"));
    emit editor()->command(step);
    EXPECT_EQ(port.count(QStringLiteral("postTasCommand")), before + 1);
    // An accepted post stays silent. This also shows that the toast found further down comes from
    // the refusal.
    EXPECT_TRUE(view()->toastBoard().toasts().isEmpty());

    port.refused.insert(QStringLiteral("postTasCommand"));
    emit editor()->command(step);
    const auto& toasts = view()->toastBoard().toasts();
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.last().text, QStringLiteral("Очередь команд TAS заполнена."));
    EXPECT_EQ(toasts.last().key, QStringLiteral("tas"));
}

TEST_F(MainWindowTasTest, ADirtyProjectIsAskedAboutBeforeTheGameCloses)
{
    action(QStringLiteral("Редактор ввода (TAS)…"))->trigger();
    // The view state is handed straight to the editor, as if the session had published an open
    // project with unsaved changes.
    TasViewState state;
    state.projectOpen = true;
    state.dirty = true;
    editor()->applyViewState(state);
    port.gameLoaded = true;
    prompts.questionAnswers = {false};
    EXPECT_FALSE(editor()->confirmDiscardChanges());
    // value(0) gives an empty string if nothing was asked, so that case fails here without reading
    // past the end of the list.
    EXPECT_EQ(prompts.questions.value(0), QStringLiteral("Закрыть проект без сохранения изменений?"));
}

// Closing a project leaves the game paused, and the pause box says why
// until the game runs again.
TEST_F(MainWindowTasTest, AClosedProjectLeavesThePauseWithItsReason)
{
    const QStringList reasoned {QStringLiteral("ПАУЗА"), QStringLiteral("Проект TAS закрыт: снимите паузу, чтобы продолжить")};
    // Finds the pause box by its first line and returns all its lines, or an empty list when there
    // is none. value(0) also copes with a box that has no lines.
    const auto pauseBox = [this] {
        for (const StatusBox& box : view()->statusDisplay().leftColumn()) {
            if (box.lines.value(0) == QStringLiteral("ПАУЗА"))
                return box.lines;
        }
        return QStringList();
    };
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    action(QStringLiteral("Редактор ввода (TAS)…"))->trigger();
    TasViewState state;
    // The project has to be seen open first; the reason belongs to the change from open to closed.
    state.projectOpen = true;
    editor()->applyViewState(state);
    // The session pauses as it closes the project, then publishes the view.
    emit emulation.pausedChanged(true);
    emit emulation.effectivePauseChanged(true);
    // Closed after the two pause signals, in the order the session reports them. The box is
    // already up then and must gain its second line.
    state.projectOpen = false;
    editor()->applyViewState(state);
    EXPECT_EQ(pauseBox(), reasoned);

    // Running again must drop the reason. Otherwise the pause that follows would still show the
    // line about the closed project.
    emit emulation.pausedChanged(false);
    emit emulation.effectivePauseChanged(false);
    emit emulation.pausedChanged(true);
    emit emulation.effectivePauseChanged(true);
    EXPECT_EQ(pauseBox(), QStringList {QStringLiteral("ПАУЗА")}) << "a later pause has no such reason";
}
