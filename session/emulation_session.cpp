#include "session/emulation_session.h"

#include <chrono>

namespace {
constexpr std::chrono::milliseconds kIdlePass {4};
} // namespace

EmulationSession::EmulationSession(const QString& corePath, const QString& dataDirectory, QObject* parent)
    : QObject(parent)
    , m_corePath(corePath)
    , m_dataDirectory(dataDirectory)
{
    m_thread = std::thread([this] { run(); });
}

EmulationSession::~EmulationSession()
{
    stop();
}

void EmulationSession::stop()
{
    m_stopRequested.exchange(true);
    if (m_thread.joinable())
        m_thread.join();
}

void EmulationSession::openGame(const QString& path, int archiveIndex, bool allowPatches)
{
    Q_UNUSED(path);
    Q_UNUSED(archiveIndex);
    Q_UNUSED(allowPatches);
}

void EmulationSession::run()
{
    while (!m_stopRequested.load())
        std::this_thread::sleep_for(kIdlePass);
}
