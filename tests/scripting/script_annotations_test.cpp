// Labels a script gives the CPU debugger: their arguments, contexts, limits,
// ids and what the host collects of them.
#include "tests/scripting/script_test_support.h"

namespace {

class ScriptAnnotationsTest : public ScriptHostFixture {
protected:
    // The first printed line or error of a start.
    QString outcome(qint64 id, const QByteArray& source)
    {
        // Running messages are skipped, so the first print or error decides; a script that gives
        // neither yields an empty string.
        for (const ScriptMessage& message : start(id, source)) {
            if (message.kind != ScriptMessage::Running)
                return message.text;
        }
        return QString();
    }
};

TEST_F(ScriptAnnotationsTest, LabelAddressesFollowTheirCpu)
{
    // All the cases run as script 1 on one host. The second label that succeeds gets id 2, so a
    // refused call uses up no id and a restart does not set the count back.
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"memory.label(1, 0xFFFFFF, 'top')", "1"},
        {"memory.label(1, 0x1000000, 'past')", "nil\tCPU or address unavailable"},
        // The SSP1601's program space ends at 0xFFFF whatever its address bits.
        {"memory.label(32, 0xFFFF, 'svp')", "2"},
        {"memory.label(32, 0x10000, 'svp')", "nil\tCPU or address unavailable"},
        {"memory.label(4, 0, 'sub')", "nil\tCPU or address unavailable"},
        {"memory.label(1, 0, 'peer', 1)", "nil\tCPU or address unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(outcome(1, QByteArray("print(") + c.call + ")"), QLatin1String(c.result));
    }
}

TEST_F(ScriptAnnotationsTest, NamesAreCheckedAndKeptUntrimmed)
{
    // The names are Lua source, so '\\t' reaches Lua as the escape for a tab and '\\127' as the
    // delete character. The number 12 is refused, although Lua would often turn a number into a
    // string. 129 characters are one more than the longest name accepted below.
    const struct {
        const char* name;
        const char* error;
    } refused[] = {
        {"''", "expected a nonempty name without control characters"},
        {"'   '", "expected a nonempty name without control characters"},
        {"'a\\tb'", "expected a nonempty name without control characters"},
        {"'\\tb'", "expected a nonempty name without control characters"},
        {"'a\\127'", "expected a nonempty name without control characters"},
        {"string.rep('n', 129)", "string is too long"},
        {"12", "string expected"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const QString error = outcome(1, QByteArray("memory.label(1, 0, ") + c.name + ")");
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
    }
    EXPECT_EQ(outcome(1, "print(memory.label(1, 16, ' Über ') ~= nil, "
                         "memory.label(1, 0, string.rep('n', 128)) ~= nil)"),
              QStringLiteral("true\ttrue"));
    const ScriptAnnotations collected = host.collectDebugAnnotations();
    // Only the two accepted labels are there, in the order of creation: address 16 comes before
    // address 0.
    ASSERT_EQ(collected.labels.size(), 2);
    EXPECT_EQ(collected.labels[0].name, QStringLiteral(" Über "));
    EXPECT_EQ(collected.labels[0].address, 16u);
    EXPECT_EQ(collected.labels[0].location, 0u);
}

// Only control context may change annotations: the main chunk, a ui
// handler and the "frame" handler. Rewind and draw handlers cannot print,
// so every handler keeps its answers for the frame handler to print.
TEST_F(ScriptAnnotationsTest, OtherHandlersAndAccessHooksAreRefused)
{
    // A refused call returns nil and a text, and select(2, ...) keeps the text. The frame handler
    // labels successfully itself, prints the collected answers and empties the list.
    start(1, "seen = {} "
             "emu.on('frame', function() print(memory.label(1, 0, 'f') ~= nil, table.concat(seen, ',')) seen = {} end) "
             "for _, e in ipairs({'reset', 'loadstate', 'rewind', 'draw', 'beforeframe'}) do "
             "  emu.on(e, function() seen[#seen + 1] = e .. ' ' .. select(2, memory.label(1, 0, 'x')) "
             "    .. ' / ' .. select(2, memory.unlabel(1)) end) end "
             "memory.on(1, 'read', 0, 0, function() "
             "  seen[#seen + 1] = 'hook ' .. select(2, memory.label(1, 0, 'h')) end)");
    // The events are sent in the same order as the names in the script, since the answers are
    // compared as one joined line.
    for (int kind : {ResetEvent, LoadStateEvent, RewindEvent, DrawEvent, BeforeFrameEvent})
        frame(kind);
    // The read hook is armed, given one access and closed before the frame event below, so that
    // its answer is already in the list when the frame handler prints it.
    host.armAccessHooks(coreHost, coreHost.frameCounter + 1);
    host.dispatchAccessEvent({0, 1, 2, 0, 0, 1});
    host.endAccessHookFrame();
    const QString refusal = QStringLiteral("Labels unavailable here / Annotation removal unavailable here");
    QStringList expected;
    for (const char* event : {"reset", "loadstate", "rewind", "draw", "beforeframe"})
        expected.append(QLatin1String(event) + QLatin1Char(' ') + refusal);
    expected.append(QStringLiteral("hook Labels unavailable here"));
    EXPECT_EQ(texts(frame(FrameEvent)), QStringList({QStringLiteral("true\t") + expected.join(QLatin1Char(','))}));
    // The one label is the frame handler's own; the refused calls have left nothing behind.
    EXPECT_EQ(host.collectDebugAnnotations().labels.size(), 1);
}

TEST_F(ScriptAnnotationsTest, LimitsPerScriptAndInAllScripts)
{
    // Adds labels until one is refused, then prints how many succeeded and the text of a further
    // refusal.
    const QByteArray fill = "local n = 0 while memory.label(1, n, 'l') do n = n + 1 end "
                            "print(n, select(2, memory.label(1, 0, 'l')))";
    EXPECT_EQ(outcome(1, fill), QStringLiteral("32\tLabel limit reached"));
    EXPECT_EQ(outcome(2, fill), QStringLiteral("32\tLabel limit reached"));
    EXPECT_EQ(outcome(3, fill), QStringLiteral("32\tLabel limit reached"));
    EXPECT_EQ(outcome(4, fill), QStringLiteral("32\tLabel limit reached"));
    // Four scripts with 32 labels each use up the 128 for all scripts, so the fifth gets none
    // although its own share is untouched.
    EXPECT_EQ(outcome(5, fill), QStringLiteral("0\tLabel limit reached"));
    EXPECT_EQ(host.annotations.labelCount, 128);

    // Stopping a script gives its share back; ids go on from the last one.
    host.startScript(command(2, {}, ScriptCommand::Stop), coreHost);
    host.takeMessages();
    EXPECT_EQ(host.annotations.labelCount, 96);
    // 128 labels were made, so the next id is 129; the ids of the stopped script are not given out
    // again.
    EXPECT_EQ(outcome(6, "print(memory.label(1, 0, 'again'))"), QStringLiteral("129"));

    // The last label id is 0x7FFFFFFF: the watch range is never reached.
    host.annotations.lastLabelId = 0x7FFFFFFE;
    EXPECT_EQ(outcome(6, "print(memory.label(1, 0, 'last'), select(2, memory.label(1, 0, 'past')))"),
              QStringLiteral("2147483647\tLabel limit reached"));
}

TEST_F(ScriptAnnotationsTest, IdsAreRemovedOnlyByTheirScript)
{
    // The frame handler removes the same label twice in one print: the first call gives true, the
    // second nil and the error text.
    EXPECT_EQ(outcome(1, "a = memory.label(1, 4, 'a') b = memory.label(2, 8, 'b') print(a, b) "
                         "emu.on('frame', function() print(memory.unlabel(a), memory.unlabel(a)) end)"),
              QStringLiteral("1\t2"));
    // Only the first printed line is compared, the refused removal of another script's label. That
    // unwatch does not remove a label is seen further down, where id 3 is still collected.
    EXPECT_EQ(outcome(2, "c = memory.label(1, 12, 'c') print(memory.unlabel(1)) print(memory.unwatch(c))"),
              QStringLiteral("nil\tUnknown annotation"));
    const quint64 generation = host.annotationGeneration;
    EXPECT_EQ(texts(frame()), QStringList({QStringLiteral("true\tnil\tUnknown annotation")}));
    // Two removals were tried and one succeeded, so the generation rises by exactly one: a refused
    // removal is no change.
    EXPECT_EQ(host.annotationGeneration, generation + 1);

    // Script order first, then creation order.
    const ScriptAnnotations collected = host.collectDebugAnnotations();
    QList<quint32> ids;
    for (const ScriptLabel& label : collected.labels)
        ids.append(label.id);
    // Label 1 was removed by its owner; 2 belongs to script 1 and 3 to script 2.
    EXPECT_EQ(ids, QList<quint32>({2, 3}));
    EXPECT_EQ(collected.labels[0].cpu, 2u);
    EXPECT_TRUE(collected.watches.isEmpty());

    host.stopAll(QString());
    // Stopping the scripts changes the labels too and has to show in the generation; by how much
    // is left open.
    EXPECT_GT(host.annotationGeneration, generation + 1);
    EXPECT_TRUE(host.collectDebugAnnotations().labels.isEmpty());
    EXPECT_EQ(host.annotations.labelCount, 0);
}

} // namespace
