// The network mode of the session on the stand-in core: the host's
// snapshots and their epochs, a guest's application of them with every
// refusal, the slots of the session root, the guest's save RAM, leaving,
// the host's rewind over confirmed frames and its previews, and the checks
// a host makes of its peers' commands. The run loop runs on the test thread
// while the session's own thread is held.
#include "standin_loop_test.h"

#include "app/data_directories.h"
#include "app/text_lookup.h"
#include "session/console_image_pair.h"
#include "session/netplay_payloads.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The rosters in this file name the same peer as the string "5". becomeGuest makes it the local
// peer, so the number and the roster text must change together.
constexpr quint64 kGuestId = 5;

// Expected messages go through the translation lookup, so a test compares the translated form and
// not the Russian source literal.
QString text(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

// A picture whose PNG cannot be much smaller than its pixels.
QImage noise(int width, int height)
{
    // RGB32 keeps one 32-bit value per pixel, which is why a scan line can be filled as quint32
    // with the top byte set to 0xFF. The other 24 bits are random and leave PNG compression almost
    // nothing to save.
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on each run, so a size measured on the picture does not
    // vary between runs.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    return image;
}

// One session plays the host and then the guest in turn, and the payload it produced as host is
// fed back to it as guest. The signals are collected in lists, so a test runs a pass by hand and
// then compares what arrived, including that nothing did.
class NetplayModeTest : public StandInLoopTest {
protected:
    void SetUp() override
    {
        StandInLoopTest::SetUp();
        EmulationSession* const s = session.get();
        QObject::connect(s, &EmulationSession::networkModeApplied, &context, [this](int mode) { applied << mode; });
        QObject::connect(s, &EmulationSession::networkModeFailed, &context,
                         [this](const QString& error) { failures << error; });
        QObject::connect(s, &EmulationSession::networkSnapshotReady, &context,
                         [this](const QByteArray& snapshot) { snapshots << snapshot; });
        // Success, refusal and discarding share one list. Comparing the whole list therefore
        // checks the outcome, the exact error text and that there was no second answer.
        QObject::connect(s, &EmulationSession::networkSnapshotApplied, &context,
                         [this](bool success, const QString& error) {
                             results << (success ? QStringLiteral("applied") : error);
                         });
        QObject::connect(s, &EmulationSession::networkSnapshotDiscarded, &context,
                         [this] { results << QStringLiteral("discarded"); });
        QObject::connect(s, &EmulationSession::networkRewindPreviewReady, &context,
                         [this](const QByteArray& preview) { previews << preview; });
        QObject::connect(s, &EmulationSession::errorOccurred, &context, [this](const QString& t) { errors << t; });
        QObject::connect(s, &EmulationSession::stateSlotsChanged, &context,
                         [this](int, uint occupied) { slotMasks << occupied; });
        QObject::connect(s, &EmulationSession::rewindProgress, &context,
                         [this](qlonglong remaining, qlonglong total) { progress << QPair(remaining, total); });
        // Only the latest frame is kept. A test that must prove a new frame arrived empties it
        // first.
        QObject::connect(s, &EmulationSession::videoFrame, &context, [this](const QImage& frame) { shown = frame; });
    }

    void openGame(const QString& path)
    {
        SessionCommand open = command(CommandKind::OpenGame, -1);
        open.path = path;
        execute(open);
        // A failed ASSERT in a helper returns from the helper only, and the calling test goes on.
        // The collected errors are printed here because later failures would say less about the
        // cause.
        ASSERT_TRUE(loop->coreHost.gameLoaded) << errors.join(u'\n').toStdString();
    }

    // The mode as the netplay controller sets it, executed in one pass.
    void startMode(int mode)
    {
        // The tests use 0 to leave, 1 for the host and 2 for the guest. The call only queues the
        // change, and the pass after it carries it out, so the effects can be checked once this
        // helper returns.
        session->startNetplaySession(mode, QStringLiteral("0123456789abcdef0123456789abcdef"));
        loop->runPass();
    }

    // As host, the snapshot of the open game whose roster also holds the
    // guest, taken over by the controller.
    QByteArray hostSnapshot()
    {
        // A test may have started the host mode earlier and let it run. Starting it again here
        // would begin a new session instead of continuing that one.
        if (loop->networkMode != 1)
            startMode(1);
        // Becoming the host already sent one snapshot. It has to be reported as taken, or the
        // snapshot for the new roster would be held back in the pass below.
        session->networkSnapshotTaken();
        session->applyNetworkRoster(R"([{"id":"0","role":1},{"id":"5","role":2}])");
        loop->runPass();
        // Reported as taken as well, so the caller is left with no snapshot in flight.
        session->networkSnapshotTaken();
        NetplaySnapshotParts parts;
        EXPECT_TRUE(!snapshots.isEmpty() && readNetplaySnapshot(snapshots.back(), parts));
        // Two roster entries prove that this is the snapshot made after the guest joined, not the
        // first one of a host alone.
        EXPECT_EQ(parts.json.value("roster").toArray().size(), 2);
        return snapshots.isEmpty() ? QByteArray() : snapshots.back();
    }

    // Leaves, lets the machine run on its own a little, and joins as the
    // guest of the roster.
    void becomeGuest()
    {
        // The host mode is left before the guest mode starts. The free passes then move the
        // machine away from the snapshot, so that applying it later has something to change.
        startMode(0);
        for (int pass = 0; pass < 3; ++pass)
            loop->runPass();
        // The peer id is set before the mode starts, so the session already knows which roster
        // entry is its own when a snapshot comes in.
        session->setLocalPeerId(kGuestId);
        startMode(2);
        // Whatever leaving and joining reported is dropped, and a test sees only the answers to
        // the snapshots it applies itself.
        results.clear();
    }

    void applySnapshot(const QByteArray& snapshot)
    {
        // The call queues the payload and the pass applies or refuses it, so the answer is in
        // results on return.
        session->applyNetworkConfiguration(snapshot);
        loop->runPass();
    }

    quint8* saveRam(size_t& size)
    {
        CurrentCoreHostScope scope(&loop->coreHost);
        size = loop->coreHost.coreApi.getMemorySize(VCORE_MEMORY_SAVE_RAM);
        // The pointer leads into the core's own memory. Writing through it changes the running
        // machine at once, without any command.
        return static_cast<quint8*>(loop->coreHost.coreApi.getMemoryData(VCORE_MEMORY_SAVE_RAM));
    }

    // One byte value over the whole save RAM marks whose it is: the tests fill 0x5A as host and
    // 0x11 as the guest's own, and the first byte is enough to tell them apart.
    void fillSaveRam(quint8 value)
    {
        size_t size = 0;
        quint8* memory = saveRam(size);
        ASSERT_NE(memory, nullptr);
        ASSERT_GT(size, 0u);
        std::memset(memory, value, size);
    }

    QString userFolder(const char* name) const
    {
        return DataDirectories::folderPath(data.path(), QString::fromLatin1(name));
    }

    QList<int> applied;
    QStringList failures;
    QList<QByteArray> snapshots;
    QStringList results;
    QList<QByteArray> previews;
    QStringList errors;
    // Each entry is a bit mask in which bit k stands for slot k, so a single save in slot 3 reads
    // as 1 << 3, which is 8.
    QList<uint> slotMasks;
    // Pairs of remaining and total, in the order in which the signal carries them.
    QList<QPair<qlonglong, qlonglong>> progress;
    QImage shown;
};

TEST_F(NetplayModeTest, EachHostSnapshotStartsAnEpochTheHostRunsAlone)
{
    openGame(writeGame(QStringLiteral("host.md")));
    loop->runPass();
    // Starting the mode is enough to send the first snapshot; nobody asked for it here.
    startMode(1);
    ASSERT_EQ(applied, QList<int> {1});
    ASSERT_EQ(snapshots.size(), 1);
    NetplaySnapshotParts parts;
    ASSERT_TRUE(readNetplaySnapshot(snapshots[0], parts));
    EXPECT_EQ(parts.epoch, 1u);
    EXPECT_EQ(parts.configuration.value("networkCompatibility").toString(),
              QString::fromLatin1(loop->coreHost.networkStateCompatibility().toHex()));
    // With no roster applied yet, the host lists itself alone, with role 0. The whole array is
    // compared, so an extra entry or key would fail.
    EXPECT_EQ(parts.json.value("roster").toArray(), (QJsonArray {QJsonObject {{"id", "0"}, {"role", 0}}}));
    EXPECT_FALSE(parts.json.value("paused").toBool());
    // 56 Base64 characters stand for 40 to 42 bytes, the input of all ports packed together.
    EXPECT_EQ(parts.json.value("input").toString().size(), 56);
    // The picture travels as Base64 text inside the JSON. Reading it back through the bounded
    // reader shows that a guest would accept it, and at the size of the host's frame.
    const QImage picture = readBoundedPicture(QByteArray::fromBase64(parts.json.value("image").toString().toLatin1()));
    EXPECT_EQ(picture.size(), loop->coreHost.frameImage().size());
    EXPECT_FALSE(parts.json.contains("linkPreview"));
    EXPECT_TRUE(loop->netplay.rollbackStarted());

    // One snapshot in flight: the next waits until the controller took it.
    session->requestNetworkSnapshot();
    loop->runPass();
    EXPECT_EQ(snapshots.size(), 1);
    // The request made while the first snapshot was in flight is remembered, not lost. It is not
    // repeated here, and the next pass still sends the second snapshot, with the epoch raised from
    // 1 to 2.
    session->networkSnapshotTaken();
    loop->runPass();
    ASSERT_EQ(snapshots.size(), 2);
    ASSERT_TRUE(readNetplaySnapshot(snapshots[1], parts));
    EXPECT_EQ(parts.epoch, 2u);

    // The roster holds only the host, so five passes run exactly five frames. With a guest listed,
    // the frames would depend on that guest's input.
    const quint64 before = loop->coreHost.frameCounter;
    for (int pass = 0; pass < 5; ++pass)
        loop->runPass();
    EXPECT_EQ(loop->coreHost.frameCounter, before + 5) << "a host alone needs no peer's input";
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(NetplayModeTest, AHostWhoseCoreCannotSaveSynchronisesNothing)
{
    openGame(writeGame(QStringLiteral("host.md")));
    // The refusal is switched on before the mode starts, because the first snapshot is taken in
    // that same pass.
    ASSERT_EQ(module.control("serialize_refuse=1"), 1);
    startMode(1);
    EXPECT_EQ(failures, QStringList {text("Не удалось синхронизировать состояние игры.")});
    EXPECT_TRUE(snapshots.isEmpty());
    EXPECT_FALSE(loop->netplay.rollbackStarted());
    // The failed snapshot has to stop the machine too. A host that ran on would move away from
    // peers who never received a state to start from.
    const quint64 before = loop->coreHost.frameCounter;
    loop->runPass();
    EXPECT_EQ(loop->coreHost.frameCounter, before) << "the host waits for the peers";
}

TEST_F(NetplayModeTest, AGuestRefusesSnapshotsItCannotRun)
{
    openGame(writeGame(QStringLiteral("game.md")));
    const QByteArray good = hostSnapshot();
    becomeGuest();

    NetplaySnapshotParts parts;
    ASSERT_TRUE(readNetplaySnapshot(good, parts));
    // Everything but the epoch stays valid, so the refusal can only come from the 0, which is not
    // a usable epoch.
    QJsonObject epochZero = parts.json;
    epochZero.insert("epoch", "0");
    applySnapshot(writeNetplaySnapshot(epochZero, parts.state));
    // The compressed state is the last part of the payload. Cutting nine bytes off the end damages
    // only that part and leaves the JSON whole.
    applySnapshot(good.left(good.size() - 9));
    // Both payloads are answered with the same message, once each, hence a list of two equal
    // strings.
    EXPECT_EQ(results, QStringList(2, text("Повреждено состояние онлайн-игры.")));

    results.clear();
    ASSERT_EQ(module.control("network_state_abi=other-build"), 1);
    applySnapshot(good);
    ASSERT_EQ(module.control("reset"), 1);
    EXPECT_EQ(results,
              QStringList {text("Для онлайн-игры нужны одинаковые версии Vimo Corvisio и совместимые ядра.")});

    // The cable switched while the snapshot was on its way.
    results.clear();
    // Both calls are made before one pass. The snapshot is already queued when the cable setting
    // changes, and the run loop then meets a snapshot made for the other setting. It reports it as
    // discarded, not as an error.
    session->applyNetworkConfiguration(good);
    session->setNetworkLinkCable(true);
    loop->runPass();
    EXPECT_EQ(results, QStringList {QStringLiteral("discarded")});
    EXPECT_FALSE(loop->netplay.rollbackStarted());

    results.clear();
    // The cable setting goes back first, so the closed game is the only thing that stands in the
    // way of the same payload.
    session->setNetworkLinkCable(false);
    execute(command(CommandKind::CloseGame));
    applySnapshot(good);
    EXPECT_EQ(results, QStringList {text("Сначала откройте игру хоста.")});
}

TEST_F(NetplayModeTest, AGuestTakesTheHostsMachineAndState)
{
    openGame(writeGame(QStringLiteral("game.md")));
    startMode(1);
    for (int pass = 0; pass < 3; ++pass)
        loop->runPass();
    // The host pauses before the snapshot for two reasons: the snapshot then carries the paused
    // state, and the machine stands still until its hash is read below.
    execute(command(CommandKind::Pause, 1));
    const QByteArray good = hostSnapshot();
    const std::string hostState = module.query("state_hash");
    becomeGuest();
    // A precondition of the check that follows. If the machine still had the host's state, equal
    // hashes after applying would prove nothing.
    ASSERT_NE(module.query("state_hash"), hostState);

    shown = QImage();
    applySnapshot(good);
    ASSERT_EQ(results, QStringList {QStringLiteral("applied")});
    EXPECT_EQ(module.query("state_hash"), hostState);
    EXPECT_TRUE(loop->paused) << "the host was paused";
    EXPECT_TRUE(loop->netplay.rollbackStarted());
    // Starting the host mode used epoch 1 and the snapshot for the new roster used epoch 2. The
    // guest takes over the number from the snapshot instead of counting on its own.
    EXPECT_EQ(loop->netplay.epoch(), 2u);
    EXPECT_FALSE(shown.isNull()) << "the host's picture is shown";

    // Previews of another epoch or with more left than in all are dropped.
    progress.clear();
    // The total is fixed at 1000 and the picture is left empty, so the cases differ only in epoch
    // and remaining.
    const auto preview = [](const char* epoch, int remaining) {
        return writeRewindPreview(QJsonObject {{"epoch", epoch}, {"remaining", remaining}, {"total", 1000}}, {});
    };
    // The guest is in epoch 2, so a preview of epoch 3 does not belong to it. The second one has
    // the right epoch, but 1001 left of 1000 is impossible. Neither may report progress or mark
    // the guest as rewinding.
    session->applyNetworkRewindPreview(preview("3", 400));
    loop->runPass();
    session->applyNetworkRewindPreview(preview("2", 1001));
    loop->runPass();
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_FALSE(loop->remoteRewinding);
    // The right epoch with 400 of 1000 left is accepted. From then on the guest's rollback is off,
    // since its frames no longer match the machine the host is rewinding.
    session->applyNetworkRewindPreview(preview("2", 400));
    loop->runPass();
    EXPECT_EQ(progress, (QList<QPair<qlonglong, qlonglong>> {{400, 1000}}));
    EXPECT_TRUE(loop->remoteRewinding);
    EXPECT_FALSE(loop->netplay.rollbackStarted()) << "the guest waits for the snapshot after the rewind";
}

// The host's save RAM never reaches the guest's files: not while it plays,
// not when it leaves, not when the game closes.
TEST_F(NetplayModeTest, AGuestsSaveRamFileStaysByteIdentical)
{
    openGame(writeGame(QStringLiteral("battery.md"), true));
    // The order makes the two contents distinct: 0x5A goes into the host's snapshot, and after
    // leaving, 0x11 takes its place as the guest's own save RAM.
    fillSaveRam(0x5A);
    const QByteArray good = hostSnapshot();
    startMode(0);
    fillSaveRam(0x11);
    session->setLocalPeerId(kGuestId);
    // Joining is the last moment at which the machine still holds the user's own save RAM, so it
    // is written out here, before a snapshot can replace it.
    startMode(2);
    const QStringList files = QDir(userFolder("saves")).entryList({QStringLiteral("*.srm")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString path = QDir(userFolder("saves")).filePath(files.front());
    // These bytes are the reference for the rest of the test. They are read after joining, so the
    // write made by joining is part of them.
    const QByteArray own = fileBytes(path);
    ASSERT_FALSE(own.isEmpty());
    ASSERT_EQ(own.front(), '\x11') << "becoming a guest writes the own save RAM first";

    applySnapshot(good);
    ASSERT_EQ(results, QStringList {QStringLiteral("applied")});
    size_t size = 0;
    ASSERT_EQ(saveRam(size)[0], 0x5A) << "the machine is the host's";
    // More than a second goes by before the next pass, so that a save that depends on elapsed time
    // would have its chance to write the host's 0x5A.
    std::this_thread::sleep_for(1100ms);
    loop->runPass();
    startMode(0);
    execute(command(CommandKind::CloseGame));
    // One comparison at the end covers the play, the leaving and the closing, because a write at
    // any of these points would have changed the file.
    EXPECT_EQ(fileBytes(path), own);
}

TEST_F(NetplayModeTest, TheSlotsOfASessionLiveInItsRoot)
{
    openGame(writeGame(QStringLiteral("slots.md")));
    const QString sessionStates = data.filePath(QStringLiteral("netplay/sessions/0123/states"));
    // The folder is set before the mode starts, so it belongs to the session that is about to
    // begin.
    session->setNetworkStateFolder(sessionStates);
    startMode(1);
    session->networkSnapshotTaken();
    SessionCommand save = command(CommandKind::QuickSave, 3);
    // Marks the command as a peer's, just as readNetworkCommand marks the commands it accepts.
    save.fromNetwork = true;
    execute(save);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(QDir(sessionStates).entryList({QStringLiteral("*.slot3.vcs")}, QDir::Files).size(), 1);
    // The user's own folder has to stay empty as well. A save written to both places would pass
    // the check above.
    EXPECT_TRUE(QDir(userFolder("states")).entryList({QStringLiteral("*.vcs")}, QDir::Files).isEmpty());
    ASSERT_FALSE(slotMasks.isEmpty());
    // Only bit 3 is set: the mask is counted from the session's folder, where slot 3 is the one
    // file.
    EXPECT_EQ(slotMasks.back(), 1u << 3);
    session->requestNetworkSnapshot();
    loop->runPass();
    NetplaySnapshotParts parts;
    ASSERT_TRUE(readNetplaySnapshot(snapshots.back(), parts));
    EXPECT_EQ(parts.json.value("slots").toInt(), 1 << 3) << "the snapshot names the session's slots";

    // Leaving switches the mask back to the user's folder. It is empty in this test, hence 0.
    startMode(0);
    EXPECT_EQ(slotMasks.back(), 0u) << "the user's own slots again";

    // A root counts for the session it was set for: the next one, without
    // a root of its own, refuses the slots, never the user's, and makes no
    // folder for the old root.
    errors.clear();
    // The old folder is deleted so that its return would show. The final check fails if the
    // refused save creates it again.
    ASSERT_TRUE(QDir(sessionStates).removeRecursively());
    startMode(1);
    // The same command is used again for another slot, still marked as coming from the network.
    save.intArg = 4;
    execute(save);
    EXPECT_EQ(errors, QStringList {text("Слоты сохранений онлайн-сессии недоступны.")});
    EXPECT_TRUE(QDir(userFolder("states")).entryList({QStringLiteral("*.vcs")}, QDir::Files).isEmpty());
    EXPECT_EQ(slotMasks.back(), 0u);
    EXPECT_FALSE(QDir(sessionStates).exists());
}

// The list in force is the one published: the peer's on the host, the
// host's on a guest, whose own cheat command goes to the host untouched.
// Leaving gives back the user's list, whose file nothing rewrote.
TEST_F(NetplayModeTest, SessionCheatsArePublishedAndLeavingRestoresTheUsersList)
{
    QList<CheatList> published;
    QObject::connect(session.get(), &EmulationSession::cheatsChanged, &context,
                     [&](const CheatList& cheats) { published << cheats; });
    QList<QByteArray> forwarded;
    QObject::connect(session.get(), &EmulationSession::networkCommandRequested, &context,
                     [&](const QByteArray& command) { forwarded << command; });
    openGame(writeGame(QStringLiteral("cheats.md")));
    // The user's list, stored through the normal command before any session starts. It differs
    // from the peer's list in code and description, so the two cannot be mistaken for each other.
    const CheatList own {CheatEntry {QStringLiteral("FF0005:0001"), QStringLiteral("свой"), true}};
    SessionCommand cheats = command(CommandKind::Cheats);
    cheats.cheats = own;
    execute(cheats);
    // Waits for the pending write of the list, so that the bytes read next are those of the
    // finished file.
    loop->coreHost.cheatStore.finishSaves();
    const QString cheatFile = userFolder("cheats") + QStringLiteral("/cheats.json");
    const QByteArray ownFile = fileBytes(cheatFile);
    ASSERT_FALSE(ownFile.isEmpty());
    startMode(1);
    const QByteArray peersCommand
        = R"({"type":14,"value":0,"cheats":[{"code":"FF0003:0005","description":"чужой","enabled":true}]})";
    session->runNetworkCommand(peersCommand);
    loop->runPass();
    const CheatList peers {CheatEntry {QStringLiteral("FF0003:0005"), QStringLiteral("чужой"), true}};
    // Two lists exist side by side during a session. The active one is the peer's, while the store
    // still holds the user's. Keeping them apart is what lets leaving restore the list without
    // touching the file.
    EXPECT_EQ(loop->coreHost.activeCheats(), peers);
    EXPECT_EQ(published.back(), peers);
    EXPECT_EQ(loop->coreHost.cheatStore.cheats(), own);
    startMode(0);
    EXPECT_EQ(loop->coreHost.activeCheats(), own);
    EXPECT_EQ(published.back(), own);
    EXPECT_EQ(loop->coreHost.cheatStore.cheats(), own);

    // A guest runs with the cheats of the host's snapshot until it leaves.
    startMode(1);
    // The earlier session's list ended with it, so the peer's command is sent again. Otherwise the
    // snapshot would carry the user's own cheats.
    session->runNetworkCommand(peersCommand);
    loop->runPass();
    const QByteArray snapshot = hostSnapshot();
    becomeGuest();
    applySnapshot(snapshot);
    ASSERT_EQ(results, QStringList {QStringLiteral("applied")});
    EXPECT_EQ(loop->coreHost.activeCheats(), peers);
    EXPECT_EQ(published.back(), peers);
    // The count is remembered because the guest's own cheat command must not publish anything. It
    // is only passed on to the host.
    const qsizetype publishedBefore = published.size();
    session->setCheats(own);
    loop->runPass();
    ASSERT_EQ(forwarded.size(), 1);
    // The forwarded bytes are read with the same reader a host uses, so this also shows that the
    // list survives the way there unchanged.
    EXPECT_EQ(readNetworkCommand(forwarded.back())->cheats, own);
    EXPECT_EQ(published.size(), publishedBefore);
    EXPECT_EQ(loop->coreHost.activeCheats(), peers);
    startMode(0);
    EXPECT_EQ(loop->coreHost.activeCheats(), own);
    EXPECT_EQ(published.back(), own);
    // Any write still pending has to reach the disk before the comparison, or a late rewrite of
    // the file would go unnoticed.
    loop->coreHost.cheatStore.finishSaves();
    EXPECT_EQ(fileBytes(cheatFile), ownFile);
}

TEST_F(NetplayModeTest, TheHostRewindsOverConfirmedFramesAndPreviewsThem)
{
    openGame(writeGame(QStringLiteral("rewind.md")));
    startMode(1);
    session->networkSnapshotTaken();
    // The frames are played while the host is still alone. Once the guest is listed nobody here
    // sends its input, so the history has to be filled first.
    for (int pass = 0; pass < 40; ++pass)
        loop->runPass();
    ASSERT_GT(loop->rewindHistory.count(), 10u);
    // The core's own frame number goes back when an older state is restored, so a lower value
    // later proves the rewind.
    const quint64 frameBefore = std::stoull(module.query("frame"));

    // Previews are sent for a guest's sake, so the roster gets one just before the rewind begins.
    session->applyNetworkRoster(R"([{"id":"0","role":1},{"id":"5","role":2}])");
    execute(command(CommandKind::NetRewindHeld, 1));
    for (int pass = 0; pass < 6; ++pass)
        loop->runPass();
    EXPECT_TRUE(loop->rewinding);
    EXPECT_LT(std::stoull(module.query("frame")), frameBefore);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_FALSE(previews.isEmpty()) << "a guest in the roster sees the rewind";
    RewindPreviewParts preview;
    ASSERT_TRUE(readRewindPreview(previews.front(), preview));
    EXPECT_EQ(preview.epoch, loop->netplay.epoch());
    EXPECT_FALSE(readBoundedPicture(preview.picture).isNull());

    execute(command(CommandKind::NetRewindHeld, 0));
    EXPECT_TRUE(loop->snapshotRequested) << "the guests follow with a snapshot";

    // An entry that names the stacked pictures but holds no state is refused.
    QByteArray header;
    // Only the header that the call fills in is needed here; the combined picture it returns is
    // dropped.
    combineConsoleImages(noise(8, 8), 1.0, noise(8, 8), 1.0, header);
    // The tag and the header are well formed and then the entry ends, with no state after them.
    // The second entry carries the other tag and 64 bytes that are no state. Both have to return
    // false.
    EXPECT_FALSE(loop->netplay.restoreRewindEntry(QByteArrayLiteral("VCRBKRW2") + header));
    EXPECT_FALSE(loop->netplay.restoreRewindEntry(QByteArrayLiteral("VCRBKRW1") + QByteArray(64, 'x')));
}

// A paused host's frame advance waits for its guest's input of that frame
// and asks the guests to step once; a guest steps only while paused.
TEST_F(NetplayModeTest, AFrameAdvanceStepsTheGuestsOnce)
{
    QList<qulonglong> steps;
    QObject::connect(session.get(), &EmulationSession::networkStepRequested, &context,
                     [&steps](qulonglong epoch) { steps << epoch; });
    openGame(writeGame(QStringLiteral("step.md")));
    execute(command(CommandKind::Pause, 1));
    const QByteArray snapshot = hostSnapshot();
    const quint64 frames = loop->coreHost.frameCounter;
    execute(command(CommandKind::FrameAdvance));
    for (int pass = 0; pass < 3; ++pass)
        loop->runPass();
    // Three passes and still a single request: the wait for the guest's input must not ask for the
    // step again each time. The request carries the epoch, here 2.
    EXPECT_EQ(steps, QList<qulonglong> {2});
    EXPECT_EQ(loop->coreHost.frameCounter, frames) << "the guest's input is missing";

    becomeGuest();
    applySnapshot(snapshot);
    ASSERT_EQ(results, QStringList {QStringLiteral("applied")});
    ASSERT_TRUE(loop->paused);
    session->grantNetworkStep();
    loop->runPass();
    // The grant shows as a frame advance request on the guest, the same flag the last check reads.
    EXPECT_TRUE(loop->frameAdvanceRequested);
    execute(command(CommandKind::Pause, 0));
    // Cleared by hand, so that the last check cannot see the request left over from the step while
    // paused.
    loop->frameAdvanceRequested = false;
    session->grantNetworkStep();
    loop->runPass();
    EXPECT_FALSE(loop->frameAdvanceRequested) << "a running guest takes no step";
}

// The link cable of a host: both consoles in its pictures, its history and
// its snapshot; a player of role 2 sees the second console.
TEST_F(NetplayModeTest, TheHostsLinkCableStacksBothConsoles)
{
    QList<bool> cable;
    QObject::connect(session.get(), &EmulationSession::networkLinkCableChanged, &context,
                     [&cable](bool on) { cable << on; });
    openGame(writeGame(QStringLiteral("link.md")));
    startMode(1);
    session->networkSnapshotTaken();
    execute(command(CommandKind::NetLinkCable, 1));
    ASSERT_EQ(cable, QList<bool> {true}) << errors.join(u'\n').toStdString();
    // The second console exists as a peer of the core host only while the cable is plugged in.
    ASSERT_TRUE(loop->coreHost.peer);
    EXPECT_TRUE(loop->snapshotRequested);
    for (int pass = 0; pass < 30; ++pass)
        loop->runPass();
    // The cable itself asked for a snapshot, which may have gone out during the passes above.
    // Reporting it as taken lets the request below be answered in the next pass.
    session->networkSnapshotTaken();
    session->requestNetworkSnapshot();
    loop->runPass();
    NetplaySnapshotParts parts;
    ASSERT_TRUE(readNetplaySnapshot(snapshots.back(), parts));
    EXPECT_TRUE(parts.configuration.value("linkCable").toBool());
    const QByteArray header = QByteArray::fromBase64(parts.json.value("linkPreview").toString().toLatin1());
    ConsoleImagePairHeader pair;
    ASSERT_TRUE(parseConsoleImagePairHeader(header, pair));
    const QImage stacked = readBoundedPicture(QByteArray::fromBase64(parts.json.value("image").toString().toLatin1()));
    // The pictures stand one above the other, so their heights add up: two consoles of 224 lines
    // would give a picture of 448. The header tells a reader where the first one ends.
    EXPECT_EQ(quint32(stacked.height()), pair.consoles[0].height + pair.consoles[1].height);

    // Rewinding restores the stacked entries and shows one console.
    for (int pass = 0; pass < 20; ++pass)
        loop->runPass();
    ASSERT_GT(loop->rewindHistory.count(), 5u);
    execute(command(CommandKind::NetRewindHeld, 1));
    for (int pass = 0; pass < 4; ++pass)
        loop->runPass();
    EXPECT_TRUE(loop->rewinding);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    // The history holds stacked pictures, but a player sees one console. The full stack would have
    // the height of both together.
    EXPECT_EQ(quint32(shown.height()), pair.consoles[0].height);
    execute(command(CommandKind::NetRewindHeld, 0));
    loop->runPass();

    // Emptied first, so that a frame of the first console left over from before cannot pass for
    // the new one.
    shown = QImage();
    execute(command(CommandKind::NetRole, 2));
    EXPECT_EQ(loop->netplay.shownConsole(), 2);
    EXPECT_EQ(shown, loop->coreHost.consoleFrameImage(2));

    startMode(0);
    EXPECT_FALSE(loop->coreHost.peer) << "leaving unplugs the cable";
}

TEST_F(NetplayModeTest, ALargePreviewPictureBecomesAJpegWithin320By240)
{
    openGame(writeGame(QStringLiteral("preview.md")));
    // Brings the guest into the roster, without which there would be nobody to send a preview to.
    hostSnapshot();
    const QImage picture = noise(160, 150);
    // The limit is 60 KiB. The picture has 160 x 150 x 3 = 72000 bytes of random colour, so its
    // PNG stays above 61440 and the JPEG path has to be taken.
    ASSERT_GT(pictureBytes(picture, "png").size(), 61440);
    double aspect = 1.5;
    loop->netplay.keepRewindPicture(picture, aspect);
    ASSERT_TRUE(loop->netplay.sendRewindPreview(400, 1000));
    EXPECT_FALSE(loop->netplay.sendRewindPreview(300, 1000)) << "one preview in flight";
    ASSERT_EQ(previews.size(), 1);
    RewindPreviewParts preview;
    ASSERT_TRUE(readRewindPreview(previews[0], preview));
    // JPEG data starts with the bytes FF D8 FF, so this tells the format apart from PNG without
    // decoding.
    EXPECT_TRUE(preview.picture.startsWith("\xff\xd8\xff"));
    EXPECT_LE(preview.picture.size(), 61440);
    const QImage small = readBoundedPicture(preview.picture);
    EXPECT_LE(small.width(), 320);
    EXPECT_LE(small.height(), 240);
    EXPECT_EQ(preview.json.value("aspect").toDouble(), 1.5);

    // Frees the way for the next preview; without it the send below would be refused like the one
    // above.
    session->networkRewindPreviewTaken();
    const QImage plain(200, 100, QImage::Format_RGB32);
    loop->netplay.keepRewindPicture(plain, aspect);
    ASSERT_TRUE(loop->netplay.sendRewindPreview(300, 1000));
    ASSERT_TRUE(readRewindPreview(previews.back(), preview));
    // 200 x 100 has a ratio of 2 while the aspect passed is 1.5, so the unchanged size also shows
    // that the aspect is only sent along and does not resize this picture.
    EXPECT_EQ(readBoundedPicture(preview.picture).size(), QSize(200, 100)) << "a small PNG goes as it is";
}

// The netplay controller's calls on the GUI thread; the run loop is not
// involved.
class NetworkCommandTest : public HeldSessionTest {
protected:
    void SetUp() override
    {
        HeldSessionTest::SetUp();
        // With the emulation thread held, nothing else takes commands from the queue, and drain
        // sees just what a call has put there.
        holdEmulationThread();
        session->startNetplaySession(1, QStringLiteral("id"));
        // Starting the session queues a command of its own. It is removed here so that the tests
        // count only theirs.
        drain(1);
    }

    // An empty result means the command was refused before it reached the queue.
    std::deque<SessionCommand> run(const QByteArray& json)
    {
        session->runNetworkCommand(json);
        return drain(1);
    }
};

TEST_F(NetworkCommandTest, SlotSavesOnceASecondResetsAndLoadsFiveTimesASecond)
{
    QElapsedTimer clock;
    // Started before the first save, so the elapsed time is never shorter than the time since that
    // save. A reading below 1000 then proves that the second save came too early.
    clock.start();
    EXPECT_EQ(run(R"({"type":15,"value":1})").size(), 1u);
    std::this_thread::sleep_for(900ms);
    const std::deque<SessionCommand> second = run(R"({"type":15,"value":2})");
    // A loaded machine may oversleep; the limit is what counts.
    if (clock.elapsed() < 1000) {
        EXPECT_TRUE(second.empty()) << "900 ms after the last";
    }
    std::this_thread::sleep_for(150ms);
    // 900 + 150 ms puts this save past the second. If the machine overslept and the save before it
    // was accepted, the limit counts from that one, and this save is the one to be refused.
    EXPECT_EQ(run(R"({"type":15,"value":2})").size(), second.empty() ? 1u : 0u);

    // The load passes right after a save, so saves and loads are limited separately.
    const std::deque<SessionCommand> load = run(R"({"type":16,"value":1})");
    ASSERT_EQ(load.size(), 1u);
    EXPECT_TRUE(load.front().fromNetwork);
    EXPECT_TRUE(run(R"({"type":3,"value":0})").empty()) << "a reset shares the load's limit";
    // Five times a second means 200 ms apart, so after 250 ms the next command of this group is
    // accepted.
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(run(R"({"type":4,"value":0})").size(), 1u);
    EXPECT_EQ(run(R"({"type":13,"value":0})").size(), 1u) << "frame advance has no limit";
}

TEST_F(NetworkCommandTest, OnlyTheHostRunsCommandsAndOneBadCheatRefusesTheList)
{
    // The first cheat is valid and the second has the number 1 where a boolean is needed. Nothing
    // is queued, not even the valid one.
    EXPECT_TRUE(run(R"({"type":14,"value":0,"cheats":[{"code":"FF0003:0005","description":"a","enabled":true},)"
                    R"({"code":"FF0005:0001","description":"b","enabled":1}]})")
                    .empty());
    // The value packs port and device: port 0 in the low three bits and device 6 above them, 6 <<
    // 3 = 48.
    const std::deque<SessionCommand> device = run(R"({"type":12,"value":48})");
    ASSERT_EQ(device.size(), 1u);
    EXPECT_EQ(device.front().kind, CommandKind::PortDevice);
    EXPECT_EQ(device.front().intArg, 48);

    session->startNetplaySession(2, QStringLiteral("id"));
    drain(2);
    EXPECT_TRUE(run(R"({"type":3,"value":0})").empty()) << "a guest runs none";
    // These checks look only at the bytes and are called without a session. A release is a held
    // key command with the value 0, so the press with value 1 is none, and a value of 2 is no held
    // key command at all.
    EXPECT_TRUE(EmulationSession::isHeldInputCommand(R"({"type":41,"value":0})"));
    EXPECT_TRUE(EmulationSession::isHeldInputRelease(R"({"type":41,"value":0})"));
    EXPECT_FALSE(EmulationSession::isHeldInputRelease(R"({"type":38,"value":1})"));
    EXPECT_FALSE(EmulationSession::isHeldInputCommand(R"({"type":39,"value":2})"));
    EXPECT_EQ(session->networkSessionMode(), 2);
}

} // namespace
