/*
 * Turns a running game session into counters that a benchmark can wait on. The constructor hooks
 * the session's signals with direct connections, so each handler runs in the thread that emits:
 * the counts are atomic, the first error text is behind a mutex. start() writes the game, opens
 * it, blocks on the semaphore that gameLoaded releases, then polls the frame count through
 * waitForFrames().
 */
#include "bench/support/standin_session.h"

#include "testcore/fixture/rom_writer.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <chrono>
#include <thread>

StandInSession::StandInSession()
    : m_dataPath(m_data.path())
    , m_session(std::make_unique<EmulationSession>(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), m_dataPath))
{
    EmulationSession* const emitter = m_session.get();
    QObject::connect(
        emitter, &EmulationSession::videoFrame, emitter, [this] { ++m_frames; }, Qt::DirectConnection);
    QObject::connect(
        emitter, &EmulationSession::gameLoaded, emitter,
        [this](const QString&, double fps) {
            m_fps = fps;
            // Released after m_fps is written: the semaphore is what makes this plain double
            // visible to the thread that acquires it in start().
            m_loaded.release();
        },
        Qt::DirectConnection);
    QObject::connect(
        emitter, &EmulationSession::errorOccurred, emitter,
        [this](const QString& text) {
            ++m_errors;
            const QMutexLocker locker(&m_errorLock);
            if (m_firstError.isEmpty())
                m_firstError = text;
        },
        Qt::DirectConnection);
}

StandInSession::~StandInSession()
{
    // The handlers use members declared after m_session, which are destroyed before it, so the
    // session is stopped while they still exist.
    m_session->stop();
}

bool StandInSession::start(QString& error)
{
    vcstandin::RomRecipe recipe;
    recipe.header.flags = vcstandin::ToyHeader::kSaveRam;
    const QString path = m_data.filePath(QStringLiteral("bench.md"));
    if (!vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe)) {
        error = QStringLiteral("the toy game could not be written");
        return false;
    }
    if (!m_session->openGame(path, -1, true) || !m_loaded.tryAcquire(1, 10000) || !waitForFrames(1, 10000)) {
        error = QStringLiteral("the toy game did not start: ") + firstError();
        return false;
    }
    return true;
}

bool StandInSession::waitForFrames(quint64 count, int timeoutMs)
{
    // Counts from the frames seen on entry: at 120 published frames, a count of 5 waits for 125.
    const quint64 target = m_frames.load() + count;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_frames.load() < target) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        pumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void StandInSession::pumpEvents()
{
    QCoreApplication* const application = QCoreApplication::instance();
    if (application && application->thread() == QThread::currentThread())
        QCoreApplication::processEvents();
}

QString StandInSession::firstError() const
{
    const QMutexLocker locker(&m_errorLock);
    return m_firstError;
}
