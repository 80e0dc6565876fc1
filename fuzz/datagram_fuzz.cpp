// Channel datagrams as anyone on the network may send them. The first byte
// picks raw bytes, or bytes the harness seals under the link key so that the
// checks behind the tag (replay and rate windows) are reached.
#include "fuzz_input.h"
#include "net/datagram_format.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <set>

using namespace vimo::net;

namespace {

const SecretBytes& linkKey()
{
    static const SecretBytes key = SecretBytes::fromBytes(QByteArray(32, '\x5a'));
    return key;
}

QByteArray sealedByHarness(QByteArray bytes)
{
    unsigned char tag[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), linkKey().data(), 32, reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), tag, &length);
    return bytes.append(reinterpret_cast<const char*>(tag), 32);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool seal = data[0] & 1;
    ReplayWindow replay;
    RateWindow rate;
    std::set<quint64> accepted;
    qint64 now = 0;
    // The rest is a run of datagrams, each led by a big-endian u16 size.
    FuzzInput input(data + 1, size - 1);
    for (int k = 0; k < 64; ++k) {
        const int length = input.byte() << 8 | input.byte();
        QByteArray bytes = input.take(qMin(length, int(kDatagramSizeLimit)));
        if (bytes.isEmpty())
            break;
        if (seal)
            bytes = sealedByHarness(bytes);
        now += input.byte();
        DatagramHeader header;
        if (!readDatagramHeader(bytes, header))
            continue;
        require(bytes.size() == header.length + kDatagramOverhead && header.length <= kDatagramPayloadLimit);
        const bool verified = verifyDatagramTag(bytes, header, linkKey());
        require(!seal || verified);
        if (!verified || !rate.admit(now, bytes.size(), 8192, 67108864))
            continue;
        const quint64 highest = replay.highest;
        if (replay.accept(header.sequence)) {
            require(header.sequence != 0 && accepted.insert(header.sequence).second);
            require(header.sequence > highest || highest - header.sequence < 64);
        }
        const QByteArray again = sealDatagram(header, QByteArrayView(bytes).sliced(kDatagramHeaderSize, header.length), linkKey());
        require(!verified || again == bytes);
    }
    return 0;
}
