// The trace history ring, the TSV line format and the file writer on its
// own thread: complete and incomplete files, file errors and exports.
#include "core/debug_trace_ring.h"
#include "core/trace_file_writer.h"
#include "core/trace_tsv_format.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <limits>
#include <thread>

namespace {

// The fields are derived from the sequence so that a test can recognise a record in a file: record
// 1000 gets frame 10 and address 2000.
DebugTraceRecord recordOf(quint64 sequence)
{
    DebugTraceRecord record;
    record.sequence = sequence;
    record.frame = sequence / 100;
    record.event.kind = 1;
    record.event.cpu = 1;
    record.event.address = quint32(sequence * 2);
    return record;
}

// Polls until the writer thread is done. The 20-second deadline turns a stuck writer into a failed
// test instead of a hang; the ASSERT leaves only this helper.
void waitForWriter(const DebugTraceRing& ring)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ring.isWriterBusy() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(ring.isWriterBusy());
}

QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The final newline makes split() return an empty last element. It is dropped, so the size of
    // the list is the number of lines in the file.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the file writers held for the length of a scope. The destructor lets them go even when an
// ASSERT leaves the test early, so later tests don't start with a held writer.
struct HeldWriters {
    HeldWriters() { TraceFileWriter::holdForTest(true); }
    ~HeldWriters() { TraceFileWriter::holdForTest(false); }
};

// ---- Ring ---------------------------------------------------------------------------------------

TEST(TraceRing, CapacityFollowsTheHistorySizeAndTheOldestRecordIsOverwritten)
{
    // The three values fit 88 bytes per record, rounded down: 1048576 / 88 gives 11915 for 1 MiB.
    EXPECT_EQ(DebugTraceRing::capacityFor(1), 11915u);
    EXPECT_EQ(DebugTraceRing::capacityFor(16), 190650u);
    EXPECT_EQ(DebugTraceRing::capacityFor(64), 762600u);

    DebugTraceRing ring;
    QString error;
    ASSERT_TRUE(ring.start(1, {}, QStringLiteral("game"), error));
    // One record more than the ring holds, so record 1 is overwritten while total() still counts
    // it.
    for (quint64 i = 1; i <= 11916; ++i)
        ring.append(recordOf(i));
    EXPECT_EQ(ring.total(), 11916u);
    EXPECT_EQ(ring.available(), 11915u);
    const QList<DebugTraceRecord> newest = ring.newest(1000);
    // newest() returns at most 256 records even when asked for 1000: here 11661 to 11916, oldest
    // first.
    ASSERT_EQ(newest.size(), 256);
    EXPECT_EQ(newest.first().sequence, 11916u - 255);
    EXPECT_EQ(newest.last().sequence, 11916u);
}

TEST(TraceRing, HistorySizeOutsideTheRangeIsRefusedAndAClearKeepsCapturing)
{
    DebugTraceRing ring;
    QString error;
    // The nearest sizes on either side of the accepted range of 1 to 64.
    for (const quint32 size : {0u, 65u}) {
        EXPECT_FALSE(ring.start(size, {}, {}, error));
        EXPECT_EQ(error, QStringLiteral("Выберите размер истории от 1 до 64 МиБ."));
    }
    ASSERT_TRUE(ring.start(2, {}, {}, error));
    for (quint64 i = 1; i <= 300; ++i)
        ring.append(recordOf(i));
    QList<DebugTraceRecord> newest = ring.newest(256);
    ASSERT_EQ(newest.size(), 256);
    // 256 records ending at 300 begin at 300 - 255 = 45.
    EXPECT_EQ(newest.first().sequence, 45u);
    EXPECT_EQ(newest.last().sequence, 300u);
    // Clearing drops the records and sets the count back to zero but leaves capturing on, which is
    // why total() is 1 after record 301 below.
    ring.clear();
    EXPECT_TRUE(ring.isCapturing());
    EXPECT_TRUE(ring.newest(256).isEmpty());
    ring.append(recordOf(301));
    ASSERT_EQ(ring.newest(256).size(), 1);
    ring.endBurst();
    ring.append(recordOf(302));
    EXPECT_EQ(ring.total(), 1u) << "no record is taken once capturing ended";
}

// ---- Line format --------------------------------------------------------------------------------

TEST(TraceTsv, NumbersAreWrittenWholeWithoutPaddingAndBytesInUpperCase)
{
    DebugTraceRecord record;
    // The largest 64-bit unsigned value; writing it through a signed type would give -1.
    record.sequence = 18446744073709551615ull;
    record.frame = 3;
    record.instance = 1;
    record.epoch = 2;
    record.event.mclk = -5;
    // Just past 32 bits, so a cut to 32 bits would show as 7 instead of 4294967303.
    record.event.localTicks = (qint64(1) << 32) + 7;
    record.event.cpu = 4;
    record.event.kind = 1;
    record.event.device = 0;
    record.event.address = 0xFF0000;
    record.event.value = 0;
    record.event.aux = 0xABCDEF12;
    record.event.flags = 5;
    record.event.width = 2;
    record.event.instructionBytes[0] = 0x4E;
    record.event.instructionBytes[1] = 0x75;
    // Lies beyond instructionLength, so it must not appear in the line, which ends in 4E75.
    record.event.instructionBytes[2] = 0x99;
    record.event.instructionLength = 2;
    std::string line;
    TraceTsv::appendRecordLine(line, record);
    // The epoch comes before the instance, so the third and fourth columns read 2 and 1. The
    // address and aux are in lower-case hex, unlike the instruction bytes.
    EXPECT_EQ(line, "18446744073709551615\t3\t2\t1\t-5\t4294967303\t4\tEXEC\t0\tff0000\t0\tabcdef12\t5\t2\t4E75\n");

    // The smallest value has no positive counterpart in 64 signed bits, so a formatter that simply
    // negates it would overflow.
    record.event.mclk = std::numeric_limits<qint64>::min();
    record.event.kind = 77;
    record.event.instructionLength = 200; // read as 16
    line.clear();
    TraceTsv::appendRecordLine(line, record);
    // The newline is cut off first, or it would count as part of the last field.
    const QStringList fields = QString::fromStdString(line).chopped(1).split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 15);
    EXPECT_EQ(fields[4], QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(fields[7], QStringLiteral("UNKNOWN"));
    // 16 bytes at two hex digits each.
    EXPECT_EQ(fields[14].size(), 32);
}

TEST(TraceTsv, KindNamesAndTheGameLine)
{
    // Indexed by the kind number. Kinds 0 and 10 lie just outside the named ones, 1 to 9, and both
    // read UNKNOWN.
    const char* const expected[] = {"UNKNOWN",    "EXEC",         "VDP_WRITE", "DMA_START",   "DMA_END",
                                    "IRQ_ACCEPT", "DISC_COMMAND", "LINK_EDGE", "BANK_CHANGE", "DISCONTINUITY",
                                    "UNKNOWN"};
    for (quint32 kind = 0; kind <= 10; ++kind)
        EXPECT_STREQ(TraceTsv::kindName(kind), expected[kind]) << kind;
    // Tab, carriage return and newline in a title become spaces, since they would otherwise split
    // the game line into more fields or lines. The first 40 characters are exactly the two lines
    // compared here: 25 and 15 with their newlines.
    EXPECT_EQ(TraceTsv::header(QStringLiteral("a\tb\rc\nd")).substr(0, 40), "# Vimo Corvisio trace v1\n# game\ta b c d\n");
    std::string text;
    // 35 is the highest digit of base 36. Zero must still give one digit, and the tab after the
    // number belongs to what is appended.
    TraceTsv::appendNumber(text, 35, 36);
    TraceTsv::appendNumber(text, 0, 16);
    EXPECT_EQ(text, "z\t0\t");
}

// ---- Writer ---------------------------------------------------------------------------------------

TEST(TraceFile, CaptureStoppedAfterAThousandRecordsIsComplete)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.tsv"));
    DebugTraceRing ring;
    QString error;
    ASSERT_TRUE(ring.start(1, path, QStringLiteral("Toy\tGame"), error));
    for (quint64 i = 1; i <= 1000; ++i)
        ring.append(recordOf(i));
    // Ending the capture lets the writer finish the file; the wait must follow before the file is
    // read, since the last lines are written on the other thread.
    ring.endBurst();
    waitForWriter(ring);
    EXPECT_EQ(ring.writerMessage(), QString());
    const QStringList lines = fileLines(path);
    // Three header lines, 1000 records and the trailer. Record n is therefore at index n + 2, so
    // record 1000 is lines[1002].
    ASSERT_EQ(lines.size(), 1004);
    EXPECT_EQ(lines[0], QStringLiteral("# Vimo Corvisio trace v1"));
    EXPECT_EQ(lines[1], QStringLiteral("# game\tToy Game"));
    EXPECT_EQ(lines[2].split(QLatin1Char('\t')).size(), 15);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("1\t0\t")));
    EXPECT_TRUE(lines[1002].startsWith(QStringLiteral("1000\t10\t")));
    EXPECT_EQ(lines[1003], QStringLiteral("# complete"));
}

TEST(TraceFile, AHeldWriterEndsTheCaptureAndTheFileIsMarkedIncomplete)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("held.tsv"));
    DebugTraceRing ring;
    QString error;
    {
        // The hold must be in place before start(), so that the writer takes nothing from the
        // queue and the point of overflow is exact.
        HeldWriters held;
        ASSERT_TRUE(ring.start(1, path, {}, error));
        // Fills every slot of the queue: 32768 records, the number the file has at the end.
        const quint64 queued = TraceFileWriter::kSlots * TraceBurst::kRecords;
        for (quint64 i = 1; i <= queued; ++i)
            ring.append(recordOf(i));
        EXPECT_TRUE(ring.isCapturing());
        // The queue is full, so this record can't be handed to the writer. The capture ends here,
        // but the record is already in the ring.
        ring.append(recordOf(queued + 1));
        EXPECT_FALSE(ring.isCapturing());
        ring.append(recordOf(queued + 2));
        EXPECT_EQ(ring.total(), queued + 1) << "the record that overflowed stays in the ring, later ones are refused";
        EXPECT_TRUE(ring.isWriterBusy());
        EXPECT_EQ(ring.writerMessage(),
                  QStringLiteral("Очередь записи переполнена. Файл трассы содержит только начальные записи."));
    }
    // The hold is gone by now, so the writer can drain its queue. Ending a capture that the
    // overflow has already ended must not replace the overflow message.
    ring.endBurst();
    waitForWriter(ring);
    EXPECT_EQ(ring.writerMessage(),
              QStringLiteral("Очередь записи переполнена. Файл трассы содержит только начальные записи."));
    const QStringList lines = fileLines(path);
    // The queued records are all written; the one that overflowed is not among them, and the
    // trailer tells a reader that the trace was cut.
    ASSERT_EQ(lines.size(), 3 + 32768 + 1);
    EXPECT_EQ(lines.last(), QStringLiteral("# incomplete: writer queue full"));
}

TEST(TraceFile, FileErrorsNameThePathAndLeaveAnExistingFileAlone)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("existing.tsv"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep these bytes\n");
    }
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/trace.tsv"));
    // One path can't be created because its folder is missing, the other is refused because the
    // file is already there.
    for (const QString& path : {missing, existing}) {
        DebugTraceRing ring;
        QString error;
        // start() succeeds even for a bad path: the file is opened on the writer's side, so the
        // error shows up later through writerMessage().
        ASSERT_TRUE(ring.start(1, path, {}, error));
        ring.append(recordOf(1));
        waitForWriter(ring);
        EXPECT_FALSE(ring.isCapturing()) << "a failed writer takes no more records";
        const QString message = ring.writerMessage();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Не удалось записать трассу в файл «%1» (").arg(path)))
            << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral(").")));
        // Longer than the same message with empty parentheses, so some reason must stand between
        // them, whatever its wording.
        EXPECT_GT(message.size(), QStringLiteral("Не удалось записать трассу в файл «%1» ().").arg(path).size());
    }
    EXPECT_EQ(fileBytes(existing), QByteArray("keep these bytes\n"));
}

// A file-size limit cuts the export short: the writer reports the failure
// and the file has no trailer. Run in a child so the limit stays there.
TEST(TraceFile, AShortWriteFailsWithoutATrailer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("short.tsv"));
    // Forked before this test creates a ring, so no writer thread of its own is running at that
    // moment; a child gets only the thread that called fork().
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills a process that writes past the limit. Ignored, it lets the
        // write fail with an error the writer can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // 2000 records can't fit: the 15 separators in a line alone come to 30000 bytes.
        rlimit limit {20000, 20000};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The ring (and its writer thread) ends before the child exits.
        const int code = [&] {
            DebugTraceRing ring;
            QString error;
            // Separate exit codes tell the parent which step failed: 10 for the start, 11 for the
            // export, 12 for a message without the path.
            if (!ring.start(1, {}, {}, error))
                return 10;
            for (quint64 i = 1; i <= 2000; ++i)
                ring.append(recordOf(i));
            if (!ring.exportHistory(path, error))
                return 11;
            while (ring.isWriterBusy())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return ring.writerMessage().contains(path) ? 0 : 12;
        }();
        // _exit() skips destructors and exit handlers, so the child neither removes the temporary
        // folder the parent still reads nor runs the test program's own shutdown.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case there is no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const QByteArray bytes = fileBytes(path);
    EXPECT_LE(bytes.size(), 20000);
    // Part of the file did get written, so the missing trailer is what marks it as cut short.
    EXPECT_GT(bytes.size(), 0);
    EXPECT_FALSE(bytes.contains("# complete"));
}

TEST(TraceFile, ExportWritesTheWrappedRingOldestFirstWhileAMemoryCaptureGoesOn)
{
    QTemporaryDir dir;
    DebugTraceRing ring;
    QString error;
    // The same message covers three cases: a ring never started, one started without records, and,
    // further down, an empty path.
    EXPECT_FALSE(ring.exportHistory(dir.filePath(QStringLiteral("empty.tsv")), error));
    EXPECT_EQ(error, QStringLiteral("Для экспорта выберите файл и запишите события трассы."));
    ASSERT_TRUE(ring.start(1, {}, QStringLiteral("toy"), error));
    EXPECT_FALSE(ring.exportHistory(dir.filePath(QStringLiteral("empty.tsv")), error));
    EXPECT_EQ(error, QStringLiteral("Для экспорта выберите файл и запишите события трассы."));
    // 100 records more than the ring holds, so records 1 to 100 are overwritten and the export has
    // to begin at 101.
    const quint64 total = DebugTraceRing::capacityFor(1) + 100;
    for (quint64 i = 1; i <= total; ++i)
        ring.append(recordOf(i));
    EXPECT_FALSE(ring.exportHistory({}, error));
    EXPECT_EQ(error, QStringLiteral("Для экспорта выберите файл и запишите события трассы."));

    const QString path = dir.filePath(QStringLiteral("export.tsv"));
    ASSERT_TRUE(ring.exportHistory(path, error)) << error.toStdString();
    EXPECT_TRUE(ring.isCapturing());
    // Appended after the export began. It counts in the ring but must not reach the file, whose
    // last record stays at total.
    ring.append(recordOf(total + 1));
    EXPECT_EQ(ring.total(), total + 1);
    waitForWriter(ring);
    EXPECT_EQ(ring.filePath(), path);
    const QStringList lines = fileLines(path);
    // Three header lines, the 11915 records the ring holds and the trailer.
    ASSERT_EQ(quint64(lines.size()), 3 + DebugTraceRing::capacityFor(1) + 1);
    EXPECT_EQ(lines[1], QStringLiteral("# game\ttoy"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("101\t")));
    EXPECT_TRUE(lines[lines.size() - 2].startsWith(QString::number(total) + QLatin1Char('\t')));
    EXPECT_EQ(lines.last(), QStringLiteral("# complete"));
}

TEST(TraceFile, ExportAndStartWaitForARunningFileCapture)
{
    QTemporaryDir dir;
    DebugTraceRing ring;
    QString error;
    ASSERT_TRUE(ring.start(1, dir.filePath(QStringLiteral("live.tsv")), {}, error));
    ring.append(recordOf(1));
    EXPECT_FALSE(ring.exportHistory(dir.filePath(QStringLiteral("export.tsv")), error));
    EXPECT_EQ(error, QStringLiteral("Дождитесь окончания записи файла трассы."));
    // Refused even for a capture without a file, because the writer still belongs to the running
    // one. The refusal must leave that capture going.
    EXPECT_FALSE(ring.start(1, {}, {}, error));
    EXPECT_EQ(error, QStringLiteral("Дождитесь окончания записи файла трассы."));
    EXPECT_TRUE(ring.isCapturing());
    ring.endBurst();
    waitForWriter(ring);
    // Once the writer is done, the records are still in the ring and can be exported to another
    // file.
    EXPECT_TRUE(ring.exportHistory(dir.filePath(QStringLiteral("export.tsv")), error)) << error.toStdString();
}

TEST(TraceFile, DestroyingTheRingMidCaptureReturnsWithTheTrailerOnDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("destroyed.tsv"));
    {
        // The ring is destroyed without endBurst() or a wait. Its destructor has to finish the
        // file itself, so the lines can be read right after this block.
        DebugTraceRing ring;
        QString error;
        ASSERT_TRUE(ring.start(1, path, {}, error));
        for (quint64 i = 1; i <= 5000; ++i)
            ring.append(recordOf(i));
    }
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 3 + 5000 + 1);
    EXPECT_EQ(lines.last(), QStringLiteral("# complete"));
}

} // namespace
