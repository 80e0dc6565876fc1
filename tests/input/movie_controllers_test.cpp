// The movie's controller hardware over the active profile: the topology
// forms, their refusals and the announcements.
#include "input/movie_controller_topology.h"
#include "input_fixture.h"

#include <QSignalSpy>

namespace {

// Gives the entries joined by commas but without brackets, so that callers can put other entries
// before or after them. Each is a connected six-button pad of kind 0.
QByteArray pads(int count, const char* extra = "")
{
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += QByteArray(i ? "," : "") + R"({"connected":true,"sixButton":true,"kind":0})";
    return QByteArray(extra) + list;
}

// The head must bring its own trailing comma, as in "adapter":5, because the controllers key
// follows it directly.
QByteArray fullForm(const QByteArray& head, const QByteArray& controllers)
{
    return "{" + head + R"("controllers":[)" + controllers + "]}";
}

TEST(MovieControllerTopology, RefusalsCarryTheirWarning)
{
    const std::array<PlayerConfig, 8> stored {};
    // Three entries and five pads make the eight that the full form needs; with pads(7) it is
    // refused. The second and third are of kind 3, the Justifier on the Mega Drive. With them a
    // J-Cart base of 3 is accepted under adapter 0, where eight pads with the same head are
    // refused as inconsistent.
    const QByteArray justifiers = R"({"connected":true,"sixButton":false,"kind":0},)"
                                  R"({"connected":true,"sixButton":false,"kind":3},)"
                                  R"({"connected":true,"sixButton":false,"kind":3},)"
        + pads(5);
    // A null warning marks a topology that must be accepted. The others name the exact text, so a
    // refusal for another reason fails the test.
    struct Case {
        QByteArray json;
        int profile;
        const char* warning;
    } cases[] = {
        {"not json", InputProfile::MegaDrive, "Ignoring invalid movie controller configuration"},
        {"[" + pads(2) + "]", InputProfile::MegaDrive, "Ignoring invalid movie controller configuration"},
        {fullForm(R"("adapter":2.5,)", pads(8)), InputProfile::MegaDrive, "Ignoring invalid movie controller configuration"},
        {fullForm(R"("adapter":5,)", pads(8)), InputProfile::MegaDrive, "Ignoring unsupported movie controller adapter"},
        {fullForm(R"("adapter":4,"jcart":true,"jcartBase":5,)", pads(8)), InputProfile::MegaDrive,
         "Ignoring invalid movie J-Cart configuration"},
        {fullForm(R"("adapter":0,"jcart":1,)", pads(8)), InputProfile::MegaDrive, "Ignoring invalid movie J-Cart configuration"},
        {fullForm(R"("adapter":0,"jcart":true,"jcartBase":3,)", pads(8)), InputProfile::MegaDrive,
         "Ignoring inconsistent movie J-Cart base"},
        {fullForm(R"("adapter":0,)", pads(7)), InputProfile::MegaDrive, "Ignoring invalid movie controller configuration"},
        {"[" + pads(2) + R"(,{"connected":"yes","sixButton":true,"kind":0}])", InputProfile::MegaDrive,
         "Ignoring invalid movie controller configuration"},
        {fullForm(R"("adapter":4,"jcart":true,"jcartBase":4,)", pads(8)), InputProfile::MegaDrive, nullptr},
        {fullForm(R"("adapter":0,"jcart":true,"jcartBase":3,)", justifiers), InputProfile::MegaDrive, nullptr},
        {fullForm(R"("adapter":6,)", pads(8)), InputProfile::MasterSystem, nullptr},
    };
    for (const Case& c : cases) {
        MovieControllerTopology out;
        // Starts as a text that no case expects: a refusal that forgets to set its warning is
        // noticed.
        const char* warning = "unset";
        const bool accepted = readMovieControllerTopology(c.json, c.profile, stored, out, warning);
        EXPECT_EQ(accepted, c.warning == nullptr) << c.json.constData();
        if (c.warning) {
            EXPECT_STREQ(warning, c.warning) << c.json.constData();
        }
    }
}

TEST(MovieControllerTopology, DeviceKindsFollowTheConsole)
{
    std::array<PlayerConfig, 8> stored {};
    // The topology speaks of hardware only. The other settings of a player come from the stored
    // configuration, so this deadzone must still be 40 afterwards.
    stored[1].deadzone = 40;
    // The bare array form with three entries. It is read for both consoles, as the meaning of a
    // kind depends on the profile: 1 is a Light Phaser on the Master System but falls back to a
    // pad on the Mega Drive.
    const QByteArray shortForm = R"([{"connected":true,"sixButton":false,"kind":1},)"
                                 R"({"connected":true,"sixButton":true,"kind":6},)"
                                 R"({"connected":false,"sixButton":true,"kind":3}])";
    MovieControllerTopology out;
    const char* warning = nullptr;
    ASSERT_TRUE(readMovieControllerTopology(shortForm, InputProfile::MasterSystem, stored, out, warning));
    EXPECT_EQ(out.players[0].controllerType, DeviceKind::LightPhaser);
    EXPECT_EQ(out.players[1].controllerType, DeviceKind::SportsPad);
    EXPECT_EQ(out.players[2].controllerType, DeviceKind::Pad);
    EXPECT_EQ(out.players[1].deadzone, 40);
    // Players the short form does not list are disconnected.
    for (int player = 3; player < 8; ++player)
        EXPECT_FALSE(out.players[size_t(player)].connected);

    // The same out is filled again, so nothing of the first reading may remain. Kind 3, a pad
    // before, is now a Justifier, though its entry is not connected.
    ASSERT_TRUE(readMovieControllerTopology(shortForm, InputProfile::MegaDrive, stored, out, warning));
    EXPECT_EQ(out.players[0].controllerType, DeviceKind::Pad);
    EXPECT_EQ(out.players[1].controllerType, DeviceKind::Pad);
    EXPECT_EQ(out.players[2].controllerType, DeviceKind::Justifier);
}

class MovieControllersTest : public InputFixture {};

TEST_F(MovieControllersTest, TheOverrideIsAnnouncedOnceAndEndsWithAnEmptyTopology)
{
    InputManager& manager = createInput();
    QSignalSpy changes(&manager, &InputManager::configurationChanged);
    // With no override in force, ending it changes nothing and sends no signal.
    manager.applyMovieControllers({});
    EXPECT_EQ(changes.count(), 0);

    const QByteArray topology = R"([{"connected":true,"sixButton":false,"kind":4},)"
                                R"({"connected":false,"sixButton":true,"kind":0},)"
                                R"({"connected":true,"sixButton":true,"kind":0}])";
    // The second call brings the same topology and must stay silent, so listeners are not made to
    // rebuild for nothing.
    manager.applyMovieControllers(topology);
    manager.applyMovieControllers(topology);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(manager.deviceType(0), DeviceKind::MdMouse);
    EXPECT_FALSE(manager.sixButton(0));
    EXPECT_FALSE(manager.isConnected(1));

    // A refused topology leaves the previous override in force; it does not fall back to the
    // profile.
    manager.applyMovieControllers(fullForm(R"("adapter":5,)", pads(8)));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(manager.deviceType(0), DeviceKind::MdMouse);

    // Ending the override brings the profile's own hardware back: a six-button pad where the movie
    // had a mouse. This counts as a change, so the signal comes a second time.
    manager.applyMovieControllers({});
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(manager.deviceType(0), DeviceKind::Pad);
    EXPECT_TRUE(manager.sixButton(0));
}

} // namespace
