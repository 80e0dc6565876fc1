// The running session and the save RAM of its game: what the game wrote
// moments before the program quits, or before another game is opened, is in
// its file afterwards.
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"

#include "session/emulation_session.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// START held while A (the libretro Y button) goes down: the toy game counts
// it in save RAM byte 4, which starts at 0xFF.
constexpr quint32 kStartAndA = 1u << 3 | 1u << 1;
constexpr int kCountedByte = 4;


class SessionSaveRam : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.isOpen());
        session = std::make_unique<EmulationSession>(QString::fromStdString(StandInModule::pathOf("vcstandin")),
                                                     data.path());
        QObject::connect(
            session.get(), &EmulationSession::videoFrame, session.get(), [this] { ++frames; }, Qt::DirectConnection);
        QObject::connect(
            session.get(), &EmulationSession::gameLoaded, session.get(), [this] { loaded.release(); },
            Qt::DirectConnection);
        QObject::connect(
            session.get(), &EmulationSession::errorOccurred, session.get(),
            [this](const QString& text) { errors.append(text); }, Qt::DirectConnection);
    }

    void TearDown() override { session.reset(); }

    void openGame(const QString& name)
    {
        vcstandin::RomRecipe recipe;
        recipe.header.flags = vcstandin::ToyHeader::kSaveRam;
        const QString path = data.filePath(name);
        ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe));
        ASSERT_TRUE(session->openGame(path, -1, true));
        ASSERT_TRUE(loaded.tryAcquire(1, 10000));
        waitForFrames(5);
    }

    void waitForFrames(int count)
    {
        const int target = frames.load() + count;
        for (int i = 0; i < 500 && frames.load() < target; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_GE(frames.load(), target);
    }

    // The game writes its save RAM once.
    void pressStartAndA()
    {
        session->setPadState(0, kStartAndA);
        waitForFrames(5);
        session->setPadState(0, 0);
        waitForFrames(5);
    }

    QString saveFile(const QString& name) const { return QDir(data.path()).filePath("saves/" + name); }

    StandInModule module;
    QTemporaryDir data;
    std::unique_ptr<EmulationSession> session;
    std::atomic<int> frames {0};
    QSemaphore loaded;
    QStringList errors;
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
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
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
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
