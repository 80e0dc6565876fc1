#include "standin_debugger_test.h"

#include "debug/debug_coverage_export.h"
#include "debug/debug_coverage_map.h"
#include "support/file_bytes.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Processor ids are single bits, so they can be combined in one mask; a start command nevertheless
// accepts just one of them, or 0 for all.
constexpr quint32 kMain = 1;
constexpr quint32 kZ80 = 2;
constexpr quint32 kRomSource = 1;
constexpr quint32 kRam68000Source = 2;
// This source takes part in read captures but not in execution captures, and no memory view shows
// it. Both properties are used below.
constexpr quint32 kMapperSource = 6;

DebugCoverageCommand command(qint32 kind)
{
    DebugCoverageCommand c;
    c.kind = kind;
    return c;
}

// The defaults ask for everything on the user's own console: processor 0 means all of them, and
// console 0 is the main one. Console 1 is the peer on the link cable.
DebugCoverageCommand startCommand(quint32 cpu = 0, bool execution = true, bool reads = true, qint32 console = 0)
{
    DebugCoverageCommand c = command(DebugCoverageCommand::Start);
    c.cpu = cpu;
    c.execution = execution;
    c.reads = reads;
    c.console = console;
    return c;
}

// The console goes into viewConsole, not into the console field that a start command uses.
DebugCoverageCommand viewCommand(quint32 source, quint32 offset, qint32 console = 0)
{
    DebugCoverageCommand c = command(DebugCoverageCommand::SelectPage);
    c.viewConsole = console;
    c.viewSource = source;
    c.viewOffset = offset;
    return c;
}

class CoverageTest : public StandInDebuggerTest {
protected:
    CoverageCapture& coverage() { return host().debugger().coverage(); }

    // Returns the message, empty on success, and checks that the result and the message agree. A
    // command that fails without a message would trip this check and has to call applyCommand
    // directly.
    QString apply(const DebugCoverageCommand& c)
    {
        QString error;
        const bool ok = coverage().applyCommand(c, error);
        EXPECT_EQ(ok, error.isEmpty()) << error.toStdString();
        return error;
    }

    void runFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            host().runFrame(true, true);
    }

    // The chosen page stays selected, so later calls of buildPage show the same source until
    // another page command is sent.
    CoverageSnapshot page(quint32 source, quint32 offset)
    {
        EXPECT_EQ(apply(viewCommand(source, offset)), QString());
        return coverage().buildPage();
    }

    StandInModule module;
};

// The result points into the snapshot passed in, so that snapshot has to outlive it; a temporary
// would leave it dangling. It is null when the source is not listed.
const DebugCoverageSource* sourceOf(const CoverageSnapshot& page, quint32 id)
{
    for (const DebugCoverageSource& source : page.sources) {
        if (source.id == id)
            return &source;
    }
    return nullptr;
}

TEST_F(CoverageTest, ACaptureOfAllProcessorsMarksTheSubroutineExecutedAndItsDataRead)
{
    const CoverageSnapshot before = coverage().buildPage();
    EXPECT_TRUE(before.available);
    EXPECT_FALSE(before.hasDataset);
    EXPECT_EQ(before.sources.size(), 6);
    EXPECT_EQ(before.consoles, QList<qint32> {0});
    ASSERT_EQ(before.cpus.size(), 2);
    // Combining the ids checks that both processors are present without depending on their order:
    // 1 | 2 and 2 | 1 are both 3.
    EXPECT_EQ(before.cpus[0].id | before.cpus[1].id, kMain | kZ80);

    ASSERT_EQ(apply(startCommand()), QString());
    runFrames(20);
    const CoverageSnapshot atSub = page(kRomSource, labels.sub);
    ASSERT_TRUE(atSub.hasDataset);
    EXPECT_TRUE(atSub.active);
    EXPECT_EQ(atSub.datasetId, 1u);
    EXPECT_EQ(atSub.viewSource, kRomSource);
    // Pages start at multiples of 256. An address of 0x234 would give the page at 0x200 and entry
    // 0x34 within it.
    EXPECT_EQ(atSub.pageOffset, labels.sub & ~255u);
    ASSERT_FALSE(atSub.page.isEmpty());
    // The page holds one entry per address, and its lowest bit marks an executed one.
    EXPECT_EQ(atSub.page.at(labels.sub - atSub.pageOffset) & 1, 1);
    EXPECT_TRUE(atSub.memoryLinkValid);
    EXPECT_EQ(atSub.memoryDomain, 8u);
    EXPECT_EQ(atSub.memoryOffset, atSub.pageOffset);
    EXPECT_EQ(atSub.gameName, host().gameName);
    const DebugCoverageSource* rom = sourceOf(atSub, kRomSource);
    ASSERT_TRUE(rom);
    EXPECT_GT(rom->code, 0u);
    const DebugCoverageSource* ram = sourceOf(atSub, kRam68000Source);
    ASSERT_TRUE(ram);
    EXPECT_GT(ram->data, 0u);
    for (const DebugCoverageSource& source : atSub.sources) {
        // An address both executed and read counts in code, in data and in both, so the last can
        // exceed neither of the others.
        EXPECT_LE(source.both, std::min(source.code, source.data)) << source.id;
        EXPECT_LE(source.code, source.size) << source.id;
    }
    // The page of the source no memory view shows.
    const CoverageSnapshot mapper = page(kMapperSource, 1000);
    EXPECT_EQ(mapper.pageOffset, 0u);
    EXPECT_EQ(mapper.page.size(), 16);
    EXPECT_FALSE(mapper.memoryLinkValid);
    // 300 rounds down to 256, the start of the second page, and the linked memory view gets the
    // same offset.
    const CoverageSnapshot ram300 = page(kRam68000Source, 300);
    EXPECT_EQ(ram300.pageOffset, 256u);
    EXPECT_EQ(ram300.memoryOffset, 256u);
    // A source id no longer in the dataset shows the first source.
    EXPECT_EQ(page(40, 0).viewSource, kRomSource);

    // Taken before the stop, so the equal value after two more frames shows that neither the stop
    // nor those frames touched the map.
    const quint64 revision = coverage().buildPage().revision;
    ASSERT_EQ(apply(command(DebugCoverageCommand::Stop)), QString());
    runFrames(2);
    const CoverageSnapshot stopped = coverage().buildPage();
    EXPECT_FALSE(stopped.active);
    EXPECT_TRUE(stopped.hasDataset);
    EXPECT_EQ(stopped.revision, revision);
}

TEST_F(CoverageTest, StartRefusalsLeaveARunningCaptureAlone)
{
    // A narrow capture, executions of one processor, runs throughout. A refused start that altered
    // it would show in the snapshot at the end.
    ASSERT_EQ(apply(startCommand(kMain, true, false)), QString());
    const struct {
        const char* name;
        DebugCoverageCommand command;
        QString message;
    } cases[] = {
        {"two processors", startCommand(kMain | kZ80), QStringLiteral("Выбранный процессор недоступен.")},
        {"a processor no source offers", startCommand(64), QStringLiteral("Выбранный процессор недоступен.")},
        {"no kind", startCommand(0, false, false), QStringLiteral("Выберите поддерживаемый вид обращений.")},
        {"the peer without a cable", startCommand(0, true, true, 1),
         QStringLiteral("Учёт кода и данных недоступен для выбранной консоли.")},
        {"console 2", startCommand(0, true, true, 2),
         QStringLiteral("Учёт кода и данных недоступен для выбранной консоли.")},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(coverage().applyCommand(c.command, error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
    }
    const CoverageSnapshot page = coverage().buildPage();
    EXPECT_TRUE(page.active);
    // Still the first dataset: a refused start neither replaces it nor uses up a number.
    EXPECT_EQ(page.datasetId, 1u);
    // Only executions were asked for: the read-only source is left out.
    EXPECT_FALSE(sourceOf(page, kMapperSource));
    EXPECT_TRUE(sourceOf(page, kRomSource));
}

TEST_F(CoverageTest, CoreRefusalsGiveTheirMessages)
{
    const struct {
        const char* control;
        QString message;
    } cases[] = {
        {"coverage_sources=0", QStringLiteral("Ядро не предоставило физические области памяти.")},
        {"coverage_sources=65", QStringLiteral("Ядро не предоставило физические области памяти.")},
        {"coverage_bind_refuse=1", QStringLiteral("Ядро не смогло включить учёт кода и данных.")},
        {"coverage_bad_source=id0", QStringLiteral("Ядро вернуло неверное описание области покрытия.")},
        {"coverage_bad_source=id64", QStringLiteral("Ядро вернуло неверное описание области покрытия.")},
        {"coverage_bad_source=size0", QStringLiteral("Ядро вернуло неверное описание области покрытия.")},
        {"coverage_bad_source=duplicate", QStringLiteral("Ядро вернуло неверное описание области покрытия.")},
        {"coverage_huge=1", QStringLiteral("Карта покрытия превышает 64 МиБ.")},
    };
    // A bad descriptor is left out of the live sources the page lists.
    ASSERT_EQ(module.control("coverage_bad_source=id0"), 1);
    // One of the six sources is dropped from the listing, leaving five. Listing tolerates a bad
    // descriptor, while a start is refused because of it.
    EXPECT_EQ(coverage().buildPage().sources.size(), 5);
    for (const auto& c : cases) {
        // Undoes the previous fault, including the one set before the loop, so that each message
        // comes from its own case.
        ASSERT_EQ(module.control("reset"), 1);
        ASSERT_EQ(module.control(c.control), 1) << c.control;
        QString error;
        EXPECT_FALSE(coverage().applyCommand(startCommand(), error)) << c.control;
        EXPECT_EQ(error, c.message) << c.control;
        EXPECT_FALSE(coverage().isActive()) << c.control;
    }
}

TEST_F(CoverageTest, ClearAndExportAnswerOnlyTheDatasetShown)
{
    QString error;
    // Stopping when nothing runs counts as success.
    EXPECT_TRUE(coverage().applyCommand(command(DebugCoverageCommand::Stop), error));
    // An unknown kind fails with an empty message, which apply would report as a mismatch; hence
    // the direct call.
    EXPECT_FALSE(coverage().applyCommand(command(7), error));
    EXPECT_EQ(error, QString());
    DebugCoverageCommand clear = command(DebugCoverageCommand::Clear);
    // With no dataset yet, there is nothing for the command's number to match.
    EXPECT_EQ(apply(clear), QStringLiteral("Набор данных изменился. Обновите окно."));

    ASSERT_EQ(apply(startCommand()), QString());
    // The second start replaces the first dataset with number 2, which makes number 1 out of date
    // for the commands below.
    ASSERT_EQ(apply(startCommand()), QString());
    runFrames(3);
    clear.datasetId = 1;
    EXPECT_EQ(apply(clear), QStringLiteral("Набор данных изменился. Обновите окно."));
    DebugCoverageCommand exportCommand = command(DebugCoverageCommand::Export);
    exportCommand.datasetId = 1;
    exportCommand.path = data.filePath(QStringLiteral("c.vcdl"));
    EXPECT_EQ(apply(exportCommand), QStringLiteral("Набор данных изменился. Обновите окно."));
    EXPECT_FALSE(QFile::exists(exportCommand.path));
    // The refused clear must have left the recorded marks in place.
    EXPECT_GT(coverage().buildPage().sources.first().code, 0u);

    exportCommand.datasetId = 2;
    std::atomic<bool> release {false};
    // The gate holds the export worker until release is set, so the busy state can be checked
    // without a race. It refers to a local variable and is therefore removed again before the test
    // ends.
    DebugCoverageExport::workerGate = [&release] {
        while (!release.load())
            std::this_thread::yield();
    };
    ASSERT_EQ(apply(exportCommand), QString());
    EXPECT_TRUE(coverage().buildPage().exporting);
    // A start and a second export are both refused while the worker runs, each with its own
    // message.
    EXPECT_EQ(apply(startCommand()), QStringLiteral("Дождитесь окончания экспорта учёта кода и данных."));
    EXPECT_EQ(apply(exportCommand), QStringLiteral("Дождитесь окончания экспорта покрытия."));
    release.store(true);
    // Waits for the worker, so release has to be set first; in the other order the wait would not
    // end.
    coverage().map()->finishExport();
    DebugCoverageExport::workerGate = nullptr;
    const CoverageSnapshot page = coverage().buildPage();
    EXPECT_EQ(page.message, QStringLiteral("Покрытие сохранено в «%1».").arg(exportCommand.path));
    const QByteArray file = fileBytes(exportCommand.path);
    ASSERT_GT(file.size(), 12);
    // The file starts with 8 bytes, then a little-endian length at offset 8, a block of that
    // length and the map. A length of 100 with a map of 4096 bytes gives 12 + 100 + 4096 = 4208.
    const quint32 length = qFromLittleEndian<quint32>(file.constData() + 8);
    EXPECT_EQ(quint64(file.size()), 12 + length + page.mapBytes);

    clear.datasetId = 2;
    ASSERT_EQ(apply(clear), QString());
    const CoverageSnapshot cleared = coverage().buildPage();
    EXPECT_EQ(cleared.sources.first().code, 0u);
    EXPECT_EQ(cleared.discontinuities, 0u);
}

TEST_F(CoverageTest, AStateLoadVerifiesTheSourcesBeforeTheNextFrame)
{
    ASSERT_EQ(apply(startCommand()), QString());
    runFrames(2);
    const QByteArray state = host().serializeState();
    ASSERT_FALSE(state.isEmpty());
    ASSERT_TRUE(host().unserializeState(state));
    // The load is counted as a break in the recording, but the capture goes on because the sources
    // are found unchanged.
    EXPECT_EQ(coverage().buildPage().discontinuities, 1u);
    runFrames(1);
    EXPECT_TRUE(coverage().isActive());

    // Frames nobody sees record nothing, and a load among them asks for no check.
    const quint64 revision = coverage().buildPage().revision;
    // Muted frames are ones the host runs without showing them. Both the count of breaks and the
    // revision have to come out as they were before.
    host().presentationMuted = true;
    ASSERT_TRUE(host().unserializeState(state));
    runFrames(2);
    host().presentationMuted = false;
    EXPECT_EQ(coverage().buildPage().discontinuities, 1u);
    EXPECT_EQ(coverage().buildPage().revision, revision);

    ASSERT_EQ(module.control("coverage_resize_after_load=1"), 1);
    ASSERT_TRUE(host().unserializeState(state));
    runFrames(1);
    const CoverageSnapshot page = coverage().buildPage();
    EXPECT_FALSE(page.active);
    EXPECT_EQ(page.message, QStringLiteral("Учёт остановлен: изменилось доступное оборудование."));
    // The capture ends, but what it recorded can still be viewed.
    EXPECT_TRUE(page.hasDataset);
}

TEST(CoverageVariant, ACoreWithoutCoverageOffersNone)
{
    QTemporaryDir data;
    // A console of its own, because the fixture runs the ordinary core.
    StandInConsole console(data.path(), "vcstandin-no-coverage");
    ASSERT_TRUE(console.loadGame(vcstandin::buildToyRom(vcstandin::RomRecipe {})));
    QString error;
    EXPECT_FALSE(console.host.debugger().coverage().applyCommand(startCommand(), error));
    EXPECT_EQ(error, QStringLiteral("Учёт кода и данных недоступен для выбранной консоли."));
    const CoverageSnapshot page = console.host.debugger().coverage().buildPage();
    EXPECT_FALSE(page.available);
    EXPECT_TRUE(page.sources.isEmpty());
}

TEST_F(CoverageTest, ThePeersBindingIsLetGoBeforeThePeerGoes)
{
    ASSERT_EQ(apply(startCommand()), QString());
    QString error;
    ASSERT_TRUE(host().setLinkCable(true, &error)) << error.toStdString();
    EXPECT_FALSE(coverage().isActive()) << "switching the cable stops the capture";
    // Switching the cable is the user's own action, so this stop leaves no message, unlike the one
    // at the end of the test.
    EXPECT_EQ(coverage().buildPage().message, QString());
    ASSERT_TRUE(host().peer);
    // Opened once the cable is in, since this handle reads the log of the peer's own copy of the
    // core.
    StandInModule peerModule("vcstandin", true);
    ASSERT_EQ(apply(startCommand(kMain, true, true, 1)), QString());
    runFrames(3);
    CoverageSnapshot page = coverage().buildPage();
    EXPECT_EQ(page.consoles, (QList<qint32> {0, 1}));
    EXPECT_EQ(page.datasetConsole, 1);
    EXPECT_GT(page.sources.first().code, 0u);
    peerModule.clearLog();
    host().disconnectLinkCable();
    const std::vector<std::string> log = peerModule.logLines();
    // Log lines begin with a frame number, so calls are matched by their ending. The result is an
    // iterator into log, which lets two results be compared for order.
    const auto endsWith = [&log](const std::string& tail) {
        return std::find_if(log.begin(), log.end(), [&tail](const std::string& line) {
            return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        });
    };
    // Binding with null pointers detaches the map from the core. This has to come before the
    // peer's game is unloaded, or the core could still write to the map while it shuts down.
    const auto released = endsWith(" retro_vimocorvisio_coverage_bind_v1 1 0x0 0x0 -> 1");
    EXPECT_NE(released, log.end());
    EXPECT_LT(released, endsWith(" retro_unload_game"));
    runFrames(1);
    page = coverage().buildPage();
    EXPECT_FALSE(page.active);
    EXPECT_EQ(page.message, QStringLiteral("Учёт остановлен: изменилось доступное оборудование."));
}

} // namespace
