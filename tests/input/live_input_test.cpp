// The keyboard's way into the pad words: game keys and their gates, the
// mouse buttons of guns and mice, and the port rules of the adapters.
#include "tests/input/input_fixture.h"

namespace {

using LiveInputTest = InputFixture;

TEST_F(LiveInputTest, KeysOfAnyPlayerBelongToTheGameReservedKeysNever)
{
    // Stored before the manager is created, so that it meets reserved keys as existing bindings.
    // Such a binding must not turn Escape, 4 or Ctrl+Q into a game key.
    writeSettings({{QStringLiteral("input/md/player1/key/9"), int(Qt::Key_Escape)},
                   {QStringLiteral("input/md/player1/key/10"), int(Qt::Key_4)},
                   {QStringLiteral("input/md/player1/key/11"), int(Qt::ControlModifier) | Qt::Key_Q}});
    createInput();
    QSignalSpy masks(input.get(), &InputManager::maskChanged);
    EXPECT_TRUE(input->isGameKey(Qt::Key_G)) << "player 2's B, though player 2 is not connected";
    EXPECT_TRUE(input->handleKey(Qt::Key_G, true));
    EXPECT_TRUE(input->isGameKey(0x447)) << "ч is the key of B";
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_4), int(Qt::ControlModifier) | Qt::Key_Q, int(Qt::Key_F1), 0})
        EXPECT_FALSE(input->isGameKey(key)) << key;
    // Keyboard not active: the key is the game's but changes nothing.
    EXPECT_TRUE(input->handleKey(Qt::Key_C, true));
    // Both handleKey calls returned true and still no word was sent: the result tells whom the key
    // belongs to, not whether a pad changed.
    EXPECT_TRUE(masks.isEmpty());
}

TEST_F(LiveInputTest, HeldKeysMakeThePadWordsOfConnectedPlayers)
{
    createInput();
    input->setKeyboardActive(true);
    QSignalSpy masks(input.get(), &InputManager::maskChanged);
    input->handleKey(Qt::Key_X, true);
    input->handleKey(Qt::Key_Up, true);
    // X is bit 0 and Up is bit 4, so both together give 0x11. Releasing X below leaves 0x10: a
    // release clears its own bit only.
    EXPECT_EQ(lastMask(masks, 0), (1u << 0) | (1u << 4));
    input->handleKey(Qt::Key_G, true);
    EXPECT_EQ(lastMask(masks, 1), 0u) << "player 2 is not connected";
    input->handleKey(Qt::Key_X, false);
    EXPECT_EQ(lastMask(masks, 0), 1u << 4);

    // Three-button pads have no Mode.
    editPlayer(0, 0, [](PlayerConfig& config) { config.sixButton = false; });
    // Up is still held here, so bit 2 is tested alone and not the whole word.
    input->handleKey(Qt::Key_Backspace, true);
    EXPECT_FALSE(lastMask(masks, 0) & (1u << 2));

    // Switching off sends an empty word although Up was never released. Without that the game
    // would go on seeing the key as held.
    input->setKeyboardActive(false);
    EXPECT_EQ(lastMask(masks, 0), 0u);
    input->setKeyboardActive(true);
    EXPECT_EQ(lastMask(masks, 0), 0u) << "keys held while inactive are forgotten";
}

TEST_F(LiveInputTest, TheFirstPortAsPadIgnoresItsMouse)
{
    createInput();
    editPlayer(0, 0, [](PlayerConfig& config) { config.controllerType = 4; });
    input->setKeyboardActive(true);
    QSignalSpy masks(input.get(), &InputManager::maskChanged);
    // False means the key is not the game's. The same press is taken further down, once the port
    // counts as a pad.
    EXPECT_FALSE(input->handleKey(Qt::Key_Right, true)) << "a mouse has no Right";
    EXPECT_EQ(input->gunButtonMask(0, Qt::LeftButton), 1u << 1);
    // The player's controllerType is not edited here, only the way the first port is treated: keys
    // start to work and the mouse buttons stop.
    input->setFirstPortAsPad(true);
    EXPECT_TRUE(input->handleKey(Qt::Key_Right, true));
    EXPECT_EQ(lastMask(masks, 0), 1u << 7);
    EXPECT_EQ(input->gunButtonMask(0, Qt::LeftButton), 0u);
}

TEST_F(LiveInputTest, GunButtonsComeFromTheMouseButtonsOfTheDevice)
{
    createInput();
    editPlayer(0, 1, [](PlayerConfig& config) {
        config.controllerType = 2;
        config.connected = true;
    });
    EXPECT_EQ(input->gunButtonMask(1, Qt::LeftButton), 0u) << "the keyboard is not active";
    input->setKeyboardActive(true);
    EXPECT_EQ(input->gunButtonMask(1, Qt::LeftButton), 1u << 1);
    // The argument is a set of buttons, and each adds its own bits: Left gives bit 1, Back gives
    // bit 8.
    EXPECT_EQ(input->gunButtonMask(1, Qt::LeftButton | Qt::BackButton), (1u << 1) | (1u << 8));
    EXPECT_EQ(input->gunButtonMask(0, Qt::LeftButton), 0u) << "a pad";
    // A port out of range gives an empty mask.
    EXPECT_EQ(input->gunButtonMask(9, Qt::LeftButton), 0u);
    editPlayer(0, 1, [](PlayerConfig& config) {
        // A secondary binding adds to the primary one: Right already gives bit 0, and with bit 3
        // the mask becomes 9.
        config.mouseSecondary[2].insert(3, Qt::RightButton);
    });
    EXPECT_EQ(input->gunButtonMask(1, Qt::RightButton), (1u << 0) | (1u << 3));
    editPlayer(0, 1, [](PlayerConfig& config) { config.aimSource = 1; });
    EXPECT_EQ(input->gunButtonMask(1, Qt::LeftButton), 0u) << "the stick aims it";
}

TEST_F(LiveInputTest, AdapterPortsFollowTheirOwnConnectionAndArePads)
{
    createInput();
    // A gun is stored on port 1 so that the adapter has something to hide: under it the port must
    // report type 0.
    editPlayer(0, 1, [](PlayerConfig& config) {
        config.controllerType = 2;
        config.connected = true;
    });
    input->setAdapter(0, 1);
    for (int port = 0; port < 5; ++port) {
        EXPECT_TRUE(input->isConnected(port)) << port;
        EXPECT_EQ(input->deviceType(port), 0) << port;
    }
    EXPECT_FALSE(input->isConnected(5));
    // Edited while the adapter is in use, the flag belongs to the adapter's player. The three
    // reads below have to agree on it.
    editPlayer(0, 4, [](PlayerConfig& config) { config.connected = false; });
    EXPECT_FALSE(input->isConnected(4));
    EXPECT_FALSE(input->adapterPlayerConnected(0, 4));
    EXPECT_FALSE(input->playerConfig(0, 4).connected);

    // Leaving the adapter brings the stored hardware back.
    input->setAdapter(0, 0);
    EXPECT_EQ(input->deviceType(1), 2);
    EXPECT_FALSE(input->isConnected(4));
}

TEST_F(LiveInputTest, TheBackgroundGateNeedsItsSetting)
{
    createInput();
    QSignalSpy changed(input.get(), &InputManager::backgroundGamepadChanged);
    input->setBackgroundGamepadEnabled(true);
    EXPECT_TRUE(input->backgroundGamepadEnabled());
    EXPECT_EQ(stored(QStringLiteral("input/backgroundGamepad")).toBool(), true);
    // Setting the value it already has sends no second signal.
    input->setBackgroundGamepadEnabled(true);
    EXPECT_EQ(changed.size(), 1);
    input->setMouseCaptureEnabled(false);
    EXPECT_EQ(stored(QStringLiteral("input/mouseCapture")).toBool(), false);
    // A new manager has to read both values back from the settings, which the setters wrote
    // without a separate save.
    createInput();
    EXPECT_TRUE(input->backgroundGamepadEnabled());
    EXPECT_FALSE(input->mouseCaptureEnabled());
}

} // namespace
