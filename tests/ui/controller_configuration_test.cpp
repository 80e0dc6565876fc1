// The controller configuration pushed to the game view and the session,
// and the light guns' aim in the core's coordinates.
#include "tests/ui/window_fixture.h"

#include "input/input_manager.h"
#include "input/input_types.h"
#include "session/emulation_session.h"
#include "ui/controller_topology.h"
#include "video/game_view.h"

namespace {

// The same numbers serve as the profile argument of plug and as the value given to setSystem, so a
// test that switches the system must plug into the profile of the same number.
constexpr int kMegaDrive = 0;
constexpr int kMasterSystem = 1;

// Tests plug a device or emit a signal of the input manager or the view, then read the effect in
// two places: the call texts recorded by port and the state of the view's crosshairs and pointer.
class ControllerConfigurationTest : public WindowFixture {
protected:
    void SetUp() override
    {
        // The window has to exist first, because the view and the input manager are looked up
        // inside it.
        createWindow();
        view = qobject_cast<GameView*>(window->centralWidget());
        input = window->findChild<InputManager*>();
        // Building the window may already have pushed a configuration; those calls are dropped so
        // that a test starts from an empty record.
        port.calls.clear();
    }

    // Starts from the stored configuration and changes three fields, so the player's other
    // settings, such as the key mapping, stay as they were. Storing it is enough to start a push;
    // the tests emit nothing after plug.
    void plug(int profile, int player, int kind, int aimSource = 0, bool connected = true)
    {
        PlayerConfig config = input->storedPlayerConfig(profile, player);
        config.connected = connected;
        config.controllerType = kind;
        config.aimSource = aimSource;
        input->setPlayerConfig(profile, player, config);
    }

    // Queues the frame before emitting, since the signal only says that a frame is ready to be
    // taken. The viewport is given in fractions of the picture, so (0.25, 0, 0.5, 1) is its middle
    // half.
    void present(QRectF viewport)
    {
        QImage image(320, 224, QImage::Format_RGB32);
        image.fill(Qt::black);
        port.frames.push_back({image, 4.0 / 3.0, viewport});
        emit emulation.videoFrameReady();
    }

    // Scans all recorded aims and keeps the last match; the result is a null string if the player
    // was never aimed. The comma in the prefix ends the number, so player 1 does not match a
    // player 10.
    QString lastAim(int player) const
    {
        QString last;
        for (const QString& call : port.callsNamed(QStringLiteral("setGunAim")))
            if (call.startsWith(QStringLiteral("setGunAim(%1,").arg(player)))
                last = call;
        return last;
    }

    GameView* view = nullptr;
    InputManager* input = nullptr;
};

} // namespace

TEST_F(ControllerConfigurationTest, MouseAimedMenacerOnTheSecondPortStartsOffScreenAtTheCentre)
{
    plug(kMegaDrive, 1, DeviceKind::Menacer);
    EXPECT_EQ(view->gunPlayer(), 1);
    EXPECT_TRUE(view->crosshair(1).enabled);
    // The centre of the picture is (0, 0) to the core. The last argument is the off-screen flag,
    // which stays true until the mouse has given an aim.
    EXPECT_EQ(lastAim(1), QStringLiteral("setGunAim(1, 0, 0, true)"));
    EXPECT_TRUE(view->crosshair(1).offscreen);
}

TEST_F(ControllerConfigurationTest, StickAimedGunStartsOnScreenAndStopsAtTheEdge)
{
    plug(kMegaDrive, 1, DeviceKind::Menacer, 1);
    EXPECT_EQ(view->gunPlayer(), -1) << "the mouse does not aim a stick-aimed gun";
    EXPECT_EQ(lastAim(1), QStringLiteral("setGunAim(1, 0, 0, false)"));
    // The signal carries a step, not a position: 0.5 + 0.25 = 0.75 of the width, which becomes (2
    // * 0.75 - 1) * 32767 = 16383.5, rounded to 16384.
    emit input->aimMoved(1, 0.25, 0.0);
    EXPECT_EQ(lastAim(1), QStringLiteral("setGunAim(1, 16384, 0, false)"));
    // 0.75 + 0.7 would be 1.45. The position stops at 1.0, sent as 32767, and the gun counts as
    // off screen.
    emit input->aimMoved(1, 0.7, 0.0);
    EXPECT_EQ(lastAim(1), QStringLiteral("setGunAim(1, 32767, 0, true)"));
    EXPECT_DOUBLE_EQ(view->crosshair(1).x, 1.0);
}

TEST_F(ControllerConfigurationTest, AimsMapThroughTheInputViewport)
{
    plug(kMegaDrive, 1, DeviceKind::Menacer);
    // The input area covers 0.25 to 0.75 of the width, so a view position x maps to (x - 0.25) /
    // 0.5 before it is scaled to the core's range. Here 0.5 gives 0.5, the centre, sent as 0.
    present(QRectF(0.25, 0.0, 0.5, 1.0));
    port.calls.clear();
    emit view->gunAimChanged(1, 0.5, 0.5, false);
    EXPECT_EQ(port.calls, QStringList {QStringLiteral("setGunAim(1, 0, 0, false)")});
    emit view->gunAimChanged(1, 0.75, 1.0, false);
    EXPECT_EQ(port.calls.last(), QStringLiteral("setGunAim(1, 32767, 32767, false)")) << "edges count as inside";
    // 0.1 lies left of the area: (0.1 - 0.25) / 0.5 = -0.3 is held at the left edge, -32767. The
    // off-screen flag is set even though the signal itself said false.
    emit view->gunAimChanged(1, 0.1, 0.5, false);
    EXPECT_EQ(port.calls.last(), QStringLiteral("setGunAim(1, -32767, 0, true)"));
    EXPECT_TRUE(view->crosshair(1).offscreen);

    // A moved viewport sends the stored aims again.
    port.calls.clear();
    // What is stored is the view position 0.1, not the clamped result. Over the full width it
    // gives (2 * 0.1 - 1) * 32767 = -26213.6, sent as -26214, and the gun is on screen again.
    present(QRectF(0.0, 0.0, 1.0, 1.0));
    EXPECT_EQ(port.callsNamed(QStringLiteral("setGunAim")),
              QStringList {QStringLiteral("setGunAim(1, -26214, 0, false)")});
}

TEST_F(ControllerConfigurationTest, ASecondPushKeepsAPaddlesAxis)
{
    input->setSystem(kMasterSystem);
    plug(kMasterSystem, 0, DeviceKind::SmsPaddle);
    ASSERT_EQ(input->deviceType(0), DeviceKind::SmsPaddle);
    EXPECT_EQ(view->pointerPlayer(), 0);
    EXPECT_EQ(view->pointerKind(), DeviceKind::SmsPaddle);
    // The first push resets the axis at least once; without that check the comparison below would
    // also hold if nothing were ever sent. A later push of the same device must add no reset, or
    // the paddle would jump while in use.
    const int resets = port.count(QStringLiteral("setAnalogAxis"));
    EXPECT_GE(resets, 1);
    emit input->configurationChanged();
    EXPECT_EQ(port.count(QStringLiteral("setAnalogAxis")), resets);
}

TEST_F(ControllerConfigurationTest, GunButtonsJoinThePadWord)
{
    plug(kMegaDrive, 1, DeviceKind::Menacer);
    port.calls.clear();
    input->setKeyboardActive(true);
    emit view->gunButtonsChanged(1, 1);
    // The expected bits are asked from the input manager, so the test does not depend on the
    // mapping. The mask must not be zero, or pressed and released would produce the same call.
    const quint32 trigger = input->gunButtonMask(1, 1);
    ASSERT_NE(trigger, 0u);
    EXPECT_EQ(port.calls.last(), QStringLiteral("setPadState(1, %1)").arg(trigger));
    emit view->gunButtonsChanged(1, 0);
    EXPECT_EQ(port.calls.last(), QStringLiteral("setPadState(1, 0)"));
    emit view->gunButtonsChanged(3, 1);
    EXPECT_EQ(port.calls.last(), QStringLiteral("setPadState(1, 0)")) << "players above 2 are ignored";
}

// While the first port counts as a plain pad its mouse buttons drive nothing.
TEST_F(ControllerConfigurationTest, OnlineTheFirstPortBecomesAPadUnlessItIsOwnOrWatched)
{
    struct Case {
        int role;
        bool firstPortAsPad;
    };
    const Case cases[] = {{2, true}, {0, false}, {5, true}};
    // The local settings keep the mouse on the first port throughout; only the role decides
    // whether it is treated as one.
    plug(kMegaDrive, 0, DeviceKind::MdMouse);
    plug(kMegaDrive, 1, DeviceKind::Pad);
    ASSERT_EQ(input->deviceType(0), DeviceKind::MdMouse);
    port.networkMode = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        port.role = c.role;
        // Setting the role on the test port announces nothing, so the signal is emitted to have
        // the configuration pushed again under the new role.
        emit input->configurationChanged();
        input->setKeyboardActive(true);
        // The mask serves as a probe: a mouse button gives a bit while the port counts as a mouse,
        // and zero once it counts as a pad.
        EXPECT_EQ(input->gunButtonMask(0, 1) == 0, c.firstPortAsPad);
    }
}

TEST_F(ControllerConfigurationTest, OnlineOnlyTheOwnGunGetsTheMouse)
{
    plug(kMegaDrive, 1, DeviceKind::Menacer);
    port.networkMode = 2;
    // Role 2 goes with player index 1, the port that holds the gun; under role 1 the same gun
    // belongs to somebody else and loses both crosshair and mouse.
    port.role = 2;
    emit input->configurationChanged();
    EXPECT_TRUE(view->crosshair(1).enabled);
    EXPECT_EQ(view->gunPlayer(), 1);
    port.role = 1;
    emit input->configurationChanged();
    EXPECT_FALSE(view->crosshair(1).enabled) << "another player's gun";
    EXPECT_EQ(view->gunPlayer(), -1);
}

// Players are counted from 1 and ports from 0. Port 0 is also the answer whenever no pointer port
// fits, so a result of 0 does not prove that a pointer is there.
TEST(PointerPortForPlayer, Table)
{
    ControllerTopology topology;
    topology.controllers[0] = {true, DeviceKind::Pad};
    topology.controllers[1] = {true, DeviceKind::Menacer};
    // Of the pointer kind but not connected, so player 3 cannot use this port and is sent to port
    // 1, which holds a connected Menacer.
    topology.controllers[2] = {false, DeviceKind::Menacer};
    EXPECT_EQ(pointerPortForPlayer(2, topology), 1);
    EXPECT_EQ(pointerPortForPlayer(1, topology), 0) << "a pad carries no pointer";
    EXPECT_EQ(pointerPortForPlayer(3, topology), 1) << "the first connected port of the same kind";
    EXPECT_EQ(pointerPortForPlayer(4, topology), 0);
    EXPECT_EQ(pointerPortForPlayer(0, topology), 0);
    // The same call gave port 1 above; with an adapter set it falls back to 0.
    topology.adapter = 1;
    EXPECT_EQ(pointerPortForPlayer(2, topology), 0) << "not with an adapter";
}

TEST_F(ControllerConfigurationTest, ViewMotionIsScaledByTheMouseSensitivity)
{
    PlayerConfig mouse = input->storedPlayerConfig(kMegaDrive, 0);
    mouse.controllerType = DeviceKind::MdMouse;
    mouse.mouseSensitivity = 200;
    input->setPlayerConfig(kMegaDrive, 0, mouse);
    port.calls.clear();
    // A sensitivity of 200 doubles the motion: 1.25 becomes 2.5, of which 2 is sent and 0.5 is
    // kept, and -0.5 becomes exactly -1.
    emit view->analogMouseMotion(0, 1.25, -0.5);
    EXPECT_EQ(port.calls, QStringList {QStringLiteral("addPointerMotion(0, 2, -1)")});
    // 0.25 doubled is 0.5, and with the 0.5 kept from before it makes one whole step. Dropping the
    // remainder would lose slow movements entirely.
    emit view->analogMouseMotion(0, 0.25, 0.0);
    EXPECT_EQ(port.calls.last(), QStringLiteral("addPointerMotion(0, 1, 0)")) << "the remainders carry over";
    // A paddle position is absolute and passes through unchanged, down to the lowest 16-bit value.
    emit view->analogPaddleMoved(1, -32768);
    EXPECT_EQ(port.calls.last(), QStringLiteral("setAnalogAxis(1, -32768)"));
}
