#include "session/rewind_blob_arena.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

QByteArray RewindBlobArena::append(QByteArrayView bytes, qsizetype chunkSize, RewindArenaSpan& span)
{
    const qsizetype size = bytes.size();
    m_chunkSize = chunkSize;
    if (m_chunks.empty() || m_chunks.back().capacity - m_chunks.back().used < size) {
        if (!startChunk(size, chunkSize))
            return QByteArray();
    }
    Chunk& chunk = m_chunks.back();
    char* const at = chunk.bytes.get() + chunk.used;
    std::memcpy(at, bytes.data(), size_t(size));
    span = RewindArenaSpan {m_firstSerial + m_chunks.size() - 1, chunk.used, size};
    chunk.used += size;
    ++chunk.live;
    return QByteArray::fromRawData(at, size);
}

// A spare serves when it is large enough; a chunk is never smaller than
// chunkSize, so that small blobs share it.
bool RewindBlobArena::startChunk(qsizetype size, qsizetype chunkSize)
{
    Chunk chunk;
    for (Chunk& spare : m_spares) {
        if (spare.bytes && spare.capacity >= size) {
            chunk = std::exchange(spare, Chunk {});
            break;
        }
    }
    if (!chunk.bytes) {
        const qsizetype capacity = std::max(size, chunkSize);
        chunk.bytes.reset(new (std::nothrow) char[size_t(capacity)]);
        if (!chunk.bytes)
            return false;
        chunk.capacity = capacity;
    }
    chunk.used = 0;
    chunk.live = 0;
    m_chunks.push_back(std::move(chunk));
    return true;
}

void RewindBlobArena::release(const RewindArenaSpan& span)
{
    if (span.chunk < m_firstSerial || span.chunk - m_firstSerial >= m_chunks.size())
        return;
    Chunk& chunk = m_chunks[size_t(span.chunk - m_firstSerial)];
    if (chunk.live == 0)
        return;
    --chunk.live;
    // The newest blob gives its room back.
    if (span.offset + span.size == chunk.used)
        chunk.used = span.offset;
    while (m_chunks.size() > 1 && m_chunks.front().live == 0) {
        recycle(m_chunks.front());
        m_chunks.erase(m_chunks.begin());
        ++m_firstSerial;
    }
    while (m_chunks.size() > 1 && m_chunks.back().live == 0) {
        recycle(m_chunks.back());
        m_chunks.pop_back();
    }
    if (m_chunks.size() == 1 && m_chunks.front().live == 0)
        m_chunks.front().used = 0;
}

// Chunks of the size in use stay while a spare place is free; a larger one
// made for a single big blob goes.
void RewindBlobArena::recycle(Chunk& chunk)
{
    if (chunk.capacity != m_chunkSize)
        return;
    for (Chunk& spare : m_spares) {
        if (!spare.bytes || spare.capacity != m_chunkSize) {
            spare = std::move(chunk);
            return;
        }
    }
}

void RewindBlobArena::clear()
{
    m_chunks.clear();
    m_spares = {};
    m_firstSerial = 0;
    m_chunkSize = 0;
}
