#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace vimo::net {

// Frames on the TLS stream: a big-endian u32 length (kind byte + payload,
// 1..2097153), the kind byte, the payload.
enum class MessageKind : quint8 {
    Control = 0,
    Reserved = 16,
    RewindPreview = 17,
    CommandRequest = 18,
    Snapshot = 19,
    Configuration = 20,
    MediaRequest = 21,
    MediaChunk = 22,
    SessionOp = 23,
};

constexpr int kMaxPayload = 2097152;
constexpr int kControlPayloadLimit = 16384;

// The largest payload of kinds 16..23; 0 for every other kind.
int kindPayloadLimit(int kind);
inline bool isBinaryKind(int kind) { return kind >= 16 && kind <= 23; }

// The whole frame in one allocation.
QByteArray encodeFrame(quint8 kind, QByteArrayView payload);

struct InboundFrame {
    quint8 kind = 0;
    QByteArray payload;
};

// The receive side of one connection: the buffer of bytes not yet framed, the
// frame checks and the per-second inbound limits. Times are milliseconds of
// the transport's clock.
class FrameReader {
public:
    static constexpr qsizetype kBufferLimit = 2162689;

    enum class Step { NeedMore, Frame, Failed };

    explicit FrameReader(qint64 nowMs) : m_windowStart(nowMs) {}

    qsizetype held() const { return m_buffer.size(); }
    // How many more bytes may be read before the buffer limit.
    qsizetype room() const { return kBufferLimit - m_buffer.size(); }
    // Space for count more bytes at the end of the buffer; the caller fills
    // them and gives back the count it used.
    char* reserveTail(qsizetype count);
    void commitTail(qsizetype reserved, qsizetype used);
    // False ("Receive buffer limit exceeded") when the buffer would exceed its limit.
    bool append(QByteArrayView bytes);

    // The next whole frame, or NeedMore, or Failed with the reason
    // ("Invalid frame length", "Incoming rate limit exceeded").
    Step next(bool authenticated, qint64 nowMs, InboundFrame& frame, QString& reason);
    bool holdsCompleteFrame() const;

private:
    bool countFrame(quint8 kind, qint64 length, qint64 nowMs);

    QByteArray m_buffer;
    qint64 m_windowStart;
    qint32 m_windowFrames = 0;
    qint32 m_windowBytes = 0;
    qint32 m_windowReserved = 0;
    qint32 m_windowCommands = 0;
};

} // namespace vimo::net

Q_DECLARE_METATYPE(vimo::net::MessageKind)
