// The controller model of a console on the stand-in core: port settings and
// their rules, what takes effect on each hardware, the calls that carry the
// setup to the core, the input of a frame, the input record and the
// controller topology description.
#include "core/controller_topology.h"
#include "core/core_host.h"
#include "recording/movie_input.h"
#include "support/emulation_thread.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using vcstandin::Family;
using vcstandin::ToyHeader;

constexpr quint32 kStart = 1u << VCORE_JOYPAD_START;
// Bits 2, 9, 10 and 11, together 0xE04. These are the bits a three-button pad must not report:
// 0xFFF without them is 0x1FB, which the button test below expects.
constexpr quint32 kSixButtonOnly = (1u << 2) | (1u << 9) | (1u << 10) | (1u << 11);
const QString kLinkCableRefusal = QStringLiteral("Мультиадаптер недоступен при включённом Link Cable.");

// The controller calls of the stand-in's log, without their frame number.
std::vector<std::string> controllerCalls(const StandInModule& module)
{
    // Each log line starts with a frame number and a space, so the call begins right after the
    // first space. A line without a space still works, because npos + 1 wraps to 0 and the whole
    // line is compared.
    std::vector<std::string> calls;
    for (const std::string& line : module.logLines()) {
        const size_t entry = line.find(' ') + 1;
        for (const char* name : {"retro_set_controller_port_device", "retro_vimocorvisio_multitap",
                                 "retro_vimocorvisio_controllers"}) {
            // Compares only the start of the call, so its arguments stay in the copied text. None
            // of the three names is the beginning of another, so a line is added at most once. The
            // order of the log is kept, and the tests compare that order too.
            if (line.compare(entry, std::strlen(name), name) == 0)
                calls.push_back(line.substr(entry));
        }
    }
    return calls;
}

// How often the stand-in was asked for its hardware id and J-Cart answer.
int hardwareFactQueries(const StandInModule& module)
{
    // A line counts once even if it held both names. The tests expect 0, so one stray query in ten
    // frames is enough to fail them.
    int queries = 0;
    for (const std::string& line : module.logLines()) {
        if (line.find("retro_vimocorvisio_system_hw") != std::string::npos
            || line.find("retro_vimocorvisio_jcart") != std::string::npos)
            ++queries;
    }
    return queries;
}

std::array<qint32, 8> inputMap(std::initializer_list<qint32> entries)
{
    // The index is the core's port and the value is the console's port that feeds it, with -1 for
    // a core port without a source. For example, inputMap({0, 1, 3}) lets core port 2 read console
    // port 3 and leaves core ports 3 to 7 at -1. The array holds eight entries, so the list must
    // not be longer.
    std::array<qint32, 8> map;
    map.fill(-1);
    std::copy(entries.begin(), entries.end(), map.begin());
    return map;
}

quint16 recordWord(const PortInputSnapshot& snapshot, quint32 port, std::size_t field)
{
    // The records lie one after another, kSize bytes per port, and field is a byte offset inside
    // one record. The copy through memcpy avoids reading a quint16 from an address that may not be
    // aligned for it. Signed fields come back unsigned, so callers cast X and Y to qint16.
    quint16 value = 0;
    std::memcpy(&value, snapshot.data() + port * PortInputRecord::kSize + field, sizeof value);
    return value;
}

QJsonObject port(bool connected, bool sixButton, int kind)
{
    return QJsonObject {{"connected", connected}, {"sixButton", sixButton}, {"kind", kind}};
}

class ControllerPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so the tests can rely on the module
        // and both folders.
        ASSERT_TRUE(module.isOpen());
        ASSERT_TRUE(games.isValid() && data.isValid());
    }

    // A toy game of the family, written with the family's suffix unless
    // another is given.
    QString game(Family family, quint32 flags = 0, quint8 systemHw = 0, const char* suffix = nullptr) const
    {
        vcstandin::RomRecipe recipe;
        recipe.family = family;
        recipe.header.flags = flags;
        recipe.header.systemHw = systemHw;
        // The counter gives each game its own file name, so a second game of the same family does
        // not overwrite the first. It is mutable because game() is const.
        const QString path =
            games.filePath(QStringLiteral("toy%1.%2").arg(++m_games).arg(suffix ? suffix : romSuffix(family)));
        // EXPECT rather than ASSERT, because the fatal gtest macros can only return from a
        // function without a result. After a failed write the path is still returned, and the load
        // in open() comes next.
        EXPECT_TRUE(vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe));
        return path;
    }

    CoreHost console(const char* variant = "vcstandin") const
    {
        return CoreHost(QString::fromStdString(StandInModule::pathOf(variant)), data.path());
    }

    // The assertion leaves only this helper when the load fails. The calling test carries on, and
    // its later checks then run on a console without the game.
    static void open(CoreHost& host, const QString& path)
    {
        QString error;
        ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
    }

    StandInModule module;
    QTemporaryDir games;
    QTemporaryDir data;

private:
    mutable int m_games = 0;
};

// ---- settings and what takes effect ------------------------------------------------

TEST_F(ControllerPorts, AFreshConsoleHasOneSixButtonPadAndTwoPlayers)
{
    runOnEmulationThread([&] {
        CoreHost host = console();
        EXPECT_EQ(host.portCount(), 2u);
        EXPECT_EQ(host.playerCount(), 2u);
        EXPECT_TRUE(host.isPortConnected(0));
        for (quint32 p = 1; p < 8; ++p)
            EXPECT_FALSE(host.isPortConnected(p)) << p;
        for (quint32 p = 0; p < 8; ++p)
            EXPECT_TRUE(host.portSixButton(p)) << p;
        // Port 2 is set to the second Justifier, unplugged.
        EXPECT_EQ(host.effectivePortDevice(2), PortDeviceJustifier);
        // Before a game is loaded only the first controller entry is compared, since port 2 still
        // reports its Justifier setting. The list is then removed so that the remaining keys can
        // be compared as a whole, which also catches an unexpected extra key.
        QJsonObject topology = controllerTopology(host);
        EXPECT_EQ(topology.value("controllers").toArray().at(0).toObject(), port(true, true, 0));
        topology.remove("controllers");
        const QJsonObject rest {{"adapter", 0}, {"jcart", false}, {"jcartBase", 0}, {"playerCount", 2},
                                {"linkCable", false}};
        EXPECT_EQ(topology, rest);

        // With a Mega Drive game the unplugged ports carry pads.
        open(host, game(Family::MegaDrive));
        // Kind 0 is the pad. With the game loaded, port 2 reports 0 as well, although its stored
        // setting has not been touched: the topology gives what takes effect, not what is set.
        QJsonArray ports {port(true, true, 0)};
        for (int p = 1; p < 8; ++p)
            ports.append(port(false, true, 0));
        QJsonObject expected = rest;
        expected.insert("controllers", ports);
        EXPECT_EQ(controllerTopology(host), expected);
    });
}

TEST_F(ControllerPorts, SettersRefuseWhatThePortCannotTake)
{
    runOnEmulationThread([&] {
        CoreHost host = console();
        // The rows run in order on one console and build on each other. A setter returns true only
        // when it changes something, so the mouse on port 0 is accepted once and refused when it
        // is repeated. Port 2 starts as a Justifier, which is why the pad counts as a change there
        // and the Justifier can be set again afterwards. Port 8 is past the last port.
        const struct {
            quint32 port;
            quint32 kind;
            bool accepted;
        } devices[] = {
            {0, PortDeviceMenacer, false}, {0, PortDeviceJustifier, false}, {0, PortDeviceMdMouse, true},
            {0, PortDeviceMdMouse, false}, {1, PortDeviceMenacer, true},    {1, 7, false},
            {2, PortDevicePad, true},      {2, PortDevicePad, false},       {2, PortDeviceSmsPaddle, false},
            {2, PortDeviceJustifier, true}, {3, PortDeviceLightPhaser, false}, {3, PortDevicePad, false},
            {8, PortDevicePad, false},
        };
        for (const auto& d : devices)
            EXPECT_EQ(host.setPortDevice(d.port, d.kind), d.accepted) << d.port << " " << d.kind;
        EXPECT_EQ(host.controllerPorts[2].deviceKind, PortDeviceJustifier);

        // False because port 0 is already connected on a fresh console. Port 4 does change, and
        // port 8 is out of range.
        EXPECT_FALSE(host.setPortConnected(0, true));
        EXPECT_TRUE(host.setPortConnected(4, true));
        EXPECT_FALSE(host.setPortConnected(8, true));
        EXPECT_TRUE(host.setPortSixButton(4, false));
        EXPECT_FALSE(host.setPortSixButton(4, false));

        // The old text shows that setMultitap clears the message even when it refuses: the value 8
        // gives false with an empty error. Only the link cable refusal brings a text.
        QString error = QStringLiteral("stale");
        EXPECT_FALSE(host.setMultitap(8, &error));
        EXPECT_TRUE(error.isEmpty());
        EXPECT_TRUE(host.setMultitap(MultitapTeamPlayerBoth, &error));
        // Unlike the port setters, setMultitap also returns true when the adapter is already the
        // chosen one.
        EXPECT_TRUE(host.setMultitap(MultitapTeamPlayerBoth, &error));
        host.linkCableEnabled = true;
        EXPECT_FALSE(host.setMultitap(MultitapTeamPlayerPort1, &error));
        EXPECT_EQ(error, kLinkCableRefusal);
        // The stored adapter is still Team Player on both ports, but it has no effect while the
        // cable is on. Choosing no adapter stays allowed and clears the message.
        EXPECT_EQ(host.effectiveMultitap(), MultitapNone);
        EXPECT_TRUE(host.setMultitap(MultitapNone, &error));
        EXPECT_TRUE(error.isEmpty());

        // The peer receives the first console as its third argument, and its own cable flag is not
        // set here, yet it refuses an adapter in the same way. The path to a core that does not
        // exist is enough, as the setter needs no loaded module. The peer is declared after host,
        // so it is destroyed first.
        CoreHost linkPeer(QStringLiteral("/nonexistent/core.so"), host.dataDirectory, &host);
        EXPECT_FALSE(linkPeer.setMultitap(MultitapFourWayPlay, &error));
        EXPECT_EQ(error, kLinkCableRefusal);
    });
}

TEST_F(ControllerPorts, AdaptersAndDevicesTakeEffectOnTheirHardware)
{
    const QString megaDrive = game(Family::MegaDrive);
    const QString masterSystem = game(Family::MasterSystem);
    // The columns up to linkCable are the settings, and those after it are what must take effect.
    // In the 4 Way Play row the adapter wins over the Menacer set on port 1, so that port reports
    // a pad. An adapter or gun of the wrong hardware is ignored without an error and leaves two
    // players with pads.
    const struct {
        const char* label;
        const QString& game;
        quint32 multitap;
        quint32 port1Kind;
        bool linkCable;
        MultitapKind adapter;
        quint32 players;
        quint32 ports;
        PortDeviceKind port1;
    } cases[] = {
        {"Team Player on both ports", megaDrive, MultitapTeamPlayerBoth, 0, false, MultitapTeamPlayerBoth, 8, 8,
         PortDevicePad},
        {"Master Tap on a Mega Drive", megaDrive, MultitapMasterTapPort1, 0, false, MultitapNone, 2, 2,
         PortDevicePad},
        {"4 Way Play", megaDrive, MultitapFourWayPlay, PortDeviceMenacer, false, MultitapFourWayPlay, 4, 4,
         PortDevicePad},
        {"Menacer on a Mega Drive", megaDrive, 0, PortDeviceMenacer, false, MultitapNone, 2, 2, PortDeviceMenacer},
        {"adapter with the link cable", megaDrive, MultitapTeamPlayerBoth, 0, true, MultitapNone, 2, 2,
         PortDevicePad},
        {"Master Tap on both ports", masterSystem, MultitapMasterTapBoth, 0, false, MultitapMasterTapBoth, 8, 8,
         PortDevicePad},
        {"Team Player on a Master System", masterSystem, MultitapTeamPlayerPort2, 0, false, MultitapNone, 2, 2,
         PortDevicePad},
        {"Menacer on a Master System", masterSystem, 0, PortDeviceMenacer, false, MultitapNone, 2, 2,
         PortDevicePad},
        {"Light Phaser on a Master System", masterSystem, 0, PortDeviceLightPhaser, false, MultitapNone, 2, 2,
         PortDeviceLightPhaser},
    };
    runOnEmulationThread([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            CoreHost host = console();
            QString error;
            // The adapter has to be set before the link cable is switched on: with the cable
            // enabled this call would refuse the Team Player and end the test at the assertion.
            ASSERT_TRUE(host.setMultitap(c.multitap, &error));
            host.setPortConnected(1, true);
            // The result is not checked, because kind 0 is what port 1 already has and the setter
            // answers false for an unchanged value. A device of the wrong hardware is stored all
            // the same and is sorted out only when the effective device is asked for.
            host.setPortDevice(1, c.port1Kind);
            host.linkCableEnabled = c.linkCable;
            open(host, c.game);
            EXPECT_EQ(host.effectiveMultitap(), c.adapter);
            EXPECT_EQ(host.playerCount(), c.players);
            EXPECT_EQ(host.portCount(), c.ports);
            EXPECT_EQ(host.effectivePortDevice(1), c.port1);
            const QJsonObject topology = controllerTopology(host);
            EXPECT_EQ(topology.value("adapter").toInt(), int(c.adapter));
            EXPECT_EQ(topology.value("controllers").toArray().at(1).toObject().value("kind").toInt(), int(c.port1));
            EXPECT_EQ(topology.value("linkCable").toBool(), c.linkCable);
        }
    });
}

TEST_F(ControllerPorts, JCartPadsFollowThePortsOfTheAdapter)
{
    const QString path = game(Family::MegaDrive, ToyHeader::kJCart);
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.setMultitap(MultitapTeamPlayerBoth, &error));
        open(host, path);
        ASSERT_TRUE(host.hasJCart());
        // Both Team Player ports would take the J-Cart's place: the adapter is ignored.
        EXPECT_EQ(host.effectiveMultitap(), MultitapNone);
        // Two console ports plus the two pads on the cartridge. jcartBase is the first port of the
        // cartridge pads, here 2, so port 2 reports a pad in spite of its Justifier setting.
        EXPECT_EQ(host.playerCount(), 4u);
        EXPECT_EQ(host.effectivePortDevice(2), PortDevicePad);
        QJsonObject topology = controllerTopology(host);
        EXPECT_EQ(topology.value("jcart").toBool(), true);
        EXPECT_EQ(topology.value("jcartBase").toInt(), 2);

        // A Justifier pair moves the J-Cart pads to ports 3 and 4.
        host.setPortConnected(1, true);
        host.setPortConnected(2, true);
        host.setPortDevice(1, PortDeviceJustifier);
        EXPECT_EQ(host.playerCount(), 5u);
        EXPECT_EQ(host.portCount(), 3u);
        EXPECT_EQ(host.effectivePortDevice(2), PortDeviceJustifier);
        EXPECT_EQ(host.effectivePortDevice(3), PortDevicePad);
        EXPECT_EQ(controllerTopology(host).value("jcartBase").toInt(), 3);

        // A Team Player on one port can be combined with the J-Cart: five ports of the adapter
        // setup plus two cartridge pads make seven players, with the cartridge starting at port 5.
        // The Justifier setting of port 1 is kept but gives way to a pad.
        ASSERT_TRUE(host.setMultitap(MultitapTeamPlayerPort1, &error));
        EXPECT_EQ(host.playerCount(), 7u);
        EXPECT_EQ(host.effectivePortDevice(1), PortDevicePad);
        EXPECT_EQ(controllerTopology(host).value("jcartBase").toInt(), 5);

        // The cable switches off the J-Cart, the adapter and the extra Justifier port together,
        // which leaves the two plain ports.
        host.linkCableEnabled = true;
        EXPECT_FALSE(host.hasJCart());
        EXPECT_EQ(host.playerCount(), 2u);
    });
}

// ---- what reaches the core -----------------------------------------------------------

// The frame's input step asks what each port carries; the core is asked for
// its hardware id and J-Cart once per game and again only after a load, a
// power cycle or a frame that read changed options.
TEST_F(ControllerPorts, HardwareFactsAreAskedOncePerGameNotPerFrame)
{
    const QString jcartGame = game(Family::MegaDrive, ToyHeader::kJCart);
    const QString plainGame = game(Family::MegaDrive);
    runOnEmulationThread([&] {
        CoreHost host = console();
        // Stands for the work of one frame: it asks for the device of all eight ports, applies a
        // movie input and runs the core. Without a remembered answer these questions would reach
        // the core again in each frame.
        const auto inputStep = [&] {
            for (quint32 port = 0; port < 8; ++port)
                host.effectivePortDevice(port);
            host.movie().applyInput(MovieInput {});
            host.runFrame(false, false);
        };
        // The frames after the first one asks again.
        const auto steadyFrames = [&](int count) {
            // One step runs before the log is cleared, so a query made by the first frame after a
            // change is not counted. The steps after it must make none.
            inputStep();
            module.clearLog();
            for (int frame = 0; frame < count; ++frame)
                inputStep();
            return hardwareFactQueries(module);
        };
        open(host, jcartGame);
        EXPECT_EQ(steadyFrames(10), 0);
        // Checked after the steady frames, so it also shows that the remembered answer is still
        // right and was not merely dropped.
        EXPECT_TRUE(host.hasJCart());
        EXPECT_EQ(host.playerCount(), 4u);

        // The same console takes the second game. The J-Cart answer must change at once, before
        // any frame has run.
        open(host, plainGame);
        EXPECT_FALSE(host.hasJCart()) << "a game load";
        EXPECT_EQ(host.playerCount(), 2u);
        EXPECT_EQ(steadyFrames(10), 0);

        // The stand-in answers another hardware id from now on.
        ASSERT_EQ(module.control("peer_system_hw=64"), 1);
        QString error;
        ASSERT_TRUE(host.powerCycle(&error, false)) << error.toStdString();
        EXPECT_TRUE(host.isGameGear()) << "a power cycle";
        EXPECT_EQ(steadyFrames(10), 0);

        module.control("reset");
        ASSERT_TRUE(host.setCoreOption("genesis_plus_gx_audio_filter", "low-pass", &error)) << error.toStdString();
        host.runFrame(false, false);
        EXPECT_FALSE(host.isGameGear()) << "the frame that read the changed option";
        EXPECT_EQ(steadyFrames(10), 0);
    });
}

TEST_F(ControllerPorts, TheSetupReachesTheCoreByTheBestPathItOffers)
{
    const QString megaDrive = game(Family::MegaDrive);
    // The masks have one bit per port: 0xB is 1 + 2 + 8, so ports 0, 1 and 3, and the map {0, 1,
    // 3} closes the gap at port 2. The controller extension gets 0xFF as its second mask because
    // all eight ports are set to six buttons, while the multitap call names the connected ports
    // only. The number after the arrow is the core's answer, and 0 leads to the next path.
    const struct {
        const char* label;
        const char* variant;
        const char* controls;
        bool port0;
        bool port3;
        quint32 multitap;
        quint32 port0Kind;
        std::vector<std::string> calls;
        std::array<qint32, 8> map;
    } cases[] = {
        {"port 0 empty, port 1 a six-button pad", "vcstandin", "", false, false, 0, 0,
         {"retro_set_controller_port_device 0 0x201", "retro_set_controller_port_device 0 0x0",
          "retro_set_controller_port_device 1 0x201"},
         inputMap({1})},
        {"Team Player on port 1 through the multitap entry point", "vcstandin-no-controllers", "", true, true,
         MultitapTeamPlayerPort1, 0, {"retro_vimocorvisio_multitap 1 0xB 0xB -> 1"}, inputMap({0, 1, 3})},
        {"a refused controller call falls back at once", "vcstandin", "controllers_refuse=1@1", true, true,
         MultitapTeamPlayerPort1, 0,
         {"retro_vimocorvisio_controllers 1 0xB 0xFF 0x0 -> 0", "retro_vimocorvisio_multitap 1 0xB 0xB -> 1"},
         inputMap({0, 1, 3})},
        {"a mouse through the controller extension", "vcstandin", "", true, false, 0, PortDeviceMdMouse,
         {"retro_vimocorvisio_controllers 0 0x3 0xFF 0x4 -> 1"}, inputMap({0, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each variant is a library of its own, so its log and controls are reached through this
        // handle and not through the fixture's module.
        StandInModule variant(c.variant);
        ASSERT_TRUE(variant.isOpen());
        ASSERT_GE(variant.control(c.controls), 0);
        runOnEmulationThread([&] {
            CoreHost host = console(c.variant);
            QString error;
            host.setMultitap(c.multitap, &error);
            host.setPortConnected(0, c.port0);
            host.setPortConnected(1, true);
            host.setPortConnected(3, c.port3);
            host.setPortDevice(0, c.port0Kind);
            // The core is loaded and the log cleared before the game is opened. The expected list
            // therefore holds only the calls made by opening the game.
            ASSERT_TRUE(host.load(&error));
            variant.clearLog();
            open(host, megaDrive);
            EXPECT_EQ(controllerCalls(variant), c.calls);
            EXPECT_EQ(host.coreInputMap, c.map);

            // Nothing changed, nothing is sent (after a refusal the extension
            // is tried again); a forced send repeats it all.
            variant.clearLog();
            host.applyControllers(false);
            // The controls text doubles as the expectation: only the row with the refusal has one,
            // and only there may the unforced call send something.
            EXPECT_EQ(controllerCalls(variant).empty(), *c.controls == '\0');
            host.applyControllers(true);
            EXPECT_FALSE(controllerCalls(variant).empty());
        });
    }
}

// ---- the input of a frame -------------------------------------------------------------

TEST_F(ControllerPorts, ButtonWordsFollowThePadAndItsConnection)
{
    const QString path = game(Family::MegaDrive);
    runOnEmulationThread([&] {
        CoreHost host = console();
        open(host, path);
        host.setPortConnected(1, true);
        host.setPortDevice(1, PortDeviceMenacer);
        host.setPortSixButton(0, false);
        host.setPortSixButton(1, false);

        // All twelve button bits are pressed, so each expected value shows what the port lets
        // through. The six-button setting limits pads only: port 1 has it off, but as a Menacer it
        // keeps every bit.
        const quint32 all = 0xFFF;
        host.setPadButtons(0, all);
        EXPECT_EQ(host.controllerPorts[0].padButtons, all & ~kSixButtonOnly) << "three-button pad";
        host.setPadButtons(1, all);
        EXPECT_EQ(host.controllerPorts[1].padButtons, all) << "light gun";
        host.setPortSixButton(0, true);
        // Pressed again because changing the pad type has released the buttons.
        host.setPadButtons(0, all);
        EXPECT_EQ(host.controllerPorts[0].padButtons, all) << "six-button pad";
        host.setPadButtons(5, all);
        EXPECT_EQ(host.controllerPorts[5].padButtons, 0u) << "not connected";
        // A changed setting lets go of the held buttons.
        host.setPortConnected(0, false);
        host.setPortConnected(0, true);
        EXPECT_EQ(host.controllerPorts[0].padButtons, 0u);

        // Pointer positions are limited to 32767 on both sides, whereas setAnalog goes down to
        // -32768, the full 16-bit range. Both write the same record, and setAnalog also clears the
        // off-screen mark left by setPointer.
        host.setPointer(0, -40000, 40000, 1);
        EXPECT_EQ(host.pointerRecords[0].x, -32767);
        EXPECT_EQ(host.pointerRecords[0].y, 32767);
        EXPECT_EQ(host.pointerRecords[0].offScreen, 1);
        host.setAnalog(0, -40000, 12);
        EXPECT_EQ(host.pointerRecords[0].x, -32768);
        EXPECT_EQ(host.pointerRecords[0].y, 12);
        EXPECT_EQ(host.pointerRecords[0].offScreen, 0);
        // No result is checked for port 3. The two calls only have to return.
        host.setPointer(3, 1, 1, 0);
        host.setAnalog(3, 1, 1);
    });
}

TEST_F(ControllerPorts, StartOnEitherFirstPortOfAnSmsGameReachesCorePortZero)
{
    const QString path = game(Family::MasterSystem);
    runOnEmulationThread([&] {
        CoreHost host = console();
        host.setPortConnected(1, true);
        open(host, path);
        ASSERT_EQ(host.coreInputMap, inputMap({0, 1}));
        host.setPadButtons(1, kStart);
        // The callbacks are static and find their console through this scope. Without it they
        // would answer 0.
        CurrentCoreHostScope scope(&host);
        // Start is held on port 1 only. Core port 0 sees it as well, and port 1 keeps its own.
        EXPECT_EQ(CoreHost::inputStateCallback(0, VCORE_DEVICE_JOYPAD, 0, VCORE_JOYPAD_START), 1);
        EXPECT_EQ(CoreHost::inputStateCallback(1, VCORE_DEVICE_JOYPAD, 0, VCORE_JOYPAD_START), 1);
    });
}

TEST_F(ControllerPorts, TheInputRecordDescribesEachConnectedPort)
{
    const QString megaDrive = game(Family::MegaDrive);
    const QString masterSystem = game(Family::MasterSystem);
    const QString gameGear = game(Family::GameGear);
    const QString pico = game(Family::Pico);
    runOnEmulationThread([&] {
        CoreHost host = console();
        // Without a game the whole record is zero, even though port 0 is connected.
        EXPECT_EQ(host.portInputSnapshot(true), PortInputSnapshot {});

        host.setPortConnected(1, true);
        host.setPortDevice(1, PortDeviceMdMouse);
        open(host, megaDrive);
        host.setPadButtons(0, 0x0A0F);
        host.setAnalog(1, -5, 7);
        // With false the record still names the devices but leaves the inputs at 0. With true the
        // held buttons and positions are filled in.
        PortInputSnapshot snapshot = host.portInputSnapshot(false);
        EXPECT_EQ(snapshot[0], PortCodeSixButtonPad);
        EXPECT_EQ(snapshot[10], PortCodeMdMouse);
        EXPECT_EQ(recordWord(snapshot, 0, PortInputRecord::kButtons), 0);
        snapshot = host.portInputSnapshot(true);
        EXPECT_EQ(recordWord(snapshot, 0, PortInputRecord::kButtons), 0x0A0F);
        // Mouse movement is recorded by its direction only: -5 becomes -1 and 7 becomes 1. The
        // paddle further down keeps its position, 120, unchanged.
        EXPECT_EQ(qint16(recordWord(snapshot, 1, PortInputRecord::kX)), -1);
        EXPECT_EQ(qint16(recordWord(snapshot, 1, PortInputRecord::kY)), 1);
        host.setPortSixButton(0, false);
        EXPECT_EQ(host.portInputSnapshot(false)[0], PortCodeThreeButtonPad);

        // Both devices are chosen while the Mega Drive game is still loaded. They are read only
        // after the Master System game is open, where they take effect.
        host.setPortDevice(0, PortDeviceSmsPaddle);
        host.setPortDevice(1, PortDeviceLightPhaser);
        open(host, masterSystem);
        host.setAnalog(0, 120, 0);
        host.setPointer(1, 10, 20, 1);
        snapshot = host.portInputSnapshot(true);
        EXPECT_EQ(snapshot[0], PortCodeSmsPaddle);
        EXPECT_EQ(qint16(recordWord(snapshot, 0, PortInputRecord::kX)), 120);
        EXPECT_EQ(snapshot[10], PortCodeLightPhaser);
        EXPECT_EQ(snapshot[10 + PortInputRecord::kOffScreen], 1);

        // A Game Gear has one pad.
        host.setPortDevice(0, PortDevicePad);
        open(host, gameGear);
        snapshot = host.portInputSnapshot(false);
        EXPECT_EQ(snapshot[0], PortCodeGameGearPad);
        EXPECT_EQ(snapshot[10], PortCodeNone);

        open(host, pico);
        EXPECT_EQ(host.playerCount(), 1u);
        std::array<quint8, 32> record {};
        record[0] = 1;
        record[2] = 0x09; // both pen buttons
        record[3] = 0x0A; // keys
        host.setPicoInput(record);
        snapshot = host.portInputSnapshot(true);
        EXPECT_EQ(snapshot[0], PortCodePico);
        // 0x1A1 is 0x100 + 0x0A0 + 0x001. The keys 0x0A move up by four bits to 0x0A0, and the two
        // pen buttons give the remaining two bits.
        EXPECT_EQ(recordWord(snapshot, 0, PortInputRecord::kButtons), 0x1A1);
        EXPECT_EQ(snapshot[10], PortCodeNone);
        // An empty record goes to the core as the neutral one.
        host.setPicoInput({});
        EXPECT_EQ(host.picoInputRecord[0], 1);
        EXPECT_EQ(host.picoInputRecord[1], 255);
    });
}

TEST_F(ControllerPorts, TheInputFamilyComesFromTheHardwareElseTheSuffix)
{
    // The variant without hardware facts leaves only the file suffix to go by. A Master System is
    // still recognised that way, but isGameGear() stays false even where the input family is Game
    // Gear. A suffix that names no family, such as bin, ends at Mega Drive.
    const struct {
        const char* variant;
        Family family;
        quint8 systemHw;
        const char* suffix;
        InputFamily expected;
        bool masterSystem;
        bool gameGear;
    } cases[] = {
        {"vcstandin", Family::MegaDrive, 0, nullptr, InputFamilyMegaDrive, false, false},
        {"vcstandin", Family::MegaDrive, 132, nullptr, InputFamilyMegaDrive, false, false},
        {"vcstandin", Family::MasterSystem, 0, nullptr, InputFamilyMasterSystem, true, false},
        {"vcstandin", Family::GameGear, 0, nullptr, InputFamilyGameGear, false, true},
        {"vcstandin", Family::Sg1000, 0, nullptr, InputFamilySg1000, false, false},
        {"vcstandin", Family::Pico, 0, nullptr, InputFamilyPico, false, false},
        {"vcstandin-no-hw-facts", Family::MasterSystem, 0, nullptr, InputFamilyMasterSystem, true, false},
        {"vcstandin-no-hw-facts", Family::GameGear, 0, nullptr, InputFamilyGameGear, false, false},
        {"vcstandin-no-hw-facts", Family::Sg1000, 0, nullptr, InputFamilySg1000, false, false},
        {"vcstandin-no-hw-facts", Family::MasterSystem, 0, "bin", InputFamilyMegaDrive, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + std::to_string(int(c.family)) + " " + std::to_string(c.systemHw));
        const QString path = game(c.family, 0, c.systemHw, c.suffix);
        runOnEmulationThread([&] {
            CoreHost host = console(c.variant);
            // Mega Drive is also the answer before any game is loaded.
            EXPECT_EQ(host.inputFamily(), InputFamilyMegaDrive);
            open(host, path);
            EXPECT_EQ(host.inputFamily(), c.expected);
            EXPECT_EQ(host.isMasterSystem(), c.masterSystem);
            EXPECT_EQ(host.isGameGear(), c.gameGear);
            // Hardware id 132 marks an active Sega CD, while the input family stays Mega Drive.
            EXPECT_EQ(host.isSegaCdActive(), c.systemHw == 132);
            host.unloadGame();
            EXPECT_EQ(host.consoleId, 0u);
        });
    }
}

// ---- the topology as recordings carry it ---------------------------------------------------

TEST_F(ControllerPorts, TheCompactTopologyKeepsAShortPortListAlone)
{
    // This description has no adapter and no J-Cart, so the result is the bare list of ports, and
    // the other keys, such as game, are dropped.
    const QJsonArray three {port(true, true, 0), port(false, true, 0), port(false, true, 3)};
    QJsonObject description {{"controllers", three}, {"adapter", 0}, {"jcart", false}, {"game", "x"}};
    EXPECT_EQ(compactControllerTopology(description), QJsonDocument(three).toJson(QJsonDocument::Compact));

    QJsonArray eight = three;
    for (int p = 3; p < 8; ++p)
        eight.append(port(false, true, 0));
    description = QJsonObject {{"controllers", eight}, {"jcart", true}, {"playerCount", 4}};
    const QJsonObject compact =
        QJsonDocument::fromJson(compactControllerTopology(description)).object();
    // With eight ports and a J-Cart the result is an object. The keys adapter and jcartBase are
    // missing from the description and are written as 0, while playerCount is left out.
    EXPECT_EQ(compact, (QJsonObject {{"adapter", 0}, {"jcart", true}, {"jcartBase", 0}, {"controllers", eight}}));
    EXPECT_FALSE(compactControllerTopology(description).contains(' '));

    // The topology is added to an object that already has content, and its own keys must survive.
    // The object is read after runOnEmulationThread returns, so the test relies on that call
    // waiting for the lambda.
    QJsonObject recording {{"game", "x"}};
    runOnEmulationThread([&] {
        CoreHost host = console();
        insertControllerTopology(host, recording);
    });
    EXPECT_EQ(recording.value("game").toString(), "x");
    EXPECT_EQ(recording.value("controllers").toArray().size(), 8);
    EXPECT_EQ(recording.value("playerCount").toInt(), 2);
}

} // namespace
