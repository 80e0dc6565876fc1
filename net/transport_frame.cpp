/*
 * Builds outgoing frames and cuts the received byte stream into frames. Bytes enter through append
 * or the pair reserveTail and commitTail, and next examines the front of the buffer. It refuses a
 * bad length or kind before waiting for the payload, and counts a frame against the window limits
 * once it is whole. A Failed step leaves the buffer as it is.
 */
#include "net/transport_frame.h"

#include <QtEndian>

#include <cstring>

namespace vimo::net {

namespace {

constexpr quint32 kMaxLength = kMaxPayload + 1;
constexpr qint32 kWindowBytes = 134217728;
constexpr qint32 kWindowFrames = 4096;
constexpr qint32 kWindowReserved = 240;
constexpr qint32 kWindowCommands = 60;
constexpr qint64 kWindowMs = 999;

// Needs at least four bytes in the buffer; both callers check that first.
quint32 lengthAt(const QByteArray& buffer)
{
    return qFromBigEndian<quint32>(buffer.constData());
}

bool validHeader(quint32 length, quint8 kind, bool authenticated)
{
    if (kind == quint8(MessageKind::Control))
        return length <= quint32(kControlPayloadLimit) + 1;
    // The kind test is needed beside the limit: an unknown kind has limit 0, which would still
    // admit length 1. Until the connection is authenticated only control frames pass.
    return isBinaryKind(kind) && authenticated && length <= quint32(kindPayloadLimit(kind)) + 1;
}

} // namespace

int kindPayloadLimit(int kind)
{
    switch (kind) {
    case 16: return 4096;
    case 17: return 65536;
    case 18: return kMaxPayload;
    case 19:
    case 20:
    case 22: return 262143;
    case 21:
    case 23: return 16384;
    default: return 0;
    }
}

QByteArray encodeFrame(quint8 kind, QByteArrayView payload)
{
    // Five bytes precede the payload: four of length and the kind. The length counts the kind but
    // not itself, so a 10-byte payload makes a 15-byte frame with length 11.
    QByteArray frame(payload.size() + 5, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size() + 1), frame.data());
    frame[4] = char(kind);
    if (!payload.isEmpty())
        std::memcpy(frame.data() + 5, payload.data(), size_t(payload.size()));
    return frame;
}

// The pointer holds only until the buffer next changes. commitTail must follow with the same count
// before next runs, or unfilled bytes would be read as frame data.
char* FrameReader::reserveTail(qsizetype count)
{
    const qsizetype at = m_buffer.size();
    m_buffer.resize(at + count);
    return m_buffer.data() + at;
}

void FrameReader::commitTail(qsizetype reserved, qsizetype used)
{
    // A negative used, such as a failed read's -1, counts as 0 and drops the whole reservation;
    // 4096 reserved and 100 used chops 3996.
    m_buffer.chop(reserved - qMax<qsizetype>(used, 0));
}

bool FrameReader::append(QByteArrayView bytes)
{
    if (m_buffer.size() + bytes.size() > kBufferLimit)
        return false;
    m_buffer.append(bytes.data(), bytes.size());
    return true;
}

FrameReader::Step FrameReader::next(bool authenticated, qint64 nowMs, InboundFrame& frame, QString& reason)
{
    if (m_buffer.size() < 4)
        return Step::NeedMore;
    const quint32 length = lengthAt(m_buffer);
    if (length == 0 || length > kMaxLength) {
        reason = QStringLiteral("Invalid frame length");
        return Step::Failed;
    }
    if (m_buffer.size() == 4)
        return Step::NeedMore;
    const quint8 kind = quint8(m_buffer.at(4));
    if (!validHeader(length, kind, authenticated)) {
        reason = QStringLiteral("Invalid frame length");
        return Step::Failed;
    }
    const qsizetype total = qsizetype(length) + 4;
    if (m_buffer.size() < total) {
        // One growth to the whole frame instead of many while it arrives.
        if (m_buffer.capacity() < total)
            m_buffer.reserve(total);
        return Step::NeedMore;
    }
    // Counting waits for the whole frame, so repeated calls while it arrives do not count it
    // twice.
    if (!countFrame(kind, total, nowMs)) {
        reason = QStringLiteral("Incoming rate limit exceeded");
        return Step::Failed;
    }
    frame.kind = kind;
    if (m_buffer.size() == total) {
        // The whole buffer is this frame: hand it over without copying.
        frame.payload = std::move(m_buffer);
        frame.payload.remove(0, 5);
        m_buffer = QByteArray();
    } else {
        frame.payload = QByteArray(m_buffer.constData() + 5, total - 5);
        m_buffer.remove(0, total);
    }
    return Step::Frame;
}

bool FrameReader::holdsCompleteFrame() const
{
    // Judges by the length alone, so next may still answer Failed for what is held.
    return m_buffer.size() >= 4 && m_buffer.size() >= qsizetype(lengthAt(m_buffer)) + 4;
}

bool FrameReader::countFrame(quint8 kind, qint64 length, qint64 nowMs)
{
    // The window is fixed, not sliding: with a start of 5000, a frame at 5999 still belongs to it
    // and one at 6000 opens a new one.
    if (nowMs - m_windowStart > kWindowMs) {
        m_windowStart = nowMs;
        m_windowFrames = 1;
        m_windowBytes = qint32(length);
        m_windowReserved = 0;
        m_windowCommands = 0;
    } else {
        ++m_windowFrames;
        // Adds in 64 bits and stops one above the limit, so the sum fits qint32 and still fails
        // the check below.
        m_windowBytes = qint32(qMin<qint64>(qint64(m_windowBytes) + length, kWindowBytes + qint64(1)));
    }
    if (kind == quint8(MessageKind::Reserved))
        ++m_windowReserved;
    if (kind == quint8(MessageKind::CommandRequest))
        ++m_windowCommands;
    return m_windowBytes <= kWindowBytes && m_windowFrames <= kWindowFrames && m_windowReserved <= kWindowReserved
           && m_windowCommands <= kWindowCommands;
}

} // namespace vimo::net
