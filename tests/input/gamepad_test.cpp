// The SDL2 back-end on virtual joysticks: hot-plug and identities, which
// pad drives which player, axis hysteresis, hotkey latches, plain
// joysticks, background use, binding capture and stick-driven pointers.
#include "tests/input/input_fixture.h"
#include "tests/input/virtual_pad.h"

#include <QCoreApplication>
#include <QTest>

namespace {

const char* const kPadName = "Corvisio Test Pad";

// Raw elements of the standard layout of VirtualPad.
constexpr int kButtonA = 0;
// Pad bindings hold these raw numbers too. The bits of a player's mask are a numbering of their
// own: start is raw button 6 but bit 3 of the mask.
constexpr int kButtonY = 3;
constexpr int kButtonStart = 6;
constexpr int kAxisLeftX = 0;
constexpr int kAxisRightX = 2;
constexpr int kAxisLeftTrigger = 4;

class GamepadTest : public InputFixture {
protected:
    // An active keyboard stands for a focused window. Without it pads would not drive the game,
    // and most mask checks below would see nothing.
    void SetUp() override
    {
        createInput();
        input->setKeyboardActive(true);
    }

    // Player index 1 is not connected by default, so a test that wants a second player must
    // connect it and may name its pad in the same edit.
    void connectSecondPlayer(const QString& device = QStringLiteral("auto"))
    {
        editPlayer(0, 1, [&device](PlayerConfig& config) {
            config.connected = true;
            config.device = device;
        });
    }

    QStringList identities() const
    {
        QStringList list;
        for (const GamepadInfo& pad : input->gamepads())
            list.append(pad.identifier);
        return list;
    }
};

TEST_F(GamepadTest, HotPlugIsReportedAndIdenticalPadsAreToldApart)
{
    // Both spies must exist before the first poll, since the manager looks for plugged and
    // unplugged pads there and reports them from it.
    QSignalSpy devices(input.get(), &InputManager::devicesChanged);
    QSignalSpy notices(input.get(), &InputManager::notification);
    auto first = std::make_unique<VirtualPad>(kPadName);
    input->poll();
    ASSERT_EQ(devices.size(), 1);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Геймпад подключён: Corvisio Test Pad"));
    ASSERT_EQ(input->gamepads().size(), 1);
    EXPECT_EQ(input->gamepads()[0].name, QString::fromLatin1(kPadName));
    EXPECT_EQ(input->gamepads()[0].instanceId, first->instanceId());
    const QString identity = identities()[0];
    // The identity begins with 32 characters, the length of an SDL GUID in hex digits, and goes on
    // after the bar with "ordinal". Equal pads share all of that, so the second one gets "#1"
    // added.
    EXPECT_EQ(identity.indexOf(QLatin1Char('|')), 32);
    EXPECT_TRUE(identity.endsWith(QStringLiteral("|ordinal")));

    VirtualPad second(kPadName);
    input->poll();
    EXPECT_EQ(identities(), (QStringList {identity, identity + QStringLiteral("#1")}));
    input->poll();
    // One announcement for each of the two pads; the third poll found the same list.
    EXPECT_EQ(devices.size(), 2) << "an unchanged list is not announced";

    // The remaining pad keeps "#1" instead of being renumbered, so a player who named it does not
    // lose it. The next equal pad gets the freed identity, but is listed after the older one.
    first->unplug();
    input->poll();
    EXPECT_EQ(notices.last()[0].toString(), QStringLiteral("Геймпад отключён: Corvisio Test Pad"));
    EXPECT_EQ(identities(), QStringList {identity + QStringLiteral("#1")});
    VirtualPad third(kPadName);
    input->poll();
    EXPECT_EQ(identities(), (QStringList {identity + QStringLiteral("#1"), identity}));
}

TEST_F(GamepadTest, NoticesOfTheFirstScanArriveThroughTheEventLoop)
{
    // The pad is plugged in before the manager is made anew, so the scan at construction already
    // finds it and no poll is needed.
    VirtualPad pad(kPadName);
    createInput();
    EXPECT_EQ(input->gamepads().size(), 1);
    // Nobody can listen while the constructor runs. The notice is therefore still pending here,
    // and a spy attached afterwards gets it once events are processed.
    QSignalSpy notices(input.get(), &InputManager::notification);
    EXPECT_TRUE(notices.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Геймпад подключён: Corvisio Test Pad"));
}

TEST_F(GamepadTest, AutoPlayersTakeThePadsNoNamedPlayerHas)
{
    VirtualPad a(kPadName);
    VirtualPad b(kPadName);
    input->poll();
    // Player 2 names the first pad. The automatic player 1 would otherwise take that pad, and now
    // has to use the second.
    connectSecondPlayer(identities()[0]);
    QSignalSpy masks(input.get(), &InputManager::maskChanged);
    a.button(kButtonA, true);
    input->poll();
    EXPECT_EQ(lastMask(masks, 1), 1u) << "the named pad";
    EXPECT_EQ(lastMask(masks, 0), 0u);
    b.button(kButtonStart, true);
    input->poll();
    EXPECT_EQ(lastMask(masks, 0), 1u << 3) << "the pad no named player has";

    // A named pad that is not plugged in leaves its player without one.
    connectSecondPlayer(QStringLiteral("0000|ordinal"));
    input->poll();
    EXPECT_EQ(lastMask(masks, 1), 0u);
    // Player 1 goes from pad b back to pad a. Its mask changes from 8, start on b, to 1, because A
    // was never released on a.
    EXPECT_EQ(lastMask(masks, 0), 1u) << "the first pad is free again";

    // One pad for two automatic players: both use it.
    b.unplug();
    connectSecondPlayer();
    input->poll();
    EXPECT_EQ(lastMask(masks, 0), 1u);
    EXPECT_EQ(lastMask(masks, 1), 1u);
}

TEST_F(GamepadTest, AnAxisIsReleasedOnlyBelowThreeQuartersOfItsThreshold)
{
    VirtualPad pad(kPadName);
    editPlayer(0, 0, [](PlayerConfig& config) { config.pad.insert(0, PadBinding {PadBinding::Axis, kAxisRightX, 1}); });
    QSignalSpy masks(input.get(), &InputManager::maskChanged);
    // The threshold of 8191 is a quarter of 32767, rounded down. Three quarters of it are 6143.25,
    // so 6143 still holds and 6142 releases. The steps depend on their order: 6143 counts as
    // pressed only because 8191 came before it. The last step shows that the opposite side does
    // not trigger a binding for the positive one.
    const struct {
        int value;
        bool pressed;
    } steps[] = {{8190, false}, {8191, true}, {6143, true}, {6142, false}, {-9000, false}};
    for (const auto& step : steps) {
        pad.axis(kAxisRightX, step.value);
        input->poll();
        EXPECT_EQ(lastMask(masks, 0) & 1u, step.pressed ? 1u : 0u) << step.value;
    }
    // "auto" directions also follow the left stick.
    pad.axis(kAxisLeftX, 9000);
    input->poll();
    // Only bit 7 is set: the right stick still rests at -9000, on the wrong side for button 0.
    EXPECT_EQ(lastMask(masks, 0), 1u << 7);
}

TEST_F(GamepadTest, AHotkeyHeldWhileTheWindowGainsFocusWaitsForANewPress)
{
    VirtualPad pad(kPadName);
    // Player 2 is not connected: its pad still gives hotkeys, no pad word.
    editPlayer(0, 1, [](PlayerConfig& config) { config.pad.insert(26, PadBinding {PadBinding::Button, kButtonY, 0}); });
    // The press has to happen while the window is out of focus, so that the button is already down
    // when focus returns.
    input->setKeyboardActive(false);
    QSignalSpy commands(input.get(), &InputManager::commandChanged);
    QSignalSpy masks(input.get(), &InputManager::maskChanged);
    pad.button(kButtonY, true);
    input->poll();
    input->setKeyboardActive(true);
    input->poll();
    EXPECT_TRUE(commands.isEmpty());
    pad.button(kButtonY, false);
    input->poll();
    // The release sends nothing either, since its press was never announced; otherwise a listener
    // would get an end without a beginning.
    EXPECT_TRUE(commands.isEmpty());
    pad.button(kButtonY, true);
    input->poll();
    // A press made with focus gives the pair expected of a hotkey: true now, false at the release
    // below. Id 26 never shows up as a bit in the pad word.
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0][0].toInt(), 26);
    EXPECT_TRUE(commands[0][1].toBool());
    EXPECT_EQ(lastMask(masks, 1), 0u);
    pad.button(kButtonY, false);
    input->poll();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_FALSE(commands[1][1].toBool());
}

TEST_F(GamepadTest, PlainJoysticksUseTheirRawElementsForAuto)
{
    // Without a controller mapping "auto" has to work on raw numbers. Raw button 2 gives bit 1 and
    // hat up gives bit 4, so the first mask is 2 + 16 = 18.
    VirtualPad pad(kPadName, {.buttons = 8, .axes = 2, .hats = 1, .controller = false});
    QSignalSpy masks(input.get(), &InputManager::maskChanged);
    pad.button(2, true);
    pad.hat(0, SDL_HAT_UP);
    input->poll();
    EXPECT_EQ(lastMask(masks, 0), (1u << 1) | (1u << 4));
    pad.hat(0, SDL_HAT_CENTERED);
    pad.axis(0, -20000);
    input->poll();
    // The hat is centred and the axis pushed to its negative end, so bit 4 gives way to bit 6: 2 +
    // 64 = 66.
    EXPECT_EQ(lastMask(masks, 0), (1u << 1) | (1u << 6));
    // On the Master System button 1 is the joystick's first button.
    input->setSystem(1);
    pad.button(2, false);
    pad.button(0, true);
    pad.axis(0, 0);
    input->poll();
    EXPECT_EQ(lastMask(masks, 0), 1u) << "only id 0 is in the pad list";
    EXPECT_TRUE(input->isBindingActiveOnDevice(1, identities()[0], 1, {PadBinding::Auto, 1, 0},
                                               {PadBinding::Button, 0, 0}));
}

TEST_F(GamepadTest, BackgroundPadsDriveTheGameOnlyWhenAllowed)
{
    VirtualPad pad(kPadName);
    input->setKeyboardActive(false);
    QSignalSpy masks(input.get(), &InputManager::maskChanged);
    QSignalSpy previews(input.get(), &InputManager::previewChanged);
    pad.button(kButtonA, true);
    input->poll();
    EXPECT_TRUE(masks.isEmpty());
    EXPECT_EQ(lastMask(previews, 0), 1u) << "the preview follows the pad also in the background";
    // Active alone changes nothing; background use must be enabled as well. That is why it is set
    // again after enabling below.
    input->setBackgroundGamepadActive(true);
    input->poll();
    EXPECT_TRUE(masks.isEmpty());
    input->setBackgroundGamepadEnabled(true);
    input->setBackgroundGamepadActive(true);
    input->poll();
    EXPECT_EQ(lastMask(masks, 0), 1u);
    input->setBackgroundGamepadEnabled(false);
    // No poll comes in between: switching the option off itself sends the empty mask, so a held
    // button does not stay down in the game.
    EXPECT_EQ(lastMask(masks, 0), 0u);
}

TEST_F(GamepadTest, ACaptureTakesOnlyAFreshElement)
{
    VirtualPad pad(kPadName);
    // Two things that must not be taken for input are set up: a trigger whose rest position is the
    // end of its axis, and a button that is already held.
    pad.axis(kAxisLeftTrigger, -32768);
    pad.button(kButtonY, true);
    input->poll();
    QSignalSpy ready(input.get(), &InputManager::captureReady);
    QSignalSpy captured(input.get(), &InputManager::bindingCaptured);
    QSignalSpy masks(input.get(), &InputManager::maskChanged);
    input->beginCapture(QStringLiteral("auto"), 0);
    ASSERT_EQ(ready.size(), 1);
    EXPECT_TRUE(input->isCapturing());
    // Y was held, so the player's mask drops to 0 when the capture starts. The fallback of 1 in
    // the next check would reveal a missing signal, which a fallback of 0 would hide.
    EXPECT_EQ(masks.size(), 1);
    EXPECT_EQ(lastMask(masks, 0, 1), 0u) << "the pad drives nothing while it is watched";
    input->poll();
    EXPECT_TRUE(captured.isEmpty()) << "a button held at the start";
    pad.button(kButtonA, true);
    input->poll();
    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured[0][0].value<PadBinding>(), (PadBinding {PadBinding::Button, kButtonA, 0}));
    EXPECT_FALSE(input->isCapturing());
    // A is bit 0 and the Y held all along is bit 10, together 1 + 1024. Both count at once when
    // the capture ends.
    EXPECT_EQ(lastMask(masks, 0), (1u << 0) | (1u << 10)) << "the pad drives the game again";
    EXPECT_TRUE(input->isBindingActiveOnDevice(0, identities()[0], 0, {PadBinding::Auto, 0, 0},
                                               {PadBinding::Button, kButtonA, 0}));
    pad.button(kButtonA, false);

    // The held button counts after a release; the trigger resting at one end
    // counts when pushed to the other.
    input->beginCapture(identities()[0], 0);
    input->poll();
    // The release needs a poll of its own: the capture has to see Y up before a later press could
    // count as fresh.
    pad.button(kButtonY, false);
    input->poll();
    pad.axis(kAxisLeftTrigger, 32767);
    input->poll();
    ASSERT_EQ(captured.size(), 2);
    EXPECT_EQ(captured[1][0].value<PadBinding>(), (PadBinding {PadBinding::Axis, kAxisLeftTrigger, 1}));

    QSignalSpy cancelled(input.get(), &InputManager::captureCancelled);
    // An unknown device cancels within the call, without a poll. Losing the watched pad is noticed
    // only at the next poll.
    input->beginCapture(QStringLiteral("missing"), 0);
    EXPECT_EQ(cancelled.size(), 1);
    input->beginCapture(QStringLiteral("auto"), 0);
    pad.unplug();
    input->poll();
    EXPECT_EQ(cancelled.size(), 2);
    EXPECT_FALSE(input->isCapturing());
}

TEST_F(GamepadTest, TheLeftStickDrivesPaddlesAndMice)
{
    VirtualPad pad(kPadName);
    input->setSystem(1);
    // On profile 1 type 5 reports through paddleMoved, and aim source 1 lets the stick move it.
    editPlayer(1, 0, [](PlayerConfig& config) {
        config.controllerType = 5;
        config.aimSource = 1;
    });
    QSignalSpy paddles(input.get(), &InputManager::paddleMoved);
    pad.axis(kAxisLeftX, 16384);
    input->poll();
    input->poll();
    ASSERT_EQ(paddles.size(), 1) << "a still paddle is sent once";
    // The range beyond the dead zone is stretched to start at zero: 8193 * 32767 / 24576 gives
    // 10923. Without that the paddle would jump when the stick leaves the dead zone.
    EXPECT_EQ(paddles[0][1].toInt(), (16384 - 8191) * 32767 / (32767 - 8191));
    pad.axis(kAxisLeftX, -4000);
    input->poll();
    EXPECT_EQ(paddles.last()[1].toInt(), 0) << "inside the dead zone";

    input->setSystem(0);
    editPlayer(0, 0, [](PlayerConfig& config) {
        config.controllerType = 4;
        config.aimSource = 1;
    });
    QSignalSpy motion(input.get(), &InputManager::mouseMotion);
    pad.axis(kAxisLeftX, 32767);
    input->poll();
    EXPECT_TRUE(motion.isEmpty()) << "the first step only starts the clock";
    // Motion is speed times elapsed time, so some real time must pass between two polls.
    QTest::qWait(20);
    input->poll();
    ASSERT_EQ(motion.size(), 1);
    const double dx = motion[0][1].toDouble();
    EXPECT_GT(dx, 0.0);
    // The step is limited to 32 ms, so at most 300 * 0.032 = 9.6 is sent however long the wait
    // really took; 1e-9 allows for rounding.
    EXPECT_LE(dx, 300.0 * 0.032 + 1e-9);
    EXPECT_NEAR(motion[0][2].toDouble(), 0.0, 1e-9);
    input->setFirstPortAsPad(true);
    // Two polls with a wait are needed again: the first might merely start the clock and prove
    // nothing.
    input->poll();
    QTest::qWait(10);
    input->poll();
    EXPECT_EQ(motion.size(), 1) << "the first port as a pad drives no mouse";
}

} // namespace
