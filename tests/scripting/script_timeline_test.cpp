// Timeline values through the timeline table and the host's blob: saves,
// restores with their status, and the blob reader's refusals.
#include "tests/scripting/script_test_support.h"

namespace {

class ScriptTimelineTest : public ScriptHostFixture {
protected:
    // Raises one event and keeps only the message texts. Unlike the base fixture's frame(), it
    // advances the frame counter before the event, so the event already carries the new number.
    QStringList run(int kind)
    {
        ++coreHost.frameCounter;
        host.collectOverlays(kind, coreHost, coreHost.frameCounter, 0);
        return texts(host.takeMessages());
    }
};

// Each frame event adds one to step and stores the table back; the loadstate handler only reads.
// Both print the status and the step, which arrive as one text joined by a tab, such as
// "current\t1" after the first frame.
const QByteArray kScript = "timeline.define('route', 1, {step = 0}) "
                           "emu.on('frame', function() local v = timeline.get() v.step = v.step + 1 timeline.set(v) "
                           "print(timeline.status(), v.step) end) "
                           "emu.on('loadstate', function() print(timeline.status(), timeline.get().step) end)";

TEST_F(ScriptTimelineTest, ValuesFollowSavedBlobsWithTheirStatus)
{
    // With nothing declared the blob is empty, and an empty blob is also accepted by a restore.
    EXPECT_EQ(host.saveTimeline(), QByteArray()) << "no entries";
    EXPECT_TRUE(host.restoreTimeline(QByteArray()));
    start(1, kScript);
    EXPECT_EQ(run(FrameEvent), QStringList({QStringLiteral("current\t1")}));
    const QByteArray saved = host.saveTimeline();
    ASSERT_TRUE(saved.startsWith("VCLT"));
    // Unchanged: the same shared bytes.
    EXPECT_EQ(host.saveTimeline().constData(), saved.constData());
    // Two more frames take step from 1 to 3, so the 1 printed after the restore can only come from
    // the blob.
    run(FrameEvent);
    run(FrameEvent);
    ASSERT_TRUE(host.restoreTimeline(saved));
    EXPECT_EQ(run(LoadStateEvent), QStringList({QStringLiteral("restored\t1")}));
    // A blob older than the script.
    ASSERT_TRUE(host.restoreTimeline(QByteArray()));
    // With no entry for this script in the blob, the value falls back to the one given to define,
    // here step 0, and not to the last value that was set.
    EXPECT_EQ(run(LoadStateEvent), QStringList({QStringLiteral("missing\t0")}));
    host.timelineResetStatus();
    EXPECT_EQ(run(LoadStateEvent), QStringList({QStringLiteral("reset\t0")}));

    // One byte of source changed: the value is incompatible.
    QByteArray changed = kScript;
    // The replacement has the same length, and the ID and schema version stay as they were, so the
    // source text is all that differs from the script that made the blob.
    changed.replace("step = 0", "step = 5");
    start(1, changed);
    // The restore still returns true: a value that does not fit its script is reported through
    // timeline.status(), not as a refused blob. The script then sees its own initial step, 5.
    ASSERT_TRUE(host.restoreTimeline(saved));
    EXPECT_EQ(run(LoadStateEvent), QStringList({QStringLiteral("incompatible\t5")}));
    host.stopAll(QString());
    host.takeMessages();
    EXPECT_EQ(host.saveTimeline(), QByteArray()) << "the last declaring script stopped";
}

TEST_F(ScriptTimelineTest, TableRefusalsAndErrors)
{
    // Script 1 keeps running and holds the ID 'shared', which makes the first define of script 2
    // fail.
    start(1, "timeline.define('shared', 1, nil)");
    // A refused define leaves script 2 undeclared, so get still reports an error and a define with
    // another ID succeeds. That success uses up its single declaration. An explicit nil is a real
    // value: get then gives nil with no error text. Seven prints give seven texts; the last, empty
    // one is a further message without text.
    EXPECT_EQ(texts(start(2, "print(timeline.define('shared', 1, 1)) print(timeline.get()) "
                             "print(timeline.define('own', 2, nil)) print(timeline.define('again', 1, 1)) "
                             "print(timeline.get()) print(timeline.set(nil)) print(timeline.get())")),
              QStringList({QStringLiteral("nil\tTimeline ID already in use"),
                           QStringLiteral("nil\tTimeline data has not been declared"), QStringLiteral("true"),
                           QStringLiteral("nil\tTimeline data already declared"), QStringLiteral("nil"),
                           QStringLiteral("true"), QStringLiteral("nil"), QString()}));
    // Inside a reset handler both set and define are refused, although the same script could
    // define at startup and a frame handler may set.
    start(3, "timeline.define('late', 1, 0) emu.on('reset', function() print(timeline.set(1)) "
             "print(timeline.define('x', 1, 1)) end)");
    EXPECT_EQ(run(ResetEvent), QStringList({QStringLiteral("nil\tTimeline update unavailable here"),
                                            QStringLiteral("nil\tTimeline definition is only available at startup")}));
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"timeline.define('a', 1)", "expected a value or explicit nil"},
        {"timeline.define('\\1', 1, 1)", "expected 1 to 64 printable ASCII bytes"},
        {"timeline.define('a', 1.5, 1)", "expected an integer schema version"},
        {"timeline.define('a', 0, 1)", "schema version out of range"},
        {"timeline.define('a', 1, print)", "Unsupported timeline value type"},
        {"timeline.define('a', 1, 1) timeline.set()", "expected a value or explicit nil"},
    };
    // Each case reuses script ID 4 and looks for the error as a part of the first message, so text
    // around it does not matter. The first and last cases show that a left out argument differs
    // from an explicit nil. '\\1' reaches Lua as the single byte 1, which is not printable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const QStringList messages = texts(start(4, c.source));
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.first().contains(QLatin1String(c.error))) << messages.first().toStdString();
    }
}

TEST_F(ScriptTimelineTest, InvalidBlobsChangeNothing)
{
    start(1, "timeline.define('id', 1, 7) emu.on('loadstate', function() print(timeline.status()) end)");
    const QByteArray good = host.saveTimeline();
    ASSERT_TRUE(host.isTimelineBlobValid(good));
    const auto withByte = [&good](int index, char value) {
        QByteArray bytes = good;
        bytes[index] = value;
        return bytes;
    };
    // Keeps everything before the value: 6 header bytes (the tag, format version and count), the
    // ID's length byte, the 2 bytes of "id", 32 further bytes and a 4-byte schema version. The
    // version therefore starts at offset 41, the byte changed above.
    QByteArray longValue = good.left(6 + 1 + 2 + 32 + 4);
    // The value's length is stored low byte first: 01 40 is 0x4001, or 16385, one more than 16
    // KiB.
    longValue += QByteArray::fromHex("0140") + QByteArray(16385, '\0');
    const QByteArray invalid[] = {
        withByte(5, 0),                      // count 0
        withByte(4, 2),                      // format version 2
        withByte(6 + 1 + 2 + 32, 0),         // schema version 0 (low byte of 1)
        good + QByteArray(1, '\0'),          // trailing byte
        longValue,                           // a value of 16385 bytes
        QByteArray("VCLT\x01\x01\x41") + QByteArray(65, 'a'),
    };
    for (const QByteArray& blob : invalid) {
        EXPECT_FALSE(host.isTimelineBlobValid(blob));
        EXPECT_FALSE(host.restoreTimeline(blob));
    }
    // After all the refusals the status is still "current"; an accepted restore would have changed
    // it, as in the first test.
    EXPECT_EQ(run(LoadStateEvent), QStringList({QStringLiteral("current")}));
}

} // namespace
