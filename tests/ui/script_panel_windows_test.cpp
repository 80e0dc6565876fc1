/*
 * Feeds a ScriptPanelManager with whole UI states and checks the windows it builds from them and
 * the events it sends back. The fixture opens one panel with nine controls before each test. A
 * test changes a copy of that list, applies it as the next, newer state and looks the widgets up
 * by their control ids. User actions run the other way: they land in a list of events and, when
 * the fixture refuses them, are rejected before the signal returns. The graph tests read the drawn
 * pixels instead, since a plot has no value to ask for.
 */
#include "ui/script_panel_manager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Type = ScriptPanelControl::Type;

// The parent is the position of the containing control in the panel's list, and -1 puts the
// control directly in the window. Without a value the control carries an invalid QVariant.
ScriptPanelControl control(const QString& id, qint32 type, const QVariant& value = {}, qint32 parent = -1,
                           const QString& text = {})
{
    ScriptPanelControl c;
    c.id = id;
    c.type = type;
    c.value = value;
    c.parent = parent;
    c.text = text;
    return c;
}

// One of each kind: a row holding a button and a check box, a group holding
// a text field, then a label, a number, a selection and a graph.
QList<ScriptPanelControl> everyKind()
{
    // A selection's value counts from 1, the combo box from 0: value 2 is "two" and shows as index
    // 1.
    ScriptPanelControl select = control("pick", Type::Select, 2, -1, "Pick");
    select.items = {"one", "two", "three"};
    ScriptPanelControl graph = control("plot", Type::Graph, {}, -1, "Plot");
    graph.graph = {1, 2, 3};
    // The order matters. Parent 0 is the row at the head of this list and parent 3 the group, and
    // the tests reach controls by position: 1 is "go", 2 "on", 4 "name", 5 "note", 6 "speed" and 8
    // "plot". A control put in between would shift them all.
    return {control("", Type::Row),
            control("go", Type::Button, {}, 0, "Go"),
            control("on", Type::Checkbox, false, 0, "On"),
            control("", Type::Group, {}, -1, "Group"),
            control("name", Type::Text, "abc", 3, "Name"),
            control("note", Type::Label, {}, -1, "Note"),
            control("speed", Type::Number, 5.0, -1, "Speed"),
            select,
            graph};
}

// Script id and serial are the same in every call, so states built here speak of the same panel
// unless another panelId is given.
ScriptPanelState panel(const QList<ScriptPanelControl>& controls, qint64 panelId = 1)
{
    ScriptPanelState p;
    p.scriptId = 7;
    p.scriptSerial = 3;
    p.panelId = panelId;
    p.title = "Panel";
    p.controls = controls;
    return p;
}

// The main window is declared before the manager that gets its address, so it is built first and
// destroyed last.
struct PanelWindowsTest : ::testing::Test {
    QWidget mainWindow;
    ScriptPanelManager manager {&mainWindow};
    QList<ScriptUiEvent> events;
    // Refuses every event from inside the emit, as the main window does
    // when the session's queue is full.
    bool refuse = false;
    // Counted up before each state that apply sends, so the first state has 1 and none is ignored
    // as already seen.
    quint64 generation = 0;
    // Stays the same unless a test raises it. A raised epoch makes the next state drop the user's
    // unsent edits.
    quint64 epoch = 1;

    void SetUp() override
    {
        // The lambda runs directly within the emit, so a refusal reaches the manager while the
        // widget's own signal is still being handled. The event is stored first, which is why
        // refused events count in the list too.
        QObject::connect(&manager, &ScriptPanelManager::eventRequested, [this](const ScriptUiEvent& e) {
            events.append(e);
            if (refuse)
                manager.eventRejected(e);
        });
        apply({panel(everyKind())});
    }

    // The panels given are the complete set: one that is left out loses its window.
    void apply(const QList<ScriptPanelState>& panels)
    {
        ScriptUiState state;
        state.generation = ++generation;
        state.epoch = epoch;
        state.panels = panels;
        manager.applyUiState(state);
        // A widget released with deleteLater stays a child of its parent until this event is
        // delivered. Sending it here lets the searches below find only what the new state left.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QList<QWidget*> windows() const { return mainWindow.findChildren<QWidget*>("luaScriptPanel"); }
    // With no window open, value(0) gives a null pointer instead of reading past the end, and find
    // passes that null on.
    QWidget* window() const { return windows().value(0); }

    // Looks in the first panel window only and gives null as well when the id exists but its
    // widget is not a W.
    template <typename W>
    W* find(const QString& id) const
    {
        return window() ? window()->findChild<W*>(id) : nullptr;
    }
};

TEST_F(PanelWindowsTest, EveryKindGetsAWidgetNamedByItsIdInAWindowWithinTheScreen)
{
    ASSERT_EQ(windows().size(), 1);
    QWidget* w = window();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isWindow());
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w->windowTitle(), "Panel");
    // For "plot" any widget passes this check; what it draws is tested further down.
    const struct {
        const char* id;
        const char* className;
    } cases[] = {{"go", "QPushButton"}, {"on", "QCheckBox"},   {"name", "QLineEdit"}, {"note", "QLabel"},
                 {"speed", "QDoubleSpinBox"}, {"pick", "QComboBox"}, {"plot", "QWidget"}};
    for (const auto& c : cases) {
        QWidget* widget = find<QWidget>(c.id);
        ASSERT_NE(widget, nullptr) << c.id;
        EXPECT_TRUE(widget->inherits(c.className)) << c.id << " is " << widget->metaObject()->className();
    }
    // Children sit inside their containers.
    EXPECT_NE(find<QLineEdit>("name")->parentWidget()->parentWidget()->inherits("QGroupBox"), false);
    EXPECT_EQ(find<QComboBox>("pick")->currentIndex(), 1);

    const QRect screen = mainWindow.screen()->availableGeometry();
    // The limits hold for the window as first shown: at least 240 × 80, and at most nine tenths of
    // the free screen area, so 900 pixels on a screen 1000 wide.
    EXPECT_GE(w->width(), 240);
    EXPECT_GE(w->height(), 80);
    EXPECT_LE(w->width(), qRound(screen.width() * 0.9));
    EXPECT_LE(w->height(), qRound(screen.height() * 0.9));

    // At only 15 pixels a line, 200 labels would need 3000 pixels, so the height can stay within
    // the limit only if the window does not simply grow with its content.
    QList<ScriptPanelControl> many;
    for (int i = 0; i < 200; ++i)
        many.append(control(QString("l%1").arg(i), Type::Label, {}, -1, "A rather long line of text to make it wide"));
    // The first panel has to be listed again, or this state would close it and one window would be
    // left.
    apply({panel(everyKind()), panel(many, 2)});
    ASSERT_EQ(windows().size(), 2);
    for (QWidget* each : windows()) {
        EXPECT_LE(each->height(), qRound(screen.height() * 0.9));
        EXPECT_LE(each->width(), qRound(screen.width() * 0.9));
    }
}

TEST_F(PanelWindowsTest, UserActionsBecomeEventsWithTheirValues)
{
    find<QPushButton>("go")->click();
    find<QCheckBox>("on")->click();
    auto* edit = find<QLineEdit>("name");
    emit edit->editingFinished(); // not modified: nothing
    edit->setFocus();
    // With "abc" selected, the typed keys replace it, so the event carries "xyz". Typing also sets
    // the modified flag, which setText would clear.
    edit->selectAll();
    QTest::keyClicks(edit, "xyz");
    emit edit->editingFinished();
    emit edit->editingFinished(); // modified flag was cleared
    // Going from 5 to 7 is itself enough for an event; no further signal is needed.
    find<QDoubleSpinBox>("speed")->setValue(7);
    auto* box = find<QComboBox>("pick");
    // Emitting the signal by hand leaves the box's current index alone. The event takes its value
    // from the signal's index, 2, and reports it counted from 1, as 3.
    emit box->activated(2);
    emit box->activated(2); // the chosen entry again still reports

    const struct {
        qint32 kind;
        const char* control;
        QVariant value;
    } expected[] = {{ScriptUiEvent::Click, "go", QVariant()},   {ScriptUiEvent::Change, "on", true},
                    {ScriptUiEvent::Change, "name", "xyz"},     {ScriptUiEvent::Change, "speed", 7.0},
                    {ScriptUiEvent::Change, "pick", qint32(3)}, {ScriptUiEvent::Change, "pick", qint32(3)}};
    // Must stop the test on a mismatch, because the loop indexes the expected table by the number
    // of events.
    ASSERT_EQ(events.size(), std::size(expected));
    for (qsizetype i = 0; i < events.size(); ++i) {
        const ScriptUiEvent& e = events.at(i);
        EXPECT_EQ(e.kind, expected[i].kind) << i;
        EXPECT_EQ(e.control, expected[i].control) << i;
        EXPECT_EQ(e.value, expected[i].value) << i;
        // QVariants of different number types can compare equal, so the type is checked apart: the
        // selection has to send an integer and the number a double.
        EXPECT_EQ(e.value.typeId(), expected[i].value.typeId()) << i;
        // Each test has a new manager, so the numbers start at 1 and rise without a gap, whichever
        // control sent the event.
        EXPECT_EQ(e.sequence, i + 1);
        EXPECT_EQ(e.epoch, epoch);
        EXPECT_EQ(std::tie(e.scriptId, e.scriptSerial, e.panelId), std::make_tuple(7, 3, 1));
    }
}

TEST_F(PanelWindowsTest, ClosingHidesAndSendsOneCloseUntilAnswered)
{
    QWidget* w = window();
    w->close();
    EXPECT_TRUE(w->isHidden());
    // The first close is still unanswered, so this one adds no event.
    w->close();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).kind, ScriptUiEvent::Close);
    EXPECT_TRUE(events.at(0).control.isEmpty());
    EXPECT_FALSE(events.at(0).value.isValid());

    // While the close waits, user signals and ordinary states leave it be.
    find<QPushButton>("go")->click();
    // This state still lists the panel, yet that alone does not bring the window back while the
    // close is waiting.
    apply({panel(everyKind())});
    EXPECT_EQ(events.size(), 1);
    EXPECT_TRUE(w->isHidden());

    // The script accepted: the panel is gone from the next state.
    apply({});
    EXPECT_TRUE(windows().isEmpty());
}

TEST_F(PanelWindowsTest, ARefusedCloseShowsTheWindowAgain)
{
    // The refusal arrives inside close(), so the window is already visible again when the call
    // returns.
    refuse = true;
    window()->close();
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(window()->isVisible());
    refuse = false;
    // A second event shows that the refusal also ended the waiting for an answer; otherwise this
    // close would be swallowed like a repeated one.
    window()->close(); // the close could be sent again
    EXPECT_EQ(events.size(), 2);
}

TEST_F(PanelWindowsTest, ARefusedChangeRestoresTheScriptsValue)
{
    refuse = true;
    find<QCheckBox>("on")->click();
    EXPECT_FALSE(find<QCheckBox>("on")->isChecked());
    auto* edit = find<QLineEdit>("name");
    edit->setText("typed");
    // setText clears the modified flag, and an unmodified edit sends nothing when it is finished,
    // so the flag is set by hand.
    edit->setModified(true);
    emit edit->editingFinished();
    EXPECT_EQ(edit->text(), "abc");
    auto* number = find<QDoubleSpinBox>("speed");
    // The value goes from 5 to 9 and back to 5 before setValue returns.
    number->setValue(9);
    EXPECT_EQ(number->value(), 5.0);
    auto* box = find<QComboBox>("pick");
    // activated does not move the index, so the test moves it first to leave something to restore.
    // The move alone sends no event.
    box->setCurrentIndex(0);
    emit box->activated(0);
    EXPECT_EQ(box->currentIndex(), 1);
    // Four actions, four events: putting the old values back must not be reported as new changes,
    // which would be refused in turn.
    EXPECT_EQ(events.size(), 4);

    // A refused click changes nothing and a stale epoch is not undone.
    refuse = false;
    box->setCurrentIndex(2);
    emit box->activated(2);
    ScriptUiEvent stale = events.last();
    // The manager is at epoch 1 and this copy of the accepted event claims 2. Were it undone, the
    // box would fall back to index 1.
    stale.epoch = epoch + 1;
    manager.eventRejected(stale);
    EXPECT_EQ(box->currentIndex(), 2);
}

TEST_F(PanelWindowsTest, AChangeInFlightKeepsTheUsersValueUntilTheHostTookIt)
{
    find<QCheckBox>("on")->click();
    // The click is the first event, so this is 1.
    const qint64 sequence = events.last().sequence;
    ScriptPanelState stillOld = panel(everyKind());
    // With 0 the host says it has not taken the click yet. The false in this state is then older
    // than the user's tick and must not remove it.
    stillOld.lastEventSequence = sequence - 1;
    apply({stillOld});
    EXPECT_TRUE(find<QCheckBox>("on")->isChecked());

    ScriptPanelState answered = panel(everyKind()); // the script kept false
    // Now the host has taken event 1, so the same false is the script's answer and wins over the
    // tick.
    answered.lastEventSequence = sequence;
    apply({answered});
    EXPECT_FALSE(find<QCheckBox>("on")->isChecked());
}

TEST_F(PanelWindowsTest, AValueChangeKeepsTheWidgetsWhileANewShapeRebuilds)
{
    // Whatever leaves the list's ids, types, parents and length alone is written into the existing
    // widgets. A difference in one of those builds the content anew, and with it even the
    // untouched "go" button is replaced.
    const struct {
        const char* name;
        void (*change)(QList<ScriptPanelControl>&);
        bool rebuilds;
    } cases[] = {
        {"value", [](QList<ScriptPanelControl>& c) { c[2].value = true; }, false},
        {"text", [](QList<ScriptPanelControl>& c) { c[1].text = "Stop"; }, false},
        {"enabled", [](QList<ScriptPanelControl>& c) { c[1].enabled = false; }, false},
        {"id", [](QList<ScriptPanelControl>& c) { c[5].id = "remark"; }, true},
        {"parent", [](QList<ScriptPanelControl>& c) { c[2].parent = 3; }, true},
        {"type", [](QList<ScriptPanelControl>& c) { c[5].type = Type::Button; }, true},
        {"added", [](QList<ScriptPanelControl>& c) { c.append(control("more", Type::Label)); }, true},
    };
    for (const auto& c : cases) {
        // Takes back the previous case's change first, so that each case differs from the plain
        // list in one point only.
        apply({panel(everyKind())});
        // Kept for comparing addresses only. After a rebuild the button behind it is gone, so it
        // must not be used.
        QWidget* before = find<QPushButton>("go");
        QList<ScriptPanelControl> controls = everyKind();
        c.change(controls);
        apply({panel(controls)});
        QWidget* after = find<QPushButton>("go");
        ASSERT_NE(after, nullptr) << c.name;
        EXPECT_EQ(after != before, c.rebuilds) << c.name;
    }
    QList<ScriptPanelControl> controls = everyKind();
    controls[1].text = "Stop";
    controls[1].enabled = false;
    controls[2].value = true;
    apply({panel(controls)});
    EXPECT_EQ(find<QPushButton>("go")->text(), "Stop");
    EXPECT_FALSE(find<QPushButton>("go")->isEnabled());
    EXPECT_TRUE(find<QCheckBox>("on")->isChecked());
}

TEST_F(PanelWindowsTest, AFocusedEditIsKeptAndANewEpochDropsEditsAndShowsAClosedWindow)
{
    QWidget* w = window();
    w->activateWindow();
    // A widget has keyboard focus only while its window is the active one, so without this the
    // check of hasFocus could stop the test.
    QApplication::setActiveWindow(w);
    auto* edit = find<QLineEdit>("name");
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, "!");
    QList<ScriptPanelControl> controls = everyKind();
    // The script's new text arrives while the user is typing. The edit keeps "abc!" and the
    // script's text shows only after the epoch changes.
    controls[4].value = "from script";
    apply({panel(controls)});
    EXPECT_EQ(edit->text(), "abc!");
    // Typing is not reported key by key; the change would go out when the edit is finished.
    EXPECT_TRUE(events.isEmpty());

    w->close();
    ASSERT_EQ(events.size(), 1);
    // The list stays the same, so only the new epoch can explain what follows: the closed window
    // shows again and the typed text gives way. The pointers w and edit stay usable because the
    // shape did not change.
    ++epoch;
    apply({panel(controls)});
    EXPECT_EQ(windows().size(), 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(edit->text(), "from script");
    EXPECT_FALSE(edit->isModified());

    // An older epoch, or a generation already seen, is ignored.
    ScriptUiState old;
    // The generation is newer, so only the older epoch can keep this state out. It lists no
    // panels, so accepting it would remove the window.
    old.generation = generation + 1;
    old.epoch = epoch - 1;
    manager.applyUiState(old);
    ScriptUiState same;
    // The reverse case: the epoch is current, but the last apply already used this generation.
    same.generation = generation;
    same.epoch = epoch;
    manager.applyUiState(same);
    // These two states bypass apply, so the deletions are sent here; otherwise a window already
    // given up could still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows().size(), 1);
}

TEST_F(PanelWindowsTest, TextsShowAsCharactersNeverAsMnemonicsOrMarkup)
{
    QList<ScriptPanelControl> controls = everyKind();
    controls[1].text = "Save & quit";
    controls[2].text = "A&B";
    controls[3].text = "&Group";
    controls[4].text = "<img src=x>";
    controls[5].text = "<img src=x>";
    apply({panel(controls)});
    for (const QString& text : {find<QPushButton>("go")->text(), find<QCheckBox>("on")->text(),
                                window()->findChild<QGroupBox*>()->title()}) {
        // In these widgets a single & marks a shortcut letter and is not shown, so the manager has
        // to double it: "A&B" is stored as "A&&B" and reads as A&B.
        EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << text.toStdString();
        EXPECT_TRUE(text.contains("&&")) << text.toStdString();
    }
    auto* label = find<QLabel>("note");
    EXPECT_EQ(label->text(), "<img src=x>");
    // A QLabel left to its default guesses the format from the text and could take this one for
    // rich text.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The caption is a label of its own beside the edit, found through their common parent.
    auto* caption = qobject_cast<QLabel*>(find<QLineEdit>("name")->parentWidget()->findChild<QLabel*>());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), "<img src=x>");
    EXPECT_EQ(caption->textFormat(), Qt::PlainText);
    EXPECT_EQ(find<QLineEdit>("name")->accessibleName(), "<img src=x>");
}

TEST_F(PanelWindowsTest, NumberDecimalsFollowTheFinestFigureAndAreNeverReduced)
{
    // The finer of step and value decides: step 1 with value 2.125 needs 3 decimals, and 1.5e-05
    // is 0.000015 and needs 6.
    const struct {
        double step;
        double value;
        int decimals;
    } cases[] = {{0.00001, 0, 5}, {0.25, 1, 2}, {1.5e-05, 0, 6}, {1, 3, 0}, {1, 2.125, 3}};
    for (const auto& c : cases) {
        QList<ScriptPanelControl> controls = everyKind();
        controls[6].step = c.step;
        controls[6].value = c.value;
        // A new id in each case, such as "n20.25", forces new widgets. A kept spin box would hold
        // on to the decimals of the case before.
        controls[6].id = QString("n%1").arg(c.decimals) + QString::number(c.step);
        apply({panel(controls)});
        auto* number = find<QDoubleSpinBox>(controls[6].id);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->decimals(), c.decimals) << c.step;
        // A spin box rounds its value to its decimals, so with too few of them 2.125 would come
        // back changed.
        EXPECT_EQ(number->value(), c.value);
    }
    QList<ScriptPanelControl> controls = everyKind();
    controls[6].step = 0.00001;
    apply({panel(controls)});
    // Same id and shape, so the spin box stays. Its 5 decimals remain although step 1 and value 4
    // need none, while step and value do follow.
    controls[6].step = 1;
    controls[6].value = 4.0;
    apply({panel(controls)});
    auto* number = find<QDoubleSpinBox>("speed");
    EXPECT_EQ(number->decimals(), 5);
    EXPECT_EQ(number->singleStep(), 1.0);
    EXPECT_EQ(number->value(), 4.0);
}

// Rows of the graph widget's own picture that hold the highlight colour.
QList<int> highlightedRows(QWidget* graph, int* columns)
{
    // grab has the widget paint itself into a pixmap, so the picture does not depend on what
    // covers it on the screen.
    const QImage image = graph->grab().toImage();
    const QColor highlight = graph->palette().color(QPalette::Highlight);
    QList<int> rows;
    *columns = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Counts the matching pixels of one row; columns ends up with the largest such count. A
        // flat line gives about its length there, a point only its own width.
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The tolerance also takes in edge pixels blended with the background. For a red of
            // 48, values from 9 to 87 pass.
            if (qAbs(c.red() - highlight.red()) < 40 && qAbs(c.green() - highlight.green()) < 40
                && qAbs(c.blue() - highlight.blue()) < 40)
                ++count;
        }
        if (count) {
            rows.append(y);
            *columns = std::max(*columns, count);
        }
    }
    return rows;
}

TEST_F(PanelWindowsTest, AGraphOfOneValueIsACentredPointAndOfEqualValuesAMidHeightLine)
{
    QList<ScriptPanelControl> controls = everyKind();
    controls[8].graph = {42};
    apply({panel(controls)});
    QWidget* graph = find<QWidget>("plot");
    // A fixed size gives the pixel limits below a known scale.
    graph->resize(200, 80);
    const QImage image = graph->grab().toImage();
    const QColor highlight = graph->palette().color(QPalette::Highlight);
    int columns = 0;
    QList<int> rows = highlightedRows(graph, &columns);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_LE(columns, 4);
    // First and last row of a centred mark add up to about the height: rows 38 to 41 of 80 give
    // 79.
    EXPECT_LE(std::abs(rows.first() + rows.last() - image.height()), 2);
    int left = image.width(), right = 0;
    for (int x = 0; x < image.width(); ++x) {
        // Searches the middle row of the point, this time for the exact colour, so that blended
        // edge pixels do not shift the ends.
        if (image.pixelColor(x, rows.at(rows.size() / 2)) == highlight) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    EXPECT_LE(std::abs(left + right - image.width()), 3);

    // Equal values leave no range to scale by; the line has to run through the middle and not
    // along an edge.
    controls[8].graph = {5, 5, 5, 5};
    apply({panel(controls)});
    rows = highlightedRows(graph, &columns);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_LE(rows.size(), 3);
    EXPECT_LE(std::abs(rows.first() + rows.last() - image.height()), 2);
    // Twelve pixels are left for the margins, so a plot 200 wide needs a line of at least 188.
    EXPECT_GE(columns, graph->width() - 12);
}

TEST_F(PanelWindowsTest, OwnsWidgetCoversThePanelWindowsAndTheirChildrenOnly)
{
    EXPECT_TRUE(manager.ownsWidget(window()));
    EXPECT_TRUE(manager.ownsWidget(find<QWidget>("go")));
    EXPECT_FALSE(manager.ownsWidget(&mainWindow));
    EXPECT_FALSE(manager.ownsWidget(nullptr));
    // A selection's pop-up list belongs to its panel window.
    auto* box = find<QComboBox>("pick");
    // The list opens as a window of its own, so the panel is not the pop-up's own top-level window
    // and ownership has to be followed through the parents.
    box->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(manager.ownsWidget(popup));
    // Closed before the panel goes, so that no open list is left when its combo box is deleted.
    box->hidePopup();

    // Once the panel is gone its widgets are no longer the manager's.
    apply({});
    // Asks only about the main window, because apply has deleted the panel's widgets and their old
    // pointers must not be passed on.
    EXPECT_FALSE(manager.ownsWidget(&mainWindow));
    EXPECT_TRUE(windows().isEmpty());
}

TEST_F(PanelWindowsTest, ExtremeGraphValuesStillSpanThePlot)
{
    QList<ScriptPanelControl> controls = everyKind();
    // The distance between the two is 3.4e308, more than a double can hold, so a plain subtraction
    // gives infinity and a scale made from it would flatten the line.
    controls[8].graph = {-1.7e308, 1.7e308};
    apply({panel(controls)});
    QWidget* graph = find<QWidget>("plot");
    graph->resize(200, 80);
    int columns = 0;
    const QList<int> rows = highlightedRows(graph, &columns);
    ASSERT_FALSE(rows.isEmpty());
    // The line climbs from the lowest to the highest value and so touches nearly every row: at
    // least 68 when the plot is 80 high.
    EXPECT_GE(rows.size(), graph->height() - 12);
}

} // namespace
