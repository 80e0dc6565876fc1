#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// One byte array compressed for the rewind history, the TAS frame cache and
// movie slot files. `data` holds one of three forms:
//  - full: qCompress level 1 of the whole array (`delta` false);
//  - no change: the single byte 0x00, the array equals its reference;
//  - delta: 0x01, then qCompress level 1 of a stream of records
//    {u32 LE skip, u32 LE length > 0, length bytes} applied to the reference.
struct RewindBlob {
    QByteArray data;
    qint64 fullLength = 0;
    bool delta = false;
};

// Largest array the codec decodes.
inline constexpr qint64 kRewindBlobLimit = 67108864;

// Turns the encoded bytes of a blob, valid only during the call, into the
// array the blob keeps.
using RewindBlobStore = std::function<QByteArray(QByteArrayView bytes)>;

// Compresses target against reference: a delta when both have the same length
// and the delta stays smaller than the target, else the full form. The data
// is a copy of exactly its length unless store says where it goes; it is
// empty when the encoding or the store failed.
RewindBlob rewindCompress(const QByteArray& target, const QByteArray& reference,
                          const RewindBlobStore& store = RewindBlobStore());

// Decodes a blob against the reference it was made against; empty on any
// malformed input. The no-change form returns the reference itself (shared).
QByteArray rewindApplyDelta(const RewindBlob& blob, const QByteArray& reference);

// Inflates a big-endian 32-bit size N (1..limit) followed by a zlib stream;
// exactly N bytes, or empty on any failure.
QByteArray rewindInflate(const QByteArray& stream, qint64 limit);

// Reallocates an array to its length when its spare capacity is at least 256
// bytes and at least an eighth of its length.
void squeezeIfSlack(QByteArray& array);
