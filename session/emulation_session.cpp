/*
 * Runs the emulation on a thread of its own, started by the constructor and ended by stop. The run
 * loop makes pass after pass until the stop flag is seen, and the take methods hand its results to
 * other threads under locks, each clearing its waiting mark.
 */
#include "session/emulation_session.h"

#include "scripting/script_locale.h"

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
    qRegisterMetaType<ScriptUiEvent>("ScriptUiEvent");
    qRegisterMetaType<ScriptUiState>("ScriptUiState");
}

} // namespace

// Among the initializers the bare name dataDirectory means the parameter, which has been moved
// from; this-> reads the member instead.
EmulationSession::EmulationSession(QString coreModulePath, QString dataDirectory, QObject* parent)
    : QThread(parent)
    , coreModulePath(std::move(coreModulePath))
    , dataDirectory(std::move(dataDirectory))
    , achievementServer(readAchievementServer(this->dataDirectory, nullptr))
{
    // The aims and meta types are set up before start, since the new thread may begin its passes
    // at once.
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

// Lua's number texts and string comparison follow the thread's locale.
void EmulationSession::run()
{
    // Declared before the loop, so it is destroyed after it and the locale also covers the loop's
    // teardown.
    const ScriptLocaleScope locale;
    SessionRunLoop loop(*this);
    while (!stopRequested.load())
        loop.runPass();
    loop.tearDown();
}

QList<ScriptMessage> EmulationSession::takeScripts()
{
    const QMutexLocker locker(&scriptResultsLock);
    scriptMessagesWaiting = false;
    return std::exchange(scriptMessages, {});
}

PortInputSnapshot EmulationSession::takeInputDisplay()
{
    const QMutexLocker locker(&frameLock);
    inputDisplayWaiting = false;
    // Returns a copy and leaves the stored input in place, unlike takeScripts, which empties its
    // list.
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
