// The game, setting, flow and state commands on a stand-in game, and the
// session's callbacks: the signals each command gives the GUI, in order, and
// what it leaves of the rewind history, the pause and the state files. The
// run loop runs on the test thread while the session's own thread is held.
#include "standin_loop_test.h"

#include "app/text_lookup.h"
#include "media/patch_fixtures.h"
#include "support/standin_picture.h"
#include "support/bios_images.h"
#include "testcore/fixture/disc_writer.h"
#include "testcore/fixture/rom_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// START held while A goes down: the toy game writes its save RAM.
constexpr quint32 kStartAndA = 1u << 3 | 1u << 1;

// Expected messages go through translateText instead of being fixed in one language. Placeholders
// such as %1 are still in the result, so arg() has to follow the call.
QString text(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

// Turns the session's signals into text entries in one list, so a test can compare both the
// content and the order of what a command announced. Tests read the list right after execute(),
// which relies on the connected lambdas having run by then.
class SessionCommandsTest : public StandInLoopTest {
protected:
    void SetUp() override
    {
        // The base has to run first, because the connections below need its session and context.
        StandInLoopTest::SetUp();
        EmulationSession* const s = session.get();
        QObject::connect(s, &EmulationSession::gameLoaded, &context,
                         [this](const QString& path, double, const QString& name, ConsoleProfile profile) {
                             // Only the file name is kept, since the data directory differs
                             // between runs. The last number is the console profile, and the
                             // unnamed double is left out.
                             record(QStringLiteral("loaded %1 %2 %3")
                                        .arg(QFileInfo(path).fileName(), name)
                                        .arg(int(profile)));
                         });
        QObject::connect(s, &EmulationSession::gameClosed, &context, [this] { record(QStringLiteral("closed")); });
        QObject::connect(s, &EmulationSession::actionCompleted, &context,
                         [this](const QString& t) { record(QStringLiteral("done: ") + t); });
        QObject::connect(s, &EmulationSession::actionNotice, &context,
                         [this](const QString& t) { record(QStringLiteral("notice: ") + t); });
        QObject::connect(s, &EmulationSession::errorOccurred, &context,
                         [this](const QString& t) { record(QStringLiteral("error: ") + t); });
        // The mask has one bit for each occupied slot, so a state in slot 3 reads as 8. A selected
        // value of -1 stands until a slot is selected.
        QObject::connect(s, &EmulationSession::stateSlotsChanged, &context, [this](int selected, uint occupied) {
            record(QStringLiteral("slots %1 %2").arg(selected).arg(occupied));
        });
        QObject::connect(s, &EmulationSession::pausedChanged, &context,
                         [this](bool paused) { record(QStringLiteral("paused %1").arg(paused)); });
        // Frames are counted and not logged, otherwise they would land between the entries whose
        // order is compared.
        QObject::connect(s, &EmulationSession::videoFrame, &context, [this] { ++framesShown; });
    }

    void record(const QString& entry) { log << entry; }

    static SessionCommand withPath(qint32 kind, const QString& path)
    {
        SessionCommand record = command(kind);
        record.path = path;
        return record;
    }

    // The file is closed when the function returns, so the bytes are on disk before the caller
    // hands the path to a command. A failed open is only recorded and the test goes on.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = data.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Empties the log on success, so a test sees only what its own commands announce. The ASSERT
    // leaves just this helper: after a failed open the caller continues with the old entries still
    // in the log.
    void openGame(const QString& path)
    {
        execute(withPath(CommandKind::OpenGame, path));
        ASSERT_TRUE(loop->coreHost.gameLoaded);
        log.clear();
    }

    // Passes until the given number of frames ran.
    void runFrames(quint64 count)
    {
        // Counts frames and not passes, as a pass need not run a frame. From counter 10 a count of
        // 3 stops at 13, and the bound of 1000 passes turns a stalled loop into a failure instead
        // of a hang.
        const quint64 target = loop->coreHost.frameCounter + count;
        for (int pass = 0; pass < 1000 && loop->coreHost.frameCounter < target; ++pass)
            loop->runPass();
        ASSERT_GE(loop->coreHost.frameCounter, target);
    }

    QStringList log;
    int framesShown = 0;
};

TEST_F(SessionCommandsTest, AnOpenAnnouncesTheGameItsPatchesSlotsAndPauseInOrder)
{
    const QString path = writeGame(QStringLiteral("game.md"));
    writeFile(QStringLiteral("game.ips"), IpsBuilder().record(0x300, "ONE").end());
    writeFile(QStringLiteral("game.1.ips"), IpsBuilder().record(0x310, "TWO").end());
    // Switched on before the open, because the patches are applied while the game loads. Both
    // files share the base name of game.md and change separate bytes, so both are expected to
    // count.
    execute(command(CommandKind::AutoApplyPatches, 1));
    execute(withPath(CommandKind::OpenGame, path));

    ASSERT_EQ(log.size(), 4) << log.join('\n').toStdString();
    // The text after "[p-" is not compared. The 0 at the end is the profile number, not part of
    // the name.
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("loaded game.md game [p-"))) << log[0].toStdString();
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(" 0")));
    EXPECT_EQ(log.mid(1), (QStringList {QStringLiteral("done: ") + text("Применено патчей: %1").arg(2),
                                        QStringLiteral("slots -1 0"), QStringLiteral("paused 0")}));
    EXPECT_TRUE(session->isGameLoaded());
}

TEST_F(SessionCommandsTest, AFailedOpenKeepsTheRunningGameOrClosesItFirst)
{
    openGame(writeGame(QStringLiteral("running.md")));
    // A file that does not exist is noticed while the old game is still loaded, so there is one
    // error and no "closed".
    execute(withPath(CommandKind::OpenGame, data.filePath(QStringLiteral("missing.md"))));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("error: ")));
    EXPECT_TRUE(loop->coreHost.gameLoaded);
    EXPECT_TRUE(session->isGameLoaded());

    // The core refuses the new game after the old one was let go.
    log.clear();
    ASSERT_GT(module.control("refuse_load=1"), 0);
    execute(withPath(CommandKind::OpenGame, writeGame(QStringLiteral("refused.md"))));
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    // The window hears of the closing before the error, as the running game is already gone when
    // the message appears.
    EXPECT_EQ(log[0], QStringLiteral("closed"));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("error: ")));
    EXPECT_FALSE(session->isGameLoaded());
}

TEST_F(SessionCommandsTest, ACloseThatCannotWriteTheSaveRamKeepsTheGameOpen)
{
    openGame(writeGame(QStringLiteral("saving.md"), true));
    // The buttons are held for a few frames and then released, which leaves save RAM content that
    // the close has to write.
    session->setPadState(0, kStartAndA);
    runFrames(5);
    session->setPadState(0, 0);
    runFrames(5);
    // A directory at the path of the save file makes the write fail without touching file
    // permissions.
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("saves/saving.srm")));

    execute(command(CommandKind::CloseGame));
    // The failed write calls off the close: nothing but the error is announced, and the save RAM
    // is still in memory for another try.
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("error: ")));
    EXPECT_TRUE(loop->coreHost.gameLoaded);
    EXPECT_TRUE(session->isGameLoaded());

    ASSERT_TRUE(QDir(data.path()).rmdir(QStringLiteral("saves/saving.srm")));
    execute(command(CommandKind::CloseGame));
    // The log was not cleared, so entry 0 is still the error of the first attempt. The pause and
    // the slots are put back before "closed" is sent.
    EXPECT_EQ(log.mid(1), (QStringList {QStringLiteral("paused 0"), QStringLiteral("slots -1 0"),
                                        QStringLiteral("closed")}));
    EXPECT_TRUE(QFileInfo(data.filePath(QStringLiteral("saves/saving.srm"))).isFile());
}

TEST_F(SessionCommandsTest, ARegionChangeOnACartridgeOnlyResetsTheRewindHistory)
{
    openGame(writeGame(QStringLiteral("region.md")));
    runFrames(10);
    ASSERT_GT(loop->rewindHistory.count(), 0);
    // Puts the region at a known value first. Whatever this does to the history, the flag is then
    // lowered by hand and new frames are recorded, so the second Region 0 starts from a filled
    // history.
    execute(command(CommandKind::Region, 0));
    loop->rewindSuspended = false;
    runFrames(5);
    ASSERT_GT(loop->rewindHistory.count(), 0);
    const quint64 frames = loop->coreHost.frameCounter;
    execute(command(CommandKind::Region, 0));
    EXPECT_FALSE(loop->rewindSuspended) << "the region in force changes nothing";
    EXPECT_GT(loop->rewindHistory.count(), 0);

    // A region other than the one in force empties the history and suspends it, while the frame
    // counter stays where it was.
    execute(command(CommandKind::Region, 3));
    EXPECT_TRUE(loop->rewindSuspended);
    EXPECT_EQ(loop->rewindHistory.count(), 0);
    EXPECT_EQ(loop->coreHost.frameCounter, frames) << "a cartridge is not power-cycled";
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST_F(SessionCommandsTest, TheSpriteLimitResetsTheRewindHistoryEvenWithoutAGame)
{
    QString error;
    // Loads the core alone, with no game, so the sprite limit command has only the core to act on.
    ASSERT_TRUE(loop->coreHost.load(&error)) << error.toStdString();
    execute(command(CommandKind::RemoveSpriteLimit, 1));
    EXPECT_TRUE(loop->rewindSuspended);
    // Lowered by hand, otherwise the flag left by the sprite limit would hide whether fast CD
    // loading raises it.
    loop->rewindSuspended = false;
    execute(command(CommandKind::FastCdLoading, 1));
    EXPECT_FALSE(loop->rewindSuspended) << "fast CD loading touches only a disc game's history";
}

TEST_F(SessionCommandsTest, SlotsAndFilesReportTheirCompletion)
{
    openGame(writeGame(QStringLiteral("slots.md")));
    runFrames(3);
    execute(command(CommandKind::QuickSave, 3));
    // Slot 3 sets bit 3, hence the mask 8. On a save the slots go out before the completion
    // message; on a successful load it is the other way round.
    EXPECT_EQ(log, (QStringList {QStringLiteral("slots -1 8"),
                                 QStringLiteral("done: ") + text("Сохранено: слот %1").arg(3)}));

    log.clear();
    execute(withPath(CommandKind::SaveStateFile, data.filePath(QStringLiteral("a.vcs"))));
    // A state file occupies no slot, so no slots entry appears, and the message gives the file
    // name without its folder.
    EXPECT_EQ(log, QStringList {QStringLiteral("done: ") + text("Сохранено в файл: %1").arg(QStringLiteral("a.vcs"))});

    log.clear();
    // Slot 5 is empty. That counts as a notice and not as an error, and the slots are published
    // again with the mask unchanged.
    execute(command(CommandKind::QuickLoad, 5));
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("notice: ")));
    EXPECT_EQ(log[1], QStringLiteral("slots -1 8"));

    log.clear();
    execute(command(CommandKind::SelectStateSlot, 7));
    // Selecting a slot does not occupy it: the selected number moves to 7 and the mask stays 8.
    EXPECT_EQ(log, QStringList {QStringLiteral("slots 7 8")});
}

TEST_F(SessionCommandsTest, ALoadWhilePausedShowsTheStateWithoutRunningIt)
{
    // Keeps the last picture given to the window. The number drawn in it tells which frame the
    // picture belongs to.
    QImage shown;
    QObject::connect(session.get(), &EmulationSession::videoFrame, &context,
                     [&](const QImage& frame) { shown = frame; });
    openGame(writeGame(QStringLiteral("picture.md")));
    runFrames(3);
    execute(command(CommandKind::QuickSave, 1));
    const quint32 saved = drawnFrameCounter(loop->coreHost.frameImage());
    runFrames(20);
    execute(command(CommandKind::Pause, 1));
    loop->runPass();
    const quint32 ran = drawnFrameCounter(shown);
    // The 20 frames in between keep the two pictures well apart, so an old picture shown after the
    // load cannot pass for the saved one.
    ASSERT_GE(ran, saved + 20);
    log.clear();
    framesShown = 0;

    execute(command(CommandKind::QuickLoad, 1));
    EXPECT_EQ(log, (QStringList {QStringLiteral("done: ") + text("Загружено: слот %1").arg(1),
                                 QStringLiteral("slots -1 2")}));
    // Exactly one picture is sent for the load, although the loop is paused.
    EXPECT_EQ(framesShown, 1);
    const quint32 back = drawnFrameCounter(shown);
    // The picture may be of the saved frame or of the one after it. With saved at 3, both 3 and 4
    // pass, while the picture before the load shows at least 23.
    EXPECT_GE(back, saved);
    EXPECT_LE(back, saved + 1);
    const quint64 frames = loop->coreHost.frameCounter;
    for (int pass = 0; pass < 5; ++pass)
        loop->runPass();
    EXPECT_EQ(loop->coreHost.frameCounter, frames) << "still paused";
}

TEST_F(SessionCommandsTest, ResetAndPowerCycleNeedAGame)
{
    QString error;
    // With the core loaded but no game, both commands have to stay silent instead of reporting a
    // completion or an error.
    ASSERT_TRUE(loop->coreHost.load(&error)) << error.toStdString();
    execute(command(CommandKind::Reset));
    execute(command(CommandKind::PowerCycle));
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();

    openGame(writeGame(QStringLiteral("cycle.md")));
    runFrames(5);
    const quint64 epoch = loop->stateEpoch;
    execute(command(CommandKind::Reset));
    EXPECT_EQ(log, QStringList {QStringLiteral("done: ") + text("Сброс")});
    log.clear();
    execute(command(CommandKind::PowerCycle));
    // A power cycle loads the game again, so the slots are published once more and the frame
    // counter restarts at 0.
    EXPECT_EQ(log, (QStringList {QStringLiteral("done: ") + text("Перезапуск питания"), QStringLiteral("slots -1 0")}));
    EXPECT_TRUE(loop->coreHost.gameLoaded);
    EXPECT_EQ(loop->coreHost.frameCounter, 0u);
    // Measured from before the reset, so the reset and the power cycle together have to move the
    // epoch by at least 2.
    EXPECT_GT(loop->stateEpoch, epoch + 1);
    // Ends with a few frames to show that the reloaded game still runs.
    runFrames(3);
}

// A power cycle whose reload the core refuses has let the game go: the
// window hears that it closed, from a power cycle and from a Sega CD region
// change alike.
TEST_F(SessionCommandsTest, APowerCycleThatLosesTheGameClosesIt)
{
    vcstandin::DataTrackRecipe track;
    const std::vector<uint8_t> trackBytes = vcstandin::buildDataTrack(track);
    writeFile(QStringLiteral("track01.bin"), QByteArray(reinterpret_cast<const char*>(trackBytes.data()),
                                                        qsizetype(trackBytes.size())));
    const QString cue = writeFile(QStringLiteral("disc.cue"),
        QByteArray::fromStdString(vcstandin::cueSheetText({{"track01.bin", "BINARY", "MODE1/2048"}}, false)));
    // There is an image for each of the three regions, so the disc finds one both when it opens
    // and after its region has changed.
    for (const char region : {'J', 'U', 'E'})
        ASSERT_TRUE(writeSegaCdBios(data.filePath(QStringLiteral("bios/dumps/%1.bin").arg(region)), region));

    struct Case {
        const char* name;
        QString game;
        SessionCommand command;
    };
    const std::vector<Case> cases {
        {"power cycle", writeGame(QStringLiteral("lost.md")), command(CommandKind::PowerCycle)},
        {"region", cue, command(CommandKind::Region, 3)},
    };
    for (const Case& test : cases) {
        openGame(test.game);
        runFrames(3);
        // Set only after the game has opened and run, so the refusal meets the reload inside the
        // command and not the first load.
        ASSERT_GT(module.control("refuse_load=1"), 0);
        execute(test.command);
        EXPECT_FALSE(loop->coreHost.gameLoaded) << test.name;
        EXPECT_FALSE(session->isGameLoaded()) << test.name;
        EXPECT_TRUE(log.contains(QStringLiteral("closed"))) << test.name << ": " << log.join('\n').toStdString();
        // Unlike in the test of the failed open, the order is left free here: it is enough that
        // both "closed" and an error were announced.
        EXPECT_TRUE(std::any_of(log.cbegin(), log.cend(), [](const QString& entry) {
            return entry.startsWith(QStringLiteral("error: "));
        })) << test.name;
        ASSERT_GE(module.control("reset"), 0);
    }
}

// The FM switch is a load-time setting: the next power cycle hands it to the
// core of a Master System game.
TEST_F(SessionCommandsTest, TheMasterSystemFmSwitchReachesTheCoreAtThePowerCycle)
{
    vcstandin::RomRecipe recipe;
    recipe.family = vcstandin::Family::MasterSystem;
    const QString path = data.filePath(QStringLiteral("fm.sms"));
    ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe));
    openGame(path);
    // The option is on before any command is sent, so the first round below, which turns it off,
    // shows a real change.
    EXPECT_NE(module.query("options").find("genesis_plus_gx_ym2413=enabled"), std::string::npos)
        << module.query("options");
    // Off comes before on, so each round differs from the value in force and an ignored switch
    // fails in either.
    for (const auto& [on, value] : {std::pair {0, "disabled"}, std::pair {1, "enabled"}}) {
        execute(command(CommandKind::MasterSystemFm, on));
        execute(command(CommandKind::PowerCycle));
        ASSERT_TRUE(loop->coreHost.gameLoaded);
        EXPECT_NE(module.query("options").find(std::string("genesis_plus_gx_ym2413=") + value), std::string::npos)
            << module.query("options");
    }
}

// Kinds 50 to 52 reach the core: the masks cut to what it offers (no layer
// under Hardcore), the backdrop colour and the gain clamped to 100.
TEST_F(SessionCommandsTest, TheDebugCommandsReachTheCoreAndHardcoreHidesNoLayer)
{
    openGame(writeGame(QStringLiteral("toy.md")));
    // The layer mask, backdrop colour or channel number goes in intArg; the channel mask or gain
    // goes in wideArg.
    const auto debugCommand = [](qint32 kind, qint32 intArg, quint64 wideArg) {
        SessionCommand record = command(kind, intArg);
        record.wideArg = wideArg;
        return record;
    };
    // Drops the calls logged while the game opened, so the list below holds only those caused by
    // these commands.
    module.clearLog();
    // The core offers no layer for bit 0x20, so 0x34 arrives as 0x14. The channel mask 0x2 passes
    // unchanged.
    execute(debugCommand(CommandKind::DebugMasks, 0x34, 0x2));
    loop->hardcoreActive = true;
    // These layer bits were accepted a moment ago, so the 0x0 in the log comes from Hardcore
    // alone. The channel mask 0x3 still goes through.
    execute(debugCommand(CommandKind::DebugMasks, 0x14, 0x3));
    loop->hardcoreActive = false;
    execute(debugCommand(CommandKind::DebugBackdrop, 0x123456, 0));
    execute(debugCommand(CommandKind::DebugChannelGain, 5, 40));
    execute(debugCommand(CommandKind::DebugChannelGain, 5, 500));
    std::vector<std::string> calls;
    for (const std::string& line : module.logLines()) {
        // Queries of the capabilities are left out, as their number is not under test, and the
        // part before the first space is cut off so that only the call and its arguments are
        // compared.
        if (line.find("retro_vimocorvisio_debug_") != std::string::npos
            && line.find("debug_capabilities") == std::string::npos)
            calls.push_back(line.substr(line.find(' ') + 1));
    }
    EXPECT_EQ(calls, (std::vector<std::string> {"retro_vimocorvisio_debug_masks 0x14 0x2",
                                                "retro_vimocorvisio_debug_masks 0x0 0x3",
                                                "retro_vimocorvisio_debug_backdrop 0x123456",
                                                "retro_vimocorvisio_debug_gain 5 40",
                                                "retro_vimocorvisio_debug_gain 5 100"}));
    // The host keeps the last channel mask it passed on, which is the one sent under Hardcore.
    EXPECT_EQ(loop->coreHost.channelMask, 0x3u);
}

TEST_F(SessionCommandsTest, FrameAdvanceRunsOneFramePerPassOnlyWhilePaused)
{
    openGame(writeGame(QStringLiteral("step.md")));
    execute(command(CommandKind::FrameAdvance));
    EXPECT_FALSE(loop->frameAdvanceRequested) << "a running game takes no frame advance";

    // The pause goes through the session, and the pass after it lets the loop take it in before
    // the starting frame is noted.
    session->setPaused(true);
    loop->runPass();
    const quint64 start = loop->coreHost.frameCounter;
    // Three requests before any pass must neither merge into one nor run together: each later pass
    // uses up one of them.
    for (int i = 0; i < 3; ++i)
        session->frameAdvance();
    for (quint64 pass = 1; pass <= 3; ++pass) {
        loop->runPass();
        EXPECT_EQ(loop->coreHost.frameCounter, start + pass);
    }
    // With the requests used up, a fourth pass runs nothing.
    loop->runPass();
    EXPECT_EQ(loop->coreHost.frameCounter, start + 3);
}

TEST_F(SessionCommandsTest, TheSameCheatListTwiceLeavesTheFileAndStillPublishes)
{
    openGame(writeGame(QStringLiteral("cheat.md")));
    int published = 0;
    QObject::connect(session.get(), &EmulationSession::cheatsChanged, &context, [&] { ++published; });
    SessionCommand cheats = command(CommandKind::Cheats);
    cheats.cheats = CheatList {CheatEntry {QStringLiteral("FF0003:0005"), QStringLiteral("lives"), true}};
    execute(cheats);
    // Waits until the save is finished, otherwise the time read below could belong to a file that
    // is not there yet.
    loop->coreHost.cheatStore.finishSaves();
    const QString file = data.filePath(QStringLiteral("cheats/cheat.json"));
    const QDateTime written = QFileInfo(file).lastModified();
    ASSERT_TRUE(written.isValid());
    // Leaves enough time for a second write to show as a different modification time.
    std::this_thread::sleep_for(20ms);
    execute(cheats);
    loop->coreHost.cheatStore.finishSaves();
    EXPECT_EQ(QFileInfo(file).lastModified(), written);
    // The second command leaves the file alone and still publishes, so a window waiting for an
    // answer gets one.
    EXPECT_EQ(published, 2);
}

TEST_F(SessionCommandsTest, DisplaySettingsAnnounceOnlyChanges)
{
    std::vector<double> rates;
    std::vector<qulonglong> timers;
    QObject::connect(session.get(), &EmulationSession::emulationFpsChanged, &context,
                     [&](double rate) { rates.push_back(rate); });
    QObject::connect(session.get(), &EmulationSession::runTimerChanged, &context,
                     [&](qulonglong frames) { timers.push_back(frames); });
    execute(command(CommandKind::ShowEmulationFps, 1));
    execute(command(CommandKind::ShowEmulationFps, 1));
    // The same setting sent twice gives one signal, with a rate of 0 as no game is running.
    EXPECT_EQ(rates, std::vector<double> {0.0});

    execute(command(CommandKind::RunTimerMode, 1));
    EXPECT_EQ(timers.size(), 1u);
    // The first publication came from the change of mode. The timer has not moved since, so this
    // call sends nothing.
    loop->publishRunTimer(false);
    EXPECT_EQ(timers.size(), 1u) << "nothing moved";

    // A size of 12 is not accepted and leaves the old value of 0, where 8 is taken as it is.
    execute(command(CommandKind::Cd32xRamCart, 12));
    EXPECT_EQ(loop->coreHost.cd32xRamCartSize, 0);
    execute(command(CommandKind::Cd32xRamCart, 8));
    EXPECT_EQ(loop->coreHost.cd32xRamCartSize, 8);
}

TEST_F(SessionCommandsTest, AGuestIgnoresAnAdapterChangeSilently)
{
    // Mode 2 makes this side a guest. It is set directly, so no connection is needed for the test.
    loop->networkMode = 2;
    execute(command(CommandKind::ControllerAdapter, 1));
    EXPECT_EQ(loop->coreHost.multitapKind, 0u);
    // The refusal gives neither an error nor a notice, so the unchanged adapter kind is its only
    // trace.
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(SessionCommandsTest, DiscCommandsRepublishTheMediaBeforeTheirError)
{
    QStringList media;
    QObject::connect(session.get(), &EmulationSession::discStateChanged, &context,
                     [&] { media << QStringLiteral("disc state"); });
    QObject::connect(session.get(), &EmulationSession::cheatsChanged, &context,
                     [&] { media << QStringLiteral("cheats"); });
    QObject::connect(session.get(), &EmulationSession::errorOccurred, &context,
                     [&] { media << QStringLiteral("error"); });
    // No game is open, so each of the commands fails. The disc state and the cheats are published
    // even then, and ahead of the error, so the window is up to date when the message appears.
    for (const qint32 kind : {CommandKind::ChangeDisc, CommandKind::SelectDisc, CommandKind::DiscTray}) {
        media.clear();
        log.clear();
        execute(command(kind, 1));
        const QStringList order {QStringLiteral("disc state"), QStringLiteral("cheats"), QStringLiteral("error")};
        EXPECT_EQ(media, order) << kind;
        // The slots entry and the error are the only logged signals; the other two are seen by the
        // media list alone.
        ASSERT_EQ(log.size(), 2) << kind;
        EXPECT_EQ(log[0], QStringLiteral("slots -1 0"));
    }
}

TEST_F(SessionCommandsTest, TheCheatSearchAlwaysAnswersItsRequest)
{
    std::vector<std::pair<qulonglong, QJsonObject>> replies;
    QObject::connect(session.get(), &EmulationSession::cheatSearchResults, &context,
                     [&](qulonglong id, const QByteArray& result) {
                         replies.emplace_back(id, QJsonDocument::fromJson(result).object());
                     });
    SessionCommand search = command(CommandKind::CheatSearchStep);
    // The id only has to come back unchanged with the reply, which lets the sender match answers
    // to requests.
    search.wideArg = 41;
    search.bytes = R"({"width":2,"comparison":5,"value":0,"restart":true})";
    // The order of the searches fixes the index of each reply: 0 without a game, 1 during
    // playback, 2 under Hardcore, 3 the valid search, 4 the huge value and 5 the filter of another
    // width.
    execute(search);
    openGame(writeGame(QStringLiteral("search.md")));
    // The mode is set directly, as the search looks only at the state it finds. It goes back to
    // Idle so that Hardcore alone causes the next refusal.
    loop->movieSession.mode = MovieSession::Playing;
    execute(search);
    loop->movieSession.mode = MovieSession::Idle;
    loop->hardcoreActive = true;
    execute(search);
    loop->hardcoreActive = false;
    execute(search);
    SessionCommand huge = search;
    huge.bytes = R"({"width":1,"comparison":0,"value":1e300,"restart":true})";
    execute(huge);
    SessionCommand otherWidth = search;
    // The search before this one was for single bytes, so continuing it with a width of 2 and no
    // restart does not fit and is refused.
    otherWidth.bytes = R"({"width":2,"comparison":1,"value":0,"restart":false})";
    execute(otherWidth);

    // Refused and failed searches answer too; a request without a reply would leave the sender
    // waiting.
    ASSERT_EQ(replies.size(), 6u);
    EXPECT_EQ(replies[0].first, 41u);
    EXPECT_EQ(replies[0].second.value("error").toString(), text("Память игры недоступна для поиска."));
    for (const size_t refused : {1u, 2u}) {
        EXPECT_EQ(replies[refused].second.value("error").toString(), text("Поиск читов недоступен в текущем режиме."));
        // A game is open in these two cases, yet the reply gives no memory address.
        EXPECT_EQ(replies[refused].second.value("base").toInt(), 0);
    }
    for (const size_t failed : {0u, 1u, 2u}) {
        EXPECT_TRUE(replies[failed].second.value("results").toArray().isEmpty());
        EXPECT_EQ(replies[failed].second.value("count").toInt(), 0);
    }

    const QJsonObject& found = replies[3].second;
    EXPECT_EQ(found.value("error").toString(), QString());
    EXPECT_EQ(found.value("base").toInt(), 0xFF0000);
    EXPECT_TRUE(found.value("bigEndian").toBool());
    EXPECT_EQ(found.value("width").toInt(), 2);
    // The whole 64 KiB of work RAM, read as 2-byte values, gives 65536 / 2 = 32768 entries, so
    // this first search keeps every one of them.
    EXPECT_EQ(found.value("count").toInt(), 32768);
    const QJsonArray rows = found.value("results").toArray();
    // The count covers all matches but the rows stop at 256. With 2 bytes each, the last row is at
    // offset 255 * 2 = 510.
    ASSERT_EQ(rows.size(), 256);
    EXPECT_EQ(rows.first().toObject().value("address").toInt(), 0xFF0000);
    EXPECT_EQ(rows.last().toObject().value("address").toInt(), 0xFF0000 + 510);

    // A value beyond any integer reads as 0: the search for zero bytes replaces
    // the one before.
    EXPECT_EQ(replies[4].second.value("error").toString(), QString());
    const qint64 zeroBytes = replies[4].second.value("count").toInteger();
    EXPECT_GT(zeroBytes, 0);

    // A refused filter keeps the search and echoes the width it was given.
    const QJsonObject& refused = replies[5].second;
    EXPECT_EQ(refused.value("error").toString(),
              text("Память или формат значения изменились. Начните новый поиск."));
    EXPECT_EQ(refused.value("count").toInteger(), zeroBytes);
    EXPECT_EQ(refused.value("width").toInt(), 2);
    EXPECT_TRUE(refused.value("results").toArray().isEmpty());
}

TEST_F(SessionCommandsTest, CallbacksForwardMessagesAndBoundTheDatagramsInFlight)
{
    QStringList notes;
    int datagrams = 0;
    QObject::connect(session.get(), &EmulationSession::notification, &context,
                     [&](const QString& note) { notes << note; });
    QObject::connect(session.get(), &EmulationSession::networkDatagramReady, &context, [&] { ++datagrams; });
    // Calls the handler directly, in the place of the core, and expects the text to reach the
    // window unchanged.
    loop->coreHost.notificationHandler(QStringLiteral("core says"));
    EXPECT_EQ(notes, QStringList {QStringLiteral("core says")});

    const QByteArray packet(16, 'p');
    // One more than the 512 that may be in flight, so exactly the last one is dropped.
    for (int i = 0; i < 513; ++i)
        loop->forwardRollbackDatagram(7, packet);
    EXPECT_EQ(datagrams, 512);
    // The dropped one was not counted: taking one makes room for one.
    session->networkDatagramTaken();
    loop->forwardRollbackDatagram(7, packet);
    // One take brought the count to 511. The first of these two fills it again and goes out, the
    // second is dropped, which makes 513 in all.
    loop->forwardRollbackDatagram(7, packet);
    EXPECT_EQ(datagrams, 513);
    // More takes than datagrams leave the count at 0, not below.
    for (int i = 0; i < 600; ++i)
        session->networkDatagramTaken();
    // Starts a new count for the same burst. Had the 600 takes brought 512 down to -88, all 513
    // datagrams would go out instead of 512.
    datagrams = 0;
    for (int i = 0; i < 513; ++i)
        loop->forwardRollbackDatagram(7, packet);
    EXPECT_EQ(datagrams, 512);

    loop->networkMode = 2;
    // Bits 0 and 5 are set, which is 33 in the entry. No game is open here, so the slots cannot
    // come from a local game.
    loop->networkSlotMask = 0x21;
    log.clear();
    loop->publishSlots(-1);
    EXPECT_EQ(log, QStringList {QStringLiteral("slots -1 33")}) << "a guest shows the host's slots";
}

} // namespace
