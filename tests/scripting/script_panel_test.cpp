/*
 * Checks the panels that scripts build with the ui functions, from definition to closing. Results
 * are read from what a script prints, from the snapshot that collectPanelState returns, and from
 * the host's counters for panels, controls, generation and epoch. User actions are imitated with
 * event, which fills in the current serial and epoch, and deliver, which hands the event to the
 * host. Panel ids count up from 1 in order of creation across all scripts, and the tests rely on
 * those numbers. The generation moves when panel state changes, and the epoch when the timeline
 * does.
 */
#include "tests/scripting/script_test_support.h"

namespace {

class ScriptPanelTest : public ScriptHostFixture {
protected:
    // The one error of a script started with the source, or empty.
    QString startError(qint64 id, const QByteArray& source)
    {
        for (const ScriptMessage& message : start(id, source)) {
            if (message.kind == ScriptMessage::Error)
                return message.text;
        }
        return {};
    }

    // Builds an event that is current by default, with the serial of the running script and the
    // host's epoch. A test that needs an outdated event changes one field afterwards. The sequence
    // is left to the caller, because a panel refuses one that it has already seen.
    ScriptUiEvent event(qint32 kind, qint64 sequence, const QString& control = {}, QVariant value = {},
                        qint64 panel = 1, qint64 scriptId = 1)
    {
        ScriptUiEvent made;
        ScriptInstance* script = host.findScript(quint64(scriptId));
        made.scriptId = scriptId;
        made.scriptSerial = script ? qint64(script->serial) : 1;
        made.panelId = panel;
        made.sequence = sequence;
        made.epoch = host.uiEpoch;
        made.control = control;
        made.kind = kind;
        made.value = std::move(value);
        return made;
    }

    bool deliver(const ScriptUiEvent& made) { return host.handleUiEvent(made, coreHost, coreHost.frameCounter, 0); }

    // Looks a control up by id in a fresh snapshot and returns null when the panel or the control
    // is missing. The snapshot is a local, so the control is copied into m_kept and the returned
    // pointer refers to that copy. The next call overwrites it.
    const ScriptPanelControl* control(const QString& id, qsizetype panel = 0)
    {
        const ScriptUiState state = host.collectPanelState();
        if (panel >= state.panels.size())
            return nullptr;
        const ScriptPanelState& held = state.panels[panel];
        const qsizetype index = held.indexOf(id);
        m_kept = index >= 0 ? held.controls[index] : ScriptPanelControl();
        return index >= 0 ? &m_kept : nullptr;
    }

private:
    ScriptPanelControl m_kept;
};

// Builds a Lua list of controls with the ids c0, c1 and so on. The comma after the last entry is
// valid in a Lua table constructor.
QByteArray controls(int count, const char* type = "label")
{
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += "{type='" + QByteArray(type) + "', id='c" + QByteArray::number(i) + "'},";
    return "{" + list + "}";
}

TEST_F(ScriptPanelTest, DefinitionErrorsChangeNothing)
{
    // Three rows inside one another, with %1 marking the children of the third, which are on level
    // 4. A group placed there with a label inside puts the label on level 5, one too deep.
    const QByteArray nested4 = "{{type='row', children={{type='row', children={{type='row', children={%1}}}}}}}";
    // The second source keeps each array below 64 entries but has 40 + 30 labels and 2 groups, 72
    // controls in all; renaming c to d in the second list keeps the ids distinct, so the total is
    // what gets refused. A number without a range still refuses 101, so a default range applies.
    // The last source has 40 labels with two strings of 1024 bytes each, 81920 bytes to take in.
    const struct {
        QByteArray source;
        const char* error;
    } cases[] = {
        {"ui.window('t', " + controls(65) + ")", "panel array exceeds 64 entries"},
        {"ui.window('t', {{type='group', children=" + controls(40) + "}, {type='group', id='g', children="
             + controls(30).replace("'c", "'d") + "}})",
         "too many controls in a panel"},
        {"ui.window('t', " + QByteArray(nested4).replace("%1", "{type='group', children={{type='label', id='x'}}}")
             + ")",
         "panel nesting exceeds its depth limit"},
        {"ui.window('t', {{type='button'}})", "expected a panel string"},
        {"ui.window('t', {{type='button', id=12}})", "expected a panel string"},
        {"ui.window('t', {{type='label', id=''}})", "panel control IDs must contain printable ASCII"},
        {"ui.window('t', {{type='label', id='a\\n'}})", "panel control IDs must contain printable ASCII"},
        {"ui.window('t', {{type='label', id='a'}, {type='row', children={{type='button', id='a'}}}})",
         "duplicate panel control ID"},
        {"ui.window('t', {{type='slider', id='a'}})", "unknown panel control type"},
        {"ui.window('t', {{type='number', id='n', min=5, max=1}})", "invalid panel number range or step"},
        {"ui.window('t', {{type='number', id='n', step=0}})", "invalid panel number range or step"},
        {"ui.window('t', {{type='number', id='n', max=1/0}})", "panel number must be finite"},
        {"ui.window('t', {{type='number', id='n', value=101}})", "panel number is outside its range"},
        {"ui.window('t', {{type='select', id='s', items={}}})", "panel selection needs at least one item"},
        {"ui.window('t', {{type='select', id='s', items={'a'}, value=2}})", "panel selection is outside its item list"},
        {"ui.window('t', {{type='text', id='x', value=string.rep('a', 1025)}})", "panel string exceeds 1024 bytes"},
        {"ui.window('t', {{type='label', id='a'}, extra=1})", "expected a dense panel array"},
        {"ui.window('t', {[2]={type='label', id='a'}})", "expected a dense panel array"},
        {"ui.window(string.rep('t', 129), {})", "panel string exceeds 128 bytes"},
        {"ui.window('t', {{type='graph', id='g', value={1, 0/0}}})", "panel number must be finite"},
        {"local s = string.rep('x', 1024) local d = {} "
         "for i = 1, 40 do d[i] = {type='label', id='l' .. i, text=s, value=s} end ui.window('t', d)",
         "native work budget exceeded"},
    };
    // Taken once before the loop and compared after it, so a change made by any one of the failed
    // definitions would show.
    const quint64 generation = host.uiGeneration;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const QString error = startError(1, c.source);
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        // A definition that fails halfway must not leave a window or some of its controls in the
        // counts.
        EXPECT_EQ(host.panelCount, 0);
        EXPECT_EQ(host.panelControlCount, 0);
    }
    EXPECT_EQ(host.uiGeneration, generation);
}

TEST_F(ScriptPanelTest, AcceptedDefinitionsAndTheirInitialValues)
{
    // The same three rows, now with a label and an empty group on level 4. This is the deepest
    // nesting that is accepted.
    const QByteArray nested4 = "{{type='row', children={{type='row', children={{type='row', children={"
                               "{type='label', id='deep', text='Deep'}, {type='group', children={}}}}}}}}}";
    EXPECT_TRUE(startError(1, "print(ui.window('nested', " + nested4 + "))").isEmpty());
    EXPECT_TRUE(startError(2, "print(ui.window('flat', " + controls(64) + "))").isEmpty());
    // Leaves the values out to show what each control starts with. A button's value is its text, a
    // checkbox starts false, a text empty, a select at item 1, and a number at its minimum, as the
    // float -2.0. The row needs no children.
    const QList<ScriptMessage> values = start(
        3, "local p = ui.window('Tools', {{type='label', id='l', text='Hello'}, {type='button', id='b', text='Go'}, "
           "{type='checkbox', id='c'}, {type='text', id='t'}, {type='number', id='n', min=-2, max=2}, "
           "{type='select', id='s', items={'x', 'y'}}, {type='graph', id='g', value={1, 2.5}}, {type='row'}}) "
           "print(p, ui.get(p, 'l'), ui.get(p, 'b'), ui.get(p, 'c'), ui.get(p, 't') == '', ui.get(p, 'n'), "
           "ui.get(p, 's'), #ui.get(p, 'g'), ui.get(p, 'g')[2])");
    ASSERT_FALSE(values.isEmpty());
    // The leading 3 is the panel id: the two scripts before this one have already taken 1 and 2.
    EXPECT_EQ(values.first().text, QStringLiteral("3\tHello\tGo\tfalse\ttrue\t-2.0\t1\t2\t2.5"));
    const ScriptUiState state = host.collectPanelState();
    ASSERT_EQ(state.panels.size(), 3);
    EXPECT_EQ(state.generation, host.uiGeneration);
    EXPECT_EQ(state.panels[0].panelId, 1);
    EXPECT_EQ(state.panels[0].title, QStringLiteral("nested"));
    EXPECT_EQ(state.panels[0].controls.size(), 5);
    // Controls are stored as a flat list, parents before children, and parent is an index into
    // that list. The label at index 3 lies in the third row, at index 2.
    EXPECT_EQ(state.panels[0].controls[3].parent, 2);
    EXPECT_EQ(state.panels[2].scriptId, 3);
    EXPECT_EQ(state.panels[2].scriptSerial, qint64(host.findScript(3)->serial));
    // Containers count as controls too: three rows, a label and a group make the 5, and the row is
    // among the 8 of the last window.
    EXPECT_EQ(host.panelControlCount, 5 + 64 + 8);
}

TEST_F(ScriptPanelTest, WindowAndControlLimits)
{
    // A script can own two windows, so its third is refused. The refusal is printed by the second
    // print call, hence index 1.
    EXPECT_EQ(start(1, "print(ui.window('a', {}), ui.window('b', {})) print(ui.window('c', {}))")[1].text,
              QStringLiteral("nil\tPanel window limit reached"));
    // Three more scripts with two windows each bring the total to 2 + 6 = 8 windows and 3 * 64 =
    // 192 controls.
    for (qint64 id = 2; id <= 4; ++id)
        start(id, "ui.window('a', " + controls(64) + ") ui.window('b', {})");
    EXPECT_EQ(host.panelCount, 8);
    // Script 5 owns no window yet, so this refusal comes from the limit of 8 for all scripts
    // together.
    EXPECT_EQ(start(5, "print(ui.window('n', {}))").first().text, QStringLiteral("nil\tPanel window limit reached"));
    // Stopping script 1 gives back its two windows. Both were empty, so the control count stays at
    // 192.
    host.startScript(command(1, "", ScriptCommand::Stop), coreHost);
    EXPECT_EQ(host.panelCount, 6);
    EXPECT_EQ(host.panelControlCount, 192);
    // Brings the controls to 192 + 64 = 256, the limit for all scripts, while only 7 of the 8
    // windows are in use. The next window is therefore refused for its single control.
    start(6, "ui.window('a', " + controls(64) + ")");
    const quint64 generation = host.uiGeneration;
    EXPECT_EQ(start(5, "print(ui.window('n', " + controls(1) + "))").first().text,
              QStringLiteral("nil\tPanel control limit reached"));
    // A refused window leaves the generation alone, just as a definition error does.
    EXPECT_EQ(host.uiGeneration, generation);
    EXPECT_EQ(host.panelCount, 7);
    EXPECT_EQ(host.panelControlCount, 256);
}

// Each frame runs the next call in the script that owns the panel.
TEST_F(ScriptPanelTest, SetGetEnableAndClose)
{
    // The rows build on one another and have to keep their order: the read through 1.0 expects the
    // text set in the first row, and the close comes last. Setting a value that is already there
    // succeeds without a new generation; 10 equals 10.0 in this respect, but {2, 1} differs from
    // {1, 2}. Unknown windows and controls give nil and a reason instead of an error.
    const struct {
        const char* call;
        const char* printed;
        bool newGeneration;
    } cases[] = {
        {"ui.set(p, 'l', 'New')", "true", true},
        {"ui.set(p, 'l', 'New')", "true", false},
        {"ui.set(p, 's', 3), ui.get(p, 's')", "true\t3", true},
        {"ui.set(p, 'n', 10.0)", "true", true},
        {"ui.set(p, 'n', 10)", "true", false},
        {"ui.set(p, 'gr', {1, 2})", "true", true},
        {"ui.set(p, 'gr', {1, 2})", "true", false},
        {"ui.set(p, 'gr', {2, 1})", "true", true},
        {"ui.enable(p, 'g', false)", "true", true},
        {"ui.enable(p, 'g', false)", "true", false},
        {"ui.get(p, 'g')", "nil", false},
        {"ui.get(p, 'zz')", "nil\tUnknown panel control", false},
        {"ui.get(7, 'l')", "nil\tUnknown panel window", false},
        {"ui.set(0, 'l', 'x')", "nil\tUnknown panel window", false},
        {"ui.get(1.0, 'l')", "New", false},
        {"ui.on(p, function() end)", "true", false},
        {"ui.close(p), ui.get(p, 'l')", "true\tnil\tUnknown panel window", true},
    };
    // Wraps each call in its own function, so that the handler can run step i in frame i.
    QByteArray steps;
    for (const auto& c : cases)
        steps += QByteArray("function() print(") + c.call + ") end,";
    start(1, "p = ui.window('t', {{type='group', id='g', children={{type='label', id='l', text='Old'}}}, "
             "{type='select', id='s', items={'a', 'b', 'c'}}, {type='number', id='n', max=10}, "
             "{type='graph', id='gr'}}) "
             "local steps = {" + steps + "} local i = 0 "
             "emu.on('frame', function() i = i + 1 steps[i]() end)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const quint64 generation = host.uiGeneration;
        const QList<ScriptMessage> printed = frame();
        ASSERT_EQ(printed.size(), 1);
        EXPECT_EQ(printed[0].text, QLatin1String(c.printed));
        // Compares the generation across this one frame, so a step cannot hide behind a change
        // made by an earlier one.
        EXPECT_EQ(host.uiGeneration != generation, c.newGeneration);
    }
    EXPECT_EQ(host.panelCount, 0);
    EXPECT_EQ(host.panelControlCount, 0);
}

// Wrong types and values out of range raise an error and end the script, unlike unknown ids, which
// a script can test for.
TEST_F(ScriptPanelTest, ValueMisuseRaises)
{
    // A missing value and an explicit nil give different errors, so the number of arguments
    // matters and not just the value. For the three items of s, both 0 and 4 are out of range, as
    // items count from 1.
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"ui.set(p, 'g', 1)", "panel container has no value"},
        {"ui.set(p, 'l')", "panel value required"},
        {"ui.set(p, 'l', nil)", "expected a panel string"},
        {"ui.set(p, 's', 0)", "panel selection is outside its item list"},
        {"ui.set(p, 's', 4)", "panel selection is outside its item list"},
        {"ui.set(p, 's', 1.5)", "expected a panel integer"},
        {"ui.set(p, 'n', 11)", "panel number is outside its range"},
        {"ui.set(p, 'c', 1)", "boolean expected"},
        {"ui.get('1', 'l')", "expected a panel integer"},
        {"ui.get(p, 7)", "expected a panel string"},
        {"ui.get(p, string.rep('x', 65))", "panel string exceeds 64 bytes"},
        {"ui.enable(p, 'l', 1)", "boolean expected"},
        {"ui.on(p)", "bad argument #2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Starting script 1 again gives each case a new window, so the cases do not depend on one
        // another.
        const QString error = startError(1, QByteArray("p = ui.window('t', {{type='group', id='g'}, "
                                                       "{type='label', id='l'}, {type='checkbox', id='c'}, "
                                                       "{type='select', id='s', items={'a', 'b', 'c'}}, "
                                                       "{type='number', id='n', max=10}}) ")
                                                + c.call);
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
    }
}

TEST_F(ScriptPanelTest, AccessHooksReadButDoNotChangePanels)
{
    // The hook covers addresses 0 to 0xFF, and the event dispatched below lies at 0x10. The read
    // returns the value; set, window and close each return nil with a reason, so the hook goes on
    // to its last print.
    start(1, "p = ui.window('t', {{type='label', id='l', text='v'}}) "
             "memory.on(1, 'read', 0, 0xFF, function() print(ui.get(p, 'l'), ui.set(p, 'l', 'w')) "
             "print(ui.window('x', {})) print(ui.close(p)) end)");
    // Hooks have to be armed before an event is dispatched, and endAccessHookFrame closes the
    // frame before the messages are read.
    host.armAccessHooks(coreHost, 1);
    host.dispatchAccessEvent({0, 1, 2, 0x10, 0, 1});
    host.endAccessHookFrame();
    EXPECT_EQ(texts(host.takeMessages()),
              QStringList({QStringLiteral("v\tnil\tPanel update unavailable here"),
                           QStringLiteral("nil\tPanel creation unavailable here"),
                           QStringLiteral("nil\tPanel close unavailable here")}));
    EXPECT_EQ(host.panelCount, 1);
}

// Follows the two counters separately: the epoch moves with each timeline change, the generation
// only when there are panels to be affected.
TEST_F(ScriptPanelTest, TimelineChangesAndStopsMoveTheState)
{
    const ScriptUiState empty = host.collectPanelState();
    // There is no panel yet, so the epoch goes up by one and the generation stays.
    host.timelineChanged(false, 0);
    EXPECT_EQ(host.uiGeneration, empty.generation);
    EXPECT_EQ(host.uiEpoch, empty.epoch + 1);
    start(1, "ui.window('t', {})");
    const quint64 created = host.uiGeneration;
    // With a window open, the same call moves the generation as well. The stop below adds one more
    // step, hence created + 2.
    host.timelineChanged(false, 0);
    EXPECT_EQ(host.uiGeneration, created + 1);
    host.stopAll(QString());
    EXPECT_EQ(host.uiGeneration, created + 2);
    EXPECT_EQ(host.panelCount, 0);
    EXPECT_TRUE(host.collectPanelState().panels.isEmpty());
}

// The group is disabled, which also disables the button "inner" inside it. The handler prints the
// fields of the event and then the result of ui.set, so its line also shows that a panel may be
// changed from its own handler.
constexpr const char* kEventPanel =
    "p = ui.window('t', {{type='group', id='g', children={{type='button', id='inner', text='In'}}}, "
    "{type='button', id='b', text='Go'}, {type='checkbox', id='c'}, {type='number', id='n', max=10}, "
    "{type='text', id='t'}, {type='select', id='s', items={'a', 'b'}}, {type='label', id='l'}}) "
    "ui.enable(p, 'g', false) "
    "ui.on(p, function(e) print(e.window, e.event, e.control, e.value, ui.set(p, 'l', 'seen')) end)";

TEST_F(ScriptPanelTest, EventsThatFitReachTheHandler)
{
    start(1, kEventPanel);
    // The rows run in order against one panel. An event refused for its content still uses up its
    // sequence number: the click on "inner" moves lastSequence from 1 to 3. A repeated number, a
    // zero or an older epoch leaves it alone. A change to the value already held is refused, and a
    // number has to arrive as a double, so the int 4 fails where 4.5 passes.
    const struct {
        const char* name;
        qint32 kind;
        qint64 sequence;
        const char* control;
        QVariant value;
        bool staleEpoch;
        bool accepted;
        qint64 lastSequence;
        const char* printed;
    } cases[] = {
        {"click", ScriptUiEvent::Click, 1, "b", {}, false, true, 1, "1\tclick\tb\tGo\ttrue"},
        {"repeated sequence", ScriptUiEvent::Click, 1, "b", {}, false, false, 1, nullptr},
        {"older epoch", ScriptUiEvent::Click, 2, "b", {}, true, false, 1, nullptr},
        {"button in a disabled group", ScriptUiEvent::Click, 3, "inner", {}, false, false, 3, nullptr},
        {"click on a checkbox", ScriptUiEvent::Click, 4, "c", {}, false, false, 4, nullptr},
        {"checkbox to its value", ScriptUiEvent::Change, 5, "c", false, false, false, 5, nullptr},
        {"checkbox changed", ScriptUiEvent::Change, 6, "c", true, false, true, 6, "1\tchange\tc\ttrue\ttrue"},
        {"number above its range", ScriptUiEvent::Change, 7, "n", 10.5, false, false, 7, nullptr},
        {"number as an int", ScriptUiEvent::Change, 8, "n", 4, false, false, 8, nullptr},
        {"number", ScriptUiEvent::Change, 9, "n", 4.5, false, true, 9, "1\tchange\tn\t4.5\ttrue"},
        {"text of 1025 bytes", ScriptUiEvent::Change, 10, "t", QString(1025, QLatin1Char('x')), false, false, 10,
         nullptr},
        {"text", ScriptUiEvent::Change, 11, "t", QStringLiteral("\u00fcber"), false, true, 11,
         "1\tchange\tt\t\u00fcber\ttrue"},
        {"select out of its items", ScriptUiEvent::Change, 12, "s", 3, false, false, 12, nullptr},
        {"select", ScriptUiEvent::Change, 13, "s", 2, false, true, 13, "1\tchange\ts\t2\ttrue"},
        {"unknown control", ScriptUiEvent::Change, 14, "zz", 2, false, false, 14, nullptr},
        {"sequence 0", ScriptUiEvent::Click, 0, "b", {}, false, false, 14, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop, so that it takes the host's epoch at that moment.
        ScriptUiEvent made = event(c.kind, c.sequence, QString::fromLatin1(c.control), c.value);
        if (c.staleEpoch)
            made.epoch -= 1;
        EXPECT_EQ(deliver(made), c.accepted);
        const QStringList printed = texts(host.takeMessages());
        // A refused event must not reach the handler, so nothing may be printed for it.
        EXPECT_EQ(printed, c.printed ? QStringList({QString::fromUtf8(c.printed)}) : QStringList());
        EXPECT_EQ(host.collectPanelState().panels[0].lastEventSequence, c.lastSequence);
        // Moves the host to a new epoch. The later events are built with it and are still
        // accepted, while the panel keeps its last sequence number.
        if (c.staleEpoch)
            host.timelineChanged(false, 0);
    }
    EXPECT_EQ(control(QStringLiteral("n"))->value, QVariant(4.5));
    EXPECT_EQ(control(QStringLiteral("t"))->value, QVariant(QStringLiteral("\u00fcber")));
    // The handler's own ui.set has taken effect along with the changes made by the events.
    EXPECT_EQ(control(QStringLiteral("l"))->value, QVariant(QStringLiteral("seen")));

    // The id is right but the serial is not, as with an event meant for an earlier instance of the
    // script.
    ScriptUiEvent otherSerial = event(ScriptUiEvent::Click, 20, QStringLiteral("b"));
    otherSerial.scriptSerial += 1;
    EXPECT_FALSE(deliver(otherSerial));
    // While access hooks are armed, even a current event is refused.
    start(2, "memory.on(1, 'read', 0, 0, function() end)");
    host.armAccessHooks(coreHost, 1);
    EXPECT_FALSE(deliver(event(ScriptUiEvent::Click, 21, QStringLiteral("b"))));
    host.endAccessHookFrame();
    // Neither of the two refusals has used up a sequence number: the last one is still 14 from the
    // table, not 20 or 21.
    EXPECT_EQ(host.collectPanelState().panels[0].lastEventSequence, 14);
}

TEST_F(ScriptPanelTest, ClosingRemovesThePanelBeforeItsHandlerRuns)
{
    start(1, "a = ui.window('a', {}) b = ui.window('b', {}) "
             "ui.on(a, function(e) print(e.event, e.window, e.control, ui.get(a, 'x')) end)");
    start(2, "ui.window('c', {})");
    // The event names window 1, yet ui.get in the handler no longer finds it. e.control is nil
    // because a close concerns no control.
    EXPECT_TRUE(deliver(event(ScriptUiEvent::Close, 1, {}, {}, 1)));
    EXPECT_EQ(texts(host.takeMessages()), QStringList({QStringLiteral("close\t1\tnil\tnil\tUnknown panel window")}));
    // The sequence number is new, but the panel has already gone.
    EXPECT_FALSE(deliver(event(ScriptUiEvent::Close, 2, {}, {}, 1)));
    // A window without a handler can be closed too; the event is accepted and prints nothing.
    // Sequence 1 is valid again because each panel counts its own events.
    EXPECT_TRUE(deliver(event(ScriptUiEvent::Close, 1, {}, {}, 3, 2)));
    EXPECT_TRUE(host.takeMessages().isEmpty());
    // Window b of script 1 is the one left.
    EXPECT_EQ(host.panelCount, 1);

    start(3, "ui.on(ui.window('d', {}), function() error('boom') end)");
    // The event is accepted although the handler raises an error. The error ends script 3, and the
    // count returns to the one window of script 1.
    EXPECT_TRUE(deliver(event(ScriptUiEvent::Close, 1, {}, {}, 4, 3)));
    const QList<ScriptMessage> failed = host.takeMessages();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].kind, ScriptMessage::Error);
    EXPECT_TRUE(failed[0].text.contains(QLatin1String("boom")));
    EXPECT_EQ(host.findScript(3), nullptr);
    EXPECT_EQ(host.panelCount, 1);
}

// The close handler's reference is released once: the handlers registered
// after it keep registry slots of their own.
TEST_F(ScriptPanelTest, HandlersAfterACloseKeepTheirOwnReferences)
{
    // Window b and its handler are made while the close handler of a is still running, and c
    // follows in the next frame. luaL_ref hands out released slots again, so a second release of
    // a's reference could give b and c the same slot, and a click in b would then print "c".
    start(1, "local a = ui.window('a', {}) "
             "ui.on(a, function() b = ui.window('b', {{type='button', id='x'}}) "
             "ui.on(b, function() print('b') end) end) "
             "emu.on('frame', function() if not c then c = ui.window('c', {{type='button', id='x'}}) "
             "ui.on(c, function() print('c') end) end end)");
    EXPECT_TRUE(deliver(event(ScriptUiEvent::Close, 1, {}, {}, 1)));
    frame();
    // Both windows have a button named x, so the panel id alone decides which handler runs.
    EXPECT_TRUE(deliver(event(ScriptUiEvent::Click, 1, QStringLiteral("x"), {}, 2)));
    EXPECT_TRUE(deliver(event(ScriptUiEvent::Click, 1, QStringLiteral("x"), {}, 3)));
    EXPECT_EQ(texts(host.takeMessages()), QStringList({QStringLiteral("b"), QStringLiteral("c")}));
}

} // namespace
