/*
 * Drives the TAS editor dialog with no session behind it: a test hands it a TasViewState through
 * applyViewState, acts on its menus, buttons or selection, and reads the TasCommand values it
 * emits. The fixture gathers those commands in emission order, while ScriptedPrompts records and
 * answers the file and question dialogs. Because applying a state or showing the dialog can emit
 * commands too, tests clear the list just before the action they check. Nothing answers a command
 * here, so the dialog keeps the last applied state until a test applies another. The painting test
 * builds a grid and model of its own and listens through their handlers instead.
 */
#include "scripted_prompts.h"
#include "ui/tas_editor_dialog.h"
#include "ui/tas_grid.h"
#include "ui/tas_table_model.h"

#include <QAbstractButton>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A state of an open project with every row loaded and a pad on port 0.
TasViewState openState(quint64 frames, quint8 device = 1)
{
    TasViewState state;
    state.projectOpen = true;
    state.frameCount = frames;
    state.ports[0] = device;
    // Rows are capped at 512 while frameCount is not: openState(20000) describes 20000 frames but
    // carries 512 rows, which lets a test reach rows that are not loaded.
    for (quint64 f = 0; f < std::min<quint64>(frames, 512); ++f)
        state.rows.append(MovieInput());
    return state;
}

// The dialog is constructed from prompts, and members are initialised in declaration order, so
// prompts has to stay declared above it.
struct TasWindowTest : ::testing::Test {
    ScriptedPrompts prompts;
    TasEditorDialog dialog {prompts};
    QList<TasCommand> commands;

    void SetUp() override
    {
        // File requests start here while the project has no path of its own; the tests compare the
        // proposed paths with this folder.
        dialog.defaultFolder = QStringLiteral("/data/movies");
        // The connection is in place before a test touches the dialog, so even the command of the
        // first show is caught.
        QObject::connect(&dialog, &TasEditorDialog::command, [this](const TasCommand& c) { commands.append(c); });
    }

    // Reduces the commands to their kinds, so that a whole sequence can be compared, order
    // included, or one kind counted.
    QList<qint32> kinds() const
    {
        QList<qint32> out;
        for (const TasCommand& c : commands)
            out.append(c.kind);
        return out;
    }

    // A label that is not found gives a null string, so a wrong object name shows up as a failed
    // text comparison.
    QString labelText(const char* name) const
    {
        const auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }

    // The match is on the exact caption, so a caption changed in the dialog has to be changed in
    // the tests that look it up as well.
    QPushButton* button(const QString& text) const
    {
        for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    // Takes the first action with exactly this text. The ellipsis in captions such as "Открыть
    // проект…" is a single character, and three dots would not match.
    QAction* menuAction(const QString& text) const
    {
        for (QAction* action : dialog.findChildren<QAction*>()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(TasWindowTest, WithoutAProjectTheFirstShowAsksForRows)
{
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Редактор ввода (TAS)"));
    EXPECT_EQ(labelText("tasMode"), QStringLiteral("Нет проекта"));
    // The text may sit in whichever label the dialog uses for it, so the flag is gathered over all
    // of them.
    bool statusShown = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        statusShown = statusShown || label->text() == QStringLiteral("Создайте проект или импортируйте запись VCM.");
    EXPECT_TRUE(statusShown);
    EXPECT_FALSE(dialog.grid()->isEnabled());
    EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("tasLocations"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Воспроизвести"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Запись поверх"))->isEnabled());
    // Showing the dialog asks for rows even with no project: 160 of them from frame 0, under
    // sequence number 1. The size is asserted first because the lines below index the list.
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].kind, TasCommand::ViewWindow);
    EXPECT_EQ(commands[0].frame, 0u);
    EXPECT_EQ(commands[0].count, 160u);
    EXPECT_EQ(commands[0].sequence, 1u);
}

// Five ways of losing unsaved changes are tried with no answer scripted, which counts as a
// refusal, and then two with a yes.
TEST_F(TasWindowTest, ADirtyProjectAsksBeforeItIsDropped)
{
    TasViewState state = openState(300);
    state.dirty = true;
    state.projectPath = QStringLiteral("/data/movies/run.vctas");
    dialog.applyViewState(state);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Редактор ввода (TAS) — run.vctas *"));
    commands.clear();
    menuAction(QStringLiteral("Новый"))->trigger();
    menuAction(QStringLiteral("Открыть проект…"))->trigger();
    menuAction(QStringLiteral("Импорт VCM…"))->trigger();
    dialog.show();
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    // Three menu actions, the close and the Escape key make five questions. Escape is tried apart
    // from close() because QDialog handles that key through reject() and not through a close
    // event.
    EXPECT_EQ(prompts.questions.size(), 5);
    EXPECT_EQ(prompts.questions.value(0), QStringLiteral("Закрыть проект без сохранения изменений?"));
    // Showing the dialog may request rows, so ViewWindow is let through; a new, open, import or
    // close command here would mean that a refusal was ignored.
    for (const TasCommand& c : commands)
        EXPECT_EQ(c.kind, TasCommand::ViewWindow);

    // Yes drops it: closing then emits one close command.
    prompts.questionAnswers = {true};
    commands.clear();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    // One kind is counted instead of comparing the whole list, so other commands sent while
    // closing do not matter.
    EXPECT_EQ(kinds().count(TasCommand::CloseProject), 1);

    // Yes before "Новый": close, then new.
    prompts.questionAnswers = {true};
    commands.clear();
    menuAction(QStringLiteral("Новый"))->trigger();
    // No new state followed the CloseProject above, so the project still counts as open and
    // "Новый" has to close it again before it creates one.
    EXPECT_EQ(kinds(), (QList<qint32> {TasCommand::CloseProject, TasCommand::NewProject}));
}

// This project has no unsaved changes, yet CloseProject still has to come before OpenProject. The
// assertion on the two kinds also guards the access to commands[1].
TEST_F(TasWindowTest, AClosedProjectOpensWithCloseThenOpen)
{
    dialog.applyViewState(openState(300));
    prompts.fileAnswers = {QStringLiteral("/data/movies/a.vctas")};
    commands.clear();
    menuAction(QStringLiteral("Открыть проект…"))->trigger();
    ASSERT_EQ(kinds(), (QList<qint32> {TasCommand::CloseProject, TasCommand::OpenProject}));
    EXPECT_EQ(commands[1].text, QStringLiteral("/data/movies/a.vctas"));
    EXPECT_EQ(prompts.fileRequests.value(0).directory, QStringLiteral("/data/movies"));
}

TEST_F(TasWindowTest, SaveNamesGetTheirSuffixBeforeTheReplaceQuestion)
{
    dialog.applyViewState(openState(300));
    // The first answer lacks the suffix and becomes run.vctas; the second has it in capitals and
    // is kept as typed, so the suffix is compared without regard to case.
    prompts.fileAnswers = {QStringLiteral("/x/run"), QStringLiteral("/x/run.VCTAS")};
    commands.clear();
    menuAction(QStringLiteral("Сохранить проект…"))->trigger();
    menuAction(QStringLiteral("Сохранить проект…"))->trigger();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].text, QStringLiteral("/x/run.vctas"));
    EXPECT_EQ(commands[1].text, QStringLiteral("/x/run.VCTAS"));
    // With no project path the proposal is the default folder plus edited.vctas.
    EXPECT_EQ(prompts.fileRequests.value(0).directory, QStringLiteral("/data/movies/edited.vctas"));
    EXPECT_EQ(prompts.suffixes.value(0), QStringLiteral("vctas"));

    TasViewState saved = openState(300);
    // Once the project has a path, the export proposal takes its folder and base name and swaps
    // the suffix: /x/level1.vctas gives /x/level1.vcm.
    saved.projectPath = QStringLiteral("/x/level1.vctas");
    dialog.applyViewState(saved);
    prompts.fileAnswers = {QStringLiteral("/x/level1")};
    commands.clear();
    menuAction(QStringLiteral("Экспорт VCM…"))->trigger();
    EXPECT_EQ(prompts.fileRequests.last().directory, QStringLiteral("/x/level1.vcm"));
    EXPECT_EQ(prompts.suffixes.last(), QStringLiteral("vcm"));
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].kind, TasCommand::ExportMovie);
    EXPECT_EQ(commands[0].text, QStringLiteral("/x/level1.vcm"));
}

TEST_F(TasWindowTest, ASixButtonPadGivesTwelvePlayerColumnsThenReset)
{
    dialog.applyViewState(openState(300, 2));
    TasTableModel* model = dialog.model();
    QStringList labels;
    for (const TasColumn& column : model->columns())
        labels.append(column.label);
    // The order of the labels is part of the check: directions, face buttons, Mode and Start, with
    // the reset column last.
    EXPECT_EQ(labels, (QStringList {"P1 Вверх", "P1 Вниз", "P1 Влево", "P1 Вправо", "P1 A", "P1 B", "P1 C", "P1 X",
                                    "P1 Y", "P1 Z", "P1 Mode", "P1 Start", "Сброс"}));
    // Section 0 of the view is the frame column, so section n shows columns()[n - 1]: section 5 is
    // "P1 A". A direction has a blank second line in its header and names its arrow through
    // TasGlyphRole instead.
    EXPECT_EQ(model->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("P1\nA"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("P1\n "));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, TasGlyphRole).toInt(), 7);

    // The state is the same as above and only the second argument differs: with 0 the twelve pad
    // columns go and a single column is left.
    TasViewState none = openState(300, 2);
    model->setViewState(none, 0);
    EXPECT_EQ(model->columns().size(), 1);

    TasViewState pico = openState(300, 0);
    pico.description.insert(QStringLiteral("picoProfile"), 6);
    model->setViewState(pico, 255);
    QStringList devices;
    for (const TasColumn& column : model->columns()) {
        // Only the columns of this one field are gathered. Under this profile their numbers jump
        // from 4 to 9, so a label cannot be worked out from a column's position in the list.
        if (column.field == 46)
            devices.append(column.label);
    }
    EXPECT_EQ(devices, (QStringList {"Устройство 1", "Устройство 2", "Устройство 3", "Устройство 4", "Устройство 9",
                                     "Устройство 10", "Устройство 11", "Устройство 12"}));
}

TEST_F(TasWindowTest, RowsOutsideTheWindowAndSectionsOfTheModel)
{
    TasViewState state = openState(20000);
    // The loaded rows now begin at frame 100: row 50 lies before them, shows an ellipsis and
    // cannot be ticked, while row 150 lies inside and can.
    state.windowFirst = 100;
    dialog.applyViewState(state);
    TasTableModel* model = dialog.model();
    EXPECT_EQ(model->data(model->index(50, 1), Qt::DisplayRole).toString(), QStringLiteral("…"));
    EXPECT_FALSE(model->flags(model->index(50, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model->flags(model->index(150, 1)) & Qt::ItemIsUserCheckable);
    // A section starting at frame 16384 of 20000 ends with the movie: 20000 - 16384 = 3616 rows.
    model->setSectionStart(16384);
    EXPECT_EQ(model->rowCount(), 3616);
}

TEST_F(TasWindowTest, PaintGesturesSweepRowsOfTheAnchorColumn)
{
    TasGrid grid;
    TasTableModel model;
    grid.setModel(&model);
    model.setViewState(openState(100), 255);
    // Rows of 22 pixels put row 14 about 330 pixels down, so every cell the mouse visits is
    // visible without scrolling and visualRect gives a usable point.
    grid.resize(600, 800);
    grid.verticalHeader()->setDefaultSectionSize(22);
    grid.show();
    QList<std::tuple<int, int, int, bool>> painted;
    QList<bool> groups;
    // The handlers only record and do not write to the model, so the cells stay as they were
    // during the whole gesture.
    grid.paintHandler = [&](int first, int last, int column, bool value) { painted.append({first, last, column, value}); };
    grid.groupHandler = [&](bool starting) { groups.append(starting); };
    const auto centre = [&](int row, int column) { return grid.visualRect(model.index(row, column)).center(); };
    // The press fixes column 5, and the moves through columns 2 and 7 do not change it.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, centre(10, 5));
    QTest::mouseMove(grid.viewport(), centre(14, 2));
    QTest::mouseMove(grid.viewport(), centre(12, 7));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, centre(12, 7));
    ASSERT_EQ(painted.size(), 3);
    // A report runs from the previous mouse row to the new one with the smaller row first: 10 to
    // 10, 10 to 14, then 12 to 14 on the way back. The release adds no fourth report.
    EXPECT_EQ(painted[0], std::make_tuple(10, 10, 5, true));
    EXPECT_EQ(painted[1], std::make_tuple(10, 14, 5, true));
    EXPECT_EQ(painted[2], std::make_tuple(12, 14, 5, true));
    // The group opens once and closes once around the whole gesture, however many reports fall in
    // between.
    EXPECT_EQ(groups, (QList<bool> {true, false}));
}

TEST_F(TasWindowTest, RangeCommandsTakeTheSelectedRowsOfTheSection)
{
    dialog.applyViewState(openState(20000));
    dialog.model()->setSectionStart(8192);
    QItemSelectionModel* selection = dialog.grid()->selectionModel();
    // Rows count from the start of the section: row 5 is frame 8192 + 5 = 8197, and rows 5 to 9
    // make 5 frames.
    selection->select(QItemSelection(dialog.model()->index(5, 1), dialog.model()->index(9, 3)),
                      QItemSelectionModel::Select);
    commands.clear();
    button(QStringLiteral("Удалить кадры"))->click();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].kind, TasCommand::DeleteFrames);
    EXPECT_EQ(commands[0].frame, 8197u);
    EXPECT_EQ(commands[0].count, 5u);

    // The selection now has a gap, rows 5 to 9 and 20 to 21, but the range spans from the first
    // row to the last: 21 - 5 + 1 = 17.
    selection->select(QItemSelection(dialog.model()->index(20, 1), dialog.model()->index(21, 1)),
                      QItemSelectionModel::Select);
    EXPECT_EQ(dialog.selectedRange().count, 17u);
    commands.clear();
    dialog.runRangeCommand(TasCommand::Truncate);
    // Truncate sends the frame after the first selected one: 8197 + 1 = 8198.
    EXPECT_EQ(commands.value(0).frame, 8198u);

    // A shift with only the frame column selected says why it sends nothing.
    selection->clearSelection();
    selection->select(QItemSelection(dialog.model()->index(2, 0), dialog.model()->index(3, 0)),
                      QItemSelectionModel::Select);
    // The dialog is accepted, so the missing command comes from the selection without button
    // columns and not from a cancel.
    prompts.dialogHandler = [](QDialog&) { return int(QDialog::Accepted); };
    commands.clear();
    dialog.runRangeCommand(TasCommand::ShiftButtons);
    EXPECT_TRUE(commands.isEmpty());

    // Selecting all frames reaches beyond the section on display: the range is 0 to 20000 although
    // the section starts at 8192.
    dialog.selectAllFrames();
    commands.clear();
    button(QStringLiteral("Копировать"))->click();
    EXPECT_EQ(commands.value(0).frame, 0u);
    EXPECT_EQ(commands.value(0).count, 20000u);
}

TEST_F(TasWindowTest, AStateOfTheSameStructureRefreshesWithoutAReset)
{
    dialog.applyViewState(openState(300));
    // The spies are created after the first state, so the reset that built the table is not
    // counted.
    QSignalSpy resets(dialog.model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(dialog.model(), &QAbstractItemModel::dataChanged);
    TasViewState next = openState(300);
    next.currentFrame = 40;
    dialog.applyViewState(next);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GT(changes.count(), 0);
    // One frame more changes the number of rows, which counts as a new structure and resets the
    // model.
    dialog.applyViewState(openState(301));
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(TasWindowTest, FollowMovesToTheSectionOfTheCurrentFrame)
{
    TasViewState state = openState(20000);
    state.currentFrame = 8192;
    state.playing = true;
    dialog.applyViewState(state);
    // The section does not begin at the current frame: from 4096, frame 8192 is at row 8192 - 4096
    // = 4096, with earlier frames still above it.
    EXPECT_EQ(dialog.model()->sectionStart(), 4096u);
}
