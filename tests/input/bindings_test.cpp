// Game buttons, their names and lists, default bindings and the text forms
// of gamepad bindings.
#include "input/game_buttons.h"
#include "input/pad_binding.h"

#include "media/qt_printers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// std::span has no equality operator, so the lists are copied into vectors that EXPECT_EQ can
// compare and print, order included.
std::vector<int> ids(std::span<const int> list)
{
    return {list.begin(), list.end()};
}

TEST(PadBindingText, ParsesOnlyWellFormedBindings)
{
    // A malformed text yields the default binding, the same value as the unassigned "n", so a
    // caller can't tell the two apart. An axis takes only 1 or -1, a hat value of 3 is refused,
    // numbers take no plus sign, and "auto" is case-sensitive.
    const struct {
        const char* text;
        PadBinding expected;
    } cases[] = {
        {"b:12", {PadBinding::Button, 12, 0}},
        {"a:1:-1", {PadBinding::Axis, 1, -1}},
        {"a:2:1", {PadBinding::Axis, 2, 1}},
        {"h:1:8", {PadBinding::Hat, 1, 8}},
        {"auto", {PadBinding::Auto, 0, 0}},
        {"a:3:2", {}},
        {"h:0:3", {}},
        {"b:-1", {}},
        {"b:+1", {}},
        {"b:1:2", {}},
        {"b:", {}},
        {"Auto", {}},
        {"n", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsePadBinding(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(PadBindingText, RoundTripsAndNamesEveryKind)
{
    // These texts are already in the form that padBindingText writes, so parsing and writing must
    // give them back exactly.
    for (const char* text : {"h:1:8", "b:0", "a:4:-1", "auto"})
        EXPECT_EQ(padBindingText(parsePadBinding(QString::fromLatin1(text))), QString::fromLatin1(text));
    EXPECT_EQ(padBindingText(PadBinding {}), QStringLiteral("n"));
    // A kind outside the known ones is written as unassigned.
    EXPECT_EQ(padBindingText(PadBinding {7, 1, 1}), QStringLiteral("n"));
    // Display names count from 1 while the stored index counts from 0, so index 2 is shown as 3.
    EXPECT_EQ(padBindingDisplayText({PadBinding::Button, 2, 0}), QStringLiteral("Кнопка 3"));
    EXPECT_EQ(padBindingDisplayText({PadBinding::Axis, 0, -1}), QStringLiteral("Ось 1 -"));
    EXPECT_EQ(padBindingDisplayText({PadBinding::Axis, 1, 1}), QStringLiteral("Ось 2 +"));
    EXPECT_EQ(padBindingDisplayText({PadBinding::Hat, 0, 4}), QStringLiteral("Крестовина 1 (4)"));
    // The index of an automatic binding is not shown.
    EXPECT_EQ(padBindingDisplayText({PadBinding::Auto, 3, 0}), QStringLiteral("Авто"));
    EXPECT_EQ(padBindingDisplayText({}), QStringLiteral("Не назначено"));
}

TEST(ButtonNames, FollowTheProfileAndTheDevice)
{
    EXPECT_EQ(buttonName(1, 3, 0), QStringLiteral("Пауза консоли"));
    EXPECT_EQ(buttonName(0, 3, 0), QStringLiteral("Start"));
    // An unnamed button falls back to its id, here without the shift by one that the gamepad names
    // have.
    EXPECT_EQ(buttonName(0, 13, 0), QStringLiteral("Кнопка 13"));
    EXPECT_EQ(buttonName(0, 0, 0), QStringLiteral("B"));
    EXPECT_EQ(buttonName(2, 0, 0), QStringLiteral("1"));
    EXPECT_EQ(buttonName(1, 8, 0), QStringLiteral("2"));
    // Device 2 renames button 1, while button 3 on the next line keeps its usual name.
    EXPECT_EQ(buttonName(0, 1, 2), QStringLiteral("Курок"));
    EXPECT_EQ(buttonName(0, 3, 2), QStringLiteral("Start"));
    EXPECT_EQ(buttonName(1, 2, 1), QStringLiteral("Перезарядка"));
    // A Light Phaser on the Mega Drive is no gun there.
    EXPECT_EQ(buttonName(0, 1, 1), QStringLiteral("A"));
    // An unknown device gives the bare word without a number.
    EXPECT_EQ(buttonName(1, 0, 5), QStringLiteral("Кнопка"));
    EXPECT_EQ(buttonName(4, 8, 0), QStringLiteral("Нажатие пера"));
    // Ids from 16 up are commands, not console buttons; 16 is also the first in hotkeyCommandList.
    EXPECT_EQ(buttonName(0, 16, 0), QStringLiteral("Пауза эмуляции"));
    EXPECT_EQ(buttonName(3, 35, 0), QStringLiteral("Сохранить скриншот"));
}

TEST(ButtonLists, HoldTheButtonsOfEachDevice)
{
    EXPECT_EQ(ids(buttonList(0, false, 0)), (std::vector<int> {4, 5, 6, 7, 1, 0, 8, 3}));
    EXPECT_EQ(ids(buttonList(0, true, 6)), (std::vector<int> {4, 5, 6, 7, 1, 0, 8, 10, 9, 11, 3, 2}));
    EXPECT_EQ(ids(buttonList(0, true, 3)), (std::vector<int> {1, 3, 2}));
    EXPECT_EQ(ids(buttonList(1, true, 4)), (std::vector<int> {4, 5, 6, 7, 0, 8, 3}));
    EXPECT_EQ(ids(buttonList(1, false, 6)), (std::vector<int> {0, 8, 3}));
    EXPECT_EQ(ids(buttonList(4, true, 3)), (std::vector<int> {4, 5, 6, 7, 0, 8}));
    // An unknown device or profile gives an empty list.
    EXPECT_TRUE(buttonList(0, true, 7).empty());
    EXPECT_TRUE(buttonList(5, true, 0).empty());
    EXPECT_EQ(ids(mouseBindableButtons(0, 1)), ids(buttonList(0, true, 0)));
    // Ids 4 to 7 are absent from what the mouse can be bound to here.
    EXPECT_EQ(mouseBindableButtonList(0, 4), (QList<int> {1, 0, 8, 3}));
}

TEST(DefaultPlayerConfig, BindsTheFirstTwoPlayersAndTheGuns)
{
    // The arguments are the profile and the player index, both from 0.
    const PlayerConfig first = defaultPlayerConfig(0, 0);
    EXPECT_TRUE(first.connected);
    EXPECT_EQ(first.key.value(0), int(Qt::Key_X));
    EXPECT_EQ(first.key.value(2), int(Qt::Key_Backspace));
    EXPECT_EQ(first.key.value(3), int(Qt::Key_Return));
    // An automatic binding carries the button's own id as its index.
    EXPECT_EQ(first.pad.value(11), (PadBinding {PadBinding::Auto, 11, 0}));
    // The mouse map is nested: the outer key is 2 and the inner key is the button id.
    EXPECT_EQ(first.mouse.value(2).value(8), int(Qt::BackButton));

    const PlayerConfig second = defaultPlayerConfig(3, 1);
    EXPECT_FALSE(second.connected);
    // contains is needed here, because value would return 0 for a missing key and hide the
    // difference.
    EXPECT_FALSE(second.key.contains(3)) << "the SG-1000 has no Start";
    EXPECT_EQ(second.key.value(4), int(Qt::Key_I));
    EXPECT_TRUE(second.mouse.isEmpty());

    const PlayerConfig sms = defaultPlayerConfig(1, 0);
    EXPECT_EQ(sms.key.value(2), int(Qt::Key_Q));
    EXPECT_EQ(sms.pad.value(2), (PadBinding {PadBinding::Auto, 2, 0}));

    // Player index 2 is a gun only under profile 0, with no keys of its own; profile 1 leaves its
    // type at 0.
    const PlayerConfig secondGun = defaultPlayerConfig(0, 2);
    EXPECT_EQ(secondGun.controllerType, 3);
    EXPECT_EQ(secondGun.aimSource, 1);
    EXPECT_TRUE(secondGun.key.isEmpty());
    EXPECT_EQ(defaultPlayerConfig(1, 2).controllerType, 0);
}

TEST(DefaultCommandKeys, CoverTheTwentyCommands)
{
    EXPECT_EQ(hotkeyCommandList().size(), 20);
    EXPECT_EQ(hotkeyCommandList().front(), 16);
    EXPECT_EQ(defaultCommandKey(16), int(Qt::Key_P));
    // Modifiers and key are combined in a single int.
    EXPECT_EQ(defaultCommandKey(27), int(Qt::ShiftModifier | Qt::ControlModifier) | Qt::Key_R);
    // 0 means no default key. Id 15 lies just below the first command.
    EXPECT_EQ(defaultCommandKey(23), 0);
    EXPECT_EQ(defaultCommandKey(15), 0);
    // The two lookups treat unknown profiles differently: the settings name falls back to "md",
    // the display name is empty.
    EXPECT_EQ(profileSettingsName(9), QStringLiteral("md"));
    EXPECT_EQ(profileDisplayName(4), QStringLiteral("Sega Pico"));
    EXPECT_TRUE(profileDisplayName(-1).isEmpty());
}

} // namespace
