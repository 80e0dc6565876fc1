// Save objects against a test capture function: handles, the capture per
// boundary, the shared byte limit and queued restores.
#include "tests/scripting/script_test_support.h"

namespace {

// Fixture that gives the host a capture function of its own, so a test sets the snapshot size
// through captureBytes and counts the calls through captures. advance() plays one frame and
// returns what the handlers printed.
class ScriptSavestateTest : public ScriptHostFixture {
protected:
    ScriptSavestateTest()
    {
        ScriptContext context;
        // The function reads captureBytes when it is called, so a test can change the size between
        // two captures without applying the context again.
        context.captureState = [this](qint64 limit, QString* error) {
            ++captures;
            if (captureBytes > limit) {
                *error = QStringLiteral("Temporary save memory limit exceeded");
                return QByteArray();
            }
            // One shared block, so that a 32 MiB capture fits the handler's time.
            if (blob.size() != captureBytes)
                blob = QByteArray(captureBytes, 's');
            // QByteArray shares its block between copies, so two snapshots of 32 MiB need the
            // memory of one here, while snapshotBytes() still counts both.
            return blob;
        };
        host.applyContext(std::move(context));
        host.setContext(true, true, true, true, true);
    }

    // The counter goes up before the handlers run, which makes each call a new boundary with its
    // own allowance of one capture.
    QStringList advance(int kind = FrameEvent)
    {
        ++coreHost.frameCounter;
        host.collectOverlays(kind, coreHost, coreHost.frameCounter, 0);
        return texts(host.takeMessages());
    }

    qint64 captureBytes = 64;
    QByteArray blob;
    int captures = 0;
};

// Eight objects are the limit. Freeing 3 makes room, yet the next handle is 9, so an old copy of
// handle 3 cannot reach the new object. Handle 4 exists but was never saved to, and gets the same
// answer as 0.
TEST_F(ScriptSavestateTest, HandlesCountUpAndFreedSlotsAreReused)
{
    EXPECT_EQ(texts(start(1, "local t = {} for i = 1, 8 do t[i] = savestate.create() end "
                             "print(table.concat(t, ' ')) print(savestate.create()) "
                             "print(savestate.free(3)) print(savestate.free(3)) print(savestate.create()) "
                             "print(savestate.load(4)) print(savestate.load(0))")),
              QStringList({QStringLiteral("1 2 3 4 5 6 7 8"), QStringLiteral("nil\tSave object limit reached"),
                           QStringLiteral("true"), QStringLiteral("nil\tUnknown save object"), QStringLiteral("9"),
                           QStringLiteral("nil\tSave object is empty or unknown"),
                           QStringLiteral("nil\tSave object is empty or unknown"), QString()}));
}

TEST_F(ScriptSavestateTest, OneCapturePerBoundaryAndQueuedRestoreSharesTheSnapshot)
{
    start(1, "a = savestate.create() b = savestate.create() "
             "emu.on('frame', function() print(savestate.save(a)) print(savestate.save(b)) "
             "print(savestate.load(a)) end)");
    EXPECT_EQ(advance(), QStringList({QStringLiteral("true"),
                                      QStringLiteral("nil\tOnly one capture per script at this boundary"),
                                      QStringLiteral("true")}));
    EXPECT_EQ(captures, 1);
    std::vector<ScriptControl> controls = host.takeControls();
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].kind, ScriptControl::RestoreSave);
    ASSERT_TRUE(controls[0].payload);
    EXPECT_EQ(controls[0].payload->size(), 64);
    // The object and the queued restore hold the same payload, which counts once.
    EXPECT_EQ(host.snapshotBytes(), 64);
    // The next frame is a new boundary; the replaced snapshot leaves the
    // total once the queued restore lets it go too.
    advance();
    // The second frame gave the object a new snapshot of 64 bytes, while the local controls vector
    // still keeps the first one alive: 64 + 64 = 128.
    EXPECT_EQ(host.snapshotBytes(), 128);
    controls.clear();
    host.takeControls();
    EXPECT_EQ(host.snapshotBytes(), 64);

    // Invalidated requests leave the objects allocated but empty.
    host.invalidateSaveRequests();
    EXPECT_EQ(host.snapshotBytes(), 0);
    host.findScript(1)->handlers[FrameEvent] = -2;
    EXPECT_EQ(texts(start(2, "print(savestate.load(1))")).first(),
              QStringLiteral("nil\tSave object is empty or unknown"));
}

TEST_F(ScriptSavestateTest, SixtyFourMebibytesInAllAreTheLimit)
{
    // 0x2000000 bytes are 32 MiB, so the two scripts' saves reach 64 MiB exactly and a third is
    // refused.
    captureBytes = 0x2000000;
    blob = QByteArray(captureBytes, 's');
    start(1, "h = savestate.create() print(savestate.save(h))");
    start(2, "h = savestate.create() print(savestate.save(h)) "
             "emu.on('frame', function() print(savestate.save(savestate.create())) end)");
    EXPECT_EQ(host.snapshotBytes(), 0x4000000);
    EXPECT_EQ(advance(), QStringList({QStringLiteral("nil\tScript snapshot byte limit reached")}));
    // Starting script 1 again with an empty source drops its snapshot, and the next save of script
    // 2 fits.
    start(1, "");
    EXPECT_EQ(host.snapshotBytes(), 0x2000000);
    EXPECT_EQ(advance(), QStringList({QStringLiteral("true")}));
    // A capture function's own refusal comes back as its text.
    start(2, "");
    // One byte above 32 MiB is refused although no snapshot is held any more, so a single capture
    // has a lower limit than the total.
    captureBytes = 0x2000001;
    EXPECT_EQ(texts(start(3, "print(savestate.save(savestate.create()))")).first(),
              QStringLiteral("nil\tTemporary save memory limit exceeded"));
}

TEST_F(ScriptSavestateTest, RefusedOutsideTheControlContext)
{
    start(1, "emu.on('beforeframe', function() print(savestate.create()) end)");
    MovieInput input;
    host.runBeforeFrame(coreHost, 1, input);
    EXPECT_EQ(texts(host.takeMessages()), QStringList({QStringLiteral("nil\tSave objects unavailable here")}));
    host.setContext(true, true, false, true, true);
    EXPECT_EQ(texts(start(2, "print(savestate.create())")).first(), QStringLiteral("nil\tSave objects unavailable here"));
    // With the second flag off, creating and saving still work and the load alone is refused; the
    // third flag, off in the case before, refuses the objects themselves.
    host.setContext(true, false, true, true, true);
    EXPECT_EQ(texts(start(3, "local h = savestate.create() savestate.save(h) print(savestate.load(h))")).first(),
              QStringLiteral("nil\tState restore unavailable here"));
}

} // namespace
