// Two linked consoles on the stand-in core: switching and its refusals, the
// scheduler as both call logs show it, what reaches console 2, lock-step
// determinism, failures inside a frame, reset and power cycle.
#include "core/core_host.h"
#include "core/link_cable.h"
#include "core/recording_identity.h"
#include "core/recording_option_set.h"
#include "support/emulation_thread.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"
#include "tests/core/toy_cartridge_test.h"
#include "testcore/ram_map.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace {

using vcstandin::Family;
using vcstandin::ToyHeader;

// These texts are compared in full with what the host reports, so a change of wording in the host
// has to be repeated here.
const QString kNotEligible = QStringLiteral("Link Cable доступен для Game Gear и картриджей Mega Drive без Sega CD и 32X.");
const QString kOldCore = QStringLiteral("Для Link Cable требуется обновлённое ядро.");
const QString kCoreWithoutCable = QStringLiteral("Загруженное ядро не поддерживает Link Cable.");
const QString kSameBuild = QStringLiteral("Link Cable core modules must be from the same build");
const QString kDiffers = QStringLiteral("Link Cable console hardware/timing differs");
const QString kPeerRefused = QStringLiteral("Не удалось загрузить ROM во вторую консоль.");
// A button mask has one bit per joypad id, so this value can go to setPadButtons() as it is.
constexpr quint32 kZ = 1u << VCORE_JOYPAD_R;

// Reads a big-endian 16-bit word at an address as the emulated console sees it. The console is
// made current for the call into its core, and the scope restores the previous one on return. A
// game must be loaded, and the address is not checked against the size of the RAM.
quint16 ramWord(CoreHost& console, quint32 logical)
{
    CurrentCoreHostScope scope(&console);
    const auto* ram = static_cast<const quint8*>(console.coreApi.getMemoryData(VCORE_MEMORY_SYSTEM_RAM));
    const bool swapped = !console.isGameGear() && !console.isMasterSystem();
    // Mega Drive RAM is held with the two bytes of each word swapped, so the index is flipped in
    // its lowest bit. The word at 6 takes its high byte from index 7 and its low byte from index
    // 6; on Game Gear and Master System they come from 6 and 7.
    const auto byte = [&](quint32 a) { return ram[swapped ? a ^ 1 : a]; };
    return quint16(byte(logical) << 8 | byte(logical + 1));
}

// Hashes the whole pixel buffer, including any padding at the ends of rows. Sixteen bytes per
// picture make it cheap to keep hundreds of frames for comparison.
QByteArray pictureDigest(const QImage& image)
{
    return QCryptographicHash::hash(QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Md5);
}

class LinkCableTest : public ToyCartridgeTest {
protected:
    // Forwards to the base class and adds defaults, so that a plain call writes an ordinary Mega
    // Drive cartridge.
    QString game(const QString& name, Family family = Family::MegaDrive, quint32 flags = 0, quint8 systemHw = 0) const
    {
        return ToyCartridgeTest::game(name, family, flags, systemHw);
    }

    // Arms the cable first and loads afterwards, so the load itself brings up console 2. It
    // returns void because ASSERT needs that; a failure leaves this helper but not the test that
    // called it.
    static void linked(CoreHost& host, const QString& path)
    {
        QString error;
        ASSERT_TRUE(host.setLinkCable(true, &error)) << error.toStdString();
        ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
        ASSERT_TRUE(host.peer && host.linkContext);
    }
};

// The module's link events, ordered across both logs by their stamps.
struct LinkEvent {
    int console;
    std::string call; // "deadline <t>", "sync <t>", "connect on|off"
};

// Joins the two logs into one sequence. Each module logs on its own, and only the stamp after " #"
// tells which of two calls came first. Lines without a stamp are left out.
std::vector<LinkEvent> mergedLinkEvents(const StandInModule& primary, const StandInModule& peer)
{
    std::map<unsigned long long, LinkEvent> ordered;
    for (int console = 1; console <= 2; ++console) {
        for (const std::string& line : (console == 1 ? primary : peer).logLines()) {
            const size_t stamp = line.rfind(" #");
            if (stamp == std::string::npos)
                continue;
            // Drops the first word and the stamp. A line such as "1 link_sync 456 #12" gives
            // "link_sync 456", which becomes "sync 456" below and is filed under 12.
            std::string call = line.substr(line.find(' ') + 1, stamp - line.find(' ') - 1);
            for (const char* prefix : {"retro_vimocorvisio_link_", "link_"}) {
                if (call.rfind(prefix, 0) == 0)
                    call = call.substr(std::strlen(prefix));
            }
            // The key is a number, so stamp 9 sorts before 10, which text would not do. Stamps
            // must be unique across both logs, since a repeated one would replace the earlier
            // event.
            ordered[std::stoull(line.substr(stamp + 2))] = LinkEvent {console, call};
        }
    }
    std::vector<LinkEvent> events;
    for (auto& [stamp, event] : ordered)
        events.push_back(event);
    return events;
}

TEST_F(LinkCableTest, SwitchingOnWithoutAGameArmsAndAGameGearOrMegaDriveLoadConnects)
{
    const QString md = game("toy.md");
    const QString gg = game("toy.gg", Family::GameGear);
    StandInModule module;
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.setLinkCable(true, &error));
        EXPECT_TRUE(host.linkCableEnabled);
        EXPECT_FALSE(host.peer);
        // The second pass loads over a linked game, so the cable must also survive a change from
        // one console family to the other. The Game Gear comes last because the state size checked
        // after the loop belongs to its link.
        for (const QString& path : {md, gg}) {
            ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
            EXPECT_TRUE(host.peer && host.linkContext) << path.toStdString();
            EXPECT_TRUE(host.stateSlotPath(0).endsWith(".link.slot0.vcs"));
        }
        EXPECT_EQ(host.linkContext->gameGearStateSize(), 16u);
        CoreHost* peer = host.peer.get();
        // The refusal must also leave the existing pair alone, hence the pointer comparison two
        // lines on.
        EXPECT_EQ(peer->setLinkCable(true, &error), false);
        EXPECT_EQ(error, "A cable peer cannot own another console");
        EXPECT_EQ(host.peer.get(), peer);

        // Switching off takes away console 2 and the context but keeps the game in console 1
        // loaded.
        ASSERT_TRUE(host.setLinkCable(false, &error));
        EXPECT_FALSE(host.peer || host.linkContext);
        EXPECT_TRUE(host.gameLoaded);
    });
}

// One row of the refusal table: the core variant, the cartridge, and control commands for either
// module, with "" for none. The same row serves both ways of meeting the refusal and expects the
// same message from both.
struct Refusal {
    const char* what;
    const char* variant;
    const char* file;
    Family family;
    quint32 flags;
    quint8 systemHw;
    const char* primaryControls;
    const char* peerControls;
    QString message;
    // True where the host can tell from console 1 and the modules that linking is impossible; the
    // running game then stays loaded. False for the rows that fail in console 2 itself, when its
    // game is refused or its timing or hardware differs, and there the game ends unloaded.
    bool keptWhenSwitching; // refused before the power cycle
};

TEST_F(LinkCableTest, EveryRefusalLeavesNoPeerOrContext)
{
    // The message names the path of the module that was looked for, so the expected text is built
    // from the same path.
    const QString nopeerPath = QString::fromStdString(StandInModule::peerPathOf("vcstandin-nopeer"));
    const Refusal refusals[] = {
        {"32X", "vcstandin", "toy.32x", Family::Mega32x, 0, 0, "", "", kNotEligible, true},
        {"Paprium", "vcstandin", "toy.md", Family::MegaDrive, ToyHeader::kPaprium, 0, "", "", kNotEligible, true},
        {"Sega CD attached", "vcstandin", "toy.md", Family::MegaDrive, 0, 132, "", "", kNotEligible, true},
        {"Master System", "vcstandin", "toy.sms", Family::MasterSystem, 0, 0, "", "", kNotEligible, true},
        // A core without the cable is told as such, not that the cartridge
        // is not one the cable takes.
        {"no link entries", "vcstandin-no-link", "toy.md", Family::MegaDrive, 0, 0, "", "", kCoreWithoutCable, true},
        {"no hardware query", "vcstandin-no-hw-facts", "toy.md", Family::MegaDrive, 0, 0, "", "", kCoreWithoutCable,
         true},
        {"a stock core", "vcstandin-required", "toy.md", Family::MegaDrive, 0, 0, "", "", kCoreWithoutCable, true},
        {"link audio size 0", "vcstandin", "toy.md", Family::MegaDrive, 0, 0, "link_audio_size=0", "", kOldCore, true},
        {"no Game Gear entries", "vcstandin-no-gg-link", "toy.gg", Family::GameGear, 0, 0, "", "", kCoreWithoutCable,
         true},
        {"Game Gear size 0", "vcstandin", "toy.gg", Family::GameGear, 0, 0, "gg_link_state_size=0", "", kOldCore, true},
        {"Game Gear size 5000", "vcstandin", "toy.gg", Family::GameGear, 0, 0, "gg_link_state_size=5000", "", kOldCore,
         true},
        {"no peer module", "vcstandin-nopeer", "toy.md", Family::MegaDrive, 0, 0, "", "",
         QStringLiteral("Не найден модуль второй консоли Link Cable: ") + nopeerPath, true},
        {"another build", "vcstandin-mismatch", "toy.md", Family::MegaDrive, 0, 0, "", "", kSameBuild, true},
        {"peer refuses the game", "vcstandin", "toy.md", Family::MegaDrive, 0, 0, "", "refuse_load=1", kPeerRefused,
         false},
        {"peer timing", "vcstandin", "toy.md", Family::MegaDrive, 0, 0, "", "peer_fps_delta=0.5", kDiffers, false},
        {"peer hardware", "vcstandin", "toy.md", Family::MegaDrive, 0, 0, "", "peer_system_hw=64", kDiffers, false},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        const QString path = game(QString::fromLatin1(refusal.file), refusal.family, refusal.flags, refusal.systemHw);
        StandInModule module(refusal.variant);
        // Optional because the nopeer variant has no second module to open. In the other rows it
        // gives the test a handle to control console 2's core apart from console 1's.
        std::optional<StandInModule> peerModule;
        if (std::string(refusal.variant) != "vcstandin-nopeer")
            peerModule.emplace(refusal.variant, true);
        for (bool atLoad : {true, false}) {
            SCOPED_TRACE(atLoad ? "met at a load" : "switching with a game");
            // The modules outlive both passes, so settings left by the first would leak into the
            // second. The reset has to come before the row's own command, which it would otherwise
            // wipe out.
            module.control("reset");
            module.control(refusal.primaryControls);
            if (peerModule) {
                peerModule->control("reset");
                peerModule->control(refusal.peerControls);
            }
            runOnEmulationThread([&] {
                CoreHost host = console(refusal.variant);
                QString error;
                // The cable can be armed without a game, as nothing is there to judge yet; the
                // refusal then comes from the load. The flag stays set, so a later load of a
                // suitable game could still link.
                if (atLoad) {
                    ASSERT_TRUE(host.setLinkCable(true, &error));
                    EXPECT_FALSE(host.loadRom(path, &error));
                    EXPECT_FALSE(host.gameLoaded) << "the load fails and the game ends unloaded";
                    EXPECT_TRUE(host.linkCableEnabled) << "armed";
                } else {
                    // Here the game loads without the cable and must succeed. The refusal then
                    // comes from the switch, and the flag stays off.
                    ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
                    EXPECT_FALSE(host.setLinkCable(true, &error));
                    EXPECT_EQ(host.gameLoaded, refusal.keptWhenSwitching);
                    EXPECT_FALSE(host.linkCableEnabled);
                }
                EXPECT_EQ(error, refusal.message);
                EXPECT_FALSE(host.peer);
                EXPECT_FALSE(host.linkContext);
            });
        }
    }
}

TEST_F(LinkCableTest, MultitapMustBeOffBeforeSwitchingOn)
{
    const QString md = game("toy.md");
    StandInModule module;
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(md, &error));
        // This refusal depends on the state of the host and not on a cartridge or a core, so it
        // stands apart from the table above.
        ASSERT_TRUE(host.setMultitap(MultitapTeamPlayerPort1, &error)) << error.toStdString();
        // The multitap is not switched off silently: the call fails with its own message and
        // leaves neither a peer nor the flag.
        EXPECT_FALSE(host.setLinkCable(true, &error));
        EXPECT_EQ(error, QStringLiteral("Отключите мультиадаптер перед включением Link Cable."));
        EXPECT_FALSE(host.peer || host.linkCableEnabled);
    });
}

// Console 1 first, ties alternate, each runs only to the other's time, and
// a console left alone runs to the end of its frame without a deadline.
TEST_F(LinkCableTest, SchedulerRunsBothConsolesInLockStep)
{
    const QString md = game("toy.md");
    StandInModule module;
    StandInModule peerModule("vcstandin", true);
    runOnEmulationThread([&] {
        CoreHost host = console();
        linked(host, md);
        // Logging starts after the link is up and both logs are cleared, so the events below
        // belong to a single frame.
        module.control("link_log=1");
        peerModule.control("link_log=1");
        module.clearLog();
        peerModule.clearLog();
        host.runFrame(true, true);

        const std::vector<LinkEvent> events = mergedLinkEvents(module, peerModule);
        // ASSERT and not EXPECT, because the lines below index the first two events directly.
        ASSERT_GT(events.size(), 1000u);
        // The frame opens by giving both consoles the deadline 0, console 1 first, which brings
        // them to a common start.
        EXPECT_EQ(events[0].console, 1);
        EXPECT_EQ(events[0].call, "deadline 0");
        EXPECT_EQ(events[1].console, 2);
        EXPECT_EQ(events[1].call, "deadline 0");
        // The time each console last reported through a sync; index 0 is console 1.
        std::array<long long, 2> times {0, 0};
        // Console 2 received the second opening deadline, so it counts as the one run last. The
        // first tie, at time 0, must therefore go to console 1.
        int lastRun = 2;
        int ranAlone = 0;
        for (size_t i = 2; i < events.size(); ++i) {
            const LinkEvent& event = events[i];
            // A sync tells how far its console has come. It has to be stored before the next
            // deadline is judged, which works because the events are in stamp order.
            if (event.call.rfind("sync ", 0) == 0) {
                times[size_t(event.console - 1)] = std::stoll(event.call.substr(5));
                continue;
            }
            if (event.call.rfind("deadline ", 0) != 0)
                continue;
            const long long deadline = std::stoll(event.call.substr(9));
            const int k = event.console;
            // Once one console has finished its frame there is no partner time to stop at, so the
            // rules for turns do not apply to this event.
            if (deadline == LinkCable::kNoDeadline) {
                ++ranAlone;
                continue;
            }
            // The chosen console is the one behind, or on a tie not the one run last.
            if (times[0] == times[1])
                EXPECT_NE(k, lastRun) << "tie at " << times[0];
            else
                EXPECT_EQ(times[size_t(k - 1)], std::min(times[0], times[1]));
            // The index 2 - k picks the other console: k = 1 gives entry 1, k = 2 gives entry 0.
            // With console 1 at 0 and console 2 at 456, console 1 is chosen and must get the
            // deadline 456.
            EXPECT_EQ(deadline, times[size_t(2 - k)]) << "runs to the other's time";
            lastRun = k;
        }
        EXPECT_EQ(ranAlone, 1) << "the console that finishes last runs alone once";
        // Equal counts on both sides show that neither console was cut short or ran into a second
        // frame.
        EXPECT_EQ(module.counter("link_syncs"), 262u);
        EXPECT_EQ(peerModule.counter("link_syncs"), 262u);

        EXPECT_FALSE(host.frameAudio().isEmpty());
        EXPECT_TRUE(host.peer->audioBuffer.isEmpty()) << "console 2 keeps no audio";
        EXPECT_FALSE(host.consoleFrameImage(2).isNull());
        // Compares addresses, not pixels: both consoles may well show the same picture, but they
        // must not share one image object.
        EXPECT_NE(&host.consoleFrameImage(2), &host.consoleFrameImage(1));
    });
}

TEST_F(LinkCableTest, AGameGearPrimaryRunsOneFrameAloneFirst)
{
    const QString gg = game("toy.gg", Family::GameGear);
    StandInModule module;
    StandInModule peerModule("vcstandin", true);
    runOnEmulationThread([&] {
        CoreHost host = console();
        linked(host, gg);
        // The extra run took place while linking, before the test runs a frame. The counts are
        // unsigned, so the primary's has to stand on the left; the other way round, the difference
        // would wrap.
        EXPECT_EQ(module.counter("retro_run") - peerModule.counter("retro_run"), 1u);
        host.runFrame(true, true);
        // The frame run alone adds no syncs to one side: after a linked frame the counts are
        // level.
        EXPECT_EQ(module.counter("link_syncs"), peerModule.counter("link_syncs"));
    });
}

TEST_F(LinkCableTest, PlayerTwoSaveRamOptionsCheatsAndMasksReachConsoleTwo)
{
    const QString md = game("toy.md", Family::MegaDrive, ToyHeader::kSaveRam);
    StandInModule module;
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        // Loaded without the cable first, so that save RAM can be changed while there is no
        // console 2. The byte found there later can then only have come from the primary.
        ASSERT_TRUE(host.loadRom(md, &error));
        memoryOf(host, VCORE_MEMORY_SAVE_RAM)[7] = 0x5A;
        ASSERT_TRUE(host.setLinkCable(true, &error)) << error.toStdString();
        // Valid only while this pair lasts; a step that rebuilds console 2 would leave the
        // reference dangling.
        CoreHost& peer = *host.peer;
        EXPECT_EQ(memoryOf(peer, VCORE_MEMORY_SAVE_RAM)[7], 0x5A) << "console 2 starts with the primary's save RAM";

        const quint32 buttons = (1u << VCORE_JOYPAD_B) | (1u << VCORE_JOYPAD_RIGHT);
        // Port index 1 is player 2.
        host.setPadButtons(1, buttons);
        // The pad words in RAM change when the core runs, so a frame has to pass before they are
        // read.
        host.runFrame(true, true);
        const quint16 peerPad = ramWord(peer, vcstandin::ram::kPads);
        EXPECT_NE(peerPad, 0);
        EXPECT_EQ(ramWord(host, vcstandin::ram::kPads), 0) << "player 2 drives console 2 only";

        // From here on the calls go to the host alone, and the peer is expected to follow without
        // one of its own.
        ASSERT_TRUE(host.setCoreOption("genesis_plus_gx_audio_filter", "low-pass", &error)) << error.toStdString();
        EXPECT_EQ(peer.coreOptions.value("genesis_plus_gx_audio_filter"), "low-pass");
        CheatList cheats {CheatEntry {QStringLiteral("FF0003:0005"), QString(), true}};
        ASSERT_TRUE(host.setCheats(cheats, error)) << error.toStdString();
        EXPECT_EQ(peer.appliedCheatCodes(), host.appliedCheatCodes());
        // Needed beside the comparison above, since two empty lists would be equal as well.
        EXPECT_FALSE(peer.appliedCheatCodes().isEmpty());
        host.setDebugMasks(1, 1);
        EXPECT_EQ(peer.layerMask, host.layerMask);
        EXPECT_EQ(peer.channelMask, host.channelMask);
    });
}

// A recording's options are put in force on both consoles, and the host's
// own set given back afterwards reaches console 2 as well.
TEST_F(LinkCableTest, TheHostsOptionsGivenBackAfterARecordingReachBothConsoles)
{
    const QString md = game("toy.md");
    runOnEmulationThread([&] {
        CoreHost host = console();
        // Set before the load so that the host's own set says "disabled". The recording then asks
        // for the opposite, and both the change and its undoing can be seen.
        host.ym2413Enabled = false;
        linked(host, md);
        const QByteArray key = "genesis_plus_gx_ym2413";
        ASSERT_EQ(host.coreOptions.value(key), "disabled");
        QJsonObject description = RecordingIdentity(host).description(false);
        // value() returns a copy, so the edited options have to be inserted into the description
        // again; otherwise the change would be lost.
        QJsonObject options = description.value("options").toObject();
        options.insert(QString::fromUtf8(key), "enabled");
        description.insert("options", options);
        QString error;
        ASSERT_TRUE(RecordingOptionSet(host).applyRecordingIdentity(description, &error)) << error.toStdString();
        // Checked again before each use, because putting options in force must not cost the host
        // its console 2.
        ASSERT_TRUE(host.peer);
        EXPECT_EQ(host.coreOptions.value(key), "enabled");
        EXPECT_EQ(host.peer->coreOptions.value(key), "enabled");

        ASSERT_TRUE(RecordingOptionSet(host).restoreHostSet(&error, false));
        ASSERT_TRUE(host.peer);
        EXPECT_EQ(host.coreOptions.value(key), "disabled");
        EXPECT_EQ(host.peer->coreOptions.value(key), "disabled") << "console 2 follows console 1";
        EXPECT_TRUE(host.peer->optionsUpdated);
        // Goes through the whole set, not just the option that was changed. An option known to the
        // peer alone would not be noticed.
        for (auto it = host.coreOptions.cbegin(); it != host.coreOptions.cend(); ++it)
            EXPECT_EQ(host.peer->coreOptions.value(it.key()), it.value()) << it.key().toStdString();
    });
}

// Two runs of scripted input on both ports give the same pictures of both
// consoles; pressing Z on console 2 changes its latch, which console 1 reads.
TEST_F(LinkCableTest, LinkedRunsAreRepeatableAndConsoleOneSeesConsoleTwosLatch)
{
    const QString md = game("toy.md");
    StandInModule module;
    // Builds a new linked host on every call, so the second run starts from power-on like the
    // first, and state carried over from one to the next would show up as a difference.
    const auto run = [&](std::vector<QByteArray>* digests) {
        runOnEmulationThread([&] {
            CoreHost host = console();
            linked(host, md);
            for (quint32 frame = 0; frame < 600; ++frame) {
                // The input depends on the frame number alone, so both runs get the same. At frame
                // 40 port 1 holds 280 % 256 = 24.
                host.setPadButtons(0, (frame * 7) % 256);
                // Z is pressed by itself at frames 3, 93, 183 and so on. In between, the pattern
                // changes with each frame; at frame 20 it is 260 % 256 = 4.
                host.setPadButtons(1, frame % 90 == 3 ? kZ : (frame * 13) % 256);
                host.runFrame(true, true);
                // Both pictures go into one entry, so a difference in either console fails the
                // comparison at that frame.
                digests->push_back(pictureDigest(host.consoleFrameImage(1)) + pictureDigest(host.consoleFrameImage(2)));
            }
        });
    };
    std::vector<QByteArray> first, second;
    run(&first);
    run(&second);
    // Two runs that recorded nothing would also be equal, so the length is checked first.
    ASSERT_EQ(first.size(), 600u);
    EXPECT_EQ(first, second);

    runOnEmulationThread([&] {
        CoreHost host = console();
        linked(host, md);
        host.runFrame(true, true);
        // A deep copy, so that later frames cannot overwrite the picture kept for the comparison.
        const QImage before = host.frameImage().copy();
        // Takes bits 8 to 10 of the word; 0 is the starting point that makes the later value
        // meaningful.
        EXPECT_EQ((ramWord(host, vcstandin::ram::kLink + 6) >> 8) & 7, 0);
        host.setPadButtons(1, kZ);
        host.runFrame(true, true);
        // Z is held for one frame and then released. The value is read two frames later, so it has
        // to outlast the press.
        host.setPadButtons(1, 0);
        host.runFrame(true, true);
        host.runFrame(true, true);
        // A word of 0x0400 gives 4 here. It is read from console 1's RAM although the button was
        // pressed on console 2, so it must have come over the cable.
        EXPECT_EQ((ramWord(host, vcstandin::ram::kLink + 6) >> 8) & 7, 4) << "console 2's mode, read by console 1";
        const QImage after = host.frameImage();
        // The fourth row from the bottom; in a picture of 224 rows that is row 220.
        const int bottom = after.height() - 4;
        EXPECT_NE(QByteArrayView(before.constScanLine(bottom), before.bytesPerLine()),
                  QByteArrayView(after.constScanLine(bottom), after.bytesPerLine()))
            << "console 1's last rows show the latch";
    });
}

TEST_F(LinkCableTest, AFailureInConsoleTwoLeavesTheFrameWithBothConsolesAtItsEnd)
{
    const QString md = game("toy.md");
    StandInModule module;
    StandInModule peerModule("vcstandin", true);
    runOnEmulationThread([&] {
        CoreHost host = console();
        linked(host, md);
        host.runFrame(true, true);
        // Set on the peer's module only, so console 1 runs normally until its partner fails in the
        // middle of the frame.
        peerModule.control("throw_in_run=1:100");
        // Makes the host current before the failing frame. Console 2 is running when the exception
        // is thrown, and the check below shows that the host is put back on the way out.
        CurrentCoreHostScope scope(&host);
        EXPECT_THROW(host.runFrame(true, true), std::runtime_error);
        EXPECT_EQ(CoreHost::current(), &host);
        // A frame left by an exception must not leave video or audio switched off, or later frames
        // would stay blank or silent.
        EXPECT_TRUE(host.renderVideo && host.renderAudio && host.peer->renderVideo);

        module.control("link_log=1");
        peerModule.control("link_log=1");
        module.clearLog();
        peerModule.clearLog();
        host.runFrame(true, true);
        const std::vector<LinkEvent> events = mergedLinkEvents(module, peerModule);
        std::array<std::string, 2> firstSync;
        for (const LinkEvent& event : events) {
            // The empty() test keeps the first sync of each console and ignores the later ones.
            if (event.call.rfind("sync ", 0) == 0 && firstSync[size_t(event.console - 1)].empty())
                firstSync[size_t(event.console - 1)] = event.call;
        }
        // A console stopped in mid-frame would resume with a later time. Starting at 0 on both
        // sides shows that the broken frame was brought to its end before the exception left
        // runFrame().
        EXPECT_EQ(firstSync[0], "sync 0");
        EXPECT_EQ(firstSync[1], "sync 0");
        // Counts just the frame after clearLog(), although a good frame and the failed one ran
        // before it.
        EXPECT_EQ(module.counter("link_syncs"), 262u);
        EXPECT_EQ(peerModule.counter("link_syncs"), 262u);
    });
}

// The contract names the kind of link; clean frames cover both consoles or
// neither.
TEST_F(LinkCableTest, TheContractNamesTheLinkAndCleanFramesCoverThePeer)
{
    const QString md = game("toy.md", Family::MegaDrive);
    const QString gg = game("toy.gg", Family::GameGear);
    StandInModule module;
    StandInModule peerModule("vcstandin", true);
    // Rebuilds the expected digest from the tag, the kernel type and the build ABI. The last two
    // differ between platforms, so a fixed digest in the test would hold on one of them only.
    const auto contract = [](const QByteArray& tag) {
        return QCryptographicHash::hash("VimoCorvisio-recording-contract:" + tag + ":" + QSysInfo::kernelType().toUtf8()
                                            + ":" + QSysInfo::buildAbi().toUtf8(),
                                        QCryptographicHash::Sha256);
    };
    runOnEmulationThread([&] {
        CoreHost host = console();
        linked(host, md);
        EXPECT_EQ(host.recordingContractDigest, contract("vcstandin-recording-v1-md-link-v1"));
        // Calls setLinkCable(true) on a host whose cable is already on, which has to succeed, and
        // then swaps the game. The digest must follow the new kind of link.
        linked(host, gg);
        EXPECT_EQ(host.recordingContractDigest, contract("vcstandin-recording-v1-gg-link-v2"));
        QString error;
        ASSERT_TRUE(host.setLinkCable(false, &error)) << error.toStdString();
        // Without the cable the tag loses its suffix, so a recording made on one console differs
        // in contract from both linked kinds.
        EXPECT_EQ(host.recordingContractDigest, contract("vcstandin-recording-v1"));

        // A refusing peer undoes the primary's switch and keeps the flag.
        ASSERT_TRUE(host.setLinkCable(true, &error)) << error.toStdString();
        // A result above 0 shows that the module took the command; without it the refusal tested
        // next would not occur.
        ASSERT_GT(peerModule.control("recording_video_refuse=1@1"), 0);
        module.clearLog();
        EXPECT_FALSE(host.recordingFrames().setVideo(true));
        EXPECT_FALSE(host.recordingFrames().isVideoOn());
        // Console 1 is asked first and agrees, then console 2 refuses, so console 1 has to be
        // switched back. The log must hold exactly these two calls in this order, on and then off.
        const std::vector<std::string> lines = module.logLines();
        std::vector<std::string> switches;
        for (const std::string& line : lines) {
            if (line.find("retro_vimocorvisio_recording_video") != std::string::npos)
                switches.push_back(line.substr(line.find("retro_vimocorvisio_recording_video")));
        }
        EXPECT_EQ(switches, (std::vector<std::string> {"retro_vimocorvisio_recording_video 1 -> 1",
                                                       "retro_vimocorvisio_recording_video 0 -> 1"}));

        // Linking again with clean frames on and a refusing peer links nothing.
        ASSERT_TRUE(host.recordingFrames().setVideo(true));
        ASSERT_TRUE(host.setLinkCable(false, &error)) << error.toStdString();
        // The earlier refusal was used up by the failed setVideo(), as the successful call after
        // it shows, so it has to be set again.
        ASSERT_GT(peerModule.control("recording_video_refuse=1@1"), 0);
        // Clean frames are still on, so linking must prepare the new console 2 for them too. When
        // that fails, the whole link is given up instead of leaving a pair with mixed frames.
        EXPECT_FALSE(host.setLinkCable(true, &error));
        EXPECT_EQ(error, QStringLiteral("Не удалось подготовить исходные кадры для записи видео."));
        EXPECT_FALSE(host.peer);
        EXPECT_FALSE(host.linkContext);
    });
}

TEST_F(LinkCableTest, ResetPowerCycleAndSwitchingOff)
{
    const QString md = game("toy.md", Family::MegaDrive, ToyHeader::kSaveRam);
    StandInModule module;
    runOnEmulationThread([&] {
        CoreHost host = console();
        linked(host, md);
        host.runFrame(true, true);
        host.reset();
        // The core updates its RAM while it runs, so the reset counters are read after one more
        // frame.
        host.runFrame(true, true);
        EXPECT_EQ(ramWord(host, vcstandin::ram::kResetCounter), 1);
        EXPECT_EQ(ramWord(*host.peer, vcstandin::ram::kResetCounter), 1);

        // Written to console 2 alone, so after the power cycle the value cannot have been copied
        // from console 1.
        memoryOf(*host.peer, VCORE_MEMORY_SAVE_RAM)[3] = 0x33;
        QString error;
        ASSERT_TRUE(host.powerCycle(&error, true)) << error.toStdString();
        ASSERT_TRUE(host.peer && host.linkContext);
        // Reached through host.peer again and not through a saved reference, as a power cycle may
        // replace the console.
        EXPECT_EQ(memoryOf(*host.peer, VCORE_MEMORY_SAVE_RAM)[3], 0x33) << "console 2 keeps its save RAM";

        // Both ports are given held buttons first, so the zeros below prove that switching off
        // released them.
        host.setPadButtons(0, 0xF0);
        host.setPadButtons(1, 0x0F);
        ASSERT_TRUE(host.setLinkCable(false, &error));
        for (const ControllerPort& port : host.controllerPorts)
            EXPECT_EQ(port.padButtons, 0u);
        // The name is part of the suffix on purpose: "toy.link.slot1.vcs" also ends with
        // "slot1.vcs" but not with "toy.slot1.vcs".
        EXPECT_TRUE(host.stateSlotPath(1).endsWith("toy.slot1.vcs")) << host.stateSlotPath(1).toStdString();
        EXPECT_FALSE(host.peer);
    });
}

// A power cycle refused before the teardown (here the save RAM cannot be
// written) leaves the pair linked and running in lock step.
TEST_F(LinkCableTest, APowerCycleRefusedBeforeTheTeardownKeepsThePairLinked)
{
    const QString md = game("kept.md", Family::MegaDrive, ToyHeader::kSaveRam);
    StandInModule module;
    runOnEmulationThread([&] {
        CoreHost host = console();
        linked(host, md);
        host.runFrame(true, true);
        // Kept to compare identities afterwards. It is dereferenced only before the power cycle,
        // while the peer surely exists.
        CoreHost* const peer = host.peer.get();
        memoryOf(*peer, VCORE_MEMORY_SAVE_RAM)[3] = 0x33;

        const QString srm = QDir(host.folderPath(QStringLiteral("saves"))).filePath(QStringLiteral("kept.srm"));
        // A save file left at this path would keep mkpath() from creating the folder.
        QFile::remove(srm);
        // A folder now stands where the save file belongs, so it cannot be opened as a file. The
        // file name follows the ROM, kept.md giving kept.srm.
        ASSERT_TRUE(QDir().mkpath(srm));
        QString error;
        EXPECT_FALSE(host.powerCycle(&error, true));
        EXPECT_EQ(error, QStringLiteral("Не удалось прочитать память сохранения: %1").arg(srm));
        EXPECT_TRUE(host.gameLoaded);
        ASSERT_TRUE(host.peer && host.linkContext);
        EXPECT_EQ(host.peer.get(), peer) << "the same console 2";
        // Backs up the pointer check: the marker byte shows that console 2's memory was kept as
        // well.
        EXPECT_EQ(memoryOf(*host.peer, VCORE_MEMORY_SAVE_RAM)[3], 0x33);
        // Taken after the refused power cycle, so the rise by one below belongs to the next frame
        // alone.
        const quint64 frames = host.peer->frameCounter;
        host.runFrame(true, true);
        EXPECT_EQ(host.peer->frameCounter, frames + 1) << "console 2 runs with console 1";
        // rmdir() succeeds only on an empty folder, so this also shows that nothing was put inside
        // it. The path is free again before the host is destroyed.
        ASSERT_TRUE(QDir().rmdir(srm));
    });
}

} // namespace
