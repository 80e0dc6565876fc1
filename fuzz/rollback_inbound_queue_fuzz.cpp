// Rollback datagrams through the session's received-datagram queue alone:
// the first byte picks the hook's buffer size; then each datagram is led by
// a big-endian u16 size and a byte that picks its epoch (bit 0: the
// session's, else off by one) and, every other step, hands the oldest one
// out. What comes out is exactly a queued datagram without its epoch, and the
// queue keeps its limits.
#include "fuzz_input.h"
#include "netplay/rollback/rollback_inbound_queue.h"

#include <QtEndian>

#include <cstdint>
#include <deque>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    constexpr quint64 epoch = 0x0102030405060708;
    const int capacity = 1 + data[0] * 33;
    FuzzInput input(data + 1, size - 1);
    RollbackInboundQueue queue;
    std::deque<QByteArray> expected;
    std::vector<char> buffer(static_cast<size_t>(capacity));
    for (int k = 0; k < 600; ++k) {
        const int length = input.byte() << 8 | input.byte();
        const quint8 mode = input.byte();
        QByteArray datagram(8, '\0');
        qToBigEndian(mode & 1 ? epoch : epoch + 1 + (mode >> 4), datagram.data());
        datagram.append(input.take(length));
        const bool queued = queue.push(epoch, quint32(mode), datagram);
        require(!queued || ((mode & 1) && datagram.size() > 8 && datagram.size() <= 8200));
        if (queued)
            expected.push_back(datagram);
        require(queue.size() <= RollbackInboundQueue::kCapacity && queue.bytes() <= RollbackInboundQueue::kByteLimit);
        if (mode & 2) {
            quint32 address = 0;
            const int taken = queue.pop(address, buffer.data(), capacity);
            if (expected.empty()) {
                require(taken == 0);
            } else {
                const QByteArray oldest = expected.front();
                expected.pop_front();
                require(taken == (oldest.size() - 8 <= capacity ? int(oldest.size() - 8) : -1));
                require(taken < 0 || QByteArray(buffer.data(), taken) == oldest.mid(8));
            }
        }
    }
    require(queue.size() == int(expected.size()));
    return 0;
}
