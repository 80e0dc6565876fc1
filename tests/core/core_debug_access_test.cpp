// What scripts read and write through the core's debug and inspection entry
// points: consoles, processor lists, the inspection info and domain bytes,
// on the stand-in core and on a table of fake entry points where the
// stand-in cannot show a case.
#include "standin_console.h"
#include "toy_cartridge_test.h"

#include "core/core_debug_access.h"
#include "support/emulation_thread.h"
#include "testcore/fixture/rom_writer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// ---- fake entry points ------------------------------------------------------------

// What the fake core answers and what it was asked.
struct FakeCore {
    // Nine slots are more than the six records the host makes room for, so a test can offer a
    // longer list than fits.
    DebugTargetRecord targets[9] {};
    quint32 targetsWritten = 0; // records copied into the host's buffer (at most its capacity)
    // The count fakeTargets reports, kept apart from targetsWritten so that a test can make the
    // two disagree, such as records copied but a count of 0.
    quint32 targetsReturned = 0;
    // Capacity seen by the latest listing call, or 0 if that call named a version other than 2. A
    // test that sets it to 0 first can tell afterwards whether the listing was asked for.
    quint32 targetCapacity = 0;
    quint32 stateAnswers = CpuMain68000 | CpuZ80; // CPU bits whose state reads
    InspectInfoRecord info;
    bool infoAnswers = true;
    quint32 infoVersion = 0, infoMask = 0, infoSize = 0;
    int readExtra = 0; // added to the byte count a read returns
    int infoCalls = 0, readCalls = 0, writeCalls = 0;
    // The console that was current during the latest info, read or write call. Both consoles share
    // this one fake, so this is how a test tells which of them the host made the call on.
    CoreHost* calledOn = nullptr;
    // One block of 16 bytes stands behind every domain, because the fake read and write ignore the
    // domain number.
    quint8 memory[16] {};
};

// The entry points are plain functions, so they reach the fixture's FakeCore through this pointer.
// SetUp sets it and TearDown clears it; the fakes may be called only in between.
FakeCore* g_fake = nullptr;

// Copies as many records as were prepared and still fit, then returns targetsReturned whatever was
// copied. With 9 prepared and a capacity of 6, six records are copied and the return value can
// still be 9.
quint32 fakeTargets(uint32_t version, void* records, uint32_t capacity)
{
    g_fake->targetCapacity = version == 2 ? capacity : 0;
    std::memcpy(records, g_fake->targets, std::min(capacity, g_fake->targetsWritten) * sizeof(DebugTargetRecord));
    return g_fake->targetsReturned;
}

// Answers for a processor whose bit is in stateAnswers, provided the size matches the host's
// record. The record itself is left unwritten, so whatever a caller finds in it was put there by
// the host.
bool fakeState(uint32_t cpu, void*, uint32_t size)
{
    return size == sizeof(DebugStateRecord) && (g_fake->stateAnswers & cpu);
}

// Delivers no bytes. The processor list needs this entry to be present, while a real peek through
// it comes back short.
uint32_t fakePeek(uint32_t, uint32_t, uint8_t*, uint8_t*, uint32_t)
{
    return 0;
}

// Accepts the connection without keeping or calling the hook. What the list tests vary is whether
// this entry is present in the table.
bool fakeConnect(vcore_access_hook_t, void*, uint32_t, uint32_t)
{
    return true;
}

bool fakeConnectV2(vcore_access_hook_t, void*, const uint32_t*, uint32_t)
{
    return true;
}

// Notes the arguments and the current console, then copies the prepared record even when the
// answer is going to be false. A host that looked at the record and not at the result would
// therefore be caught by the failing case.
bool fakeInfo(uint32_t version, uint32_t mask, void* record, uint32_t size)
{
    ++g_fake->infoCalls;
    g_fake->calledOn = CoreHost::current();
    g_fake->infoVersion = version;
    g_fake->infoMask = mask;
    g_fake->infoSize = size;
    std::memcpy(record, &g_fake->info, sizeof g_fake->info);
    return g_fake->infoAnswers;
}

uint32_t fakeRead(uint32_t, uint32_t offset, void* data, uint32_t length)
{
    ++g_fake->readCalls;
    g_fake->calledOn = CoreHost::current();
    // Clamps the offset to 16 before subtracting, so the unsigned difference cannot wrap. Offset
    // 14 with length 4 gives 2 bytes, and offset 20 gives 0.
    const uint32_t n = std::min<uint32_t>(length, sizeof g_fake->memory - std::min<uint32_t>(offset, 16));
    std::memcpy(data, g_fake->memory + std::min<uint32_t>(offset, 16), n);
    // The extra count is reported but not copied: with readExtra 1, a read of 4 bytes fills 4 and
    // claims 5, without overrunning the caller's buffer.
    return n + uint32_t(g_fake->readExtra);
}

bool fakeWritable(uint32_t domain)
{
    return domain != 8;
}

// Copies with no clamping, so a test has to keep offset plus length within the 16 bytes. The one
// write that gets here puts 2 bytes at offset 4.
uint32_t fakeWrite(uint32_t, uint32_t offset, const void* data, uint32_t length)
{
    ++g_fake->writeCalls;
    g_fake->calledOn = CoreHost::current();
    std::memcpy(g_fake->memory + offset, data, length);
    return length;
}

// Builds a record the host accepts as long as id is a single processor bit up to 32. The defaults
// are 24 address bits, no shift and the nine lowest capability bits set, so a test spells out just
// the value it wants to be wrong.
DebugTargetRecord target(quint32 id, quint32 addressBits = 24, quint32 shift = 0, quint32 capabilities = 0x1FF)
{
    DebugTargetRecord record;
    record.id = id;
    record.addressBits = addressBits;
    record.addressShift = shift;
    record.capabilities = capabilities;
    std::snprintf(record.name, sizeof record.name, "cpu %u", id);
    return record;
}

// Fills in the listing and both kinds of hook connection. Tests start from this complete table and
// set single entries to null to see what the host does without them.
void fillDebugEntries(CoreApiTable& api)
{
    api.debugState = fakeState;
    api.debugPeek = fakePeek;
    api.debugTargetsV2 = fakeTargets;
    api.debugConnectV2 = fakeConnectV2;
    api.debugConnect = fakeConnect;
}

void fillInspectEntries(CoreApiTable& api)
{
    api.inspectInfo = fakeInfo;
    api.inspectRead = fakeRead;
    api.inspectWritable = fakeWritable;
    api.inspectWrite = fakeWrite;
}

// A console whose "core" is the fake table; no module is loaded.
class FakeConsoles : public ::testing::Test {
protected:
    // Prepares an info record that passes the host's header checks, with one domain, and marks the
    // game as loaded by hand, since no ROM goes through the host here.
    void SetUp() override
    {
        g_fake = &fake;
        fake.info.version = 1;
        fake.info.size = InspectInfoRecord::kSize;
        fake.info.domainCount = 1;
        host.gameLoaded = true;
        fillDebugEntries(host.coreApi);
        fillInspectEntries(host.coreApi);
    }

    // Takes back the flags that were set by hand while both hosts still exist, because their
    // destructors run after this, when the fixture goes away. The fake is detached last.
    void TearDown() override
    {
        host.gameLoaded = false;
        if (host.peer)
            host.peer->gameLoaded = false;
        g_fake = nullptr;
    }

    // Attaches a second console whose table leads to the same fake. host.peer owns it, so the
    // returned reference ends with the next host.peer.reset() or addPeer call.
    CoreHost& addPeer(bool withGame)
    {
        host.peer = std::make_unique<CoreHost>(QString(), dataDir.path(), &host);
        host.peer->gameLoaded = withGame;
        fillDebugEntries(host.peer->coreApi);
        fillInspectEntries(host.peer->coreApi);
        return *host.peer;
    }

    // Keeps the order of the list, so comparing the result checks the order of the processors as
    // well as which ones are there.
    QList<quint32> ids(const QList<DebugTargetRecord>& list)
    {
        QList<quint32> result;
        for (const DebugTargetRecord& record : list)
            result.append(record.id);
        return result;
    }

    FakeCore fake;
    QTemporaryDir dataDir;
    // Declared after dataDir because its initializer uses that path, and members are built in
    // declaration order. Destruction runs in reverse, so the host is gone before the directory is
    // removed.
    CoreHost host {QString(), dataDir.path()};
};

// ---- consoles ------------------------------------------------------------------------

TEST_F(FakeConsoles, ConsoleCountFollowsTheGamesOfBothConsoles)
{
    const struct {
        const char* name;
        bool game;
        int peer; // -1 none, 0 without its game, 1 with it
        int count;
    } cases[] = {
        {"no game", false, -1, 0},
        {"one console", true, -1, 1},
        {"peer without its game", true, 0, 1},
        {"linked pair", true, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the peer left by the previous row; otherwise the rows with -1 would still run with
        // a second console attached.
        host.peer.reset();
        host.gameLoaded = c.game;
        CoreHost* peer = c.peer >= 0 ? &addPeer(c.peer == 1) : nullptr;
        EXPECT_EQ(host.debugAccess().debugConsoleCount(), c.count);
        EXPECT_EQ(host.debugAccess().debugConsole(0), c.game ? &host : nullptr);
        // A peer that exists but has no game is treated as no console: in the third row peer is
        // not null, yet console 1 must be null and the count stays 1.
        EXPECT_EQ(host.debugAccess().debugConsole(1), c.peer == 1 ? peer : nullptr);
        EXPECT_EQ(host.debugAccess().debugConsole(2), nullptr);
    }
}

// ---- processor lists -----------------------------------------------------------------------

TEST_F(FakeConsoles, OnlyTheFirstSixListedProcessorsAreAskedFor)
{
    const quint32 bits[] = {1, 2, 4, 8, 16, 32};
    for (int i = 0; i < 6; ++i)
        fake.targets[i] = target(bits[i]);
    // Both counts go beyond the host's six places. The core then reports 9 while 6 records were
    // copied, and the host must not take the returned count as the number it may read.
    fake.targetsWritten = 9;
    fake.targetsReturned = 9;
    const QList<DebugTargetRecord> list = host.debugAccess().debugCpuList(0);
    EXPECT_EQ(fake.targetCapacity, 6u);
    EXPECT_EQ(ids(list), (QList<quint32> {1, 2, 4, 8, 16, 32}));

    // The six records are still copied into the buffer here. The returned count decides how much
    // of it is valid, not what the buffer holds.
    fake.targetsReturned = 0;
    EXPECT_TRUE(host.debugAccess().debugCpuList(0).isEmpty()) << "a count of 0 lists nothing";
}

TEST_F(FakeConsoles, UnusableAndRepeatedRecordsAreLeftOut)
{
    // The rows mark out the limits: an id is one bit no higher than 32, 32 address bits are still
    // accepted while 0 and 33 are not, and a shift may be 1 but not 2.
    const struct {
        const char* name;
        DebugTargetRecord record;
        bool kept;
    } cases[] = {
        {"two bits", target(3), false},
        {"no bit", target(0), false},
        {"bit above the SSP1601", target(64), false},
        {"no address bits", target(4, 0), false},
        {"33 address bits", target(4, 33), false},
        {"shift 2", target(4, 24, 2), false},
        {"repeated bit", target(1, 16), false},
        {"32 address bits, word-addressed", target(32, 32, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.targets[0] = target(1);
        // The doubtful record sits between two good ones, so the result also shows that leaving it
        // out does not end the list. With id 3 in the middle, the expected list is 1, 2.
        fake.targets[1] = c.record;
        fake.targets[2] = target(2, 16);
        fake.targetsWritten = fake.targetsReturned = 3;
        const QList<DebugTargetRecord> list = host.debugAccess().debugCpuList(0);
        const QList<quint32> expected = c.kept ? QList<quint32> {1, c.record.id, 2} : QList<quint32> {1, 2};
        EXPECT_EQ(ids(list), expected);
        ASSERT_FALSE(list.isEmpty());
        // Matters for the repeated bit: the first record for processor 1 has 24 address bits and
        // the second has 16, so finding 16 here would mean the later one had replaced it.
        EXPECT_EQ(list[0].addressBits, 24u) << "the first of a repeated bit is the one kept";
    }
}

TEST_F(FakeConsoles, ListedNamesAreTerminated)
{
    fake.targets[0] = target(1);
    // Leaves no zero byte in the name, which a core may do when a name fills its field.
    std::memset(fake.targets[0].name, 'A', sizeof fake.targets[0].name);
    fake.targetsWritten = fake.targetsReturned = 1;
    const QList<DebugTargetRecord> list = host.debugAccess().debugCpuList(0);
    ASSERT_EQ(list.size(), 1);
    // The host has to end the name itself. 31 letters are left because the byte after them becomes
    // the terminator.
    EXPECT_EQ(std::string(list[0].name), std::string(31, 'A'));
}

TEST_F(FakeConsoles, AccessBitsNeedAHookConnectionThatReachesTheProcessor)
{
    // The full connection keeps the access bits for a processor beyond the first two and for the
    // peer's list. The legacy one keeps them for ids 1 and 2 alone, and not once a peer is
    // attached, even a peer without its game.
    const struct {
        const char* name;
        bool connectV2;
        bool legacyConnect;
        int peer; // -1 none, else the peer with its game
        quint32 console;
        quint32 id;
        bool accessBitsKept;
    } cases[] = {
        {"full connection", true, false, -1, 0, 4, true},
        {"full connection, peer's list", true, false, 1, 1, 4, true},
        {"legacy, main 68000", false, true, -1, 0, 1, true},
        {"legacy, Z80", false, true, -1, 0, 2, true},
        {"legacy, sub 68000", false, true, -1, 0, 4, false},
        {"no connection", false, false, -1, 0, 1, false},
        {"legacy with a peer", false, true, 1, 0, 1, false},
        {"legacy, peer without its game", false, true, 0, 0, 1, false},
        {"legacy, peer's list", false, true, 1, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.peer.reset();
        if (c.peer >= 0)
            addPeer(c.peer == 1);
        // Both consoles get the same connection entries, so the row's result does not depend on
        // which table the host looks at. Without a peer the second pointer is null and is skipped.
        for (CoreHost* console : {&host, host.peer.get()}) {
            if (!console)
                continue;
            console->coreApi.debugConnectV2 = c.connectV2 ? fakeConnectV2 : nullptr;
            console->coreApi.debugConnect = c.legacyConnect ? fakeConnect : nullptr;
        }
        fake.targets[0] = target(c.id);
        fake.targetsWritten = fake.targetsReturned = 1;
        const QList<DebugTargetRecord> list = host.debugAccess().debugCpuList(c.console);
        // The processor stays listed in every row; a missing connection costs it capabilities, not
        // its place.
        ASSERT_EQ(list.size(), 1);
        // The access bits are the three lowest ones: 0x1FF without 7 is 0x1F8. The other six must
        // come through unchanged.
        EXPECT_EQ(list[0].capabilities, c.accessBitsKept ? 0x1FFu : 0x1F8u);
    }
}

TEST_F(FakeConsoles, WithoutAListingTheMain68000AndZ80AreOffered)
{
    const struct {
        const char* name;
        bool legacyConnect;
        bool peer;
        // Without a listing the host finds out which processors exist by asking for their state,
        // so this mask decides which of the two are offered.
        quint32 stateAnswers;
        QList<quint32> ids;
        // The value the host makes up for a processor it found itself: 7, the three access bits,
        // when the legacy connection reaches it, and otherwise 0.
        quint32 capabilities;
    } cases[] = {
        {"legacy connection", true, false, CpuMain68000 | CpuZ80, {1, 2}, 7},
        {"with a peer", true, true, CpuMain68000 | CpuZ80, {1, 2}, 0},
        {"no connection", false, false, CpuMain68000 | CpuZ80, {1, 2}, 0},
        {"only the Z80 answers", true, false, CpuZ80, {2}, 7},
        {"no state answers", true, false, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.peer.reset();
        if (c.peer)
            addPeer(true);
        // Removing the listing entry brings on the fallback. debugConnectV2 stays filled in, and
        // still the row without a legacy connection expects 0, so the full connection does not
        // count here.
        host.coreApi.debugTargetsV2 = nullptr;
        host.coreApi.debugConnect = c.legacyConnect ? fakeConnect : nullptr;
        fake.stateAnswers = c.stateAnswers;
        const QList<DebugTargetRecord> list = host.debugAccess().debugCpuList(0);
        EXPECT_EQ(ids(list), c.ids);
        for (const DebugTargetRecord& record : list) {
            const bool main = record.id == CpuMain68000;
            EXPECT_EQ(std::string(record.name), main ? "Main 68000" : "Z80");
            EXPECT_EQ(record.addressBits, main ? 24u : 16u);
            EXPECT_EQ(record.capabilities, c.capabilities);
            // One sum covers three fields that the fallback leaves at 0; a value set in one of
            // them would show in the total.
            EXPECT_EQ(record.addressShift + record.clockHz + record.cpuKind, 0u);
        }
    }
}

TEST_F(FakeConsoles, ProcessorListNeedsStateAndPeekOfAConsoleWithAGame)
{
    // Offers a valid processor throughout, so an empty list can come only from what the row takes
    // away or from the console number.
    fake.targets[0] = target(1);
    fake.targetsWritten = fake.targetsReturned = 1;
    const struct {
        const char* name;
        std::function<void()> setup;
        quint32 console;
    } cases[] = {
        {"no state", [&] { host.coreApi.debugState = nullptr; }, 0},
        {"no peek", [&] { host.coreApi.debugPeek = nullptr; }, 0},
        {"no game", [&] { host.gameLoaded = false; }, 0},
        {"no peer", [] {}, 1},
        {"console 2", [] {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous row before the next change is made: the rows set entries or the game
        // flag on the shared host, and those would otherwise add up.
        fillDebugEntries(host.coreApi);
        host.gameLoaded = true;
        c.setup();
        // fakeTargets would replace this 0 with the host's capacity of 6, so a 0 that survives the
        // call shows the listing was not requested.
        fake.targetCapacity = 0;
        EXPECT_TRUE(host.debugAccess().debugCpuList(c.console).isEmpty());
        EXPECT_EQ(fake.targetCapacity, 0u) << "the core is not asked";
    }
}

// ---- inspection info, reads and writes -------------------------------------------------------

TEST_F(FakeConsoles, InspectionInfoIsCheckedAndItsNamesTerminated)
{
    // Fills three names to their last byte, so that a terminator found afterwards must come from
    // the host.
    std::memset(fake.info.systemName, 'S', sizeof fake.info.systemName);
    std::memset(fake.info.domains[0].name, 'D', sizeof fake.info.domains[0].name);
    std::memset(fake.info.domains[1].name, 'E', sizeof fake.info.domains[1].name);
    fake.info.fieldCount = 1000; // not looked at here
    InspectInfoRecord record;
    ASSERT_TRUE(host.debugAccess().readInspectInfo(0, record));
    EXPECT_EQ(fake.infoVersion, 1u);
    EXPECT_EQ(fake.infoMask, 1u);
    EXPECT_EQ(fake.infoSize, InspectInfoRecord::kSize);
    EXPECT_EQ(std::string(record.systemName), std::string(47, 'S'));
    EXPECT_EQ(std::string(record.domains[0].name), std::string(47, 'D'));
    // domainCount is 1, so the second descriptor lies outside the counted part. Its last byte must
    // still be the letter, where the first domain's name was cut to 47 letters.
    EXPECT_EQ(record.domains[1].name[47], 'E') << "only counted domains are touched";

    const struct {
        const char* name;
        std::function<void()> setup;
    } refusals[] = {
        {"call fails", [&] { fake.infoAnswers = false; }},
        {"version 2", [&] { fake.info.version = 2; }},
        {"wrong size", [&] { fake.info.size = 39023; }},
        {"33 domains", [&] { fake.info.domainCount = 33; }},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        // Each row starts again from a header with nothing wrong in it and 32 domains, so the one
        // value that setup changes is the reason for the refusal.
        fake.infoAnswers = true;
        fake.info.version = 1;
        fake.info.size = InspectInfoRecord::kSize;
        fake.info.domainCount = 32;
        c.setup();
        EXPECT_FALSE(host.debugAccess().readInspectInfo(0, record));
    }
}

TEST_F(FakeConsoles, InspectionInfoNeedsBothInfoAndRead)
{
    InspectInfoRecord record;
    // The info entry is still there and would answer. The host refuses before calling it, which
    // the count of 0 below confirms.
    host.coreApi.inspectRead = nullptr;
    EXPECT_FALSE(host.debugAccess().readInspectInfo(0, record));
    EXPECT_EQ(fake.infoCalls, 0);
}

TEST_F(FakeConsoles, ThePeersDomainsAreReadAndWrittenOnThePeer)
{
    // Both tables lead to the same functions and the same memory, so calledOn is what proves that
    // console 1 was served by the peer.
    CoreHost& peer = addPeer(true);
    InspectInfoRecord record;
    ASSERT_TRUE(host.debugAccess().readInspectInfo(1, record));
    EXPECT_EQ(fake.calledOn, &peer);
    quint8 bytes[4] {};
    ASSERT_TRUE(host.debugAccess().inspectRead(1, 2, 0, bytes, 4));
    EXPECT_EQ(fake.calledOn, &peer);
    const quint8 value[2] {0xAB, 0xCD};
    ASSERT_TRUE(host.debugAccess().inspectWrite(1, 2, 4, value, 2));
    EXPECT_EQ(fake.calledOn, &peer);
    EXPECT_EQ(fake.memory[4], 0xAB);
    EXPECT_EQ(CoreHost::current(), nullptr) << "the current console is restored";

    // Set on the primary alone. The write is refused both when the primary addresses the peer as
    // console 1 and when the peer addresses itself as console 0.
    host.movieActive = true;
    EXPECT_FALSE(host.debugAccess().inspectWrite(1, 2, 4, value, 2)) << "the primary's recording blocks the peer";
    EXPECT_FALSE(peer.debugAccess().inspectWrite(0, 2, 4, value, 2));
    // The one call is the write that succeeded before the recording began, so both refusals were
    // made without reaching the core.
    EXPECT_EQ(fake.writeCalls, 1);
}

TEST_F(FakeConsoles, AReadTheCoreOverAnswersFails)
{
    quint8 bytes[8] {};
    // Makes the core claim 5 bytes for a request of 4. A count above the request is treated as a
    // failed read and not cut down to 4.
    fake.readExtra = 1;
    EXPECT_FALSE(host.debugAccess().inspectRead(0, 2, 0, bytes, 4));
    fake.readExtra = 0;
    EXPECT_TRUE(host.debugAccess().inspectRead(0, 2, 0, bytes, 4));
}

TEST_F(FakeConsoles, ProcessorStateAndRegistersWaitForTheDebugger)
{
    CoreDebugAccess& inspection = host.debugAccess();
    EXPECT_TRUE(inspection.setCpuAccessHook({}, nullptr, nullptr)) << "removing hooks always works";
    const CpuAccessHookRequest request {0, CpuMain68000, 1, 0, 0xFF};
    // An empty request list means removal and succeeds, while a request for a real hook is refused
    // here although the fake connection would accept it.
    EXPECT_FALSE(inspection.setCpuAccessHook({request}, [](void*, const CpuAccessEvent&) {}, this));
    inspection.setInAccessHook(true);
    // The mark for a running hook blocks even removal, which worked a few lines above.
    EXPECT_FALSE(inspection.setCpuAccessHook({}, nullptr, nullptr)) << "not from inside a hook";
    inspection.setInAccessHook(false);

    DebugStateRecord state;
    // Any value other than 0 will do: it lets the check below tell a cleared record from one left
    // as it was.
    state.registerCount = 3;
    // The fake answers without filling the record: it is zeroed before the
    // call and takes the processor asked for.
    EXPECT_TRUE(inspection.readDebugState(0, CpuMain68000, state));
    EXPECT_EQ(state.registerCount, 0u);
    EXPECT_EQ(state.cpu, CpuMain68000);
    quint8 bytes[4] {};
    EXPECT_FALSE(inspection.debugPeek(0, CpuMain68000, 0, bytes, 4));
    // Starts with nonzero values, so that the source of 0 after the failed lookup shows the host
    // cleared the result and did not leave old data in it.
    DebugLocationRecord location {5, 6};
    EXPECT_FALSE(inspection.resolveDebugLocation(0, CpuMain68000, 0, location));
    EXPECT_EQ(location.source, 0u);
    EXPECT_FALSE(inspection.isRegisterWritable(0, CpuMain68000, "d0"));
    EXPECT_FALSE(inspection.writeRegisterChecked(0, CpuMain68000, "d0", 1));
}

// ---- on the stand-in core ------------------------------------------------------------------

int countLines(const StandInModule& module, const std::string& text)
{
    // Counts log lines that contain the text anywhere, so a short text also matches longer names
    // that begin with it.
    const std::vector<std::string> lines = module.logLines();
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// Searches the counted domains alone. An id that is not there gives a default descriptor, whose
// size of 0 the callers read as "no such domain".
InspectDomainDescriptor domainOf(const InspectInfoRecord& record, quint32 id)
{
    for (quint32 i = 0; i < record.domainCount; ++i) {
        if (record.domains[i].id == id)
            return record.domains[i];
    }
    return {};
}

class StandInInspection : public ToyCartridgeTest {
protected:
    void SetUp() override
    {
        ToyCartridgeTest::SetUp();
        ASSERT_TRUE(module.isOpen());
    }

    // Gives the tests the log and the control switches of the module that the consoles run on. A
    // switch set here takes effect in a console the test loads afterwards.
    StandInModule module;
};

TEST_F(StandInInspection, ConsolesOfALinkedPairCountAndTheStandInListsItsProcessors)
{
    runOnEmulationThread([&] {
        CoreHost host = console();
        // A host without a loaded game does not count as a console, so the number goes from 0 to 1
        // with the ROM and to 2 with the link cable.
        EXPECT_EQ(host.debugAccess().debugConsoleCount(), 0);
        QString error;
        const QString path = game(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive);
        ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
        EXPECT_EQ(host.debugAccess().debugConsoleCount(), 1);
        const QList<DebugTargetRecord> cpus = host.debugAccess().debugCpuList(0);
        ASSERT_EQ(cpus.size(), 2);
        EXPECT_EQ(cpus[0].id, quint32(CpuMain68000));
        EXPECT_EQ(cpus[1].id, quint32(CpuZ80));
        ASSERT_TRUE(host.setLinkCable(true, &error)) << error.toStdString();
        ASSERT_TRUE(host.peer);
        EXPECT_EQ(host.debugAccess().debugConsoleCount(), 2);
        EXPECT_EQ(host.debugAccess().debugConsole(1), host.peer.get());
        InspectInfoRecord record;
        EXPECT_TRUE(host.debugAccess().readInspectInfo(1, record)) << "the peer runs the game too";
    });
}

TEST_F(StandInInspection, InfoNamesTheHardwareAndItsDomains)
{
    const struct {
        const char* name;
        vcstandin::Family family;
        quint32 flags;
        const char* systemName;
        quint32 hardwareWord;
        quint32 ramDomain;
        quint32 ramBase;
        quint32 ramSize;
        quint32 ramBigEndian;
    } cases[] = {
        {"Mega Drive", vcstandin::Family::MegaDrive, 0, "Mega Drive", 0, 2, 0xFF0000, 65536, 1},
        {"sprite zoom off", vcstandin::Family::MegaDrive, vcstandin::ToyHeader::kSpriteZoomOff, "Mega Drive", 1, 2,
         0xFF0000, 65536, 1},
        {"Master System", vcstandin::Family::MasterSystem, 0, "Master System", 0, 3, 0xC000, 8192, 0},
        {"Firecore", vcstandin::Family::Firecore, 0, "Firecore", 0x80, 2, 0xFF0000, 65536, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT inside the lambda leaves the lambda alone, so the loop goes on with the
        // next family.
        runOnEmulationThread([&] {
            vcstandin::RomRecipe recipe;
            recipe.family = c.family;
            recipe.header.flags = c.flags;
            StandInConsole standIn(data.path());
            ASSERT_TRUE(standIn.loadGame(vcstandin::buildToyRom(recipe),
                                         QStringLiteral("toy.") + vcstandin::romSuffix(c.family)));
            InspectInfoRecord record;
            ASSERT_TRUE(standIn.host.debugAccess().readInspectInfo(0, record));
            EXPECT_EQ(std::string(record.systemName), c.systemName);
            EXPECT_EQ(record.hardwareWord(), c.hardwareWord);
            const InspectDomainDescriptor ram = domainOf(record, c.ramDomain);
            EXPECT_EQ(ram.base, c.ramBase);
            EXPECT_EQ(ram.size, c.ramSize);
            EXPECT_EQ(ram.byteOrder, c.ramBigEndian);
            // The lookup falls through to the default descriptor, which keeps 0 free to mean "no
            // domain".
            EXPECT_EQ(domainOf(record, 0).size, 0u) << "no domain 0";
            EXPECT_TRUE(standIn.host.debugAccess().isInspectWritable(0, c.ramDomain));
            EXPECT_FALSE(standIn.host.debugAccess().isInspectWritable(0, 8)) << "ROM";
            EXPECT_FALSE(standIn.host.debugAccess().isInspectWritable(0, 18)) << "I/O";
        });
    }
}

TEST_F(StandInInspection, InfoIsRefusedWhereTheCoreCannotGiveIt)
{
    const struct {
        const char* name;
        const char* variant;
        const char* control;
        quint32 console;
    } cases[] = {
        {"33 domains", "vcstandin", "inspect_domains=33", 0},
        {"no inspection entry points", "vcstandin-no-inspect", nullptr, 0},
        {"no link peer", "vcstandin", nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInModule variant(c.variant);
        ASSERT_TRUE(variant.isOpen());
        if (c.control) {
            // Switched on before the console below loads its game, so the info it gets already
            // counts 33 domains.
            ASSERT_GT(variant.control(c.control), 0);
        }
        runOnEmulationThread([&] {
            StandInConsole standIn(data.path(), c.variant);
            ASSERT_TRUE(standIn.loadGame(vcstandin::buildToyRom(vcstandin::RomRecipe {})));
            InspectInfoRecord record;
            EXPECT_FALSE(standIn.host.debugAccess().readInspectInfo(c.console, record));
            quint8 byte = 0;
            // The row with a control has a working read entry and succeeds although its info is
            // refused. The other two rows have no read entry or no second console, so their reads
            // fail.
            EXPECT_EQ(standIn.host.debugAccess().inspectRead(c.console, 2, 0, &byte, 1), c.control != nullptr)
                << "reads need only the read entry point";
        });
    }
}

TEST_F(StandInInspection, ReadsGiveTheRamInDomainOrderAndRefuseBadLengthsUnasked)
{
    runOnEmulationThread([&] {
        StandInConsole standIn(data.path());
        ASSERT_TRUE(standIn.loadGame(vcstandin::buildToyRom(vcstandin::RomRecipe {})));
        standIn.host.runFrame(false, false);
        const quint8* native = reinterpret_cast<const quint8*>(memoryOf(standIn.host, 2));
        ASSERT_NE(native, nullptr);
        CoreDebugAccess& inspection = standIn.host.debugAccess();
        // One byte more than 256 KiB, the size of the longest request below. That row is then
        // refused for its length and not for a buffer that is too small.
        std::vector<quint8> bytes(262145);
        ASSERT_TRUE(inspection.inspectRead(0, 2, 0x80, bytes.data(), 64));
        // The core keeps this RAM with the two bytes of every 16-bit word swapped, and the domain
        // gives them in address order. Offset 0x80 is found at native index 0x81, and 0x81 at
        // 0x80.
        for (quint32 i = 0; i < 64; ++i)
            ASSERT_EQ(bytes[i], native[(0x80 + i) ^ 1]) << i;

        const struct {
            const char* name;
            quint32 offset;
            quint32 length;
            bool data;
            // The host itself turns down bad lengths and a null buffer. Only the core knows where
            // a domain ends: 2 bytes at 65535 would reach 65537 of 65536, so it is asked, and its
            // short answer makes the read fail.
            bool called;
        } cases[] = {
            {"0 bytes", 0, 0, true, false},
            {"262145 bytes", 0, 262145, true, false},
            {"no buffer", 0, 4, false, false},
            {"past the domain's end", 65535, 2, true, true},
            {"the whole domain", 0, 65536, true, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            module.clearLog();
            const bool read = inspection.inspectRead(0, 2, c.offset, c.data ? bytes.data() : nullptr, c.length);
            EXPECT_EQ(read, std::string(c.name) == "the whole domain");
            EXPECT_EQ(countLines(module, "inspect_read"), c.called ? 1 : 0);
        }
    });
}

TEST_F(StandInInspection, RefusedWritesWriteNothing)
{
    const quint8 value[5] {0x11, 0x22, 0x33, 0x44, 0x55};
    const struct {
        const char* name;
        quint32 domain;
        quint32 length;
        std::function<void(CoreHost&)> setup;
        bool written;
        bool coreAsked; // the write entry point is called
    } cases[] = {
        {"2 bytes of RAM", 2, 2, [](CoreHost&) {}, true, true},
        {"4 bytes of RAM", 2, 4, [](CoreHost&) {}, true, true},
        {"5 bytes", 2, 5, [](CoreHost&) {}, false, false},
        {"0 bytes", 2, 0, [](CoreHost&) {}, false, false},
        {"ROM", 8, 2, [](CoreHost&) {}, false, false},
        {"a recording", 2, 2, [](CoreHost& h) { h.movieActive = true; }, false, false},
        {"hidden frames", 2, 2, [](CoreHost& h) { h.presentationMuted = true; }, false, false},
        {"a suspended debug frame", 2, 2, [](CoreHost& h) { h.debugger().setFrameSuspended(true); }, false, false},
        {"a script hook running", 2, 2, [](CoreHost& h) { h.debugAccess().setInAccessHook(true); }, false, false},
        {"the core refuses", 2, 2, [&](CoreHost&) { module.control("inspect_write_refuse=1"); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears a switch set by an earlier row, since the module keeps its settings from one
        // console to the next.
        module.control("reset");
        runOnEmulationThread([&] {
            StandInConsole standIn(data.path());
            ASSERT_TRUE(standIn.loadGame(vcstandin::buildToyRom(vcstandin::RomRecipe {})));
            CoreDebugAccess& inspection = standIn.host.debugAccess();
            quint8 before[8] {};
            // Read before setup puts the refusing condition in place. The second read happens
            // while that condition still holds, so the test also shows that reading goes on where
            // writing is refused.
            ASSERT_TRUE(inspection.inspectRead(0, c.domain, 0x100, before, 8));
            c.setup(standIn.host);
            module.clearLog();
            EXPECT_EQ(inspection.inspectWrite(0, c.domain, 0x100, value, c.length), c.written);
            // The blank at the end keeps longer names such as inspect_write_refuse out of the
            // count.
            EXPECT_EQ(countLines(module, "inspect_write "), c.coreAsked ? 1 : 0);
            quint8 after[8] {};
            ASSERT_TRUE(inspection.inspectRead(0, c.domain, 0x100, after, 8));
            // Looks at 8 bytes although at most 4 are written. For a write of 2, bytes 0 and 1
            // must be new and bytes 2 to 7 as before.
            for (quint32 i = 0; i < 8; ++i)
                EXPECT_EQ(after[i], c.written && i < c.length ? value[i] : before[i]) << i;
            // Lifts the conditions set by the row before the console is destroyed at the end of
            // the lambda.
            standIn.host.movieActive = false;
            standIn.host.presentationMuted = false;
            standIn.host.debugger().setFrameSuspended(false);
            inspection.setInAccessHook(false);
        });
    }
}

} // namespace
