// A running game whose data folder turned read-only: every file the session
// writes there (the save RAM at close, the cheat list, an input recording,
// a video) either reaches its file or the user hears that it failed.
#include "running_standin_session.h"
#include "support/read_only_folder.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace {

using namespace std::chrono_literals;

// START held while A goes down: the toy game writes its save RAM.
constexpr quint32 kStartAndA = 1u << 3 | 1u << 1;

// The members are public because the write steps of RefusedWrite are free lambdas that drive the
// session through a reference to this fixture. It gathers notices and failed videos beside the
// errors the base fixture already keeps.
class ReadOnlySessionData : public RunningStandInSessionTest {
public:
    EmulationSession& running() { return *session; }
    void runFrames(int count) { waitForFrames(count); }

    void SetUp() override
    {
        RunningStandInSessionTest::SetUp();
        EmulationSession* const emitter = session.get();
        // The direct connection runs the slot at once on whichever thread emits. The test thread
        // only sleeps while it waits, so a queued call would depend on an event loop that is not
        // turning there.
        QObject::connect(
            emitter, &EmulationSession::notification, emitter, [this](const QString& text) { report(text); },
            Qt::DirectConnection);
        QObject::connect(
            emitter, &EmulationSession::videoRecordingFinished, emitter,
            [this](const QString&, const QString& error) {
                // A video that finishes well carries an empty error and must not count as a
                // report.
                if (!error.isEmpty())
                    report(error);
            },
            Qt::DirectConnection);
    }

    void report(const QString& text)
    {
        const QMutexLocker locker(&m_reportsLock);
        m_reports.append(text);
    }

    // What the session told: its errors, its notices and failed videos.
    QStringList reports() const
    {
        // The lock covers the copy too, since a slot may append meanwhile. Errors come first
        // whatever the order in time.
        const QMutexLocker locker(&m_reportsLock);
        return errors() + m_reports;
    }

    // Polls every 10 ms, so the default allows up to 1000 sleeps. The last look after the loop
    // still catches a report that came during the final sleep.
    bool waitForReport(int timeoutMs = 10000) const
    {
        for (int waited = 0; waited < timeoutMs && reports().isEmpty(); waited += 10)
            std::this_thread::sleep_for(10ms);
        return !reports().isEmpty();
    }

    void pressStartAndA()
    {
        session->setPadState(0, kStartAndA);
        waitForFrames(5);
        session->setPadState(0, 0);
        waitForFrames(5);
    }

    QString dataFile(const QString& name) const { return QDir(data.path()).filePath(name); }

private:
    // Mutable so that the const reports() can lock it.
    mutable QMutex m_reportsLock;
    QStringList m_reports;
};

struct RefusedWrite {
    const char* name;
    // Runs on the test thread, with the game running and the folder already locked.
    std::function<void(ReadOnlySessionData&)> write;
    // The file of the data folder the failure names; empty where the
    // text names only what failed.
    QString named;
};

class ReadOnlySessionWrites : public ReadOnlySessionData, public ::testing::WithParamInterface<RefusedWrite> {};

TEST_P(ReadOnlySessionWrites, AreToldOnceWithTheFileTheyMissed)
{
    openToyGame(QStringLiteral("ro.md"), 5);
    // The game is opened before the lock, while the folder still takes writes. As a local, the
    // lock ends with the test body, before the fixture's TearDown, also on a skip or a failed
    // assertion.
    const ReadOnlyFolder locked(data.path());
    if (!locked.refusesWrites())
        GTEST_SKIP() << "a read-only folder takes writes here (a superuser outside without-write-override)";
    GetParam().write(*this);
    ASSERT_TRUE(waitForReport()) << "nothing told";
    // Leaves time for a second message, so that a failure told twice breaks the size check below.
    std::this_thread::sleep_for(100ms);
    const QStringList told = reports();
    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told.first().startsWith(QStringLiteral("Не удалось "))) << told.first().toStdString();
    if (!GetParam().named.isEmpty()) {
        EXPECT_TRUE(told.first().contains(QDir::toNativeSeparators(dataFile(GetParam().named))))
            << told.first().toStdString();
    }
}

// Each name becomes the end of a test's name, as in "/SaveRamAtClose", so names must be unique and
// hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Writes, ReadOnlySessionWrites,
    ::testing::Values(
        RefusedWrite {"SaveRamAtClose",
                      [](ReadOnlySessionData& test) {
                          test.pressStartAndA();
                          test.running().stop();
                      },
                      QStringLiteral("saves/ro.srm")},
        RefusedWrite {"CheatList",
                      [](ReadOnlySessionData& test) {
                          test.running().setCheats({CheatEntry {QStringLiteral("FF0003:0005"), QString(), true}});
                      },
                      QString()},
        RefusedWrite {"InputRecording",
                      [](ReadOnlySessionData& test) {
                          test.running().startMovieRecording(test.dataFile(QStringLiteral("movies/ro.vcm")));
                          // The failure may be told at the start, during these frames or at the
                          // stop; the test counts the messages of all three together.
                          test.runFrames(10);
                          test.running().stopMovie();
                      },
                      QStringLiteral("movies/ro.vcm")},
        RefusedWrite {"Video",
                      [](ReadOnlySessionData& test) {
                          test.running().startVideoRecording(test.dataFile(QStringLiteral("videos/ro.mov")));
                          test.runFrames(10);
                          test.running().stopVideoRecording();
                      },
                      QString()}),
    [](const ::testing::TestParamInfo<RefusedWrite>& info) { return std::string(info.param.name); });

} // namespace
