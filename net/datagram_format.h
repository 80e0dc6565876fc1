#pragma once

#include "net/secret_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

namespace vimo::net {

// One channel datagram on the wire (big-endian): "VMDU", version 1,
// direction, type, reserved 0, source u64, target u64, sequence u64,
// length u16, the payload, then the HMAC-SHA-256 tag over all before it.
constexpr qsizetype kDatagramHeaderSize = 34;
constexpr qsizetype kDatagramTagSize = 32;
constexpr qsizetype kDatagramOverhead = kDatagramHeaderSize + kDatagramTagSize;
constexpr qsizetype kDatagramPayloadLimit = 8200;
constexpr qsizetype kDatagramSizeLimit = kDatagramPayloadLimit + kDatagramOverhead;
constexpr qsizetype kDatagramKeySize = 32;

enum class DatagramDirection : quint8 { ClientToHost = 1, HostToClient = 2 };
enum class DatagramType : quint8 { Hello = 1, Acknowledgement = 2, Data = 3, Keepalive = 4 };

struct DatagramHeader {
    quint8 direction = 0;
    quint8 type = 0;
    quint64 source = 0;
    quint64 target = 0;
    quint64 sequence = 0;
    quint16 length = 0;
};

// The header of bytes whose magic, version, reserved byte and length agree
// with their size; false for anything else.
bool readDatagramHeader(QByteArrayView bytes, DatagramHeader& header);

// Header, payload and tag in one allocation; empty when the key or the
// payload size is refused or the tag cannot be computed.
QByteArray sealDatagram(const DatagramHeader& header, QByteArrayView payload, const SecretBytes& key);
// The same into a buffer the caller keeps (no allocation once it is large enough).
bool sealDatagramInto(QByteArray& out, const DatagramHeader& header, QByteArrayView payload, const SecretBytes& key);

// Whether the tag at the end of a datagram whose header has been read is the
// one of its bytes under the key (compared in constant time).
bool verifyDatagramTag(QByteArrayView bytes, const DatagramHeader& header, const SecretBytes& key);

// The 64-entry replay window of one link's inbound sequence numbers.
struct ReplayWindow {
    quint64 highest = 0;
    quint64 mask = 0;
    // False for 0, for numbers 64 or more below the highest and for numbers
    // already seen; otherwise records the number.
    bool accept(quint64 sequence);
};

// Inbound limits counted in one-second windows that restart on the first
// arrival after the window expired.
struct RateWindow {
    qint64 start = 0;
    int count = 0;
    qint64 bytes = 0;
    bool admit(qint64 nowMs, qint64 size, int maximumCount, qint64 maximumBytes);
};

} // namespace vimo::net
