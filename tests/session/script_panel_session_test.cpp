// Script panels through the session: the published panel state, and panel
// events from the GUI's side handed to the scripts by the run loop.
#include "script_api_fixture.h"

#include "platform/monotonic_clock.h"

namespace {

class ScriptPanelSessionTest : public ScriptApiTest {
protected:
    void SetUp() override
    {
        ScriptApiTest::SetUp();
        QObject::connect(session.get(), &EmulationSession::scriptUiReady, &context, [this] { ++uiReady; });
    }

    // A user event on the first published panel.
    ScriptUiEvent panelEvent(qint32 kind, qint64 sequence, const QString& control, QVariant value = {})
    {
        loop->scriptBridge.publish();
        const ScriptUiState state = session->takeScriptUiState();
        EXPECT_FALSE(state.panels.isEmpty());
        ScriptUiEvent event;
        if (state.panels.isEmpty())
            return event;
        event.scriptId = state.panels[0].scriptId;
        event.scriptSerial = state.panels[0].scriptSerial;
        event.panelId = state.panels[0].panelId;
        event.epoch = state.epoch;
        event.sequence = sequence;
        event.kind = kind;
        event.control = control;
        event.value = std::move(value);
        return event;
    }

    void stopAllScripts()
    {
        auto stop = std::make_shared<ScriptCommand>();
        stop->kind = ScriptCommand::StopAll;
        SessionCommand record;
        record.kind = CommandKind::Script;
        record.script = stop;
        loop->scriptBridge.executeCommand(record);
    }

    int uiReady = 0;
};

TEST_F(ScriptPanelSessionTest, PausedChangeRunsTheHandlerAndRepublishesTheFrame)
{
    start(1, "p = ui.window('Tools', {{type='checkbox', id='box'}}) "
             "ui.on(p, function(e) on = e.value print(e.control, e.value) end) "
             "emu.on('draw', function() if on then draw.rect(10, 20, 30, 40, 0xFF0000FF) end end)");
    runFrame();
    loop->paused = true;
    QImage frame;
    double aspect = 0;
    ScriptOverlayPointer overlay;
    session->latestFrame(frame, aspect);
    const quint64 shown = loop->coreHost.frameCounter;

    ASSERT_TRUE(session->postScriptUiEvent(panelEvent(ScriptUiEvent::Change, 1, QStringLiteral("box"), true)));
    loop->scriptBridge.dispatchPanelEvents();
    EXPECT_EQ(lines(), QStringList({QStringLiteral("box\ttrue")}));
    EXPECT_EQ(loop->coreHost.frameCounter, shown);
    ASSERT_TRUE(session->latestFrame(frame, aspect, nullptr, nullptr, &overlay));
    ASSERT_TRUE(overlay);
    ASSERT_EQ(overlay->items.size(), 1);
    EXPECT_EQ(overlay->items[0].kind, ScriptDrawItem::Rect);

    // The same value again calls nothing and republishes nothing.
    ASSERT_TRUE(session->postScriptUiEvent(panelEvent(ScriptUiEvent::Change, 2, QStringLiteral("box"), true)));
    loop->scriptBridge.dispatchPanelEvents();
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_FALSE(session->latestFrame(frame, aspect));
    EXPECT_EQ(loop->scriptHost.collectPanelState().panels[0].lastEventSequence, 2);
}

// A handler that raises ends its script, and the frame shown again carries
// none of that script's drawing.
TEST_F(ScriptPanelSessionTest, FailingHandlerTakesItsDrawingAlong)
{
    start(1, "p = ui.window('Tools', {{type='button', id='go', text='Go'}}) "
             "ui.on(p, function() error('broken tool') end) "
             "emu.on('draw', function() draw.rect(1, 2, 3, 4) end)");
    runFrame();
    loop->paused = true;
    loop->scriptBridge.notifyEvent(ScriptBridge::kDrawEvent);
    loop->publishCurrentFrame();
    QImage frame;
    double aspect = 0;
    ScriptOverlayPointer overlay;
    ASSERT_TRUE(session->latestFrame(frame, aspect, nullptr, nullptr, &overlay));
    ASSERT_TRUE(overlay);

    ASSERT_TRUE(session->postScriptUiEvent(panelEvent(ScriptUiEvent::Click, 1, QStringLiteral("go"))));
    loop->scriptBridge.dispatchPanelEvents();
    const QStringList errors = lines();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QLatin1String("broken tool")));
    EXPECT_FALSE(loop->scriptHost.hasActiveScripts());
    ASSERT_TRUE(session->latestFrame(frame, aspect, nullptr, nullptr, &overlay));
    EXPECT_FALSE(overlay);
    EXPECT_TRUE(session->takeScriptUiState().panels.isEmpty());
}

TEST_F(ScriptPanelSessionTest, FourEventsAPassAndNoneWithoutScripts)
{
    start(1, "p = ui.window('Tools', {{type='button', id='go', text='Go'}}) "
             "ui.on(p, function(e) print(e.event, e.value) end)");
    for (qint64 sequence = 1; sequence <= 6; ++sequence)
        ASSERT_TRUE(session->postScriptUiEvent(panelEvent(ScriptUiEvent::Click, sequence, QStringLiteral("go"))));
    loop->scriptBridge.dispatchPanelEvents();
    EXPECT_EQ(lines().size(), 4);
    loop->scriptBridge.dispatchPanelEvents();
    EXPECT_EQ(lines().size(), 2);

    // Without scripts the queue is emptied: another 64 fit in it.
    const ScriptUiEvent stale = panelEvent(ScriptUiEvent::Click, 7, QStringLiteral("go"));
    stopAllScripts();
    ScriptUiEvent next = stale;
    for (int i = 0; i < 64; ++i, ++next.sequence)
        ASSERT_TRUE(session->postScriptUiEvent(next));
    EXPECT_FALSE(session->postScriptUiEvent(next));
    loop->scriptBridge.publish();
    for (int i = 0; i < 64; ++i, ++next.sequence)
        ASSERT_TRUE(session->postScriptUiEvent(next)) << i;
}

// A value set every frame reaches the GUI at most every 50 ms while the
// script runs, and the script's end at once.
TEST_F(ScriptPanelSessionTest, PanelStateIsPublishedAtMostEvery50Milliseconds)
{
    start(1, "p = ui.window('Tools', {{type='number', id='n', max=1000000}}) n = 0 "
             "emu.on('frame', function() n = n + 1 ui.set(p, 'n', n) end)");
    ASSERT_EQ(uiReady, 1);
    // A publication happens between the clock reads before and after its
    // frame, so 50 ms between two needs at least 50 ms from the earlier
    // one's "before" to the later one's "after".
    struct Seen {
        qint64 before;
        qint64 after;
    };
    std::vector<Seen> published;
    quint64 generation = session->takeScriptUiState().generation;
    const qint64 begin = vc::platform::monotonicNanoseconds();
    while (vc::platform::monotonicNanoseconds() - begin < 180'000'000) {
        const qint64 before = vc::platform::monotonicNanoseconds();
        runFrame();
        const ScriptUiState state = session->takeScriptUiState();
        if (state.generation != generation) {
            generation = state.generation;
            published.push_back({before, vc::platform::monotonicNanoseconds()});
            EXPECT_EQ(state.panels.size(), 1);
        }
    }
    ASSERT_GE(published.size(), 2u);
    EXPECT_LE(published.size(), 4u);
    for (size_t i = 1; i < published.size(); ++i)
        EXPECT_GE(published[i].after - published[i - 1].before, 50'000'000);

    stopAllScripts();
    const ScriptUiState last = session->takeScriptUiState();
    EXPECT_NE(last.generation, generation);
    EXPECT_TRUE(last.panels.isEmpty());
}

} // namespace
