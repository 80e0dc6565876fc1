/*
 * Keeps the latest inspection request, one pending memory write and one answer under a single
 * mutex, with atomic flags that let the run loop look for work without locking. A request stays
 * stored after it is taken, so that requestCapture can arm it again and publish can check an
 * answer's id against it.
 */
#include "session/debug_capture_channel.h"

namespace {

constexpr quint32 kCaptureBits = 0xF;
constexpr quint32 kMaxPageLength = 4096;
constexpr qsizetype kMaxUserWatches = 128;
constexpr qsizetype kMaxScriptWatches = 64;

} // namespace

void InspectionChannel::postRequest(const DebugInspectionRequest& request)
{
    const QMutexLocker locker(&m_lock);
    m_request = request;
    // Keeps the low four bits: 0x1F becomes 0xF, while 0x10 becomes 0 and counts as no request
    // below.
    m_request.captureMask &= kCaptureBits;
    m_request.pageLength = qMin(m_request.pageLength, kMaxPageLength);
    if (m_request.userWatches.size() > kMaxUserWatches)
        m_request.userWatches.resize(kMaxUserWatches);
    if (m_request.scriptWatches.size() > kMaxScriptWatches)
        m_request.scriptWatches.resize(kMaxScriptWatches);
    m_captureRequested.store(true);
    if (m_request.captureMask == 0) {
        // Mask 0 also throws away an answer not yet taken, so take finds nothing afterwards.
        m_snapshot = DebugInspectionSnapshot {};
        m_pending = false;
    }
}

bool InspectionChannel::postWrite(const DebugMemoryWrite& write)
{
    const qsizetype length = write.newBytes.size();
    // A write holds 1 to 4 bytes and as many expected ones: 2 new bytes with 1 expected are
    // refused.
    if (length < 1 || length > 4 || write.expectedBytes.size() != length)
        return false;
    const QMutexLocker locker(&m_lock);
    if (m_writePending)
        return false;
    m_write = write;
    m_writePending = true;
    m_writeRequested.store(true);
    return true;
}

bool InspectionChannel::takeRequest(DebugInspectionRequest& out)
{
    if (!m_captureRequested.load())
        return false;
    const QMutexLocker locker(&m_lock);
    // Cleared under the lock that postRequest holds while setting it, so a request posted later
    // raises it again.
    m_captureRequested.store(false);
    out = m_request;
    return true;
}

bool InspectionChannel::takeWrite(DebugMemoryWrite& out)
{
    if (!m_writeRequested.load())
        return false;
    const QMutexLocker locker(&m_lock);
    m_writeRequested.store(false);
    if (!m_writePending)
        return false;
    out = std::move(m_write);
    m_write = DebugMemoryWrite {};
    m_writePending = false;
    return true;
}

bool InspectionChannel::publish(DebugInspectionSnapshot&& snapshot)
{
    const QMutexLocker locker(&m_lock);
    if (m_request.captureMask == 0 || m_request.requestId != snapshot.requestId)
        return false;
    m_snapshot = std::move(snapshot);
    const bool announce = !m_pending;
    m_pending = true;
    return announce;
}

bool InspectionChannel::take(DebugInspectionSnapshot& out)
{
    const QMutexLocker locker(&m_lock);
    if (!m_pending)
        return false;
    out = std::move(m_snapshot);
    m_snapshot = DebugInspectionSnapshot {};
    m_pending = false;
    return true;
}
