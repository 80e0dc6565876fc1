/*
 * Plays netplay epochs on a dedicated thread, which other threads reach through a mutex: they
 * leave the next epoch and arrived datagrams there and collect failures from it. Each pass picks
 * up a pending epoch first, then the datagrams, and runs at most one frame. The send callback is
 * read without the mutex, so it must be set before an epoch is played.
 */
#include "bench/support/guest_console.h"

#include "bench/support/rollback_console.h"
#include "core/core_host.h"
#include "netplay/rollback/frame_input.h"
#include "platform/frame_timer.h"
#include "platform/monotonic_clock.h"

namespace {

constexpr qint64 kIdleSleep = 2000000;
constexpr qint64 kNotReadySleep = 1000000;

} // namespace

GuestConsole::GuestConsole(QString modulePath, QString dataPath, std::vector<uint8_t> rom, int padPeriod)
    : m_modulePath(std::move(modulePath))
    , m_dataPath(std::move(dataPath))
    , m_rom(std::move(rom))
    , m_padPeriod(padPeriod)
{
}

GuestConsole::~GuestConsole()
{
    stop();
}

void GuestConsole::stop()
{
    // May be called again, as the destructor does, since a joined thread is no longer joinable.
    // The flag is not cleared, so a console once stopped plays no further epoch.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void GuestConsole::start()
{
    m_thread = std::thread([this] { run(); });
}

QString GuestConsole::loadError() const
{
    const QMutexLocker locker(&m_lock);
    return m_loadError;
}

void GuestConsole::play(quint64 epoch, const QJsonArray& roster, quint64 localId)
{
    const QMutexLocker locker(&m_lock);
    // An epoch not yet picked up is overwritten: of two calls between passes, only the later one
    // starts.
    m_pending = Epoch {epoch, roster, localId};
}

void GuestConsole::receive(quint64 source, const QByteArray& datagram)
{
    const QMutexLocker locker(&m_lock);
    m_inbox.emplace_back(source, datagram);
}

std::optional<GuestConsole::Failure> GuestConsole::takeFailure()
{
    const QMutexLocker locker(&m_lock);
    return std::exchange(m_failure, std::nullopt);
}

void GuestConsole::run()
{
    CoreHost host(m_modulePath, m_dataPath);
    if (!loadGame(host))
        return;
    m_period = FramePacer::clampPeriod(FramePacer::framePeriod(1.0, 1, host.avInfo.timing.fps, 100));
    m_loaded = true;
    const auto session = RollbackSession::create();
    const vc::platform::FrameTimer timer;
    while (!m_stop) {
        startPending(host, *session);
        runPass(host, *session, timer);
    }
}

bool GuestConsole::loadGame(CoreHost& host)
{
    QString error;
    if (prepareRollbackConsole(host, m_rom, error))
        return true;
    const QMutexLocker locker(&m_lock);
    m_loadError = error;
    return false;
}

void GuestConsole::startPending(CoreHost& host, RollbackSession& session)
{
    std::optional<Epoch> pending;
    {
        const QMutexLocker locker(&m_lock);
        pending = std::exchange(m_pending, std::nullopt);
    }
    if (!pending)
        return;
    // Set before the start, so that a failure to start is reported under the new epoch.
    m_epoch = pending->epoch;
    QString error;
    if (!session.start(host, pending->epoch, pending->roster, pending->localId, send, error))
        fail(session, error);
    m_pacer.restart(vc::platform::monotonicNanoseconds());
}

void GuestConsole::runPass(CoreHost& host, RollbackSession& session, const vc::platform::FrameTimer& timer)
{
    // Emptied before the swap, or the last pass's datagrams would return to the inbox and be
    // delivered twice. With the swap, the lock is not held while the session works.
    m_taken.clear();
    {
        const QMutexLocker locker(&m_lock);
        m_taken.swap(m_inbox);
    }
    for (const auto& [source, datagram] : m_taken)
        session.receiveDatagram(source, datagram);
    QString error;
    if (!session.idle(error)) {
        fail(session, error);
        return;
    }
    QJsonObject stats;
    session.statsJson(stats, true);
    if (!session.isActive()) {
        m_pacer.restart(vc::platform::monotonicNanoseconds());
        vc::platform::sleepNanoseconds(kIdleSleep);
        return;
    }
    FrameInput local;
    local.pads.fill(padOf(session.currentFrame()));
    FrameInput merged;
    switch (session.synchronizeInput(local, merged, error)) {
    case 0:
        break;
    // Not ready: no frame runs. The pad depends on the frame number alone, so trying the same
    // frame again offers the same input.
    case 1:
        if (!session.idle(error))
            fail(session, error);
        else
            vc::platform::sleepNanoseconds(kNotReadySleep);
        return;
    default:
        fail(session, error);
        return;
    }
    applyFrameInput(host, merged);
    host.runFrame(true, false);
    if (!session.advanceFrame(error)) {
        fail(session, error);
        return;
    }
    ++m_frames;
    m_playingEpoch = m_epoch;
    timer.waitUntil(m_pacer.nextDeadline(vc::platform::monotonicNanoseconds(), m_period));
}

void GuestConsole::fail(RollbackSession& session, const QString& text)
{
    session.reset();
    const QMutexLocker locker(&m_lock);
    m_failure = Failure {m_epoch, text};
}

// A pad word that changes every padPeriod frames.
quint16 GuestConsole::padOf(int frame) const
{
    if (m_padPeriod <= 0)
        return 0;
    // With a period of 7, frames 0 to 6 multiply by 1 and give 0x9E3, frames 7 to 13 multiply by 2
    // and give 0x3C6: the product wraps at 32 bits and its top 12 bits become the pad.
    return quint16((quint32(frame / m_padPeriod + 1) * 2654435761u) >> 20) & 0x0FFF;
}
