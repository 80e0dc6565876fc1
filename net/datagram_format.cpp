#include "net/datagram_format.h"

#include <QtEndian>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

namespace vimo::net {

namespace {

constexpr char kMagic[4] = {'V', 'M', 'D', 'U'};
constexpr quint8 kVersion = 1;

quint64 readU64(const char* at)
{
    return qFromBigEndian<quint64>(at);
}

bool computeTag(QByteArrayView bytes, const SecretBytes& key, unsigned char* tag)
{
    unsigned int length = 0;
    const unsigned char* result = HMAC(EVP_sha256(), key.data(), int(key.size()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), size_t(bytes.size()), tag, &length);
    return result != nullptr && length == kDatagramTagSize;
}

} // namespace

bool readDatagramHeader(QByteArrayView bytes, DatagramHeader& header)
{
    if (bytes.size() < kDatagramOverhead || bytes.size() > kDatagramSizeLimit)
        return false;
    const char* at = bytes.data();
    if (std::memcmp(at, kMagic, 4) != 0 || quint8(at[4]) != kVersion || at[7] != 0)
        return false;
    const quint16 length = qFromBigEndian<quint16>(at + 32);
    if (length > kDatagramPayloadLimit || bytes.size() != qsizetype(length) + kDatagramOverhead)
        return false;
    header.direction = quint8(at[5]);
    header.type = quint8(at[6]);
    header.source = readU64(at + 8);
    header.target = readU64(at + 16);
    header.sequence = readU64(at + 24);
    header.length = length;
    return true;
}

bool sealDatagramInto(QByteArray& out, const DatagramHeader& header, QByteArrayView payload, const SecretBytes& key)
{
    if (key.size() != kDatagramKeySize || payload.size() > kDatagramPayloadLimit)
        return false;
    const qsizetype bodySize = kDatagramHeaderSize + payload.size();
    out.resize(bodySize + kDatagramTagSize);
    char* at = out.data();
    std::memcpy(at, kMagic, 4);
    at[4] = char(kVersion);
    at[5] = char(header.direction);
    at[6] = char(header.type);
    at[7] = 0;
    qToBigEndian<quint64>(header.source, at + 8);
    qToBigEndian<quint64>(header.target, at + 16);
    qToBigEndian<quint64>(header.sequence, at + 24);
    qToBigEndian<quint16>(quint16(payload.size()), at + 32);
    if (!payload.isEmpty())
        std::memcpy(at + kDatagramHeaderSize, payload.data(), size_t(payload.size()));
    if (!computeTag(QByteArrayView(at, bodySize), key, reinterpret_cast<unsigned char*>(at + bodySize))) {
        out.clear();
        return false;
    }
    return true;
}

QByteArray sealDatagram(const DatagramHeader& header, QByteArrayView payload, const SecretBytes& key)
{
    QByteArray out;
    if (!sealDatagramInto(out, header, payload, key))
        return {};
    return out;
}

bool verifyDatagramTag(QByteArrayView bytes, const DatagramHeader& header, const SecretBytes& key)
{
    const qsizetype bodySize = kDatagramHeaderSize + header.length;
    if (key.size() != kDatagramKeySize || bytes.size() != bodySize + kDatagramTagSize)
        return false;
    unsigned char tag[kDatagramTagSize];
    if (!computeTag(bytes.first(bodySize), key, tag))
        return false;
    return CRYPTO_memcmp(tag, bytes.data() + bodySize, kDatagramTagSize) == 0;
}

bool ReplayWindow::accept(quint64 sequence)
{
    if (sequence == 0)
        return false;
    if (sequence > highest) {
        const quint64 shift = sequence - highest;
        mask = shift >= 64 ? 0 : mask << shift;
        mask |= 1;
        highest = sequence;
        return true;
    }
    const quint64 behind = highest - sequence;
    if (behind >= 64 || (mask & (quint64(1) << behind)) != 0)
        return false;
    mask |= quint64(1) << behind;
    return true;
}

bool RateWindow::admit(qint64 nowMs, qint64 size, int maximumCount, qint64 maximumBytes)
{
    if (nowMs - start >= 1000) {
        start = nowMs;
        count = 0;
        bytes = 0;
    }
    if (count >= maximumCount || bytes + size > maximumBytes)
        return false;
    ++count;
    bytes += size;
    return true;
}

} // namespace vimo::net
