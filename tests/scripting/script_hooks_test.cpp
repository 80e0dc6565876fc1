/*
 * Feeds hand-made CPU accesses and input overrides to a script host and checks what the scripts
 * report and what reaches the input. Scripts register hooks with memory.on; armAccessHooks then
 * opens a frame, dispatchAccessEvent runs the matching handlers and endAccessHookFrame closes it,
 * which is also when a failed script is removed. Printed text and errors are collected through
 * takeMessages, which each check reads before the next step adds more. The last test writes
 * overrides straight into the script instances and lets runBeforeFrame merge them into a
 * MovieInput.
 */
#include "tests/scripting/script_test_support.h"

namespace {

using ScriptHooksTest = ScriptHostFixture;

// Gives the text of the first message. An empty list yields an empty string, so a missing message
// fails the comparison instead of reading past the end.
QString lastText(const QList<ScriptMessage>& messages)
{
    return messages.isEmpty() ? QString() : messages.first().text;
}

TEST_F(ScriptHooksTest, HookRangesAndRefusals)
{
    struct Case {
        const char* call;
        const char* result;
    };
    // The address limit depends on the access kind: on CPU 32, 0x10000 is refused for exec but
    // accepted for read, which returns the hook id 1.
    const Case cases[] = {
        {"memory.on(32, 'exec', 0, 0x10000, function() end)", "nil\tAddress outside CPU event range"},
        {"memory.on(32, 'read', 0, 0x10000, function() end)", "1"},
        {"memory.on(1, 'read', 0, 0x1000000, function() end)", "nil\tAddress outside CPU event range"},
        {"memory.on(4, 'read', 0, 0, function() end)", "nil\tCPU or access event unavailable"},
        {"memory.on(1, 'read', 0, 0, function() end, 1)", "nil\tCPU or access event unavailable"},
        {"memory.off(99)", "nil\tUnknown access hook"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(lastText(start(1, QByteArray("print(") + c.call + ")")), QLatin1String(c.result));
    }
    // An unknown kind and a reversed range raise a script error, unlike the refusals above, which
    // return nil and a message.
    const QList<ScriptMessage> kind = start(1, "memory.on(1, 'fetch', 0, 0, function() end)");
    EXPECT_TRUE(lastText(kind).contains(QLatin1String("expected 'exec', 'read' or 'write'")));
    const QList<ScriptMessage> order = start(1, "memory.on(1, 'read', 5, 4, function() end)");
    EXPECT_TRUE(lastText(order).contains(QLatin1String("range end precedes its start")));
}

TEST_F(ScriptHooksTest, WrappingAccessMatchesFromZero)
{
    start(1, "memory.on(1, 'read', 0, 3, function(e) print(e.event, e.address, e.size, e.frame) end)");
    ASSERT_EQ(host.collectCpuHooks().size(), 1u);
    host.armAccessHooks(coreHost, 7);
    // Two bytes from 0xFFFFFF cover that address and, after the wrap, address 0, which lies in the
    // hooked range 0 to 3. The next event misses the range and the last one is on another CPU.
    host.dispatchAccessEvent({0, 1, 2, 0xFFFFFF, 0, 2});
    host.dispatchAccessEvent({0, 1, 2, 0x10, 0, 1});
    host.dispatchAccessEvent({0, 2, 2, 0x0, 0, 1});
    host.endAccessHookFrame();
    const QList<ScriptMessage> messages = host.takeMessages();
    ASSERT_EQ(messages.size(), 1);
    // The handler gets the start of the access, 0xFFFFFF = 16777215, not the byte that matched,
    // and the frame number given when arming.
    EXPECT_EQ(messages[0].text, QStringLiteral("read\t16777215\t2\t7"));
}

TEST_F(ScriptHooksTest, ThirtyThirdCallIsCutOffAndWarnedOnce)
{
    start(1, "n = 0 memory.on(1, 'exec', 0, 0xFF, function() n = n + 1 end) "
             "emu.on('frame', function() local s = memory.hookstats() print(n, s.callbacks, s.truncated) end)");
    for (int round = 0; round < 2; ++round) {
        host.armAccessHooks(coreHost, coreHost.frameCounter + 1);
        // All 40 addresses lie in the hooked range, so only the limit of 32 calls can stop the
        // handler.
        for (int i = 0; i < 40; ++i)
            host.dispatchAccessEvent({0, 1, 1, quint32(i), 0, 2});
        host.endAccessHookFrame();
        const QList<ScriptMessage> warning = host.takeMessages();
        EXPECT_EQ(warning.size(), round == 0 ? 1 : 0);
        const QList<ScriptMessage> stats = frame();
        ASSERT_EQ(stats.size(), 1);
        // n grows over the frames, 32 and then 64, while the callback count starts again with each
        // one.
        EXPECT_EQ(stats[0].text, QStringLiteral("%1\t32\ttrue").arg(32 * (round + 1)));
    }
}

TEST_F(ScriptHooksTest, RaisingHookIsReportedAtOnceAndRemovedAtFrameEnd)
{
    start(1, "memory.on(1, 'write', 0, 0xFF, function() error('boom') end)");
    start(2, "memory.on(1, 'write', 0, 0xFF, function() print('second') end)");
    host.takeMessages();
    host.armAccessHooks(coreHost, 1);
    host.dispatchAccessEvent({0, 1, 4, 4, 0, 1});
    const QList<ScriptMessage> messages = host.takeMessages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].kind, ScriptMessage::Error);
    // The script stays until the frame ends, but its hook is not run again: the second event
    // brings only the print of script 2.
    EXPECT_NE(host.findScript(1), nullptr);
    host.dispatchAccessEvent({0, 1, 4, 4, 0, 1});
    EXPECT_EQ(host.takeMessages().size(), 1);
    host.endAccessHookFrame();
    EXPECT_EQ(host.findScript(1), nullptr);
    EXPECT_EQ(host.hookCount, 1);
}

TEST_F(ScriptHooksTest, OverridesMergeInScriptOrder)
{
    start(1, "");
    start(2, "");
    ports[0] = 1;
    ports[10] = 3;
    ScriptInstance* first = host.findScript(1);
    ScriptInstance* second = host.findScript(2);
    // The second field selects bits and the third gives their values. Script 1 sets bits 0 and 1,
    // then script 2 clears bit 1, so 0x0003 becomes 0x0001; merged the other way round it would
    // stay 0x0003.
    first->players[0] = {1, 0x0003, 0x0003, 0, 0};
    second->players[0] = {1, 0x0002, 0x0000, 0, 0};
    second->players[1] = {1, 0x0001, 0x0001, 0, 0};
    second->players[3] = {0, 0x0010, 0x0010, 0xFF, 0x12};
    MovieInput input;
    host.runBeforeFrame(coreHost, 0, input);
    EXPECT_EQ(input.buttons[0], 0x0001);
    EXPECT_EQ(input.buttons[1], 0x0000);
    EXPECT_EQ(input.buttons[3], 0x0010);

    coreHost.picoProfile = 1;
    first->pico.mask[1] = 0xFF;
    first->pico.values[1] = 5;
    first->pico.mask[4] = 0xFF;
    first->pico.values[4] = 9;
    MovieInput pico;
    host.runBeforeFrame(coreHost, 0, pico);
    EXPECT_EQ(pico.extension[1], 5);
    EXPECT_EQ(pico.extension[4], 9);
    // A fresh input shows what lasts: extension byte 1 applied to one frame only, while byte 4 is
    // still overridden.
    MovieInput next;
    host.runBeforeFrame(coreHost, 1, next);
    EXPECT_EQ(next.extension[1], 0);
    EXPECT_EQ(next.extension[4], 9);

    start(3, "emu.on('beforeframe', function() error('no') end)");
    // An error in the beforeframe handler discards this override in the same frame and removes the
    // script.
    host.findScript(3)->players[2] = {0, 1, 1, 0, 0};
    MovieInput failing;
    host.runBeforeFrame(coreHost, 2, failing);
    EXPECT_EQ(failing.buttons[2], 0);
    EXPECT_EQ(host.findScript(3), nullptr);
}

} // namespace
