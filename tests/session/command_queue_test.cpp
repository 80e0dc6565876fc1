// The public posters and the command queue: what each poster queues, the
// queue's limits and tail replacement, network forwarding, and the posters
// with rules of their own.
#include "session_test_support.h"

#include "app/text_lookup.h"
#include "recording/tas_command.h"
#include "scripting/script_command.h"
#include "support/gui_thread_spy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <functional>
#include <optional>
#include <set>

namespace {

// Calls the session's public posters, drains the queue by hand and compares the records found
// there. Table rows pair a poster call with the expected record, or with none where the call must
// be refused or ignored. The fixtures build on each other: the first holds the emulation thread so
// that records stay queued, the next adds a way to fill the queue, and the network one enters a
// session first. In network mode many commands leave through a signal and are not queued, so those
// tests watch both ways.
struct Expected {
    Expected(qint32 kind, qint32 intArg = 0, quint64 wideArg = 0, QByteArray bytes = {}, QString path = {},
             bool fromNetwork = false)
        : kind(kind)
        , intArg(intArg)
        , wideArg(wideArg)
        , bytes(std::move(bytes))
        , path(std::move(path))
        , fromNetwork(fromNetwork)
    {
    }

    qint32 kind;
    qint32 intArg;
    quint64 wideArg;
    QByteArray bytes;
    QString path;
    bool fromNetwork;
};

struct PosterCase {
    const char* name;
    std::function<void(EmulationSession&)> post;
    // Empty when the poster must leave the queue untouched.
    std::optional<Expected> expected;
};

// Compares the six plain fields only. Cheats, archive entries, scripts, TAS commands and payload
// sizes are checked by the tests that use them.
void expectRecord(const SessionCommand& record, const Expected& expected)
{
    EXPECT_EQ(record.kind, expected.kind);
    EXPECT_EQ(record.intArg, expected.intArg);
    EXPECT_EQ(record.wideArg, expected.wideArg);
    EXPECT_EQ(record.bytes, expected.bytes);
    EXPECT_EQ(record.path, expected.path);
    EXPECT_EQ(record.fromNetwork, expected.fromNetwork);
}

// Posts one row at a time and drains in between, so neighbouring rows cannot merge. The session
// itself is not renewed, so a row may depend on the ones before it.
void runPosterCases(EmulationSession& session, const std::vector<PosterCase>& cases,
                    const std::function<std::deque<SessionCommand>()>& drain)
{
    for (const PosterCase& row : cases) {
        SCOPED_TRACE(row.name);
        row.post(session);
        const std::deque<SessionCommand> batch = drain();
        if (!row.expected) {
            EXPECT_TRUE(batch.empty());
            continue;
        }
        // A failed ASSERT leaves this helper, so the rows after it are not run.
        ASSERT_EQ(batch.size(), 1u);
        expectRecord(batch.front(), *row.expected);
    }
}

// All entries are alike, which makes the payload size a plain multiple of one entry.
CheatList cheatList(int entries, const QString& code, const QString& description)
{
    CheatList cheats;
    for (int i = 0; i < entries; ++i)
        cheats.append(CheatEntry {code, description, true});
    return cheats;
}

QString droppedText()
{
    return translateText(QStringLiteral("Очередь команд эмуляции переполнена: команда отброшена."));
}

// Input that is not a JSON object gives an empty one, so the lookups that follow return default
// values and the expectations fail.
QJsonObject jsonOf(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Keeps the emulation thread from taking commands, so what a poster queues stays there until the
// test drains it.
class PosterTest : public HeldSessionTest {
protected:
    void SetUp() override
    {
        HeldSessionTest::SetUp();
        holdEmulationThread();
    }
};

TEST_F(PosterTest, EachPosterQueuesItsKindAndArguments)
{
    // Exactly 8 MiB is still carried. One byte more turns the answer into status 0 with an empty
    // body while the id 5 stays, so the waiting request still gets its reply.
    const QByteArray largestBody(8388608, 'b');
    const QByteArray oversizedBody(8388609, 'b');
    // Port settings pack as port | value << 3: device 6 on port 2 is 2 | 48 = 50. The two attach
    // choices pack as first | second << 2: (1, 2) gives 9 and (2, 1) gives 6. The order of the
    // rows matters: role 9 is clamped to 8, so the 12 after it is clamped to the same role and
    // queues nothing, and the offline rows need the session entry to come last.
    const std::vector<PosterCase> cases {
        {"open game", [](auto& s) { s.openGame(QStringLiteral("a.md"), -1, false); },
         Expected {0, -1, 0, {}, QStringLiteral("a.md")}},
        {"close game", [](auto& s) { s.closeGame(); }, Expected {1}},
        {"pause", [](auto& s) { s.setPaused(true); }, Expected {2, 1}},
        {"region", [](auto& s) { s.setRegion(3); }, Expected {5, 3}},
        {"port connected", [](auto& s) { s.setPortConnected(3, true); }, Expected {10, 3 | 8}},
        {"port 8", [](auto& s) { s.setPortConnected(8, true); }, std::nullopt},
        {"six button off", [](auto& s) { s.setSixButton(7, false); }, Expected {11, 7}},
        {"six button port 8", [](auto& s) { s.setSixButton(8, true); }, std::nullopt},
        {"device 6 on port 2", [](auto& s) { s.setPortDeviceType(2, 6); }, Expected {12, 2 | 6 << 3}},
        {"device 7", [](auto& s) { s.setPortDeviceType(0, 7); }, std::nullopt},
        {"device on port 8", [](auto& s) { s.setPortDeviceType(8, 1); }, std::nullopt},
        {"adapter 7", [](auto& s) { s.setControllerAdapter(7); }, Expected {53, 7}},
        {"adapter 8", [](auto& s) { s.setControllerAdapter(8); }, std::nullopt},
        {"attach CD on, 32X off", [](auto& s) { s.setHardwareAttach(1, 2); }, Expected {33, 1 | 8}},
        {"attach CD off, 32X on", [](auto& s) { s.setHardwareAttach(2, 1); }, Expected {33, 4 | 2}},
        {"achievements hardcore", [](auto& s) { s.setAchievementsEnabled(true, true); }, Expected {27, 3}},
        {"login", [](auto& s) { s.loginAchievements(QStringLiteral("user"), QStringLiteral("пароль")); },
         Expected {28, 0, 0, QStringLiteral("пароль").toUtf8(), QStringLiteral("user")}},
        {"8 MiB response body", [&](auto& s) { s.achievementHttpResponse(5, 200, largestBody); },
         Expected {31, 200, 5, largestBody}},
        {"oversized response body", [&](auto& s) { s.achievementHttpResponse(5, 200, oversizedBody); },
         Expected {31, 0, 5, {}}},
        {"debug masks cut", [](auto& s) { s.setDebugMasks(0xFFFFFFFFu, ~quint64(0)); },
         Expected {50, 0x3F, 0xFFFFFFFFFFULL}},
        {"backdrop colour cut", [](auto& s) { s.setDebugBackdropColor(0x7F123456); }, Expected {51, 0x123456}},
        {"state file without path", [](auto& s) { s.saveStateToFile(QString()); }, std::nullopt},
        {"state file", [](auto& s) { s.loadStateFromFile(QStringLiteral("s.vcs")); },
         Expected {57, 0, 0, {}, QStringLiteral("s.vcs")}},
        {"video export", [](auto& s) { s.startVideoExport(QStringLiteral("m.vcm"), QStringLiteral("o.mov")); },
         Expected {59, 0, 0, "m.vcm", QStringLiteral("o.mov")}},
        {"run timer mode byte", [](auto& s) { s.setRunTimerMode(0x102); }, Expected {62, 2}},
        {"YM2612 choice byte", [](auto& s) { s.setYm2612Core(257); }, Expected {66, 1}},
        {"RAM cartridge", [](auto& s) { s.setCd32xRamCart(16); }, Expected {68, 16}},
        {"roster of 16384 bytes", [](auto& s) { s.applyNetworkRoster(QByteArray(16384, '[')); },
         Expected {43, 0, 0, QByteArray(16384, '[')}},
        {"roster of 16385 bytes", [](auto& s) { s.applyNetworkRoster(QByteArray(16385, '[')); }, std::nullopt},
        {"role clamped", [](auto& s) { s.setNetworkRole(9); }, Expected {48, 8}},
        {"same role again", [](auto& s) { s.setNetworkRole(12); }, std::nullopt},
        {"slot state offline", [](auto& s) { s.applyNetworkSlotState(3); }, std::nullopt},
        {"step offline", [](auto& s) { s.grantNetworkStep(); }, std::nullopt},
        {"network close offline", [](auto& s) { s.closeGameForNetwork(); }, std::nullopt},
        {"datagram offline", [](auto& s) { s.deliverNetworkDatagram(1, QByteArray(20, 'd')); }, std::nullopt},
        {"enter a session", [](auto& s) { s.startNetplaySession(1, QStringLiteral("id")); },
         Expected {34, 1, 0, {}, QStringLiteral("id")}},
    };
    runPosterCases(*session, cases, [this] { return drain(); });
}

TEST_F(PosterTest, ArchiveEntryCheatSearchAndRoleSignalAreCarried)
{
    GuiThreadSpy roles(session.get(), &EmulationSession::networkRoleChanged);
    // The middle number of the entry is expected again as the command's integer argument.
    const ArchiveRomEntry entry {QStringLiteral("games/g.md"), 3, 1024};
    session->openGameFromArchive(QStringLiteral("a.zip"), entry, true);
    session->searchCheats(9, 2, 1, 4000000000u, true);
    session->setNetworkRole(2);

    const std::deque<SessionCommand> batch = drain();
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch[0].intArg, 3);
    EXPECT_EQ(batch[0].archiveEntry, entry);
    EXPECT_TRUE(batch[0].allowPatches);
    EXPECT_EQ(batch[1].kind, 54);
    EXPECT_EQ(batch[1].wideArg, 9u);
    const QJsonObject request = jsonOf(batch[1].bytes);
    EXPECT_EQ(request.value(QStringLiteral("width")).toInt(), 2);
    EXPECT_EQ(request.value(QStringLiteral("comparison")).toInt(), 1);
    // Read as a double because 4,000,000,000 does not fit the signed int that toInt() returns.
    EXPECT_EQ(request.value(QStringLiteral("value")).toDouble(), 4000000000.0);
    EXPECT_TRUE(request.value(QStringLiteral("restart")).toBool());
    // The role is announced by a signal as well as queued, and only once.
    ASSERT_EQ(roles.size(), 1);
    EXPECT_EQ(roles[0][0].toInt(), 2);
}

TEST_F(PosterTest, AGuestLeavesTheControllersToTheHost)
{
    session->startNetplaySession(2, QStringLiteral("id"));
    // Takes out the command that enters the session, so the first row finds an empty queue.
    drain(2);
    // For a guest, the controller posters queue nothing, while those that depend on a session now
    // work. The slot state 0xFFFF is cut to its low ten bits, 0x3FF, and the network close is
    // marked as coming from the network.
    const std::vector<PosterCase> cases {
        {"port connected", [](auto& s) { s.setPortConnected(1, true); }, std::nullopt},
        {"six button", [](auto& s) { s.setSixButton(0, true); }, std::nullopt},
        {"device", [](auto& s) { s.setPortDeviceType(0, 1); }, std::nullopt},
        {"adapter", [](auto& s) { s.setControllerAdapter(1); }, std::nullopt},
        {"slot state", [](auto& s) { s.applyNetworkSlotState(0xFFFF); }, Expected {42, 0x3FF}},
        {"step", [](auto& s) { s.grantNetworkStep(); }, Expected {45}},
        {"network close", [](auto& s) { s.closeGameForNetwork(); }, Expected {1, 0, 0, {}, {}, true}},
    };
    runPosterCases(*session, cases, [this] { return drain(2); });
}

class QueueLimitTest : public PosterTest {
protected:
    // Adds exactly this many records, since filter changes do not replace one another in the
    // queue.
    void fill(int records)
    {
        // The NTSC filter is a local setting: queued in a network mode too.
        for (int i = 0; i < records; ++i)
            session->setNtscFilter(i);
    }
};

TEST_F(QueueLimitTest, The2048thRecordIsTheLastAccepted)
{
    GuiThreadSpy errors(session.get(), &EmulationSession::errorOccurred);
    fill(2047);
    // 2047 filter records and this one make 2048, the limit.
    EXPECT_TRUE(session->closeGame());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(session->closeGame());
    EXPECT_FALSE(session->stopMovie());
    // One report per overflow, not one per refused post.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(), droppedText());

    const std::deque<SessionCommand> batch = drain();
    ASSERT_EQ(batch.size(), 2048u);
    EXPECT_EQ(batch.back().kind, 1);
}

// A dropped server answer would leave its call waiting for ever.
TEST_F(QueueLimitTest, ServerAnswersPassAFullQueue)
{
    // The queue is full, as the refused close shows, and the server's answer is still added as
    // record 2049.
    fill(2048);
    EXPECT_FALSE(session->closeGame());
    session->achievementHttpResponse(7, 200, "{}");
    const std::deque<SessionCommand> batch = drain();
    ASSERT_EQ(batch.size(), 2049u);
    EXPECT_EQ(batch.back().kind, 31);
    EXPECT_EQ(batch.back().wideArg, 7u);
}

TEST_F(QueueLimitTest, CheatListPayloadCountsEntriesAndUtf16Units)
{
    // Per entry, 56 bytes are counted besides two bytes for each UTF-16 unit, so three entries
    // come to 168 + 102 = 270.
    session->setCheats(cheatList(3, QStringLiteral("ABCD-EFGH"), QStringLiteral("Жизни 😀")));
    const std::deque<SessionCommand> batch = drain();
    ASSERT_EQ(batch.size(), 1u);
    // "😀" is two UTF-16 units: 9 + 8 units per entry.
    EXPECT_EQ(batch.front().payloadBytes, 56 * 3 + 2 * 3 * (9 + 8));
}

// Only the record at the tail can be replaced. B replaces A and the second search replaces the
// first, but C has a search before it and D a reset, so both are added: five records from seven
// posts.
TEST_F(QueueLimitTest, BackToBackCheatListsAndSearchStepsLeaveTheNewest)
{
    session->setCheats(cheatList(1, QStringLiteral("A"), QStringLiteral("first")));
    session->setCheats(cheatList(1, QStringLiteral("B"), QStringLiteral("second")));
    session->searchCheats(1, 1, 0, 0, true);
    session->searchCheats(2, 1, 0, 0, false);
    session->setCheats(cheatList(1, QStringLiteral("C"), QStringLiteral("third")));
    session->reset();
    session->setCheats(cheatList(1, QStringLiteral("D"), QStringLiteral("fourth")));

    const std::deque<SessionCommand> batch = drain();
    ASSERT_EQ(batch.size(), 5u);
    EXPECT_EQ(batch[0].cheats.front().code, QStringLiteral("B"));
    EXPECT_EQ(batch[1].wideArg, 2u);
    EXPECT_EQ(batch[2].cheats.front().code, QStringLiteral("C"));
    EXPECT_EQ(batch[3].kind, 3);
    EXPECT_EQ(batch[4].cheats.front().code, QStringLiteral("D"));
}

TEST_F(QueueLimitTest, ARefusedCheatListKeepsTheQueuedOneAndIsReported)
{
    GuiThreadSpy errors(session.get(), &EmulationSession::errorOccurred);
    session->setCheats(cheatList(1, QStringLiteral("A"), QStringLiteral("kept")));
    // 56 + 2 × 4,194,277 = 8,388,610 bytes: over the 8 MiB payload limit.
    session->setCheats(cheatList(1, QStringLiteral("B"), QString(4194276, QLatin1Char('x'))));
    // The size is checked before the tail is replaced, otherwise the refused list would have taken
    // the queued one with it.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(), droppedText());

    const std::deque<SessionCommand> batch = drain();
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch.front().cheats.front().code, QStringLiteral("A"));
}

TEST_F(QueueLimitTest, ACheatListReplacingTheTailFitsAFullQueue)
{
    // With the cheat list this makes 2048, so the close below finds no place. The new list takes
    // over the place of the old one and needs none.
    fill(2047);
    session->setCheats(cheatList(1, QStringLiteral("A"), QStringLiteral("old")));
    EXPECT_FALSE(session->closeGame());
    session->setCheats(cheatList(1, QStringLiteral("B"), QStringLiteral("new")));

    const std::deque<SessionCommand> batch = drain();
    ASSERT_EQ(batch.size(), 2048u);
    EXPECT_EQ(batch.back().cheats.front().code, QStringLiteral("B"));
}

TEST_F(QueueLimitTest, AnOpenCommandAnnouncesItselfInANetworkModeEvenWhenRefused)
{
    session->startNetplaySession(1, QStringLiteral("id"));
    // The command that entered the session is still queued, so 2047 more fill the queue.
    fill(2047);
    GuiThreadSpy loading(session.get(), &EmulationSession::networkGameLoading);
    // The post fails, but the loading signal with path and index has gone out all the same.
    EXPECT_FALSE(session->openGame(QStringLiteral("g.md"), 2, true));
    ASSERT_EQ(loading.size(), 1);
    EXPECT_EQ(loading[0][0].toString(), QStringLiteral("g.md"));
    EXPECT_EQ(loading[0][1].toInt(), 2);
}

TEST(CommandQueue, ForwardedKindsAreTheMachineChangingOnes)
{
    // Kind 0, opening a game, and kind 6, the NTSC filter, are missing here on purpose of the
    // rule: they are queued locally even in a session.
    const std::set<int> forwarded {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19, 20, 33, 38, 39, 40, 41};
    // Runs from -1 to 127, so a negative number and numbers well above the set must be answered
    // with false.
    for (int kind = -1; kind < 128; ++kind)
        EXPECT_EQ(EmulationSession::isNetworkForwardedKind(kind), forwarded.count(kind) == 1) << kind;
}

class NetworkPostTest : public PosterTest {
protected:
    void SetUp() override
    {
        PosterTest::SetUp();
        session->startNetplaySession(1, QStringLiteral("id"));
        // Removes the record of entering the session; the tests count from an empty queue.
        drain(1);
    }
};

TEST_F(NetworkPostTest, ForwardedCommandsLeaveAsJsonAndQueueNothing)
{
    GuiThreadSpy sent(session.get(), &EmulationSession::networkCommandRequested);
    session->reset();
    // A factor is brought into the range 2 to 32 before it is sent, so 1 becomes 2 and 100 becomes
    // 32. Zero is passed on unchanged.
    session->setFastForwardFactor(1);
    session->setFastForwardFactor(100);
    session->setFastForwardFactor(0);
    session->setCheats(cheatList(1, QStringLiteral("FFFF-0001"), QStringLiteral("Жизни")));

    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent[0][0].toByteArray(), QByteArray(R"({"type":3,"value":0})"));
    EXPECT_EQ(jsonOf(sent[1][0].toByteArray()).value(QStringLiteral("value")).toInt(), 2);
    EXPECT_EQ(jsonOf(sent[2][0].toByteArray()).value(QStringLiteral("value")).toInt(), 32);
    EXPECT_EQ(jsonOf(sent[3][0].toByteArray()).value(QStringLiteral("value")).toInt(), 0);
    // The bytes can be compared exactly because QJsonObject keeps its keys sorted: cheats, type,
    // value.
    EXPECT_EQ(sent[4][0].toByteArray(),
              QStringLiteral(R"({"cheats":[{"code":"FFFF-0001","description":"Жизни","enabled":true}],)"
                             R"("type":14,"value":0})")
                  .toUtf8());
    // None of the five was queued locally; in a session they only go out as requests.
    EXPECT_TRUE(drain(1).empty());
}

TEST_F(NetworkPostTest, PeerCommandsAndOpenGameAreQueued)
{
    GuiThreadSpy sent(session.get(), &EmulationSession::networkCommandRequested);
    SessionCommand peerReset;
    peerReset.kind = CommandKind::Reset;
    // The flag sends the reset to the queue although its kind is forwarded. Without that
    // distinction, a command from the network would be sent out again and never run.
    peerReset.fromNetwork = true;
    EXPECT_TRUE(session->postCommand(std::move(peerReset)));
    EXPECT_TRUE(session->openGame(QStringLiteral("g.md"), -1, true));

    EXPECT_TRUE(sent.isEmpty());
    const std::deque<SessionCommand> batch = drain(1);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].kind, 3);
    EXPECT_EQ(batch[1].kind, 0);
}

TEST_F(NetworkPostTest, HeldKeysPostOnlyTheirChanges)
{
    GuiThreadSpy sent(session.get(), &EmulationSession::networkCommandRequested);
    // Five calls give three messages: the repeated press changes nothing, and rewind was not held,
    // so releasing it is no change either.
    session->setFastForwardHeld(true);
    session->setFastForwardHeld(true);
    session->setFastForwardHeld(false);
    session->setRewindHeld(false);
    session->setFrameAdvanceHeld(true);

    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0][0].toByteArray(), QByteArray(R"({"type":38,"value":1})"));
    EXPECT_EQ(sent[1][0].toByteArray(), QByteArray(R"({"type":38,"value":0})"));
    EXPECT_EQ(sent[2][0].toByteArray(), QByteArray(R"({"type":41,"value":1})"));
}

TEST_F(NetworkPostTest, ACheatListOver2MiBIsReportedAndNeitherSentNorQueued)
{
    GuiThreadSpy sent(session.get(), &EmulationSession::networkCommandRequested);
    GuiThreadSpy errors(session.get(), &EmulationSession::errorOccurred);
    // The description alone fills 2 MiB, and the code and the JSON around it take the list over
    // the limit.
    session->setCheats(cheatList(1, QStringLiteral("FFFF-0001"), QString(2097152, QLatin1Char('x'))));

    EXPECT_TRUE(sent.isEmpty());
    ASSERT_EQ(errors.size(), 1);
    // The limit has a message of its own, different from the one for a full queue.
    EXPECT_EQ(errors[0][0].toString(), translateText(QStringLiteral("Файл читов превышает 2 МиБ.")));
    EXPECT_TRUE(drain(1).empty());
}

TEST_F(NetworkPostTest, DatagramsNeedAnEpochAndAPayloadAndStopAt256)
{
    // Both sizes lie just outside the accepted range: 8 bytes is one too few and 8201 one too
    // many.
    session->deliverNetworkDatagram(7, QByteArray(8, 'd'));
    session->deliverNetworkDatagram(7, QByteArray(8201, 'd'));
    EXPECT_TRUE(drain(1).empty());

    // Alternates the smallest and the largest accepted size. Of the 300 posts, the first 256 are
    // queued and the rest are dropped.
    for (int i = 0; i < 300; ++i)
        session->deliverNetworkDatagram(7, QByteArray(i % 2 == 0 ? 9 : 8200, 'd'));
    const std::deque<SessionCommand> batch = drain(1);
    ASSERT_EQ(batch.size(), 256u);
    EXPECT_EQ(batch.front().kind, 44);
    EXPECT_EQ(batch.front().wideArg, 7u);
    // Datagrams count as zero payload bytes; their number is what limits them.
    EXPECT_EQ(batch.front().payloadBytes, 0);
}

TEST_F(PosterTest, RewindPreviewsCoalesceIntoTheOldestQueued)
{
    session->applyNetworkRewindPreview(QByteArray(10, 'p'));
    session->startNetplaySession(2, QStringLiteral("id"));
    drain(2);
    // 3 bytes are too few and 65537 one more than 64 KiB, so neither is queued.
    session->applyNetworkRewindPreview(QByteArray(3, 'p'));
    session->applyNetworkRewindPreview(QByteArray(65537, 'p'));
    EXPECT_TRUE(drain(2).empty());

    session->applyNetworkRewindPreview("first");
    session->setNtscFilter(1);
    // Replaces the bytes of the queued preview in its own place, although a filter change has been
    // queued since. Unlike a cheat list, a preview need not be at the tail to be replaced.
    session->applyNetworkRewindPreview("second");
    const std::deque<SessionCommand> batch = drain(2);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].kind, 46);
    EXPECT_EQ(batch[0].bytes, QByteArray("second"));
    EXPECT_EQ(batch[1].kind, 6);
}

// A new cable value is written into the record already queued. Opening a game ends the merging, so
// the third change gets a record of its own, but the reset does not: the last change goes back
// past it, and the record before the reset ends with 0.
TEST_F(PosterTest, LinkCableChangesMergeUntilAGameOrSessionChange)
{
    session->setNetworkLinkCable(true);
    session->setNetworkLinkCable(false);
    session->openGame(QStringLiteral("g.md"), -1, true);
    session->setNetworkLinkCable(true);
    session->reset();
    session->setNetworkLinkCable(false);

    const std::deque<SessionCommand> batch = drain();
    ASSERT_EQ(batch.size(), 4u);
    EXPECT_EQ(batch[0].kind, 49);
    EXPECT_EQ(batch[0].intArg, 0);
    EXPECT_EQ(batch[1].kind, 0);
    EXPECT_EQ(batch[2].kind, 49);
    EXPECT_EQ(batch[2].intArg, 0);
    EXPECT_EQ(batch[3].kind, 3);
}

// A snapshot carries in wideArg the number of changes counted before it was posted. Switching the
// cable on makes 1, switching it on again adds neither a count nor a record, and the session
// command makes 2. A snapshot from before a change can so be told from a later one.
TEST_F(PosterTest, LinkCableChangesStampLaterHostSnapshots)
{
    session->applyNetworkConfiguration("snapshot");
    session->setNetworkLinkCable(true);
    session->setNetworkLinkCable(true);
    session->applyNetworkConfiguration("snapshot");
    session->startNetplaySession(0, QString());
    session->applyNetworkConfiguration("snapshot");

    const std::deque<SessionCommand> batch = drain();
    // In order: snapshot, cable, snapshot, session, snapshot; the even places hold the stamps 0, 1
    // and 2.
    ASSERT_EQ(batch.size(), 5u);
    EXPECT_EQ(batch[0].wideArg, 0u);
    EXPECT_EQ(batch[2].wideArg, 1u);
    EXPECT_EQ(batch[4].wideArg, 2u);
}

TEST_F(PosterTest, ChannelGainsMergePerChannelUntilAGameChange)
{
    // Channel 40 is refused: no record of it turns up in the batch.
    session->setDebugChannelGain(40, 50);
    session->setDebugChannelGain(3, 150);
    session->setDebugChannelGain(4, 20);
    // Goes into the record of channel 3, past that of channel 4, so 150 becomes 70 and the order
    // of the two stays.
    session->setDebugChannelGain(3, 70);
    session->openGame(QStringLiteral("g.md"), -1, true);
    // After the game change the earlier record must not be touched, since it belongs to the
    // previous game; this gain is queued separately.
    session->setDebugChannelGain(3, 10);

    const std::deque<SessionCommand> batch = drain();
    ASSERT_EQ(batch.size(), 4u);
    EXPECT_EQ(batch[0].intArg, 3);
    EXPECT_EQ(batch[0].wideArg, 70u);
    EXPECT_EQ(batch[1].intArg, 4);
    EXPECT_EQ(batch[2].kind, 0);
    EXPECT_EQ(batch[3].wideArg, 10u);
}

// The small default source stays within the limit, so a test sets a size only when the size is
// what it checks.
ScriptCommand scriptCommand(qint32 kind, qint64 scriptId, qsizetype sourceBytes = 16)
{
    ScriptCommand command;
    command.kind = kind;
    command.scriptId = scriptId;
    command.source = QByteArray(sourceBytes, 's');
    return command;
}

TEST_F(PosterTest, ScriptCommandsRespectTheirLimits)
{
    // 262,144 bytes, or 256 KiB, is the largest source accepted.
    EXPECT_FALSE(session->postScriptCommand(scriptCommand(ScriptCommand::Start, 1, 262145)));
    EXPECT_TRUE(session->postScriptCommand(scriptCommand(ScriptCommand::Start, 1, 262144)));

    // Seventeen images are refused although each is a single pixel, so their number is limited
    // apart from their size.
    ScriptCommand manyImages = scriptCommand(ScriptCommand::Start, 2);
    for (int i = 0; i < 17; ++i)
        manyImages.images.insert(QString::number(i), QImage(1, 1, QImage::Format_ARGB32_Premultiplied));
    EXPECT_FALSE(session->postScriptCommand(manyImages));
    ScriptCommand largeImages = scriptCommand(ScriptCommand::Start, 2);
    // 1024 × 2049 pixels of four bytes are 8,392,704 bytes, one row of 4096 more than 8 MiB.
    largeImages.images.insert(QStringLiteral("big"), QImage(1024, 2049, QImage::Format_ARGB32_Premultiplied));
    EXPECT_FALSE(session->postScriptCommand(largeImages));

    // With script 1 from above these make sixteen queued commands, and the next one is refused.
    for (int id = 2; id <= 16; ++id)
        EXPECT_TRUE(session->postScriptCommand(scriptCommand(ScriptCommand::Start, id)));
    EXPECT_FALSE(session->postScriptCommand(scriptCommand(ScriptCommand::Start, 17)));

    const std::deque<SessionCommand> batch = drain();
    EXPECT_EQ(batch.size(), 16u);
}

TEST_F(PosterTest, ScriptStopsRemoveWhatTheySupersede)
{
    for (int id = 1; id <= 3; ++id)
        session->postScriptCommand(scriptCommand(ScriptCommand::Start, id));
    session->reset();
    session->postScriptCommand(scriptCommand(ScriptCommand::Start, 2));
    // The stop removes both queued starts of script 2, also the one from before the reset, and
    // leaves scripts 1 and 3 as they were.
    EXPECT_TRUE(session->postScriptCommand(scriptCommand(ScriptCommand::Stop, 2)));

    std::deque<SessionCommand> batch = drain();
    ASSERT_EQ(batch.size(), 4u);
    EXPECT_EQ(batch[0].script->scriptId, 1);
    EXPECT_EQ(batch[1].script->scriptId, 3);
    EXPECT_EQ(batch[2].kind, 3);
    EXPECT_EQ(batch[3].script->kind, ScriptCommand::Stop);

    for (int id = 1; id <= 16; ++id)
        session->postScriptCommand(scriptCommand(ScriptCommand::Start, id));
    // Sixteen commands already fill the script limit, yet the stop is accepted, because it clears
    // away the starts it makes pointless.
    EXPECT_TRUE(session->postScriptCommand(scriptCommand(ScriptCommand::StopAll, 0)));
    batch = drain();
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch.front().script->kind, ScriptCommand::StopAll);
}

TEST_F(PosterTest, ScriptCommandsCarryTheirContextGeneration)
{
    ScriptCommand stale = scriptCommand(ScriptCommand::Start, 1);
    // A generation set by the caller is kept even when it is not the session's current one; a
    // command that sets none is given the current one.
    stale.contextGeneration = 77;
    session->postScriptCommand(stale);
    session->postScriptCommand(scriptCommand(ScriptCommand::Start, 2));

    const std::deque<SessionCommand> batch = drain();
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].wideArg, 77u);
    // The held power cycle counted the session's generation up from 1.
    EXPECT_EQ(batch[1].wideArg, 2u);
}

// Leaves text and count at their defaults, so a test can push one of them over its limit at a
// time.
TasCommand tasCommand(qint32 kind, quint64 frame = 0)
{
    TasCommand command;
    command.kind = kind;
    command.frame = frame;
    return command;
}

TEST_F(PosterTest, TasCommandsRespectTheirLimitsAndCoalesceViewsAndSeeks)
{
    TasCommand longText = tasCommand(11);
    longText.text = QString(4097, QLatin1Char('t'));
    EXPECT_FALSE(session->postTasCommand(longText));
    EXPECT_FALSE(session->postTasCommand(tasCommand(4, 1000000001)));
    TasCommand farCount = tasCommand(11);
    farCount.count = 1000000001;
    EXPECT_FALSE(session->postTasCommand(farCount));
    // The limits themselves are accepted.
    TasCommand atLimits = tasCommand(24, 1000000000);
    atLimits.text = QString(4096, QLatin1Char('t'));
    atLimits.count = 1000000000;
    EXPECT_TRUE(session->postTasCommand(atLimits));
    // Also empties the queue, so that the commands below merge only among themselves.
    ASSERT_EQ(drain().size(), 1u);

    // Kinds 4 and 3 keep only the newest of two posts in a row, frames 20 and 2. Kind 11 does not
    // merge, so both of its commands stay.
    EXPECT_TRUE(session->postTasCommand(tasCommand(4, 10)));
    EXPECT_TRUE(session->postTasCommand(tasCommand(4, 20)));
    EXPECT_TRUE(session->postTasCommand(tasCommand(3, 1)));
    EXPECT_TRUE(session->postTasCommand(tasCommand(3, 2)));
    EXPECT_TRUE(session->postTasCommand(tasCommand(11, 5)));
    EXPECT_TRUE(session->postTasCommand(tasCommand(11, 6)));

    const std::deque<SessionCommand> batch = drain();
    ASSERT_EQ(batch.size(), 4u);
    EXPECT_EQ(batch[0].tas->frame, 20u);
    EXPECT_EQ(batch[1].tas->frame, 2u);
    EXPECT_EQ(batch[2].tas->frame, 5u);
    EXPECT_EQ(batch[3].tas->frame, 6u);
}

TEST_F(PosterTest, TasCommandsStopAt512QueuedButASeekStillReplacesItsTail)
{
    // The resets take up the TAS limit too: it looks at the length of the whole queue and not at
    // the number of TAS commands in it.
    for (int i = 0; i < 511; ++i)
        session->reset();
    EXPECT_TRUE(session->postTasCommand(tasCommand(4, 1)));
    EXPECT_FALSE(session->postTasCommand(tasCommand(11, 1)));
    // Takes the place of the seek at the tail, so the queue stays at 512.
    EXPECT_TRUE(session->postTasCommand(tasCommand(4, 2)));

    const std::deque<SessionCommand> batch = drain();
    ASSERT_EQ(batch.size(), 512u);
    EXPECT_EQ(batch.back().tas->frame, 2u);
}

// Builds an event that passes as long as kind, sequence and value fit together; the tests then
// spoil one field at a time.
ScriptUiEvent panelEvent(qint32 kind, quint64 sequence, QVariant value = {})
{
    ScriptUiEvent event;
    event.scriptId = 1;
    event.scriptSerial = 2;
    event.panelId = 3;
    event.sequence = sequence;
    event.epoch = 4;
    event.control = QStringLiteral("speed");
    event.kind = kind;
    event.value = std::move(value);
    return event;
}

TEST(ScriptUiEvents, InvalidEventsAreRefused)
{
    QTemporaryDir data;
    EmulationSession session(QStringLiteral("/nonexistent/core.so"), data.path());
    ScriptUiEvent noPanel = panelEvent(ScriptUiEvent::Click, 1);
    noPanel.panelId = 0;
    ScriptUiEvent longName = panelEvent(ScriptUiEvent::Click, 1);
    longName.control = QString(65, QLatin1Char('c'));
    // Each row breaks a single rule. The two text rows are separate limits: 1025 Latin letters are
    // too many characters, while 513 Cyrillic ones are few enough but take 1026 bytes in UTF-8.
    const std::vector<std::pair<const char*, ScriptUiEvent>> refused {
        {"no panel id", noPanel},
        {"sequence 0", panelEvent(ScriptUiEvent::Click, 0)},
        {"control name of 65 characters", longName},
        {"click with a value", panelEvent(ScriptUiEvent::Click, 1, 1)},
        {"change to a list", panelEvent(ScriptUiEvent::Change, 1, QStringList {QStringLiteral("a")})},
        {"change to 1025 characters", panelEvent(ScriptUiEvent::Change, 1, QString(1025, QLatin1Char('x')))},
        {"change to 1026 UTF-8 bytes", panelEvent(ScriptUiEvent::Change, 1, QString(513, QChar(0x0416)))},
        {"unknown kind", panelEvent(3, 1)},
    };
    for (const auto& [name, event] : refused)
        EXPECT_FALSE(session.postScriptUiEvent(event)) << name;
    // 512 letters of two bytes each make exactly 1024 bytes, which is still allowed.
    EXPECT_TRUE(session.postScriptUiEvent(panelEvent(ScriptUiEvent::Change, 1, QString(512, QChar(0x0416)))));
    EXPECT_TRUE(session.postScriptUiEvent(panelEvent(ScriptUiEvent::Close, 2)));
}

TEST(ScriptUiEvents, ChangesOfOneControlMergeAndTheQueueHolds64)
{
    QTemporaryDir data;
    EmulationSession session(QStringLiteral("/nonexistent/core.so"), data.path());
    EXPECT_TRUE(session.postScriptUiEvent(panelEvent(ScriptUiEvent::Click, 1)));
    // These 98 changes of the same control end up in one place, so two are taken after the loop.
    for (quint64 sequence = 2; sequence < 100; ++sequence)
        EXPECT_TRUE(session.postScriptUiEvent(panelEvent(ScriptUiEvent::Change, sequence, double(sequence))));
    // An older change does not merge; it takes a place of its own.
    EXPECT_TRUE(session.postScriptUiEvent(panelEvent(ScriptUiEvent::Change, 50, 1)));
    // The 61 clicks fill the places 4 to 64, since clicks never merge here; the next one is
    // refused.
    for (quint64 sequence = 100; sequence < 161; ++sequence)
        EXPECT_TRUE(session.postScriptUiEvent(panelEvent(ScriptUiEvent::Click, sequence)));
    EXPECT_FALSE(session.postScriptUiEvent(panelEvent(ScriptUiEvent::Click, 161)));
}

} // namespace
