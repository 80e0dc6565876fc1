// The coverage window's queue and the run loop's side of it on the stand-in
// core: merging and dropping rules, the published page, and the refusals
// while Hardcore forbids coverage.
#include "standin_loop_test.h"

#include "session/coverage_channel.h"
#include "support/coverage_file_cells.h"
#include "support/file_bytes.h"
#include "testcore/programs.h"

#include "debug/debug_coverage_map.h"
#include "support/gui_thread_spy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtEndian>

namespace {

// Fills in just the kind and the offset. Tests that need a source, a dataset id or a path set them
// on the returned command, and the other fields keep their defaults.
DebugCoverageCommand coverageCommand(qint32 kind, quint32 viewOffset = 0)
{
    DebugCoverageCommand command;
    command.kind = kind;
    command.viewOffset = viewOffset;
    return command;
}

TEST(CoverageChannel, SelectionsMergeStopsDropStartsAndTheQueueIsBounded)
{
    CoverageChannel channel;
    channel.post(coverageCommand(DebugCoverageCommand::SelectPage, 1));
    channel.post(coverageCommand(DebugCoverageCommand::SelectPage, 2));
    channel.post(coverageCommand(DebugCoverageCommand::Clear));
    channel.post(coverageCommand(DebugCoverageCommand::SelectPage, 3));
    // This start is still queued when the stop arrives, so it must not reach the run loop. Of the
    // seven commands posted, three come out in the order they were posted: the clear, the export
    // and the stop. None of the three selections is left either.
    channel.post(coverageCommand(DebugCoverageCommand::Start));
    channel.post(coverageCommand(DebugCoverageCommand::Export));
    channel.post(coverageCommand(DebugCoverageCommand::Stop));
    ASSERT_TRUE(channel.hasCommands());
    std::deque<DebugCoverageCommand> batch;
    channel.takeCommands(batch);
    EXPECT_FALSE(channel.hasCommands());
    std::vector<qint32> kinds;
    for (const DebugCoverageCommand& command : batch)
        kinds.push_back(command.kind);
    EXPECT_EQ(kinds, (std::vector<qint32> {DebugCoverageCommand::Clear, DebugCoverageCommand::Export,
                                           DebugCoverageCommand::Stop}));
    batch.clear();

    // Clears are not merged, so 40 of them fill the queue and any beyond the limit are dropped.
    // The stop is still taken, one place above the limit, because a full queue must not keep a
    // recording running.
    for (int i = 0; i < 40; ++i)
        channel.post(coverageCommand(DebugCoverageCommand::Clear));
    channel.post(coverageCommand(DebugCoverageCommand::Stop));
    channel.takeCommands(batch);
    EXPECT_EQ(batch.size(), CoverageChannel::kQueueLimit + 1);
    EXPECT_EQ(batch.back().kind, DebugCoverageCommand::Stop);

    CoverageSnapshot page;
    EXPECT_FALSE(channel.take(page));
    page.revision = 1;
    // The channel holds one page. Publishing returns true when no page was waiting and false when
    // it replaced one not yet taken, so revision 2 overwrites revision 1 and the reader gets just
    // the newer. Taking it empties the slot.
    EXPECT_TRUE(channel.publish(CoverageSnapshot(page)));
    page.revision = 2;
    EXPECT_FALSE(channel.publish(CoverageSnapshot(page)));
    CoverageSnapshot out;
    ASSERT_TRUE(channel.take(out));
    EXPECT_EQ(out.revision, 2u);
    EXPECT_FALSE(channel.take(out));
}

class CoverageBridgeTest : public StandInLoopTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the data directory and the loop used below
        // belong to it. A failed ASSERT in SetUp keeps the test body from running without a game.
        StandInLoopTest::SetUp();
        const std::vector<uint8_t> bytes = vcstandin::buildToyRom(vcstandin::RomRecipe {});
        const QString path = data.filePath(QStringLiteral("toy.md"));
        ASSERT_TRUE(writeBytes(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))));
        QString error;
        ASSERT_TRUE(loop->coreHost.loadRom(path, &error)) << error.toStdString();
    }

    // Posts one command, runs a single pass to have it answered, and takes the page that pass
    // published. Taking it leaves nothing waiting, so a later page can only come from a later
    // pass. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value; on failure the caller gets a default page.
    CoverageSnapshot pageAfter(const DebugCoverageCommand& command)
    {
        session->postCoverageCommand(command);
        loop->runPass();
        CoverageSnapshot page;
        EXPECT_TRUE(session->takeCoverageSnapshot(page));
        return page;
    }
};

TEST_F(CoverageBridgeTest, StartsRecordAndHardcoreStopsAndRefuses)
{
    // The spy has to exist before the first command, or the signal for its page would be missed.
    GuiThreadSpy ready(session.get(), &EmulationSession::coverageReady);
    CoverageSnapshot page = pageAfter(coverageCommand(DebugCoverageCommand::Start));
    EXPECT_TRUE(page.available);
    EXPECT_TRUE(page.active);
    EXPECT_EQ(page.message, QString());
    EXPECT_EQ(ready.count(), 1);
    // These passes give the recording instructions to count, which the code total below relies on,
    // and show that running frames alone publishes no page.
    for (int i = 0; i < 5; ++i)
        loop->runPass();
    CoverageSnapshot out;
    EXPECT_FALSE(session->takeCoverageSnapshot(out)) << "published only after commands";
    DebugCoverageCommand select = coverageCommand(DebugCoverageCommand::SelectPage, 0x200);
    select.viewSource = 1;
    page = pageAfter(select);
    EXPECT_GT(page.sources.first().code, 0u);
    EXPECT_EQ(page.pageOffset, 0x200u);

    loop->hardcoreActive = true;
    // A pass without any command is enough to end the recording once Hardcore is on.
    loop->runPass();
    EXPECT_FALSE(loop->coreHost.debugger().coverage().isActive());
    // A refused command still gets a page, with the reason in its message. The dataset recorded
    // earlier survives with id 1. One text serves Hardcore, network play and video export alike,
    // and a selection gets it as well as a start.
    page = pageAfter(coverageCommand(DebugCoverageCommand::Start));
    EXPECT_FALSE(page.available);
    EXPECT_FALSE(page.memoryLinkValid);
    EXPECT_FALSE(page.active);
    EXPECT_EQ(page.datasetId, 1u) << "the refused start made no dataset";
    EXPECT_EQ(page.message, QStringLiteral("Учёт кода и данных недоступен в Hardcore, сетевой игре и при экспорте видео."));
    page = pageAfter(select);
    EXPECT_EQ(page.message, QStringLiteral("Учёт кода и данных недоступен в Hardcore, сетевой игре и при экспорте видео."));

    loop->hardcoreActive = false;
    DebugCoverageCommand stale = coverageCommand(DebugCoverageCommand::Clear);
    // The current dataset has id 1, so a command naming 7 is refused with a message asking to
    // refresh the window. Coverage itself is available again as soon as Hardcore is off.
    stale.datasetId = 7;
    page = pageAfter(stale);
    EXPECT_EQ(page.message, QStringLiteral("Набор данных изменился. Обновите окно."));
    EXPECT_TRUE(page.available);
}

// While the debugger holds a frame stopped inside, pages, exports and a
// stop are answered as inspection and trace commands are; the frame stays.
TEST_F(CoverageBridgeTest, CommandsAreServedWhileAFrameIsStopped)
{
    ASSERT_TRUE(pageAfter(coverageCommand(DebugCoverageCommand::Start)).active);
    DebuggerCommand pause;
    pause.kind = DebuggerCommand::Pause;
    ASSERT_TRUE(session->postDebuggerCommand(pause));
    // The pause takes effect during this pass. Without the ASSERT that follows, the rest could
    // pass on an ordinary running frame and prove nothing about a stopped one.
    loop->runPass();
    ASSERT_TRUE(loop->coreHost.debugger().isFrameSuspended());

    DebugCoverageCommand select = coverageCommand(DebugCoverageCommand::SelectPage, 0x200);
    select.viewSource = 1;
    CoverageSnapshot page = pageAfter(select);
    EXPECT_EQ(page.pageOffset, 0x200u);
    DebugCoverageCommand exporting = coverageCommand(DebugCoverageCommand::Export);
    exporting.datasetId = page.datasetId;
    exporting.path = data.filePath(QStringLiteral("stopped.vcdl"));
    EXPECT_EQ(pageAfter(exporting).message, QString());
    // An empty message means just that the export was accepted. The file is read after
    // finishExport, when its content is complete.
    loop->coreHost.debugger().coverage().map()->finishExport();
    EXPECT_GT(fileBytes(exporting.path).size(), 12);
    page = pageAfter(coverageCommand(DebugCoverageCommand::Stop));
    EXPECT_FALSE(page.active);
    EXPECT_FALSE(loop->coreHost.debugger().coverage().isActive());
    EXPECT_TRUE(loop->coreHost.debugger().isFrameSuspended());
}

// The dataset of one game stays after another is loaded, but no longer
// leads into the memory window.
TEST_F(CoverageBridgeTest, AnotherGameKeepsTheDatasetWithoutItsMemoryLink)
{
    DebugCoverageCommand select = coverageCommand(DebugCoverageCommand::SelectPage, 0x200);
    select.viewSource = 1;
    pageAfter(coverageCommand(DebugCoverageCommand::Start));
    CoverageSnapshot page = pageAfter(select);
    EXPECT_TRUE(page.memoryLinkValid);

    vcstandin::RomRecipe recipe;
    // A different title makes the image differ from the first game's.
    recipe.title = "VC-TOY OTHER CARTRIDGE";
    const std::vector<uint8_t> bytes = vcstandin::buildToyRom(recipe);
    const QString path = data.filePath(QStringLiteral("other.md"));
    ASSERT_TRUE(writeBytes(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))));
    QString error;
    ASSERT_TRUE(loop->coreHost.loadRom(path, &error)) << error.toStdString();
    // The same selection is sent again, so the loaded game is what changed between the two pages.
    // The name is still that of the first game, which shows that the old dataset was kept and not
    // replaced by an empty one.
    page = pageAfter(select);
    EXPECT_TRUE(page.hasDataset);
    EXPECT_FALSE(page.active);
    EXPECT_EQ(page.gameName, QStringLiteral("toy"));
    EXPECT_FALSE(page.memoryLinkValid);
}

// 120 frames of the demo game recorded for all processors and exported:
// the subroutine's ROM bytes carry the code bit and the scratch bytes it
// reads the read bit.
TEST_F(CoverageBridgeTest, AnExportHoldsTheSubroutineAsCodeAndItsScratchBytesAsRead)
{
    CoverageSnapshot page = pageAfter(coverageCommand(DebugCoverageCommand::Start));
    ASSERT_TRUE(page.active);
    for (int i = 0; i < 120; ++i)
        loop->runPass();
    DebugCoverageCommand exportCommand = coverageCommand(DebugCoverageCommand::Export);
    exportCommand.datasetId = page.datasetId;
    exportCommand.path = data.filePath(QStringLiteral("demo.vcdl"));
    page = pageAfter(exportCommand);
    EXPECT_EQ(page.message, QString());
    loop->coreHost.debugger().coverage().map()->finishExport();
    // The result of an export is reported in a page published after it has finished, so another
    // command is needed to see it. A plain selection serves for that.
    page = pageAfter(coverageCommand(DebugCoverageCommand::SelectPage));
    EXPECT_EQ(page.message, QStringLiteral("Покрытие сохранено в «%1».").arg(exportCommand.path));

    const QByteArray file = fileBytes(exportCommand.path);
    ASSERT_GT(file.size(), 12);
    // The program is built again just for its label addresses, so the test follows the subroutine
    // if it moves. The range runs from sub up to, but not including, scratch.
    const vcstandin::ProgramLabels labels = vcstandin::buildMainProgram(vcstandin::Family::MegaDrive).labels;
    for (quint32 at = labels.sub; at < labels.scratch; ++at)
        EXPECT_EQ(exportedCoverageCell(file, 1, at) & 1, 1) << std::hex << at;
    // Covers the 32 bytes from 0x80 to 0x9F. The mask tests the read bit alone, so other marks on
    // the same byte do not matter.
    for (quint32 at = 0x80; at < 0xA0; ++at)
        EXPECT_EQ(exportedCoverageCell(file, 2, at) & 2, 2) << std::hex << at;
    // The byte just below the range catches marks that start too early or cover everything.
    EXPECT_EQ(exportedCoverageCell(file, 2, 0x7F) & 2, 0) << "a byte the program never reads";
}

} // namespace
