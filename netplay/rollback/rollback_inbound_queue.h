#pragma once

#include <QByteArray>

#include <array>

// Received rollback datagrams (a big-endian 64-bit epoch, then the library's
// bytes) waiting for the library's receive hook: at most 256 of them and
// 2 MiB together, each 9..8200 bytes. A fixed ring: queuing copies no bytes
// and allocates nothing.
class RollbackInboundQueue {
public:
    static constexpr int kCapacity = 256;
    static constexpr qint64 kByteLimit = 2097152;
    static constexpr qsizetype kEpochSize = 8;
    static constexpr qsizetype kMaxDatagram = kEpochSize + 8192;

    // False (nothing queued) for a datagram of another epoch or size, or
    // when the queue is full.
    bool push(quint64 epoch, quint32 address, const QByteArray& datagram);
    // Hands the oldest datagram's library bytes to the receive hook: their
    // size, 0 when the queue is empty, -1 when they do not fit capacity (the
    // datagram is dropped either way).
    int pop(quint32& address, char* buffer, int capacity);
    void clear();

    int size() const { return m_count; }
    qint64 bytes() const { return m_bytes; }

private:
    struct Entry {
        quint32 address = 0;
        QByteArray datagram;
    };

    std::array<Entry, kCapacity> m_entries;
    int m_head = 0;
    int m_count = 0;
    qint64 m_bytes = 0;
};
