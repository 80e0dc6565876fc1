// The emu table on a console without a core: handler slots, the controls
// pause, reset and frame advance queue, and where each is refused.
#include "tests/scripting/script_test_support.h"
#include "ui/lua_api_hints.h"

namespace {

class ScriptEmuTest : public ScriptHostFixture {
protected:
    // One emulated frame: the counter moves, then the frame pass runs.
    QStringList advance(int kind = FrameEvent)
    {
        // Handlers must see the number of the frame that just ran, so the counter moves before the
        // pass.
        ++coreHost.frameCounter;
        host.collectOverlays(kind, coreHost, coreHost.frameCounter, 0);
        return texts(host.takeMessages());
    }

    std::vector<ScriptControl> controls() { return host.takeControls(); }
};

// The editor's API hints name every field of every table a script is given.
TEST_F(ScriptEmuTest, EveryFieldOfTheApiTablesHasAHint)
{
    // The script walks the live tables with pairs, so a function added to one of them fails this
    // test until it has a hint. Sorting makes the printed line independent of the table order.
    QStringList printed = texts(start(1, R"(
        local tables = {emu = emu, input = input, savestate = savestate, memory = memory, draw = draw,
                        movie = movie, timeline = timeline, storage = storage, ui = ui}
        local names = {}
        for table_name, fields in pairs(tables) do
            for field in pairs(fields) do names[#names + 1] = table_name .. '.' .. field end
        end
        table.sort(names)
        print(table.concat(names, ' '))
    )"));
    // A start also reports a message with empty text; without it only the printed line is left, or
    // the error in its place.
    printed.removeAll(QString());
    ASSERT_EQ(printed.size(), 1) << printed.join(QLatin1Char('\n')).toStdString();
    const QStringList names = printed.first().split(QLatin1Char(' '));
    // Guards against an empty or shortened list, with which the loop below would pass without
    // checking much.
    EXPECT_GT(names.size(), 60) << printed.first().toStdString();
    QStringList hinted;
    // A hint is cut at its first bracket and then at its first space, so a hint of the form a.b(c)
    // d leaves a.b.
    for (const QString& hint : luaApiHints())
        hinted.append(hint.section(QLatin1Char('('), 0, 0).section(QLatin1Char(' '), 0, 0));
    for (const QString& name : names)
        EXPECT_TRUE(hinted.contains(name)) << name.toStdString();
}

TEST_F(ScriptEmuTest, FrameAdvanceReturnsTrueOneFrameLater)
{
    // A counter that starts above zero shows that the script sees a difference of frames, not an
    // absolute number.
    coreHost.frameCounter = 40;
    // The main chunk is suspended inside frameadvance before print gets its arguments, so the
    // start reports only its empty message.
    EXPECT_EQ(texts(start(1, "local f = emu.framecount() print(emu.frameadvance(), emu.framecount() - f)")),
              QStringList({QString()}));
    const std::vector<ScriptControl> queued = controls();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].kind, ScriptControl::FrameAdvance);
    // The frame pass resumes the chunk: the call returns true and the count is 41 - 40 = 1.
    EXPECT_EQ(advance(), QStringList({QStringLiteral("true\t1")}));
    // The main chunk has ended; later frames run no more of it.
    EXPECT_EQ(advance(), QStringList());
    // A script outlives its main chunk.
    EXPECT_TRUE(host.hasActiveScripts());
}

TEST_F(ScriptEmuTest, FrameAdvanceOutsideTheTopLevelIsRefused)
{
    const char* refused = "frameadvance is only available from the top-level script";
    // A handler gets nil and a message, not an error, so the script could go on.
    start(1, "emu.on('frame', function() print(emu.frameadvance()) end)");
    EXPECT_EQ(advance(), QStringList({QStringLiteral("nil\t%1").arg(QLatin1String(refused))}));
    // A sort comparator runs inside a wrapped library call, which cannot yield.
    EXPECT_EQ(texts(start(2, "local m table.sort({3, 1, 2}, function(a, b) local _ _, m = emu.frameadvance() "
                             "return a < b end) print(m)"))
                  .first(),
              QLatin1String(refused));
    // In this context even the main chunk is refused, with a different text.
    host.setContext(true, false, true, true, true);
    EXPECT_EQ(texts(start(3, "print(emu.frameadvance())")).first(),
              QStringLiteral("nil\tFrame advance unavailable here"));
}

TEST_F(ScriptEmuTest, TimelineChangeStopsAWaitingScriptButNotTheOneThatCausedIt)
{
    // Both scripts are left suspended in frameadvance, so either could be stopped by the change.
    start(1, "emu.frameadvance() print('resumed')");
    start(2, "emu.frameadvance() print('resumed')");
    // The script that caused the change is named by the serial of its instance, not by its script
    // id.
    host.timelineChanged(false, host.findScript(2)->serial);
    const QList<ScriptMessage> stopped = host.takeMessages();
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_EQ(stopped[0].scriptId, 1u);
    EXPECT_EQ(stopped[0].kind, ScriptMessage::Stopped);
    EXPECT_EQ(stopped[0].text, QStringLiteral("Frame advance interrupted by a timeline change"));
    // Script 2 is still waiting and resumes with the next frame; script 1 prints nothing more.
    EXPECT_EQ(advance(), QStringList({QStringLiteral("resumed")}));
}

TEST_F(ScriptEmuTest, PauseAndResetQueueTheirFlag)
{
    // Without an argument pause means true and reset means false. The assert calls turn a refusal,
    // which returns nil, into a script error.
    start(1, "assert(emu.pause()) assert(emu.pause(false)) assert(emu.reset()) assert(emu.reset(true))");
    const std::vector<ScriptControl> queued = controls();
    ASSERT_EQ(queued.size(), 4u);
    // Requests must come out in the order of the calls, each with the id of its script.
    const std::pair<qint32, bool> expected[] = {{ScriptControl::Pause, true},
                                                {ScriptControl::Pause, false},
                                                {ScriptControl::Reset, false},
                                                {ScriptControl::Reset, true}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(queued[i].kind, expected[i].first);
        EXPECT_EQ(queued[i].flag, expected[i].second);
        EXPECT_EQ(queued[i].scriptId, 1u);
    }
    // Lua would count 1 as true, but the flag accepts only a real boolean.
    EXPECT_TRUE(texts(start(2, "emu.pause(1)")).first().contains(QLatin1String("boolean expected")));

    // A reset handler is outside the control context; a full queue refuses.
    start(3, "emu.on('reset', function() print(emu.pause()) print(emu.reset()) end)");
    EXPECT_EQ(advance(ResetEvent), QStringList({QStringLiteral("nil\tPause control unavailable here"),
                                               QStringLiteral("nil\tReset control unavailable here")}));
    // 32 requests fill the queue and the 33rd is refused with nil and a message.
    EXPECT_EQ(texts(start(4, "for i = 1, 32 do emu.pause() end print(emu.pause())")).first(),
              QStringLiteral("nil\tControl queue is full"));
    // Takes out the queued requests, so the refusal below comes from the context and not from a
    // full queue.
    controls();
    host.setContext(true, false, true, true, true);
    EXPECT_EQ(texts(start(5, "print(emu.reset())")).first(), QStringLiteral("nil\tReset control unavailable here"));
}

TEST_F(ScriptEmuTest, HandlerSlotsAndTheEventTable)
{
    // An event has one handler slot per script: the second call replaces the first handler, and
    // 'first' is never printed.
    start(1, "emu.on('reset', function(e) print('first') end) "
             "emu.on('reset', function(e) print(e.event, e.frame, e.instance) end)");
    coreHost.frameCounter = 7;
    // The pass moves the counter from 7 to 8 before the handler reads e.frame.
    EXPECT_EQ(advance(ResetEvent), QStringList({QStringLiteral("reset\t8\t0")}));
    // An explicit nil clears the slot, so only script 1 answers the next reset.
    start(2, "emu.on('reset', function() print('x') end) emu.on('reset', nil)");
    EXPECT_EQ(advance(ResetEvent), QStringList({QStringLiteral("reset\t9\t0")}));
    // Event names are case-sensitive. Leaving the handler out is an error, unlike passing nil.
    EXPECT_TRUE(texts(start(3, "emu.on('Frame', print)")).first().contains(QLatin1String("unknown event")));
    EXPECT_TRUE(texts(start(4, "emu.on('frame')")).first().contains(QLatin1String("bad argument #2")));
}

TEST_F(ScriptEmuTest, LaggedNeedsACompletedFrameAndCoreSupport)
{
    const QString refused = QStringLiteral("nil\tInput-poll metrics require a supported completed frame");
    // The main chunk runs before any frame has been completed.
    EXPECT_EQ(texts(start(1, "print(emu.lagged())")).first(), refused);
    // The host without a core cannot answer the query.
    start(2, "emu.on('frame', function() print(emu.lagged()) end)");
    EXPECT_EQ(advance(), QStringList({refused}));
    EXPECT_EQ(texts(start(3, "print(emu.instances(), emu.fps() >= 0)")).first(), QStringLiteral("1\ttrue"));
}

} // namespace
