// The transport's frame reader over arbitrary byte streams arriving in
// arbitrary chunks and at arbitrary times. Every frame it gives back keeps
// its kind's limit; the buffer never passes its bound; a failure names one of
// its two reasons.
#include "fuzz_input.h"
#include "net/transport_frame.h"

#include <cstdint>

using vimo::net::FrameReader;
using vimo::net::InboundFrame;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const quint8 flags = input.byte();
    const bool authenticated = flags & 1;
    FrameReader reader(0);
    qint64 now = 0;
    for (;;) {
        const qsizetype chunk = 1 + input.byte() % 64 * (flags & 2 ? 997 : 7);
        const QByteArray bytes = input.take(chunk);
        if (bytes.isEmpty())
            break;
        now += input.byte() * 8;
        if (!reader.append(bytes)) {
            require(reader.held() + bytes.size() > FrameReader::kBufferLimit);
            break;
        }
        require(reader.held() <= FrameReader::kBufferLimit);
        InboundFrame frame;
        QString reason;
        FrameReader::Step step;
        while ((step = reader.next(authenticated, now, frame, reason)) == FrameReader::Step::Frame) {
            if (frame.kind == 0)
                require(frame.payload.size() <= vimo::net::kControlPayloadLimit);
            else
                require(authenticated && frame.payload.size() <= vimo::net::kindPayloadLimit(frame.kind));
        }
        if (step == FrameReader::Step::Failed) {
            require(reason == QLatin1String("Invalid frame length") || reason == QLatin1String("Incoming rate limit exceeded"));
            break;
        }
        require(!reader.holdsCompleteFrame());
    }
    return 0;
}
