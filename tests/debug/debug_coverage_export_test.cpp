/*
 * Checks the coverage export: the exact bytes of the file, the snapshot it is taken from, its
 * errors and the rule of one export at a time. The fixture fills a small map with known accesses;
 * startExport() hands the work to a worker and finishExport() waits for it, after which the status
 * text and the file can be read. WorkerHold stops the worker through the shared workerGate, so a
 * test can act while an export is running.
 */
#include "debug/debug_coverage_export.h"
#include "debug/debug_coverage_map.h"

#include "support/file_bytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <sys/resource.h>
#include <cstring>
#include <mutex>

namespace {

CoverageSourceDescriptor descriptor(quint32 id, quint32 size, const char* name)
{
    CoverageSourceDescriptor d;
    d.id = id;
    d.size = size;
    d.execCpuMask = 1;
    d.readCpuMask = 3;
    d.flags = 4;
    d.inspectDomain = 7;
    d.inspectOffset = 0x100;
    std::strncpy(d.name, name, sizeof d.name - 1);
    return d;
}

// Holds every export's worker until released.
class WorkerHold {
public:
    // The gate captures this object, so an export started under the hold must be finished before
    // the hold goes out of scope.
    WorkerHold()
    {
        DebugCoverageExport::workerGate = [this] {
            std::unique_lock lock(m_lock);
            // The flag is checked under the lock before waiting, so a release that comes before
            // the worker arrives is not missed.
            m_changed.wait(lock, [this] { return m_released; });
        };
    }
    ~WorkerHold()
    {
        // Releases again in case the test left early; a second release changes nothing.
        release();
        DebugCoverageExport::workerGate = nullptr;
    }
    void release()
    {
        std::lock_guard lock(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_released = false;
};

class CoverageExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(map.allocate({descriptor(1, 5, "ROM"), descriptor(2, 8, "Work RAM")}, QStringLiteral("toy"),
                                 QByteArray::fromHex("00ff10"), error));
        // Appears as "instance" in the description.
        map.capture.console = 1;
        // The third value selects the source, the last two the first cell and the count. These
        // mark 5 code cells in source 1 and 2 data cells, 6 and 7, in source 2. Source 9 doesn't
        // exist, so its 3 cells are counted as unknownCode.
        map.recordAccess({1, 1, 1, 0, 5});
        map.recordAccess({2, 2, 2, 6, 2});
        map.recordAccess({1, 1, 9, 0, 3});
    }

    QString path(const char* name = "c.vcdl") const { return m_folder.filePath(QString::fromLatin1(name)); }

    QString exportTo(const QString& file)
    {
        QString error;
        EXPECT_TRUE(map.startExport(file, error)) << error.toStdString();
        // The status text is final only after the worker has been waited for.
        map.finishExport();
        return map.exportStatusText();
    }

    QTemporaryDir m_folder;
    DebugCoverageMap map;
};

TEST_F(CoverageExportTest, TheFileHoldsMagicLengthDescriptionAndCells)
{
    EXPECT_EQ(exportTo(path()), QStringLiteral("Покрытие сохранено в «%1».").arg(path()));
    const QByteArray bytes = fileBytes(path());
    ASSERT_GE(bytes.size(), 12);
    EXPECT_EQ(bytes.left(8), QByteArray::fromHex("564343444C310D0A"));
    // The length is stored little-endian after the 8 magic bytes, so the description begins at
    // byte 12.
    const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + 8);
    const QByteArray json = bytes.mid(12, length);
    // Compared as text, so the order matters too: QJsonObject keeps its keys sorted.
    EXPECT_EQ(json,
              "{\"game\":\"toy\",\"instance\":1,\"romSha256\":\"00ff10\",\"sources\":["
              "{\"both\":0,\"code\":5,\"data\":0,\"execCpuMask\":1,\"flags\":4,\"id\":1,\"inspectDomain\":7,"
              "\"inspectOffset\":256,\"name\":\"ROM\",\"packedBytes\":2,\"packedOffset\":0,\"readCpuMask\":3,\"size\":5},"
              "{\"both\":0,\"code\":0,\"data\":2,\"execCpuMask\":1,\"flags\":4,\"id\":2,\"inspectDomain\":7,"
              "\"inspectOffset\":256,\"name\":\"Work RAM\",\"packedBytes\":2,\"packedOffset\":2,\"readCpuMask\":3,"
              "\"size\":8}],\"unknownCode\":3,\"unknownData\":0,\"version\":1}");
    EXPECT_EQ(bytes.size(), 12 + qsizetype(length) + 4);
    // Two bits per cell, the first cell in the lowest bits, 1 for code and 2 for data. Five code
    // cells give 55 01. Data in cells 6 and 7 gives 00 A0. Each source starts on a new byte.
    EXPECT_EQ(bytes.right(4), QByteArray::fromHex("550100A0"));
}

TEST_F(CoverageExportTest, NamesDigestsAndLaterRecordingAsTheSnapshotHadThem)
{
    DebugCoverageMap named;
    const char longest[] = "0123456789012345678901234567890123456789012345X"; // 47 bytes
    QString error;
    ASSERT_TRUE(named.allocate({descriptor(1, 4, longest)}, QStringLiteral("g"), QByteArray(), error));
    {
        WorkerHold hold;
        ASSERT_TRUE(named.startExport(path(), error));
        // Recorded after the export started but before its worker may go on. The file must show
        // the map as it was at the start, so "code" stays 0 and the cell byte is zero.
        named.recordAccess({1, 1, 1, 0, 4});
        hold.release();
        named.finishExport();
    }
    const QByteArray bytes = fileBytes(path());
    const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + 8);
    const QJsonObject root = QJsonDocument::fromJson(bytes.mid(12, length)).object();
    EXPECT_EQ(root.value(QStringLiteral("romSha256")).toString(), QString());
    const QJsonObject source = root.value(QStringLiteral("sources")).toArray().at(0).toObject();
    EXPECT_EQ(source.value(QStringLiteral("name")).toString(), QString::fromLatin1(longest));
    EXPECT_EQ(source.value(QStringLiteral("code")).toInt(), 0);
    EXPECT_EQ(bytes.right(1), QByteArray(1, '\0'));
}

TEST_F(CoverageExportTest, AnExistingFileIsNeverOverwritten)
{
    ASSERT_TRUE(writeBytes(path(), "kept"));
    const QString status = exportTo(path());
    EXPECT_TRUE(status.startsWith(QStringLiteral("Не удалось сохранить покрытие в «%1» (").arg(path())))
        << status.toStdString();
    // Longer than the message with empty parentheses, so a reason is given.
    EXPECT_GT(status.size(), QStringLiteral("Не удалось сохранить покрытие в «%1» ().").arg(path()).size());
    EXPECT_EQ(fileBytes(path()), "kept");
    EXPECT_TRUE(exportTo(m_folder.filePath(QStringLiteral("missing/c.vcdl"))).startsWith(QStringLiteral("Не удалось")));
}

TEST_F(CoverageExportTest, AShortWriteFailsAndLeavesThePartialFile)
{
    DebugCoverageMap large;
    QString error;
    // 65536 cells at four per byte take 16384 bytes, well over the 4096 allowed below.
    ASSERT_TRUE(large.allocate({descriptor(1, 65536, "RAM")}, QStringLiteral("g"), {}, error));
    // A file size limit makes the write short also for a superuser.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Without this the signal would end the whole test program instead of letting the write fail.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool started = large.startExport(path(), error);
    // The worker must be done before the limit is lifted, or it could still write the whole file.
    // The checks wait until both limit and handler are restored, so that a failure can't leave
    // them changed for later tests.
    large.finishExport();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(started) << error.toStdString();
    EXPECT_TRUE(large.exportStatusText().startsWith(QStringLiteral("Не удалось сохранить покрытие в «%1» (").arg(path())))
        << large.exportStatusText().toStdString();
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_LE(QFile(path()).size(), 4096);
}

TEST_F(CoverageExportTest, OneExportRunsAtATime)
{
    QString error;
    {
        WorkerHold hold;
        ASSERT_TRUE(map.startExport(path("a.vcdl"), error));
        EXPECT_TRUE(map.isExporting());
        EXPECT_EQ(map.exportStatusText(), QString());
        EXPECT_FALSE(map.startExport(path("b.vcdl"), error));
        EXPECT_EQ(error, QStringLiteral("Дождитесь окончания экспорта покрытия."));
        hold.release();
        map.finishExport();
    }
    EXPECT_FALSE(map.isExporting());
    // The refused export must not have created its file.
    EXPECT_FALSE(QFile::exists(path("b.vcdl")));
    {
        WorkerHold hold;
        ASSERT_TRUE(map.startExport(path("b.vcdl"), error));
        // A new export clears the result of the one before it.
        EXPECT_EQ(map.exportStatusText(), QString());
        // The worker must be joined before the hold clears the gate it reads.
        hold.release();
        map.finishExport();
    }
    EXPECT_EQ(map.exportStatusText(), QStringLiteral("Покрытие сохранено в «%1».").arg(path("b.vcdl")));

    EXPECT_FALSE(map.startExport(QString(), error));
    EXPECT_EQ(error, QStringLiteral("Для экспорта выберите файл и создайте карту покрытия."));
    DebugCoverageMap empty;
    EXPECT_FALSE(empty.startExport(path("e.vcdl"), error));
    EXPECT_EQ(error, QStringLiteral("Для экспорта выберите файл и создайте карту покрытия."));
}

TEST_F(CoverageExportTest, AWorkerThatThrowsEndsAborted)
{
    // The gate runs on the worker before the file is created, so an exception there ends the
    // export as aborted and leaves no file behind.
    DebugCoverageExport::workerGate = [] { throw std::runtime_error("seam"); };
    QString error;
    ASSERT_TRUE(map.startExport(path(), error));
    map.finishExport();
    DebugCoverageExport::workerGate = nullptr;
    EXPECT_EQ(map.exportStatusText(), QStringLiteral("Экспорт покрытия прерван."));
    EXPECT_FALSE(QFile::exists(path()));
}

} // namespace
