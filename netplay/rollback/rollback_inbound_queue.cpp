/*
 * Holds received datagrams in a ring until they are asked for: push checks a datagram and appends
 * it behind the newest, pop removes the oldest and copies out what follows its epoch. Head, count
 * and byte total change together, so a new entry's slot is head plus count, wrapped at the
 * capacity.
 */
#include "netplay/rollback/rollback_inbound_queue.h"

#include <QtEndian>

#include <cstring>

bool RollbackInboundQueue::push(quint64 epoch, quint32 address, const QByteArray& datagram)
{
    // A datagram of exactly 8 bytes is an epoch with nothing behind it; refusing it leaves pop's 0
    // to mean an empty queue.
    if (datagram.size() <= kEpochSize || datagram.size() > kMaxDatagram)
        return false;
    if (qFromBigEndian<quint64>(datagram.constData()) != epoch)
        return false;
    if (m_count == kCapacity || m_bytes + datagram.size() > kByteLimit)
        return false;
    m_entries[(m_head + m_count) % kCapacity] = Entry {address, datagram};
    ++m_count;
    m_bytes += datagram.size();
    return true;
}

int RollbackInboundQueue::pop(quint32& address, char* buffer, int capacity)
{
    if (m_count == 0)
        return 0;
    Entry& entry = m_entries[m_head];
    m_head = (m_head + 1) % kCapacity;
    --m_count;
    m_bytes -= entry.datagram.size();
    const qsizetype size = entry.datagram.size() - kEpochSize;
    int result = -1;
    if (capacity >= size) {
        address = entry.address;
        std::memcpy(buffer, entry.datagram.constData() + kEpochSize, size_t(size));
        result = int(size);
    }
    // Gives up the slot's reference to the bytes now instead of when the ring next reaches it.
    entry.datagram = QByteArray();
    return result;
}

void RollbackInboundQueue::clear()
{
    for (Entry& entry : m_entries)
        entry.datagram = QByteArray();
    m_head = 0;
    m_count = 0;
    m_bytes = 0;
}
