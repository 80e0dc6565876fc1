// The queue of received rollback datagrams the library's receive hook reads.
#include "netplay/rollback/rollback_inbound_queue.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {

constexpr quint64 kEpoch = 0x0102030405060708;

QByteArray datagram(quint64 epoch, qsizetype payload, char fill = 'x')
{
    QByteArray bytes(8, '\0');
    qToBigEndian(epoch, bytes.data());
    return bytes + QByteArray(payload, fill);
}

TEST(RollbackInboundQueue, DropsWhatTheLibraryCannotUse)
{
    struct Case {
        const char* name;
        QByteArray datagram;
        bool queued;
    };
    const Case cases[] = {
        {"8 bytes", datagram(kEpoch, 0), false},
        {"epoch + 1", datagram(kEpoch + 1, 4), false},
        {"epoch - 1", datagram(kEpoch - 1, 4), false},
        {"8201 bytes", datagram(kEpoch, 8193), false},
        {"9 bytes", datagram(kEpoch, 1), true},
        {"8200 bytes", datagram(kEpoch, 8192), true},
    };
    for (const Case& item : cases) {
        RollbackInboundQueue queue;
        EXPECT_EQ(queue.push(kEpoch, 0x0A010002, item.datagram), item.queued) << item.name;
        EXPECT_EQ(queue.size(), item.queued ? 1 : 0) << item.name;
    }
}

TEST(RollbackInboundQueue, HoldsAt256DatagramsAndTwoMebibytes)
{
    RollbackInboundQueue queue;
    for (int k = 0; k < 256; ++k)
        ASSERT_TRUE(queue.push(kEpoch, 1, datagram(kEpoch, 4)));
    EXPECT_FALSE(queue.push(kEpoch, 1, datagram(kEpoch, 4)));
    quint32 address = 0;
    char buffer[16];
    EXPECT_EQ(queue.pop(address, buffer, sizeof buffer), 4);
    EXPECT_TRUE(queue.push(kEpoch, 1, datagram(kEpoch, 4)));

    RollbackInboundQueue bytes;
    const QByteArray large = datagram(kEpoch, 8192);
    int taken = 0;
    while (bytes.push(kEpoch, 1, large))
        ++taken;
    EXPECT_EQ(taken, int(2097152 / large.size()));
    EXPECT_LE(bytes.bytes(), 2097152);
    const qint64 room = 2097152 - bytes.bytes();
    EXPECT_TRUE(bytes.push(kEpoch, 1, datagram(kEpoch, room - 8)));
    EXPECT_EQ(bytes.bytes(), 2097152);
    EXPECT_FALSE(bytes.push(kEpoch, 1, datagram(kEpoch, 1)));
}

TEST(RollbackInboundQueue, HandsOutOldestFirstWithoutTheEpoch)
{
    RollbackInboundQueue queue;
    ASSERT_TRUE(queue.push(kEpoch, 0x0A010002, datagram(kEpoch, 40, 'a')));
    ASSERT_TRUE(queue.push(kEpoch, 0x0A010003, datagram(kEpoch, 3, 'b')));
    quint32 address = 0;
    char buffer[32] {};
    // Too large for the buffer: dropped, and the next one comes.
    EXPECT_EQ(queue.pop(address, buffer, 39), -1);
    EXPECT_EQ(queue.pop(address, buffer, 3), 3);
    EXPECT_EQ(address, 0x0A010003u);
    EXPECT_EQ(QByteArray(buffer, 3), "bbb");
    EXPECT_EQ(queue.pop(address, buffer, 32), 0);
    EXPECT_EQ(queue.bytes(), 0);
}

} // namespace
