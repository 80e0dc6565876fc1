// The cheat file saver: lists posted while a write runs are coalesced into
// the newest, a pending write is finished by destruction, and a write that
// fails leaves both the file and the duty to back it up to the next one.
#include "cheats/cheat_file.h"
#include "cheats/cheat_file_saver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <thread>

namespace {

CheatList numberedList(int number, int entries = 64)
{
    CheatList list;
    for (int i = 0; i < entries; ++i) {
        const QString code = QStringLiteral("FF%1:%2").arg(2 * i, 4, 16, QChar(u'0')).arg(number, 4, 16, QChar(u'0'));
        list.append(CheatEntry {code.toUpper(), QStringLiteral("list %1").arg(number), false});
    }
    return list;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds the saver's writes at their start until released; entered counts
// the writes that reached the gate.
struct WriteGate {
    explicit WriteGate(CheatFileSaver& saver)
    {
        saver.setWriteHook([this] {
            entered.release();
            open.acquire();
        });
    }
    void releaseAll() { open.release(1000); }

    QSemaphore entered;
    QSemaphore open;
};

class CheatFileSaverTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path() const { return m_dir.filePath(QStringLiteral("cheats/Game.json")); }

    QTemporaryDir m_dir;
};

TEST_F(CheatFileSaverTest, ListsPostedDuringAWriteReachTheFileOnceAsTheNewest)
{
    CheatFileSaver saver;
    WriteGate gate(saver);
    saver.post(path(), numberedList(0));
    ASSERT_TRUE(gate.entered.tryAcquire(1, 10000));
    for (int number = 1; number < 50; ++number)
        saver.post(path(), numberedList(number));
    gate.releaseAll();
    saver.finish();

    EXPECT_EQ(saver.writtenFiles(), 2) << "the write held at the gate and the newest list";
    EXPECT_EQ(readFile(path()), cheatFileBytes(numberedList(49)));
    EXPECT_FALSE(saver.hasReports());
    EXPECT_FALSE(saver.lastWriteFailed());
}

TEST_F(CheatFileSaverTest, DestructionFinishesTheWritePending)
{
    auto saver = std::make_unique<CheatFileSaver>();
    WriteGate gate(*saver);
    saver->post(path(), numberedList(1));
    ASSERT_TRUE(gate.entered.tryAcquire(1, 10000));
    saver->post(path(), numberedList(2));
    // The gate opens once the destructor is under way.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.releaseAll();
    });
    saver.reset();
    opener.join();
    EXPECT_EQ(readFile(path()), cheatFileBytes(numberedList(2)));
}

// The newer list waits while a list too large for the file fails: it is
// written with the backup the failed one was to make, and both are reported
// in their order.
TEST_F(CheatFileSaverTest, AFailedWriteLeavesTheBackupToTheNextOne)
{
    const QByteArray unreadable = "{\"codes\": [ broken";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(unreadable), unreadable.size());
    }
    CheatList huge;
    for (int i = 0; i < 1024; ++i) {
        QStringList parts(174, QStringLiteral("FF0000:0000"));
        parts.append(QStringLiteral("FF%1:0000").arg(2 * i, 4, 16, QChar(u'0')).toUpper());
        huge.append(CheatEntry {parts.join(u'+'), QString(), false});
    }

    CheatFileSaver saver;
    saver.startOver(true);
    WriteGate gate(saver);
    saver.post(path(), huge);
    ASSERT_TRUE(gate.entered.tryAcquire(1, 10000));
    saver.post(path(), numberedList(3));
    gate.releaseAll();
    saver.finish();

    const QList<CheatFileReport> reports = saver.takeReports();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[0].failed);
    EXPECT_EQ(reports[0].text, QStringLiteral("Файл читов превышает 2 МиБ."));
    EXPECT_FALSE(reports[1].failed);
    EXPECT_TRUE(reports[1].text.contains(cheatBackupPath(path()))) << reports[1].text.toStdString();
    EXPECT_EQ(readFile(cheatBackupPath(path())), unreadable);
    EXPECT_EQ(readFile(path()), cheatFileBytes(numberedList(3)));
    EXPECT_FALSE(saver.hasReports());
    EXPECT_FALSE(saver.lastWriteFailed());

    // The backup was made: the next write replaces the file alone.
    ASSERT_TRUE(QFile::remove(cheatBackupPath(path())));
    saver.post(path(), numberedList(4));
    saver.finish();
    EXPECT_FALSE(QFileInfo::exists(cheatBackupPath(path())));
    EXPECT_FALSE(saver.hasReports());
}

} // namespace
