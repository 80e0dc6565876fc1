// Inspection captures and checked memory writes on the stand-in core: the
// page rules, malformed answers, watches and the directory, and every
// refusal of a write prepared from a stale view.
#include "standin_console.h"

#include "core/core_debug_access.h"
#include "core/debug_state_capture.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/ram_map.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

constexpr quint32 kRam = 2; // 68000 RAM, 64 KiB
constexpr quint32 kRamSize = 65536;

class DebugInspectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        ASSERT_TRUE(standIn.loadGame(vcstandin::buildToyRom(vcstandin::RomRecipe {})));
        host().runFrame(true, true);
    }
    // Switches set through module.control last until they are reset, so a test that stops early
    // must not leave one on for the next.
    void TearDown() override { module.control("reset"); }

    CoreHost& host() { return standIn.host; }
    DebugInspectionSnapshot capture(const DebugInspectionRequest& request)
    {
        // Uses a new DebugInspection for every capture, so nothing is carried over inside that
        // object; what a later capture sees comes from the host and the request.
        return DebugInspection(host()).capture(request);
    }
    static DebugInspectionRequest page(quint32 domain, quint32 offset, quint32 length)
    {
        DebugInspectionRequest request;
        // Bit 1 asks for the memory page. Without it a capture returns no page bytes.
        request.captureMask = 1;
        request.pageDomain = domain;
        request.pageOffset = offset;
        request.pageLength = length;
        return request;
    }
    // Reads through the debug access and not through a capture, which gives the tests a second
    // source to compare pages with. The length must not be 0, as such a read is refused.
    QByteArray ramBytes(quint32 offset, quint32 length)
    {
        QByteArray bytes(qsizetype(length), 0);
        EXPECT_TRUE(host().debugAccess().inspectRead(0, kRam, offset, bytes.data(), length));
        return bytes;
    }
    // A write of value at offset, prepared from what the memory shows now.
    DebugMemoryWrite preparedWrite(quint32 offset, QByteArray value)
    {
        DebugMemoryWrite write;
        write.generation = host().machineEpoch;
        write.domain = kRam;
        write.offset = offset;
        // The old bytes are fetched, and the size is taken, before the move below empties value.
        write.expectedBytes = ramBytes(offset, quint32(value.size()));
        write.newBytes = std::move(value);
        return write;
    }
    QString applyWrite(const DebugMemoryWrite& write)
    {
        QString error;
        const bool ok = DebugInspection(host()).applyMemoryWrite(write, error);
        // Holds for every write in these tests: success leaves the error empty and a refusal fills
        // it. Callers can therefore compare the returned text alone, with an empty one standing
        // for success.
        EXPECT_EQ(ok, error.isEmpty()) << error.toStdString();
        return error;
    }

    // Comes before standIn, whose initializer needs the path.
    QTemporaryDir data;
    StandInConsole standIn {data.path()};
    StandInModule module;
};

TEST_F(DebugInspectionTest, PagesAreCutToTheLimitAndTheDomain)
{
    // A page ends at 4096 bytes or at the end of the domain, whichever comes first. From offset
    // 65500 there are 36 bytes left, so a request for 256 gives 36.
    struct Case {
        quint32 domain, offset, length;
        quint32 pageDomain;
        qsizetype bytes;
    } const cases[] = {
        {kRam, 0, 10000, kRam, 4096},
        {kRam, 0x100, 256, kRam, 256},
        {kRam, kRamSize - 36, 256, kRam, 36},
        {kRam, kRamSize, 256, kRam, 0}, // offset at the end: empty, still placed
        {kRam, 0, 0, kRam, 0},
        {99, 0, 256, 0, 0}, // no such domain
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.domain << " " << c.offset << " " << c.length);
        const DebugInspectionSnapshot s = capture(page(c.domain, c.offset, c.length));
        EXPECT_TRUE(s.errorText.isEmpty());
        EXPECT_EQ(s.pageDomain, c.pageDomain);
        // An unknown domain gives no error: the snapshot goes back to domain 0 and offset 0 with
        // an empty page.
        EXPECT_EQ(s.pageOffset, c.pageDomain ? c.offset : 0u);
        ASSERT_EQ(s.pageBytes.size(), c.bytes);
        // Skipped for empty pages because ramBytes would ask for 0 bytes, which the debug access
        // refuses.
        if (c.bytes) {
            EXPECT_EQ(s.pageBytes, ramBytes(c.offset, quint32(c.bytes)));
        }
    }
    const DebugInspectionSnapshot s = capture(page(kRam, 0, 256));
    EXPECT_EQ(s.generation, host().machineEpoch);
    EXPECT_EQ(s.frameNumber, host().frameCounter);
    EXPECT_EQ(s.consoleCount, 1u);
    EXPECT_EQ(s.identityText, host().gamePath + QStringLiteral("\ntoy.md"));
    EXPECT_TRUE(s.writableDomains.contains(kRam));
    EXPECT_EQ(s.info->version, 1u);
}

TEST_F(DebugInspectionTest, MalformedAnswersAndAbsentConsolesAreRefused)
{
    DebugInspectionRequest peer = page(kRam, 0, 256);
    peer.console = 1;
    EXPECT_EQ(capture(peer).errorText, QStringLiteral("Выбранная консоль недоступна."));

    ASSERT_EQ(module.control("inspect_read_over=44"), 1);
    const DebugInspectionSnapshot over = capture(page(kRam, 0, 256));
    // A bad read costs the page and not the whole snapshot, unlike the broken info record further
    // down.
    EXPECT_TRUE(over.errorText.isEmpty());
    EXPECT_TRUE(over.pageBytes.isEmpty()) << "300 bytes returned for 256";
    module.control("reset");

    ASSERT_EQ(module.control("inspect_domains=33"), 1);
    const DebugInspectionSnapshot tooMany = capture(page(kRam, 0, 256));
    EXPECT_EQ(tooMany.errorText, QStringLiteral("Ядро не поддерживает просмотр состояния."));
    // The refused record is not passed on: a version of 0 shows the snapshot holds a blank one,
    // and a reader can still look at info without checking for null.
    EXPECT_EQ(tooMany.info->version, 0u);
    EXPECT_TRUE(tooMany.pageBytes.isEmpty());
}

TEST_F(DebugInspectionTest, WatchesReadOnlyWhenTheyFitTheirDomain)
{
    const quint32 lives = vcstandin::ram::kLives;
    DebugInspectionRequest request;
    request.directoryWanted = true;
    auto watch = [](quint32 id, quint32 offset, quint32 width, quint32 instance = 0) {
        DebugWatchEntry entry;
        entry.id = id;
        entry.instance = instance;
        entry.domain = kRam;
        entry.offset = offset;
        entry.width = width;
        return entry;
    };
    // Width 3, id 0 and instance 1 are refused outright. Two bytes at 65535 would cross the end of
    // the domain, while four bytes at 65532 end exactly at 65536 and are read.
    request.userWatches = {watch(1, lives, 1), watch(2, lives, 3), watch(0, lives, 1), watch(4, kRamSize - 1, 2),
                           watch(5, kRamSize - 4, 4), watch(6, lives, 1, 1)};
    request.scriptWatches = {watch(7, lives, 2)};
    const DebugInspectionSnapshot s = capture(request);
    // A refused watch keeps its place with empty bytes, so results line up with the request: six
    // user watches first, then the script watch at index 6.
    ASSERT_EQ(s.watchValues.size(), 7);
    const qsizetype expected[] = {1, 0, 0, 0, 4, 0, 2};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s.watchValues[i].bytes.size(), expected[i]) << i;
    EXPECT_EQ(s.watchValues[0].bytes, ramBytes(lives, 1));
    EXPECT_EQ(s.watchValues[6].watchId, 7u);
    EXPECT_FALSE(s.directory.isEmpty());
    for (const DebugDomainEntry& entry : s.directory)
        EXPECT_EQ(entry.console, 0u);
    EXPECT_TRUE(s.pageBytes.isEmpty()) << "no memory bit";
}

TEST_F(DebugInspectionTest, WritesAreCheckedAgainstTheViewTheyWereMadeFrom)
{
    const quint32 offset = vcstandin::ram::kScratch;
    struct Refusal {
        const char* what;
        // Changes one thing in a write that would otherwise go through, so the message belongs to
        // that change. The length rows alter both byte arrays or just one, to test the limit and
        // the mismatch separately.
        std::function<void(DebugMemoryWrite&)> change;
        QString message;
    } const refusals[] = {
        {"five bytes", [](DebugMemoryWrite& w) { w.newBytes = w.expectedBytes = QByteArray(5, 1); },
         QStringLiteral("Эта область памяти доступна только для чтения.")},
        {"no bytes", [](DebugMemoryWrite& w) { w.newBytes = w.expectedBytes = QByteArray(); },
         QStringLiteral("Эта область памяти доступна только для чтения.")},
        {"two expected, one new", [](DebugMemoryWrite& w) { w.newBytes.truncate(1); },
         QStringLiteral("Эта область памяти доступна только для чтения.")},
        {"older generation", [](DebugMemoryWrite& w) { --w.generation; },
         QStringLiteral("Обновите снимок памяти перед записью.")},
        {"second console", [](DebugMemoryWrite& w) { w.console = 1; },
         QStringLiteral("Выбранная консоль недоступна.")},
        {"bytes changed", [](DebugMemoryWrite& w) { w.expectedBytes[0] = char(w.expectedBytes[0] ^ 0x5A); },
         QStringLiteral("Байты памяти изменились. Обновите снимок.")},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // Prepared anew for every row, since the change of the row before must not remain in it.
        DebugMemoryWrite write = preparedWrite(offset, QByteArray("\x12\x34", 2));
        r.change(write);
        const quint64 epoch = host().machineEpoch;
        EXPECT_EQ(applyWrite(write), r.message);
        // A refused write leaves the generation alone, so views taken earlier remain valid for
        // writing.
        EXPECT_EQ(host().machineEpoch, epoch);
    }

    const DebugMemoryWrite write = preparedWrite(offset, QByteArray("\x12\x34", 2));
    const quint64 epoch = host().machineEpoch;
    EXPECT_EQ(applyWrite(write), QString());
    EXPECT_EQ(ramBytes(offset, 2), QByteArray("\x12\x34", 2));
    // A successful write starts a new generation. The same write is then out of date in its
    // generation and in its expected bytes, and the generation is what gets reported.
    EXPECT_EQ(host().machineEpoch, epoch + 1);
    EXPECT_EQ(applyWrite(write), QStringLiteral("Обновите снимок памяти перед записью.")) << "same snapshot";

    ASSERT_EQ(module.control("inspect_write_refuse=1"), 1);
    EXPECT_EQ(applyWrite(preparedWrite(offset, QByteArray("\x56", 1))),
              QStringLiteral("Значение не подходит для выбранной области памяти."));
    // The core was asked and took no byte, so the generation is the one the successful write left
    // behind.
    EXPECT_EQ(host().machineEpoch, epoch + 1) << "nothing written";
    module.control("reset");

    // A write the core did only in part still changed the machine: the
    // refusal stands, and so does the new generation.
    ASSERT_EQ(module.control("inspect_write_short=1"), 1);
    EXPECT_EQ(applyWrite(preparedWrite(offset, QByteArray("\xAB\xCD", 2))),
              QStringLiteral("Значение не подходит для выбранной области памяти."));
    // Of the bytes AB CD the core stored the first. That is enough to make older views wrong,
    // which is why the count goes up although the write is reported as failed.
    EXPECT_EQ(ramBytes(offset, 1), QByteArray("\xAB", 1));
    EXPECT_EQ(host().machineEpoch, epoch + 2);
}

TEST_F(DebugInspectionTest, NoWriteWhileADebugFrameIsSuspended)
{
    // Prepared before the frame is suspended and used twice. The refusal changes neither memory
    // nor generation, so the same write goes through once the suspension ends.
    const DebugMemoryWrite write = preparedWrite(vcstandin::ram::kScratch, QByteArray("\x01", 1));
    host().debugger().setFrameSuspended(true);
    EXPECT_EQ(applyWrite(write), QStringLiteral("Обновите снимок памяти перед записью."));
    host().debugger().setFrameSuspended(false);
    EXPECT_EQ(applyWrite(write), QString());
}

} // namespace

namespace {

// The RAM search names the inspection domain holding its copy, so that a
// watch can be added for a result; none without the inspection entry points.
TEST(SearchMemoryDomain, NamesTheWorkRamDomainOfTheFamily)
{
    struct Case {
        const char* variant;
        vcstandin::Family family;
        const char* file;
        // 0 stands for no inspection domain, which is the answer for the variant without
        // inspection entry points.
        quint32 domain;
    } const cases[] = {
        {"vcstandin", vcstandin::Family::MegaDrive, "toy.md", 2},
        {"vcstandin", vcstandin::Family::MasterSystem, "toy.sms", 3},
        {"vcstandin-no-inspect", vcstandin::Family::MegaDrive, "toy.md", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QTemporaryDir folder;
        StandInConsole console(folder.path(), c.variant);
        vcstandin::RomRecipe recipe;
        recipe.family = c.family;
        ASSERT_TRUE(console.loadGame(vcstandin::buildToyRom(recipe), QString::fromLatin1(c.file)));
        QByteArray memory;
        // Starts at 99, which no row expects, so a 0 must have been written by the call and cannot
        // be a leftover.
        quint32 base = 0, domain = 99;
        bool bigEndian = false;
        QString error;
        // The memory copy itself succeeds in all three rows; without inspection the search loses
        // just the domain number.
        ASSERT_TRUE(console.host.snapshotSearchMemory(&memory, &base, &bigEndian, &error, &domain))
            << error.toStdString();
        EXPECT_EQ(domain, c.domain);
    }
}

} // namespace

namespace {

// Answers a newer or broken core could give: a record of another version
// or size is no inspection at all, a short read leaves the page short, and
// memory that reports itself read-only (or a core without the write entry
// point) takes no write.
TEST_F(DebugInspectionTest, HeaderMismatchesShortReadsAndReadOnlyCoresAreRefused)
{
    // The first two rows spoil the info record, which costs the page and the list of writable
    // domains too. The last two leave the record good: a read one byte short keeps 255 of 256
    // bytes, and read-only memory can still be viewed.
    struct Case {
        const char* control;
        const char* errorText;
        qsizetype pageBytes;
        bool ramWritable;
    } const cases[] = {
        {"inspect_version=2", "Ядро не поддерживает просмотр состояния.", 0, false},
        {"inspect_fields=385", "Ядро не поддерживает просмотр состояния.", 0, false},
        {"inspect_read_short=1", "", 255, true},
        {"inspect_writable=none", "", 256, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(module.control(c.control), 1) << c.control;
        const DebugInspectionSnapshot s = capture(page(kRam, 0, 256));
        EXPECT_EQ(s.errorText, QString::fromUtf8(c.errorText)) << c.control;
        EXPECT_EQ(s.pageBytes.size(), c.pageBytes) << c.control;
        EXPECT_EQ(s.writableDomains.contains(kRam), c.ramWritable) << c.control;
        module.control("reset");
    }

    // The field count is the capture's concern only: the scripts' reader
    // takes such a record.
    ASSERT_EQ(module.control("inspect_fields=385"), 1);
    InspectInfoRecord record;
    EXPECT_TRUE(host().debugAccess().readInspectInfo(0, record));
    EXPECT_EQ(record.fieldCount, 385u);
    module.control("reset");

    ASSERT_EQ(module.control("inspect_writable=none"), 1);
    const DebugMemoryWrite write = preparedWrite(vcstandin::ram::kScratch, QByteArray("\x42", 1));
    const quint64 epoch = host().machineEpoch;
    EXPECT_EQ(applyWrite(write), QStringLiteral("Эта область памяти доступна только для чтения."));
    EXPECT_EQ(host().machineEpoch, epoch);
    // Shows that the memory kept its old content; this relies on the scratch byte not being 0x42
    // to begin with.
    EXPECT_NE(ramBytes(vcstandin::ram::kScratch, 1), write.newBytes);
}

// A state field is never shown wider than 16 hex digits.
TEST_F(DebugInspectionTest, StateFieldsAreShownWithAtMostSixteenDigits)
{
    const struct {
        const char* control;
        quint32 digits;
    } cases[] = {{"inspect_digits=20", 16}, {"inspect_digits=16", 16}, {"inspect_digits=9", 9}, {"inspect_digits=0", 0}};
    DebugInspectionRequest request;
    // Asks for the state fields alone, with no memory page.
    request.captureMask = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_EQ(module.control(c.control), 1);
        const DebugInspectionSnapshot s = capture(request);
        ASSERT_TRUE(s.errorText.isEmpty()) << s.errorText.toStdString();
        ASSERT_EQ(s.info->fieldCount, 1u);
        // 20 digits are cut to 16, while 16, 9 and 0 pass unchanged. The value below is checked
        // too, because limiting the digits must not alter it.
        EXPECT_EQ(s.info->fields[0].digits, c.digits);
        EXPECT_EQ(s.info->fields[0].value, host().frameCounter);
        EXPECT_STREQ(s.info->fields[0].name, "Frame");
        module.control("reset");
    }
}

TEST(DebugInspectionWithoutWrites, TheDomainsAreReadOnly)
{
    QTemporaryDir data;
    StandInConsole standIn(data.path(), "vcstandin-no-inspect-write");
    ASSERT_TRUE(standIn.loadGame(vcstandin::buildToyRom(vcstandin::RomRecipe {})));
    standIn.host.runFrame(true, true);
    DebugInspectionRequest request;
    request.captureMask = 1;
    request.pageDomain = kRam;
    request.pageLength = 16;
    const DebugInspectionSnapshot s = DebugInspection(standIn.host).capture(request);
    EXPECT_TRUE(s.errorText.isEmpty()) << s.errorText.toStdString();
    EXPECT_EQ(s.pageBytes.size(), 16);
    // The domain can be read, but with no write entry point it must not be offered for writing.
    EXPECT_TRUE(s.writableDomains.isEmpty());

    // Built by hand from the snapshot, with the current generation and the byte just seen at
    // offset 0. Nothing in it is out of date, so the refusal comes from the core's inability to
    // write.
    DebugMemoryWrite write;
    write.generation = standIn.host.machineEpoch;
    write.domain = kRam;
    write.offset = 0;
    write.expectedBytes = s.pageBytes.left(1);
    write.newBytes = QByteArray("\x01", 1);
    QString error;
    EXPECT_FALSE(DebugInspection(standIn.host).applyMemoryWrite(write, error));
    EXPECT_EQ(error, QStringLiteral("Эта область памяти доступна только для чтения."));
}

} // namespace
