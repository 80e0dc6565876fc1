// Coverage and trace captures through the whole program on an X server: the
// main window runs the demo game on the stand-in core while the commands are
// posted through the session the way the coverage and trace windows post
// them, and the files they write are read back.
#include "support/coverage_file_cells.h"
#include "support/file_bytes.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/programs.h"
#include "tests/ui/scripted_prompts.h"
#include "tests/ui/screen_support.h"
#include "debug/debug_coverage_types.h"
#include "debug/debug_trace_types.h"
#include "ui/session_port.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Runs a real session with a real window. Commands go straight to the session, and each helper
// waits for the snapshot that follows, because the emulation works on its own thread.
class DebugCaptureScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = data.filePath(QStringLiteral("toy.md"));
        // The game is written anew for each test into the temporary directory, which also serves
        // as the data directory of the session and the window.
        ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(game).toStdString(), vcstandin::RomRecipe {}));
        // Emitted on the emulation thread once per frame.
        QObject::connect(&session, &EmulationSession::videoFrame, &session,
                         [this](const QImage&, double) { frames.fetch_add(1); }, Qt::DirectConnection);
        window = std::make_unique<MainWindow>(port, prompts, data.path(), true);
        ASSERT_TRUE(showAtCorner(*window));
        // The test takes the trace and coverage snapshots itself; the window
        // would otherwise take some of them first.
        QObject::disconnect(&session, &EmulationSession::traceReady, window.get(), nullptr);
        QObject::disconnect(&session, &EmulationSession::coverageReady, window.get(), nullptr);
        window->openGame(game, true);
        // Opening only starts the load, so the tests wait here until the session reports the game.
        ASSERT_TRUE(waitFor([&] { return session.isGameLoaded(); }));
    }

    // The window goes first, while the session, the port and the prompts it was built on still
    // exist.
    void TearDown() override { window.reset(); }

    // Counts from the current frame: called at frame 40 with 120, it waits until the counter
    // reaches 160. The comparison is not for equality, since several frames can pass between two
    // checks.
    bool runFrames(int count)
    {
        const int until = frames.load() + count;
        return waitFor([&] { return frames.load() >= until; });
    }

    // Posts the command and waits for the next snapshot. That snapshot can be older than the
    // command's full effect, so a caller waiting for an end state has to ask again. If none comes,
    // the test is marked failed and an empty page is returned.
    CoverageSnapshot coverageAfter(const DebugCoverageCommand& command)
    {
        session.postCoverageCommand(command);
        CoverageSnapshot page;
        EXPECT_TRUE(waitFor([&] { return session.takeCoverageSnapshot(page); }));
        return page;
    }

    // Works like coverageAfter, but the session can also refuse a trace command at once, which is
    // checked as well.
    TraceSnapshot traceAfter(const DebugTraceCommand& command)
    {
        EXPECT_TRUE(session.postTraceCommand(command));
        TraceSnapshot snapshot;
        EXPECT_TRUE(waitFor([&] { return session.takeTraceSnapshot(snapshot); }));
        return snapshot;
    }

    QTemporaryDir data;
    QString game;
    EmulationSession session {QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path()};
    // Declared after the session because it takes its address.
    SessionPort port {&session};
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    // Atomic because the emulation thread raises it while the test thread reads it in runFrames.
    std::atomic<int> frames {0};
    // The addresses of the program's parts come from the program builder, so the tests need no
    // fixed numbers for them.
    const vcstandin::ProgramLabels labels = vcstandin::buildMainProgram(vcstandin::Family::MegaDrive).labels;
};

TEST_F(DebugCaptureScreen, CoverageOfAllProcessorsExportsTheSubroutineAsCodeAndItsScratchAsRead)
{
    DebugCoverageCommand start;
    start.kind = DebugCoverageCommand::Start;
    CoverageSnapshot page = coverageAfter(start);
    ASSERT_TRUE(page.active) << page.message.toStdString();
    ASSERT_TRUE(runFrames(120));

    DebugCoverageCommand exportCommand;
    exportCommand.kind = DebugCoverageCommand::Export;
    // The export names the data set that the start command reported, so it cannot pick up another
    // one.
    exportCommand.datasetId = page.datasetId;
    exportCommand.path = data.filePath(QStringLiteral("demo.vcdl"));
    page = coverageAfter(exportCommand);
    const QString saved = QStringLiteral("Покрытие сохранено в «%1».").arg(exportCommand.path);
    // A small export can be written before the snapshot that answers the command.
    EXPECT_TRUE(page.message.isEmpty() || page.message == saved) << page.message.toStdString();
    // A default command serves to ask for the current state. The export is over only when it is no
    // longer running and has left a message; the flag alone could also be false before it has
    // begun.
    ASSERT_TRUE(waitFor([&] {
        page = coverageAfter(DebugCoverageCommand {});
        return !page.exporting && !page.message.isEmpty();
    }));
    EXPECT_EQ(page.message, saved);

    const QByteArray file = fileBytes(exportCommand.path);
    ASSERT_TRUE(file.startsWith(QByteArray("VCCDL1\r\n")));
    // The end is exclusive: every byte from the subroutine up to the scratch area must carry bit
    // 1, code. Bits are masked because a cell may carry other marks as well.
    for (quint32 at = labels.sub; at < labels.scratch; ++at)
        EXPECT_EQ(exportedCoverageCell(file, 1, at) & 1, 1) << std::hex << at;
    // Covers the 32 bytes 0x80 to 0x9F, each of which must carry bit 2, read. The byte just below
    // is checked afterwards, so marking too much would fail as well.
    for (quint32 at = 0x80; at < 0xA0; ++at)
        EXPECT_EQ(exportedCoverageCell(file, 2, at) & 2, 2) << std::hex << at;
    EXPECT_EQ(exportedCoverageCell(file, 2, 0x7F) & 2, 0) << "a byte the program never reads";
}

TEST_F(DebugCaptureScreen, AMain68000CaptureToANewFileHasTheSubroutineAndTheVideoChip)
{
    DebugTraceCommand start;
    start.action = DebugTraceCommand::Start;
    start.captureFilePath = data.filePath(QStringLiteral("capture.tsv"));
    TraceSnapshot snapshot = traceAfter(start);
    ASSERT_TRUE(snapshot.capturing) << snapshot.message.toStdString();
    ASSERT_TRUE(runFrames(60));

    DebugTraceCommand stop;
    stop.action = DebugTraceCommand::Stop;
    snapshot = traceAfter(stop);
    EXPECT_FALSE(snapshot.capturing);
    // Stopping ends the recording, but the file is still being written. Reading it before the
    // writer is idle could miss records or the closing line.
    ASSERT_TRUE(waitFor([&] {
        snapshot = traceAfter(DebugTraceCommand {});
        return !snapshot.writerBusy;
    }));
    EXPECT_EQ(snapshot.message, QString());

    const QStringList lines =
        QString::fromUtf8(fileBytes(start.captureFilePath)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four lines are not records, so more than four means that at least one record was written.
    ASSERT_GT(lines.size(), 4);
    EXPECT_EQ(lines.first(), QStringLiteral("# Vimo Corvisio trace v1"));
    EXPECT_EQ(lines.last(), QStringLiteral("# complete"));
    // The file must hold every record counted by the session: 100 records would make 104 lines.
    // Empty parts were skipped above, so a final line break does not add one.
    EXPECT_EQ(quint64(lines.size()), snapshot.recordCount + 4);
    // Hexadecimal without prefix or padding, the form in which the address column is compared.
    const QString sub = QString::number(labels.sub, 16);
    int execAtSub = 0, vdp = 0;
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Records have 15 tab-separated fields; anything else is skipped, which also keeps the
        // indexes below within range.
        if (fields.size() != 15 || line.startsWith(QLatin1Char('#')))
            continue;
        // The comparison counts as 0 or 1, so this adds up the executions at the subroutine's
        // first address.
        execAtSub += fields[7] == QStringLiteral("EXEC") && fields[9] == sub;
        if (fields[7].startsWith(QStringLiteral("VDP"))) {
            ++vdp;
            EXPECT_EQ(fields[8], QStringLiteral("1")) << line.toStdString();
        }
    }
    EXPECT_GT(execAtSub, 0);
    EXPECT_GT(vdp, 0);
}

} // namespace

int main(int argc, char** argv)
{
    // Widgets need the application object, so it is made before any test runs. It also takes Qt's
    // own arguments out of argv before the test library reads the rest.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
