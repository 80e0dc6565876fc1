// The cheat list command on a stand-in game: the RAM search's code for the
// lives byte holds it against the game's own writes until the list that
// disables it arrives; peers' lists are applied but never written to the
// game's cheat file; the file's writes end after the command, and what
// fails reaches the user from the next pass or from the tear-down.
#include "standin_loop_test.h"

#include "cheats/cheat_codes.h"
#include "cheats/cheat_file.h"
#include "core/game_file_names.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/ram_map.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>

#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr quint32 kButtonB = 1u << VCORE_JOYPAD_B;
const QString kGameFile = QStringLiteral("toy.md");

class CheatCommandTest : public StandInLoopTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the connections below need its session.
        StandInLoopTest::SetUp();
        QObject::connect(session.get(), &EmulationSession::cheatsChanged, &context,
                         [this](const CheatList& cheats) { published.push_back(cheats); });
        QObject::connect(session.get(), &EmulationSession::errorOccurred, &context,
                         [this](const QString& text) { errors << text; });
        QObject::connect(session.get(), &EmulationSession::notification, &context,
                         [this](const QString& text) { notes << text; });
    }

    // What the cartridge loader leaves behind for a toy cartridge.
    void loadGame()
    {
        // Fills the host in by hand: the core is loaded first, then the ROM and the names derived
        // from kGameFile, and the game's cheats last, once the game is running.
        CoreHost& host = loop->coreHost;
        QString error;
        ASSERT_TRUE(host.load(&error)) << error.toStdString();
        rom = vcstandin::buildToyRom(vcstandin::RomRecipe {});
        host.displayFileName = kGameFile;
        host.gamePath = data.filePath(kGameFile);
        host.gameName = sanitizedGameFileName(kGameFile);
        // The game info only points into this array, so it needs a name of its own that lives
        // through the load call.
        const QByteArray path = host.gamePath.toUtf8();
        const retro_game_info game {path.constData(), rom.data(), rom.size(), nullptr};
        ASSERT_TRUE(host.loadCoreGame(game));
        host.loadGameCheats();
    }

    // A peer's list goes straight to the run loop as a network command. The user's list takes the
    // whole way through setCheats and the session's queue, and the drained commands are then
    // executed here on the test thread.
    void sendCheats(const CheatList& cheats, bool fromNetwork = false)
    {
        SessionCommand command;
        command.kind = CommandKind::Cheats;
        command.cheats = cheats;
        command.fromNetwork = fromNetwork;
        if (fromNetwork) {
            loop->executeCommand(command);
            return;
        }
        session->setCheats(cheats);
        for (SessionCommand& queued : loop->drainCommands())
            loop->executeCommand(queued);
    }

    // Reads the lives byte from the core's system RAM, or gives 0 when the core offers no memory,
    // so a test that expects a nonzero count also fails on missing RAM.
    quint8 lives()
    {
        CoreHost& host = loop->coreHost;
        // The core call below is made with this host as the current one.
        CurrentCoreHostScope scope(&host);
        const auto* ram = static_cast<const quint8*>(host.coreApi.getMemoryData(VCORE_MEMORY_SYSTEM_RAM));
        return ram ? ram[vcstandin::ram::kLives ^ 1] : 0; // words are kept byte-swapped
    }

    // One press of B, which costs the toy game a life.
    void pressB()
    {
        CoreHost& host = loop->coreHost;
        host.controllerPorts[0].padButtons = kButtonB;
        host.runFrame(true, true);
        // The second frame runs with the button up, so the next call is a new press and not a held
        // button.
        host.controllerPorts[0].padButtons = 0;
        host.runFrame(true, true);
    }

    // Waits for the cheat file's writes and reports them as a pass would.
    void settleCheatFile()
    {
        // Waiting has to come first: the report can only tell of writes that have ended.
        loop->coreHost.cheatStore.finishSaves();
        loop->reportCheatFileSaves();
    }

    QString cheatFilePath() const { return data.filePath(QStringLiteral("cheats/toy.json")); }

    // Settles the writes first, so the bytes are those of the last list sent. A file that cannot
    // be opened reads as empty, which the tests take as never written.
    QByteArray cheatFile()
    {
        settleCheatFile();
        QFile file(cheatFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every list announced through cheatsChanged, oldest first; back() is what a window would show
    // now.
    std::vector<CheatList> published;
    QStringList errors;
    QStringList notes;
};

TEST_F(CheatCommandTest, TheRamSearchCodeHoldsTheLivesByteUntilDisabled)
{
    loadGame();
    // The lives byte at offset 3 with the value 7 gives FF0003:0007. In the byte-swapped RAM the
    // same byte lies at 3 ^ 1 = 2, where lives() reads it.
    const QString code = makeRamCheatCode(0xFF0000 + vcstandin::ram::kLives, 1, true, 7);
    ASSERT_EQ(code, QStringLiteral("FF0003:0007"));
    const CheatList enabled {CheatEntry {code, QStringLiteral("Жизни"), true}};

    sendCheats(enabled);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published.back(), enabled);
    EXPECT_EQ(cheatFile(), cheatFileBytes(enabled));
    // A frame has to run before the value is looked up in RAM.
    loop->coreHost.runFrame(true, true);
    EXPECT_EQ(lives(), 7);
    for (int press = 0; press < 3; ++press) {
        // Each press would cost a life, so a 7 after it shows that the code wrote the value again.
        pressB();
        EXPECT_EQ(lives(), 7) << "after press " << press;
    }

    CheatList disabled = enabled;
    disabled.first().enabled = false;
    sendCheats(disabled);
    EXPECT_EQ(published.back(), disabled);
    // The byte still holds the 7 of the last forced write, and from there the game counts on its
    // own: 6, then 5.
    pressB();
    EXPECT_EQ(lives(), 6);
    pressB();
    EXPECT_EQ(lives(), 5);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(CheatCommandTest, AnUnchangedListChangesNothingButIsPublished)
{
    loadGame();
    // As a host, the session asks for a snapshot when a peer's list changes the cheats; that
    // request is the sign of a change used below.
    loop->networkMode = 1;
    const CheatList cheats {CheatEntry {QStringLiteral("FF0003:0005"), QString(), true}};
    sendCheats(cheats, true);
    EXPECT_TRUE(loop->snapshotRequested);

    // Flag, core log and published lists are cleared, so whatever is seen afterwards comes from
    // the second, identical list.
    loop->snapshotRequested = false;
    module.clearLog();
    published.clear();
    sendCheats(cheats, true);
    EXPECT_FALSE(loop->snapshotRequested);
    // The core's cheats are not even reset, yet the list is published once more.
    EXPECT_EQ(module.counter("cheat_reset"), 0u);
    EXPECT_EQ(published.size(), 1u);
}

TEST_F(CheatCommandTest, APeersListIsAppliedButNeverWritten)
{
    loadGame();
    const CheatList own {CheatEntry {QStringLiteral("FF0005:0001"), QStringLiteral("свой"), true}};
    sendCheats(own);
    // Read before the peer's list arrives, as the reference for the comparison further down.
    const QByteArray ownFile = cheatFile();
    ASSERT_FALSE(ownFile.isEmpty());

    // The code is in lower case and is accepted and applied all the same.
    const CheatList peers {CheatEntry {QStringLiteral("ff0003:0005"), QStringLiteral("чужой"), true}};
    sendCheats(peers, true);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    loop->coreHost.runFrame(true, true);
    EXPECT_EQ(lives(), 5);
    EXPECT_EQ(cheatFile(), ownFile);
    // The store keeps the user's list although the game is running with the peer's.
    EXPECT_EQ(loop->coreHost.cheatStore.cheats(), own);
}

TEST_F(CheatCommandTest, TheUsersListIsPublishedWhileAPeersListIsInForce)
{
    loadGame();
    const CheatEntry own {QStringLiteral("FF0005:0001"), QStringLiteral("свой"), true};
    sendCheats({own});
    sendCheats({CheatEntry {QStringLiteral("FF0003:0005"), QStringLiteral("чужой"), true}}, true);
    // The published list is still the user's own. Were it the peer's, the edit below would carry
    // foreign codes into the user's file.
    ASSERT_EQ(published.back(), CheatList {own});

    // What a window sends back: the published list with one change.
    CheatList edited = published.back();
    // The added entry is disabled and still has to be written and published with the rest.
    edited.append(CheatEntry {QStringLiteral("FF0007:0002"), QStringLiteral("новый"), false});
    sendCheats(edited);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(cheatFile(), cheatFileBytes(edited));
    EXPECT_EQ(published.back(), edited);
}

TEST_F(CheatCommandTest, AFailedListIsReportedAndTheStateRepublished)
{
    loadGame();
    sendCheats({CheatEntry {QStringLiteral("FF0003"), QString(), true}});
    EXPECT_EQ(errors, QStringList {QStringLiteral("Строка 1: неверный формат кода.")});
    // Publishing the unchanged state, here an empty list, lets a window drop the edit that was
    // refused.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published.back().isEmpty());
    EXPECT_TRUE(cheatFile().isEmpty());
}

TEST_F(CheatCommandTest, TheBackupOfAnUnreadableFileIsAnnounced)
{
    const QByteArray handEdited = "{\"codes\": [ broken";
    // The broken file has to be in place before loadGame(), which reads it.
    ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("cheats"))));
    {
        QFile file(data.filePath(QStringLiteral("cheats/toy.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(handEdited);
    }
    loadGame();
    // Loading already gives one notification; the second comes only after a new list has been
    // written over the file.
    ASSERT_EQ(notes.size(), 1);
    sendCheats({CheatEntry {QStringLiteral("FF0003:0005"), QString(), true}});
    settleCheatFile();
    ASSERT_EQ(notes.size(), 2);
    EXPECT_TRUE(notes.last().contains(QStringLiteral("toy.json.bak"))) << notes.last().toStdString();
    QFile backup(data.filePath(QStringLiteral("cheats/toy.json.bak")));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    // The backup holds the hand-edited bytes exactly, although they could not be parsed.
    EXPECT_EQ(backup.readAll(), handEdited);
}

// The list is in force at once; the write that fails is an error of the
// next pass, and the list stays published as the one in force.
TEST_F(CheatCommandTest, AFailedWriteIsAnErrorOfTheNextPass)
{
    loadGame();
    // A directory under the name of the cheat file makes the write fail.
    ASSERT_TRUE(QDir().mkpath(cheatFilePath()));
    const CheatList cheats {CheatEntry {QStringLiteral("FF0003:0005"), QString(), true}};
    sendCheats(cheats);
    // This only waits for the write; the failure is kept until a pass reports it.
    loop->coreHost.cheatStore.finishSaves();
    EXPECT_TRUE(errors.isEmpty()) << "reported by the pass, on the emulation thread";
    loop->runPass();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Не удалось сохранить читы: "))) << errors.first().toStdString();
    EXPECT_EQ(published.back(), cheats);
    loop->runPass();
    EXPECT_EQ(errors.size(), 1) << "each failure once";
}

// Quitting while lists wait for the file: the newest reaches it, and a
// write that fails still reaches the user.
TEST_F(CheatCommandTest, TheTearDownFinishesTheWritesPending)
{
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked file" : "writable file");
        // The old loop is destroyed before the next one is built. With the assignment alone, both
        // would exist on the same session for a moment.
        loop.reset();
        loop = std::make_unique<SessionRunLoop>(*session);
        errors.clear();
        // Removes what the previous round or the fixture left, be it a file or a blocking
        // directory.
        QDir(data.filePath(QStringLiteral("cheats"))).removeRecursively();
        loadGame();
        if (blocked) {
            ASSERT_TRUE(QDir().mkpath(cheatFilePath()));
        }
        QSemaphore entered;
        QSemaphore open;
        // The hook holds the writer until the test opens it, and announces through the other
        // semaphore that a write has begun.
        loop->coreHost.cheatStore.saver().setWriteHook([&] {
            entered.release();
            open.acquire();
        });
        const CheatList first {CheatEntry {QStringLiteral("FF0003:0005"), QString(), true}};
        const CheatList last {CheatEntry {QStringLiteral("FF0003:0006"), QString(), true}};
        sendCheats(first);
        // Only once the first write is held is the second list sure to be waiting behind it. The
        // wait is limited to ten seconds so that a missing write fails the test and does not hang
        // it.
        ASSERT_TRUE(entered.tryAcquire(1, 10000));
        sendCheats(last);
        // tearDown() blocks this thread while the writer is held, so another thread has to open
        // the hook. Ten permits are more than the two writes need.
        std::thread opener([&open] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            open.release(10);
        });
        loop->tearDown();
        // Joined before the semaphore it refers to goes out of scope.
        opener.join();
        QFile file(cheatFilePath());
        if (blocked) {
            // Neither of the two lists can be written, and an error is expected for each.
            ASSERT_EQ(errors.size(), 2);
            EXPECT_TRUE(errors.last().startsWith(QStringLiteral("Не удалось сохранить читы: ")))
                << errors.last().toStdString();
        } else {
            EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), cheatFileBytes(last));
        }
    }
}

} // namespace
