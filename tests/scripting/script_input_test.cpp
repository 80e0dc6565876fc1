// The input table against the fixture's port devices: overrides merged by
// the input pass, the snapshot, Pico fields and the refusals.
#include "tests/scripting/script_test_support.h"

namespace {

// Device codes as setDevice writes them to a port. A script sees the device by its kind instead,
// for example md3 for kMd3.
constexpr quint8 kMd3 = 1, kMd6 = 2, kLightPhaser = 6, kMouse = 9;

class ScriptInputTest : public ScriptHostFixture {
protected:
    // Runs before a script has been started, which is why setDevice checks host.runtime() before
    // it uses it.
    ScriptInputTest() { setDevice(0, kMd3); }

    void setDevice(size_t port, quint8 code)
    {
        // Each port takes ten entries in ports, with the device code in the first, so the second
        // port begins at index 10. A runtime that already exists may hold the old device in its
        // caches, hence the clearCaches call.
        ports[port * 10] = code;
        if (host.runtime())
            host.runtime()->clearCaches();
    }

    // The input pass over one frame's input, then the frame pass with it.
    MovieInput frameWith(MovieInput input)
    {
        // The overrides are merged into input in place, and the frame pass receives the merged
        // result. The counter advances between the two passes: a beforeframe handler at frame 2 is
        // followed by a frame handler at frame 3.
        host.runBeforeFrame(coreHost, coreHost.frameCounter, input);
        ++coreHost.frameCounter;
        host.collectOverlays(FrameEvent, coreHost, coreHost.frameCounter, 0, &input);
        return input;
    }

    QString firstError(const QList<ScriptMessage>& messages)
    {
        for (const ScriptMessage& message : messages) {
            if (message.kind == ScriptMessage::Error)
                return message.text;
        }
        return {};
    }
};

TEST_F(ScriptInputTest, PlayerOverrideHoldsUntilClearedAndFollowsTheDevice)
{
    start(1, "emu.on('beforeframe', function() print(input.get(1).b) input.set(1, {a = true, b = false}) end) "
             "emu.on('frame', function() if emu.framecount() == 3 then input.clear(1) end end)");
    MovieInput held;
    held.buttons[0] = 0x0001; // B pressed by the user
    for (int frame = 0; frame < 2; ++frame) {
        // The user holds B, 0x0001. The override releases B and presses A, which leaves 0x0002.
        const MovieInput merged = frameWith(held);
        EXPECT_EQ(merged.buttons[0], 0x0002) << frame;
    }
    // The snapshot a beforeframe handler reads is before any override.
    EXPECT_EQ(texts(host.takeMessages()), QStringList({QStringLiteral("true"), QStringLiteral("true")}));
    // The input pass at frame 2 sets the override once more, then the counter reaches 3 and the
    // frame handler clears it.
    coreHost.frameCounter = 2;
    frameWith(held);
    host.takeMessages();
    // -2 is LUA_NOREF, so the beforeframe handler no longer runs. Otherwise it would set the
    // override again before the merge, and the user's B would not come through.
    host.findScript(1)->handlers[BeforeFrameEvent] = -2;
    EXPECT_EQ(frameWith(held).buttons[0], 0x0001);

    // An override set for a three-button pad waits while a six-button pad is
    // on the port.
    start(2, "emu.on('frame', function() input.set(1, {start = true}) end)");
    // The frame handler sets start after this frame's merge, so the next input pass would be the
    // first to apply it. By then the port holds a different pad.
    frameWith(held);
    setDevice(0, kMd6);
    EXPECT_EQ(frameWith(held).buttons[0], 0x0001);
}

TEST_F(ScriptInputTest, SnapshotsAndRefusals)
{
    const QString noSnapshot = QStringLiteral("nil\tNo input snapshot at this boundary");
    EXPECT_EQ(texts(start(1, "print(input.get(1))")).first(), noSnapshot);
    // No player 3 is connected, but the missing snapshot is reported first.
    EXPECT_EQ(texts(start(2, "print(input.get(3))")).first(), noSnapshot);
    start(3, "emu.on('frame', function() print(input.get(3)) print(input.set(3, {})) "
             "local d = input.devices() print(#d, d[1].kind, d[1].buttons[2]) end)");
    MovieInput idle;
    frameWith(idle);
    EXPECT_EQ(texts(host.takeMessages()),
              QStringList({QStringLiteral("nil\tPlayer is disconnected"), QStringLiteral("nil\tPlayer is disconnected"),
                           QStringLiteral("1\tmd3\ta")}));
    host.setContext(false, true, true, true, true);
    EXPECT_EQ(texts(start(4, "print(input.set(1, {a = true}))")).first(),
              QStringLiteral("nil\tInput override unavailable here"));
    host.setContext(true, true, true, true, true);

    // An empty error means that the source is accepted. The lowest coordinate depends on the
    // device: -32768 is refused for the light gun and accepted for the mouse. x is a button on the
    // six-button pad and takes a boolean, while the three-button pad has no such field.
    const struct {
        quint8 device;
        const char* source;
        const char* error;
    } cases[] = {
        {kMd3, "input.set(9, {})", "invalid logical player number"},
        {kMd3, "input.set(1, {[1] = true})", "expected named controller fields"},
        {kMd3, "input.set(1, {x = 1})", "field is unsupported for this controller"},
        {kMd3, "input.set(1, {a = 1})", "boolean expected"},
        {kLightPhaser, "input.set(1, {x = -32768})", "controller coordinate out of range"},
        {kLightPhaser, "input.set(1, {x = -32767, y = 32767, offscreen = true, trigger = true})", ""},
        {kMouse, "input.set(1, {x = -32768, left = true})", ""},
        {kMd6, "input.set(1, {x = true})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        setDevice(0, c.device);
        const QString error = firstError(start(5, c.source));
        EXPECT_TRUE(*c.error ? error.contains(QLatin1String(c.error)) : error.isEmpty()) << error.toStdString();
    }
}

TEST_F(ScriptInputTest, LightGunPositionGoesIntoTheDeviceValue)
{
    setDevice(0, kLightPhaser);
    start(1, "input.set(1, {x = -2, y = 300, offscreen = true}) "
             "emu.on('frame', function() local g = input.get(1) print(g.x, g.y, g.offscreen, g.trigger) end)");
    MovieInput idle;
    const MovieInput merged = frameWith(idle);
    // x takes the low 16 bits in two's complement, so -2 becomes 0xFFFE. y = 300 starts at bit 16,
    // and offscreen is bit 32.
    EXPECT_EQ(merged.devices[0], (quint64(1) << 32) | (quint64(300) << 16) | 0xFFFE);
    EXPECT_EQ(texts(host.takeMessages()), QStringList({QStringLiteral("-2\t300\ttrue\tfalse")}));
}

TEST_F(ScriptInputTest, PicoPageAppliesOneFrameAndPenStays)
{
    EXPECT_EQ(texts(start(1, "print(input.setPico({page = 3}))")).first(), QStringLiteral("nil\tPico is not loaded"));
    coreHost.picoProfile = 1;
    start(2, "input.setPico({page = 3, x = 500, red = true})");
    MovieInput idle;
    idle.extension[0] = 1;
    MovieInput merged = frameWith(idle);
    EXPECT_EQ(merged.extension[1], 3);
    // Bytes 4 and 5 hold x with the low byte first: 0xF4 + (0x01 << 8) = 244 + 256 = 500.
    EXPECT_EQ(merged.extension[4] | merged.extension[5] << 8, 500);
    EXPECT_EQ(merged.extension[2] & 0x08, 0x08);
    merged = frameWith(idle);
    EXPECT_EQ(merged.extension[1], 0);
    EXPECT_EQ(merged.extension[4] | merged.extension[5] << 8, 500);

    EXPECT_TRUE(firstError(start(3, "input.setPico({x = 1024})")).contains(QLatin1String("Pico input out of range")));
    EXPECT_TRUE(firstError(start(3, "input.setPico({pen = true})")).contains(QLatin1String("unknown Pico field")));
    start(4, "emu.on('frame', function() local p = input.getPico() print(p.x, p.dx, p.red, p.keyboard) end)");
    host.takeMessages();
    // Read with the low byte first, these two bytes are 0xFFFE, which is -2 as a signed 16-bit
    // number and appears as dx. The values of x and red still come from the override of script 2.
    idle.extension[12] = 0xFE;
    idle.extension[13] = 0xFF;
    frameWith(idle);
    EXPECT_TRUE(texts(host.takeMessages()).contains(QStringLiteral("500\t-2\ttrue\tfalse")));
}

} // namespace
