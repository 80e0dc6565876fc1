#include "session/emulation_session.h"

#include "session/session_run_loop.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

namespace {

constexpr quint64 kAimOffscreen = quint64(1) << 32;

void registerSessionMetaTypes()
{
    if (!QMetaType::fromName("QList<CheatEntry>").isValid())
        registerCheatMetaTypes();
    registerAchievementsMetaTypes();
    qRegisterMetaType<ConsoleProfile>("ConsoleProfile");
}

} // namespace

EmulationSession::EmulationSession(QString coreModulePath, QString dataDirectory, QObject* parent)
    : QThread(parent)
    , coreModulePath(std::move(coreModulePath))
    , dataDirectory(std::move(dataDirectory))
    , achievementServer(readAchievementServer(this->dataDirectory, nullptr))
{
    for (auto& aim : pointerAim)
        aim.store(kAimOffscreen);
    registerSessionMetaTypes();
    start(QThread::InheritPriority);
}

EmulationSession::~EmulationSession()
{
    stop();
}

void EmulationSession::stop()
{
    stopRequested.exchange(1);
    if (isRunning())
        wait(QDeadlineTimer(QDeadlineTimer::Forever));
}

void EmulationSession::run()
{
    SessionRunLoop loop(*this);
    while (!stopRequested.load())
        loop.runPass();
    loop.tearDown();
}

PortInputSnapshot EmulationSession::takeInputDisplay()
{
    const QMutexLocker locker(&frameLock);
    inputDisplayWaiting = false;
    return inputDisplay;
}

bool EmulationSession::takeTasViewState(TasViewState& state)
{
    const QMutexLocker locker(&tasViewLock);
    if (!tasViewReady)
        return false;
    state = std::move(pendingTasView);
    pendingTasView = TasViewState {};
    tasViewReady = false;
    return true;
}
