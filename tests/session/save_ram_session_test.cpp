// The running session and the save RAM of its game: what the game wrote
// moments before the program quits, or before another game is opened, is in
// its file afterwards.
#include "running_standin_session.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {

using namespace std::chrono_literals;

// START held while A (the libretro Y button) goes down: the toy game counts
// it in save RAM byte 4, which starts at 0xFF.
constexpr quint32 kStartAndA = 1u << 3 | 1u << 1;
constexpr int kCountedByte = 4;

class SessionSaveRam : public RunningStandInSessionTest {
protected:
    void openGame(const QString& name) { openToyGame(name, 5); }

    // The game writes its save RAM once.
    void pressStartAndA()
    {
        session->setPadState(0, kStartAndA);
        waitForFrames(5);
        session->setPadState(0, 0);
        waitForFrames(5);
    }

    QString saveFile(const QString& name) const { return QDir(data.path()).filePath("saves/" + name); }

};

TEST_F(SessionSaveRam, ASaveMadeJustBeforeQuittingIsOnDiskAfterwards)
{
    openGame("quit.md");
    pressStartAndA();
    std::this_thread::sleep_for(500ms);
    // Two quiet seconds have not passed: nothing was written yet.
    EXPECT_FALSE(QFileInfo::exists(saveFile("quit.srm")));
    session->stop();
    const QByteArray saved = fileBytes(saveFile("quit.srm"));
    ASSERT_EQ(saved.size(), 8192);
    EXPECT_EQ(saved[kCountedByte], '\0');
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'\n').toStdString();
}

// A save that cannot be written when the program quits is reported once.
TEST_F(SessionSaveRam, AFailedWriteOnQuitIsReportedOnce)
{
    QStringList notifications;
    QMutex notificationsLock;
    QObject::connect(
        session.get(), &EmulationSession::notification, session.get(),
        [&](const QString& text) {
            const QMutexLocker locker(&notificationsLock);
            notifications << text;
        },
        Qt::DirectConnection);
    openGame("stuck.md");
    // The backup goes first; a folder in its place makes the write fail.
    ASSERT_TRUE(QDir().mkpath(saveFile("stuck.srm.bak")));
    pressStartAndA();
    session->stop();
    const QStringList reports = errors() + notifications;
    ASSERT_EQ(reports.size(), 1) << reports.join(u'\n').toStdString();
    EXPECT_TRUE(reports[0].contains(saveFile("stuck.srm.bak"))) << reports[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(saveFile("stuck.srm")));
}

TEST_F(SessionSaveRam, OpeningAnotherGameWritesTheSaveOfTheRunningOne)
{
    openGame("first.md");
    pressStartAndA();
    openGame("second.md");
    const QByteArray saved = fileBytes(saveFile("first.srm"));
    ASSERT_EQ(saved.size(), 8192);
    EXPECT_EQ(saved[kCountedByte], '\0');
    EXPECT_FALSE(QFileInfo::exists(saveFile("second.srm")));
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'\n').toStdString();
}

// A plain module, with only the standard entry points, runs a game through
// the session and keeps its save RAM.
class PlainModuleSession : public SessionSaveRam {
protected:
    std::string coreVariant() const override { return "vcstandin-required"; }
};

TEST_F(PlainModuleSession, RunsAGameAndWritesItsSaveRam)
{
    StandInModule plain("vcstandin-required");
    ASSERT_TRUE(plain.isOpen());
    openGame("plain.md");
    pressStartAndA();
    EXPECT_GE(plain.counter("retro_run"), 10u);
    session->stop();
    const QByteArray saved = fileBytes(saveFile("plain.srm"));
    ASSERT_EQ(saved.size(), 8192);
    EXPECT_EQ(saved[kCountedByte], '\0');
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'\n').toStdString();
}

} // namespace
