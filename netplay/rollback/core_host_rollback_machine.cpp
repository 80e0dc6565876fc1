/*
 * Adapts a CoreHost to the interface a rollback session drives. The methods forward to the host,
 * its movie or its achievements and cache nothing, so the answers follow the host's present state.
 * The start overload at the end wraps a CoreHost in this adapter and passes it to the general
 * start.
 */
#include "netplay/rollback/core_host_rollback_machine.h"

#include "core/core_host.h"
#include "core/recording_identity.h"
#include "netplay/rollback/rollback_session.h"

bool CoreHostRollbackMachine::picoGame() const
{
    // A profile counts only while a game is loaded.
    return m_coreHost.gameLoaded && m_coreHost.picoProfile != 0;
}

QJsonObject CoreHostRollbackMachine::description() const
{
    return RecordingIdentity(m_coreHost).description(false);
}

double CoreHostRollbackMachine::framesPerSecond() const
{
    return m_coreHost.avInfo.timing.fps;
}

QByteArray CoreHostRollbackMachine::saveState()
{
    return m_coreHost.movie().startState(false);
}

bool CoreHostRollbackMachine::loadState(const QByteArray& state, QString& error)
{
    return m_coreHost.movie().loadStartState(state, &error, true);
}

void CoreHostRollbackMachine::runHiddenFrame(const FrameInput& input, bool renderVideo)
{
    // The input goes to the host first, because the host's runHiddenFrame takes none and runs with
    // what has been set.
    applyFrameInput(m_coreHost, input);
    m_coreHost.runHiddenFrame(renderVideo, 0, true, false);
}

bool CoreHostRollbackMachine::achievementSnapshot(QByteArray& snapshot)
{
    return m_coreHost.achievements().snapshot(snapshot);
}

bool CoreHostRollbackMachine::linked() const
{
    return m_coreHost.peer != nullptr;
}

const QImage& CoreHostRollbackMachine::frameImage(int console) const
{
    return m_coreHost.consoleFrameImage(console);
}

double CoreHostRollbackMachine::aspectRatio(int console) const
{
    return m_coreHost.consoleAspectRatio(console);
}

PortInputSnapshot CoreHostRollbackMachine::portInputs()
{
    return m_coreHost.portInputSnapshot(true);
}

bool CoreHostRollbackMachine::tallVideo()
{
    return m_coreHost.hasTallVideo();
}

bool RollbackSession::start(CoreHost& coreHost, quint64 epoch, const QJsonArray& roster, quint64 localId,
                            RollbackDatagramSink sink, QString& error)
{
    // The adapter is handed over to the session, but it only refers to the CoreHost, which must
    // therefore outlive it.
    return start(std::make_unique<CoreHostRollbackMachine>(coreHost), epoch, roster, localId, std::move(sink), error);
}
