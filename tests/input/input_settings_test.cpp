// The "input" group of settings.ini: defaults and write-back, clamping on
// reading and writing, the older forms, adapters with the J-Cart, the order
// of the announcements, and the hotkey keys.
#include "tests/input/input_fixture.h"

#include "input/game_buttons.h"

namespace {

// A key and its modifiers are kept in one int, so the modifiers are needed as plain numbers to be
// combined with key codes.
constexpr int kShift = Qt::ShiftModifier;
constexpr int kControl = Qt::ControlModifier;

// Every announcement of the manager, by signal name, in order.
struct AnnouncementLog : QObject {
    QStringList names;

    // The log is the context object of each connection, so they end with it. The tests rely on
    // this by opening a new log in each block. The slots run inside the emission, which makes the
    // order of names the order of the signals.
    explicit AnnouncementLog(InputManager& input)
    {
        connect(&input, &InputManager::adapterChanged, this,
                [this](int adapter) { names.append(QStringLiteral("adapter %1").arg(adapter)); });
        connect(&input, &InputManager::jcartChanged, this,
                [this](bool on) { names.append(QStringLiteral("jcart %1").arg(on)); });
        connect(&input, &InputManager::connectionChanged, this,
                [this](uint player) { names.append(QStringLiteral("connection %1").arg(player)); });
        connect(&input, &InputManager::controllerTypeChanged, this,
                [this](uint player) { names.append(QStringLiteral("type %1").arg(player)); });
        connect(&input, &InputManager::deviceTypeChanged, this,
                [this](uint player) { names.append(QStringLiteral("device %1").arg(player)); });
        connect(&input, &InputManager::configurationChanged, this,
                [this] { names.append(QStringLiteral("configuration")); });
    }
};

// Eight players with three entries each, grouped by player: connection, type, device, 24 in all.
QStringList allPlayersAnnounced()
{
    QStringList names;
    for (int player = 0; player < 8; ++player)
        names << QStringLiteral("connection %1").arg(player) << QStringLiteral("type %1").arg(player)
              << QStringLiteral("device %1").arg(player);
    return names;
}

using InputSettingsTest = InputFixture;

TEST_F(InputSettingsTest, AFreshPlayerWrittenBackStoresOnlyItsHardware)
{
    createInput();
    // An edit that changes nothing still stores the player. Bindings equal to their defaults are
    // left out of the file, which keeps them open to the defaults. Player index 1 is the group
    // player2, since the groups count from one.
    editPlayer(0, 1, [](PlayerConfig&) {});
    EXPECT_EQ(storedKeys(QStringLiteral("input/md/player2")),
              (QStringList {QStringLiteral("aimSource"), QStringLiteral("connected"), QStringLiteral("controllerType"),
                            QStringLiteral("deadzone"), QStringLiteral("device"), QStringLiteral("sixButton")}));
    EXPECT_TRUE(storedKeys(QStringLiteral("input/commands")).isEmpty());
    EXPECT_EQ(stored(QStringLiteral("input/md/player2/connected")).toBool(), false);

    // In adapter mode the adapter port's connection comes with it.
    input->setAdapter(0, 1);
    editPlayer(0, 3, [](PlayerConfig& config) { config.connected = false; });
    // The adapter port's flag goes to a group of its own, adapterPlayer4, so player4 itself still
    // has just the six hardware keys.
    EXPECT_EQ(storedKeys(QStringLiteral("input/md/player4")).size(), 6);
    EXPECT_EQ(stored(QStringLiteral("input/md/adapterPlayer4/connected")).toBool(), false);
    EXPECT_EQ(stored(QStringLiteral("input/md/player4/connected")).toBool(), false);
    EXPECT_FALSE(input->isConnected(3));
    EXPECT_FALSE(input->storedPlayerConfig(0, 3).connected);
    // The neighbouring adapter port was never edited and is connected by default, unlike the plain
    // second port above.
    EXPECT_TRUE(input->isConnected(2));
}

TEST_F(InputSettingsTest, SetPlayerConfigClampsAndRefusesWhatCannotBe)
{
    createInput();
    // Each line breaks one rule. The lower-case 'c' is turned into Key_C first, which is why the
    // secondary Key_C then counts as a duplicate. Mouse value 3 is left and right button at once,
    // and Auto is not allowed as a secondary binding.
    editPlayer(0, 0, [](PlayerConfig& config) {
        config.deadzone = 80;
        config.mouseSensitivity = 10;
        config.analogSensitivity = 1000;
        config.aimSource = 7;
        config.controllerType = 2;
        config.key.insert(0, Qt::Key_Escape);
        config.key.insert(1, kControl | Qt::Key_Q);
        config.key.insert(8, 'c');
        config.keySecondary.insert(8, Qt::Key_C);
        config.mouse[4].insert(1, 3);
        config.padSecondary.insert(3, PadBinding {PadBinding::Auto, 3, 0});
    });
    const PlayerConfig first = input->storedPlayerConfig(0, 0);
    // Numbers out of range are moved to the nearest limit: 80 to 60, 10 to 25, 1000 to 400.
    // Choices out of range have no nearest value and become 0.
    EXPECT_EQ(first.deadzone, 60);
    EXPECT_EQ(first.mouseSensitivity, 25);
    EXPECT_EQ(first.analogSensitivity, 400);
    EXPECT_EQ(first.aimSource, 0);
    EXPECT_EQ(first.controllerType, 0) << "a Menacer cannot be on the first Mega Drive port";
    EXPECT_EQ(first.key.value(0, 0), 0);
    EXPECT_EQ(first.key.value(1, 0), 0);
    EXPECT_EQ(first.key.value(8), int(Qt::Key_C));
    EXPECT_FALSE(first.keySecondary.contains(8)) << "a secondary key equal to the primary";
    EXPECT_FALSE(first.padSecondary.contains(3));
    EXPECT_EQ(first.mouse.value(4).value(1, 0), 0);
    // A refused key is written as 0 and not left out, because a missing entry would mean the
    // default at the next start.
    EXPECT_EQ(stored(QStringLiteral("input/md/player1/key/0")).toInt(), 0);
    EXPECT_EQ(stored(QStringLiteral("input/md/player1/mouse/4/1")).toInt(), 0);
    EXPECT_EQ(stored(QStringLiteral("input/md/player1/deadzone")).toInt(), 60);

    // On the Mega Drive without an adapter the third entry belongs to the second Justifier, so
    // even type 0 becomes 3 there.
    editPlayer(0, 2, [](PlayerConfig& config) { config.controllerType = 0; });
    EXPECT_EQ(input->storedPlayerConfig(0, 2).controllerType, 3);
    editPlayer(1, 2, [](PlayerConfig& config) {
        config.controllerType = 1;
        config.connected = true;
    });
    // Profile 1 has no third player to connect, so both the type and the connected flag are
    // refused.
    EXPECT_EQ(input->storedPlayerConfig(1, 2).controllerType, 0);
    EXPECT_FALSE(input->storedPlayerConfig(1, 2).connected);
    // The same type 6 is accepted on profile 1 and refused on profile 2: what is allowed depends
    // on the profile as well as the port.
    editPlayer(1, 1, [](PlayerConfig& config) { config.controllerType = 6; });
    EXPECT_EQ(input->storedPlayerConfig(1, 1).controllerType, 6);
    editPlayer(2, 1, [](PlayerConfig& config) { config.controllerType = 6; });
    EXPECT_EQ(input->storedPlayerConfig(2, 1).controllerType, 0);
}

TEST_F(InputSettingsTest, ReadingCorrectsWhatIsOutOfRange)
{
    // Raw values go into the file before the manager exists, so they pass through reading only and
    // not through the checks of setPlayerConfig. Each adapter value is wrong for its profile, one
    // of them not even a number.
    writeSettings({{QStringLiteral("input/md/adapter"), 5},
                   {QStringLiteral("input/sms/adapter"), 4},
                   {QStringLiteral("input/gg/adapter"), 1},
                   {QStringLiteral("input/sg/adapter"), QStringLiteral("two")},
                   {QStringLiteral("input/md/player1/deadzone"), 0},
                   {QStringLiteral("input/md/player2/deadzone"), 99},
                   {QStringLiteral("input/md/player1/mouseSensitivity"), 10},
                   {QStringLiteral("input/md/player2/mouseSensitivity"), 1000},
                   {QStringLiteral("input/md/player1/pad/3"), QStringLiteral("auto")},
                   {QStringLiteral("input/md/player1/pad/4"), QStringLiteral("a:2:1")},
                   {QStringLiteral("input/md/player1/pad/5"), QStringLiteral("a:2:2")},
                   {QStringLiteral("input/md/player1/pad/6"), QStringLiteral("h:0:3")},
                   {QStringLiteral("input/md/player1/pad/7"), QStringLiteral("b:-1")},
                   {QStringLiteral("input/md/player1/padSecondary/20"), QStringLiteral("b:9")},
                   {QStringLiteral("input/md/player2/mouse/2/1"), 3},
                   {QStringLiteral("input/md/player2/mouse/2/0"), 16},
                   {QStringLiteral("input/md/player1/controllerType"), 1},
                   {QStringLiteral("input/sms/player2/controllerType"), 2},
                   {QStringLiteral("input/md/player1/key/0"), int(Qt::Key_Escape)},
                   {QStringLiteral("input/md/player1/key/1"), 0x439},
                   {QStringLiteral("input/md/player1/aimSource"), 3}});
    createInput();
    // Each profile is made active in turn, and the bad adapter has to come out as 0 there too.
    for (int profile = 0; profile < 4; ++profile) {
        input->setSystem(profile);
        EXPECT_EQ(input->adapter(profile), 0) << profile;
    }
    input->setSystem(0);
    const PlayerConfig first = input->storedPlayerConfig(0, 0);
    const PlayerConfig second = input->storedPlayerConfig(0, 1);
    EXPECT_EQ(first.deadzone, 5);
    EXPECT_EQ(second.deadzone, 60);
    EXPECT_EQ(first.mouseSensitivity, 25);
    EXPECT_EQ(second.mouseSensitivity, 400);
    // "auto" takes its index from the button it is stored under, here 3. "a:2:1" is the positive
    // side of axis 2.
    EXPECT_EQ(first.pad.value(3), (PadBinding {PadBinding::Auto, 3, 0}));
    EXPECT_EQ(first.pad.value(4), (PadBinding {PadBinding::Axis, 2, 1}));
    // A sign of 2, two hat directions at once and a negative index are all unreadable. Such a
    // binding becomes none and does not fall back to "auto".
    for (int id : {5, 6, 7})
        EXPECT_TRUE(first.pad.value(id).isNone()) << id;
    EXPECT_EQ(first.padSecondary.value(20), (PadBinding {PadBinding::Button, 9, 0}));
    // Reading differs from setPlayerConfig here: there the value 3 turned into 0, while here the
    // default stays. The value 16 is a single bit, so it is accepted.
    EXPECT_EQ(second.mouse.value(2).value(1), int(Qt::LeftButton)) << "two buttons at once keep the default";
    EXPECT_EQ(second.mouse.value(2).value(0), 16);
    EXPECT_EQ(first.controllerType, 0);
    EXPECT_EQ(input->storedPlayerConfig(1, 1).controllerType, 0);
    EXPECT_EQ(first.key.value(0, 0), 0);
    // 0x439 is the Cyrillic short i, which shares its key with Q on a Russian keyboard.
    EXPECT_EQ(first.key.value(1), int(Qt::Key_Q)) << "a Cyrillic letter is the key at its place";
    EXPECT_EQ(first.aimSource, 0);
}

TEST_F(InputSettingsTest, TheBothPortsAdapterStepsAsideForTheJcartAndReturns)
{
    createInput();
    // Adapter 2 is not available on profile 1, and 5 is beyond the list; both end as 0. Adapter 3
    // serves both ports, which connects players up to index 7.
    input->setAdapter(1, 2);
    input->setAdapter(0, 5);
    EXPECT_EQ(stored(QStringLiteral("input/sms/adapter")).toInt(), 0);
    EXPECT_EQ(input->adapter(0), 0);
    input->setAdapter(0, 3);
    EXPECT_EQ(input->effectiveAdapter(), 3);
    EXPECT_TRUE(input->isConnected(7));

    QSignalSpy adapters(input.get(), &InputManager::adapterChanged);
    QSignalSpy jcart(input.get(), &InputManager::jcartChanged);
    input->setJcartEnabled(true);
    // The effective adapter gives way, while the stored one stays 3, as checked below. This split
    // is what lets the adapter return when the J-Cart goes.
    EXPECT_EQ(input->effectiveAdapter(), 0);
    ASSERT_EQ(adapters.size(), 1);
    EXPECT_EQ(adapters[0][0].toInt(), 0);
    ASSERT_EQ(jcart.size(), 1);
    EXPECT_TRUE(jcart[0][0].toBool());
    // Two ports come first, so the J-Cart pads are the indices 2 and 3, and index 4 stays free.
    // Index 2 would be the second Justifier's entry, but as a J-Cart pad it reports device type 0.
    EXPECT_EQ(input->jcartBase(), 2);
    EXPECT_TRUE(input->isConnected(2)) << "a J-Cart pad by its adapter port flag";
    EXPECT_EQ(input->deviceType(2), 0) << "the J-Cart pad replaces the second Justifier";
    EXPECT_FALSE(input->isConnected(4));
    EXPECT_EQ(stored(QStringLiteral("input/md/adapter")).toInt(), 3);

    input->setJcartEnabled(false);
    EXPECT_EQ(input->effectiveAdapter(), 3);
    EXPECT_EQ(adapters.last()[0].toInt(), 3);
    EXPECT_FALSE(jcart.last()[0].toBool());
}

TEST_F(InputSettingsTest, ASecondJustifierMovesTheJcartPadsOnePortOn)
{
    createInput();
    // Type 3 on the second port makes entry 2 available for a second gun, but does not connect it.
    editPlayer(0, 1, [](PlayerConfig& config) {
        config.controllerType = 3;
        config.connected = true;
    });
    EXPECT_FALSE(input->isConnected(2)) << "the second gun needs its own connection";
    editPlayer(0, 2, [](PlayerConfig& config) { config.connected = true; });
    EXPECT_TRUE(input->isConnected(2));
    EXPECT_EQ(input->deviceType(2), 3);
    input->setJcartEnabled(true);
    // The gun keeps index 2, so the pads start one later, at 3 and 4, and keep their pad type.
    // Both devices can then be used together.
    EXPECT_EQ(input->jcartBase(), 3);
    EXPECT_TRUE(input->isConnected(3));
    EXPECT_TRUE(input->isConnected(4));
    EXPECT_EQ(input->deviceType(3), 0);
    EXPECT_TRUE(input->isConnected(2));
    EXPECT_EQ(input->playerConfig(0, 3).controllerType, 0);
}

TEST_F(InputSettingsTest, AnnouncementsComeInTheirFixedOrder)
{
    createInput();
    // The J-Cart is switched on before the first log exists, so its own announcements are not in
    // the way.
    input->setJcartEnabled(true);
    {
        AnnouncementLog log(*input);
        input->setSystem(0);
        EXPECT_TRUE(log.names.isEmpty()) << "the active profile again announces nothing";
        input->setSystem(1);
        // Leaving profile 0 ends the J-Cart, so "jcart 0" stands between the adapter and the
        // players. With 24 player entries and the closing "configuration" the list has 27 names.
        EXPECT_EQ(log.names, QStringList {QStringLiteral("adapter 0")} + QStringList {QStringLiteral("jcart 0")}
                                 + allPlayersAnnounced() + QStringList {QStringLiteral("configuration")});
    }
    {
        AnnouncementLog log(*input);
        input->setSystem(2);
        // The J-Cart was already off, so its line is missing this time: unlike the adapter, it is
        // announced only when it changes.
        EXPECT_EQ(log.names, QStringList {QStringLiteral("adapter 0")} + allPlayersAnnounced()
                                 + QStringList {QStringLiteral("configuration")})
            << "the adapter is announced even when it stays the same";
    }
    {
        AnnouncementLog log(*input);
        // Editing player index 1 also announces the connection of index 2, because the second gun
        // depends on what is on the second port. Connections come before type and device, and
        // "configuration" is last.
        editPlayer(2, 1, [](PlayerConfig& config) { config.connected = true; });
        EXPECT_EQ(log.names, (QStringList {QStringLiteral("connection 1"), QStringLiteral("connection 2"),
                                           QStringLiteral("type 1"), QStringLiteral("device 1"),
                                           QStringLiteral("configuration")}));
    }
}

TEST_F(InputSettingsTest, AnOlderGunOnTheFirstPortMovesToTheSecond)
{
    // The older form allowed a gun on the first port, here type 2 with a dead zone of 30. There is
    // no entry for player 2, so its place is free.
    writeSettings({{QStringLiteral("input/md/player1/device"), QStringLiteral("auto")},
                   {QStringLiteral("input/md/player1/connected"), true},
                   {QStringLiteral("input/md/player1/controllerType"), 2},
                   {QStringLiteral("input/md/player1/deadzone"), 30}});
    createInput();
    const PlayerConfig first = input->storedPlayerConfig(0, 0);
    const PlayerConfig second = input->storedPlayerConfig(0, 1);
    // The gun moves with its settings: connection and dead zone go along to the second port, and
    // the first is left as an unconnected pad.
    EXPECT_FALSE(first.connected);
    EXPECT_EQ(first.controllerType, 0);
    EXPECT_EQ(second.controllerType, 2);
    EXPECT_TRUE(second.connected);
    EXPECT_EQ(second.deadzone, 30);
    // The move is written back while the manager is created, so the file no longer holds the older
    // form and the next start has nothing to move.
    EXPECT_EQ(stored(QStringLiteral("input/md/player1/controllerType")).toInt(), 0);
    EXPECT_EQ(stored(QStringLiteral("input/md/player1/connected")).toBool(), false);
    EXPECT_EQ(stored(QStringLiteral("input/md/player2/controllerType")).toInt(), 2);
    // With a single gun the third entry is not touched.
    EXPECT_FALSE(stored(QStringLiteral("input/md/player3/device")).isValid());
}

TEST_F(InputSettingsTest, AnOlderJustifierPairFillsTheSecondGunEntry)
{
    // Both ports hold a Justifier, so the second port is not free for the gun of the first. The
    // dead zone of 40 marks that first gun and shows where it goes.
    writeSettings({{QStringLiteral("input/md/player1/device"), QStringLiteral("auto")},
                   {QStringLiteral("input/md/player1/controllerType"), 3},
                   {QStringLiteral("input/md/player1/deadzone"), 40},
                   {QStringLiteral("input/md/player2/device"), QStringLiteral("auto")},
                   {QStringLiteral("input/md/player2/controllerType"), 3},
                   {QStringLiteral("input/md/player2/connected"), true}});
    createInput();
    EXPECT_EQ(input->storedPlayerConfig(0, 0).controllerType, 0);
    EXPECT_EQ(input->storedPlayerConfig(0, 1).controllerType, 3);
    // The first port's gun becomes entry 2, stored as player3, with its 40 kept. The gun on the
    // second port stays where it was.
    EXPECT_EQ(input->storedPlayerConfig(0, 2).controllerType, 3);
    EXPECT_EQ(input->storedPlayerConfig(0, 2).deadzone, 40);
    EXPECT_EQ(stored(QStringLiteral("input/md/player3/deadzone")).toInt(), 40);
    // The older file had no connected key for player 1; the conversion writes one.
    EXPECT_EQ(stored(QStringLiteral("input/md/player1/connected")).toBool(), false);
}

TEST_F(InputSettingsTest, TheOldestKeyFormBindsTheFirstPlayerOnly)
{
    // These keys have no profile or player in their names. The third value gives profile 1 an
    // entry in the newer form, which has to win over them.
    writeSettings({{QStringLiteral("keys/button_0"), int(Qt::Key_K)},
                   {QStringLiteral("keys/button_3"), int(Qt::Key_Escape)},
                   {QStringLiteral("input/sms/player1/device"), QStringLiteral("auto")}});
    createInput();
    EXPECT_EQ(input->storedPlayerConfig(0, 0).key.value(0), int(Qt::Key_K));
    // Escape is refused in this form as well and leaves the button without a key.
    EXPECT_EQ(input->storedPlayerConfig(0, 0).key.value(3, 0), 0);
    // The second player keeps its default G, since the old keys belong to the first player alone.
    EXPECT_EQ(input->storedPlayerConfig(0, 1).key.value(0), int(Qt::Key_G));
    EXPECT_EQ(input->storedPlayerConfig(1, 0).key.value(0), int(Qt::Key_X)) << "an entry with a device key";
}

TEST_F(InputSettingsTest, CommandKeysDefaultAndWriteBackOnlyWhatDiffers)
{
    // One stored value equals the default of command 16, the other adds a secondary key that no
    // default has.
    writeSettings({{QStringLiteral("input/commands/key/16"), int(Qt::Key_P)},
                   {QStringLiteral("input/commands/keySecondary/18"), int(Qt::Key_F6)}});
    createInput();
    for (int command : hotkeyCommandList()) {
        EXPECT_EQ(input->commandKey(command, 0), defaultCommandKey(command)) << command;
        EXPECT_EQ(input->commandKey(command, 1), command == 18 ? int(Qt::Key_F6) : 0) << command;
    }
    // Command 15 is not a hotkey and slot 2 does not exist, as slots are 0 and 1. Both requests
    // answer 0, the same as an empty slot.
    EXPECT_EQ(input->commandKey(15, 0), 0);
    EXPECT_EQ(input->commandKey(16, 2), 0);

    QSignalSpy changed(input.get(), &InputManager::commandKeysChanged);
    // A command missing from the map goes back to its default, so an empty map resets them all.
    // Defaults are not written, and so the stored F6 and the redundant P both leave the file.
    input->setCommandKeys(QMap<int, int> {});
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(storedKeys(QStringLiteral("input/commands")).isEmpty());
    input->setCommandKeys(QMap<int, int> {});
    EXPECT_EQ(changed.size(), 1) << "nothing changed";

    // An empty list is not the same as a missing entry: it means no key at all. It has to be
    // written as 0, or the next start would bring the default back.
    input->setCommandKeys(QMap<int, QList<int>> {{16, {}}});
    EXPECT_EQ(stored(QStringLiteral("input/commands/key/16")).toInt(), 0);
    // A new manager reads the file again, which proves that the 0 was stored and not merely
    // remembered.
    createInput();
    EXPECT_EQ(input->commandKey(16, 0), 0) << "the cleared key stays cleared";
}

TEST_F(InputSettingsTest, CommandKeysStayUniqueAndAwayFromGameKeys)
{
    createInput();
    // Clashes are settled in the order of the command numbers: 19 gets F9, so 20 loses it and its
    // F10 moves from second to first place. In 24 Escape is refused and F11 moves up in the same
    // way.
    input->setCommandKeys(QMap<int, QList<int>> {{19, {Qt::Key_F9}},
                                                 {20, {Qt::Key_F9, Qt::Key_F10}},
                                                 {22, {Qt::Key_X}},
                                                 {23, {kControl | Qt::Key_X}},
                                                 {24, {Qt::Key_Escape, Qt::Key_F11}},
                                                 {25, {Qt::Key_5}},
                                                 {30, {kControl | Qt::Key_O}},
                                                 {31, {Qt::Key_Backtab}},
                                                 {32, {int(Qt::KeypadModifier) | Qt::Key_7}}});
    EXPECT_EQ(input->commandKey(19, 0), int(Qt::Key_F9));
    EXPECT_EQ(input->commandKey(20, 0), int(Qt::Key_F10)) << "the lone secondary moves up";
    EXPECT_EQ(input->commandKey(20, 1), 0);
    EXPECT_EQ(input->commandKey(22, 0), 0) << "X is the Mega Drive's B";
    // Only the bare key clashes with the game; with Control it is a different key and is kept.
    EXPECT_EQ(input->commandKey(23, 0), kControl | Qt::Key_X);
    EXPECT_EQ(input->commandKey(24, 0), int(Qt::Key_F11));
    EXPECT_EQ(input->commandKey(25, 0), 0);
    EXPECT_EQ(input->commandKey(30, 0), 0);
    // Backtab is how Qt reports Shift+Tab, so it is stored as that combination.
    EXPECT_EQ(input->commandKey(31, 0), kShift | Qt::Key_Tab);
    // The keypad bit is part of the key, so this 7 stays distinct from the one in the digit row.
    EXPECT_EQ(input->commandKey(32, 0), int(Qt::KeypadModifier) | Qt::Key_7);
}

TEST_F(InputSettingsTest, ANewGameKeyDisplacesTheHotkeyOfThatKey)
{
    // Here the clash is already in the file, so it is resolved while reading and not by a setter.
    writeSettings({{QStringLiteral("input/commands/key/22"), int(Qt::Key_G)}});
    createInput();
    EXPECT_EQ(input->commandKey(22, 0), 0) << "G is the second player's B";
    QSignalSpy changed(input.get(), &InputManager::commandKeysChanged);
    // Profile 3 is not the active one, which after creation is 0. Its game keys still count,
    // because a hotkey works in every profile and would collide as soon as that profile is chosen.
    editPlayer(3, 0, [](PlayerConfig& config) { config.key.insert(8, Qt::Key_P); });
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(input->commandKey(16, 0), 0);
    // Game keys win over hotkeys. P was the default of command 16, so its loss must be stored as 0
    // to outlast a restart, next to the new game key itself.
    EXPECT_EQ(stored(QStringLiteral("input/commands/key/16")).toInt(), 0);
    EXPECT_EQ(stored(QStringLiteral("input/sg/player1/key/8")).toInt(), int(Qt::Key_P));
}

} // namespace
