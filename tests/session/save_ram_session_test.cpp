// The running session and the save RAM of its game: what the game wrote
// moments before the program quits, or before another game is opened, is in
// its file afterwards.
#include "running_standin_session.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFileInfo>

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

} // namespace
