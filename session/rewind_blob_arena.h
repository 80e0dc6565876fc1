#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <memory>
#include <vector>

// Where one blob lies in a RewindBlobArena.
struct RewindArenaSpan {
    quint64 chunk = 0;
    qsizetype offset = 0;
    qsizetype size = 0;
};

// The bytes of the rewind history's compressed states, kept in large chunks
// one after the other instead of an allocation each. Blobs are let go of at
// either end only, oldest first or newest first, as the history evicts and
// steps back; chunks emptied are kept for the next ones needed,
// so that a history that takes in as much as it evicts allocates nothing.
// Beyond its blobs the arena holds at most the unused ends of its first and
// last chunks and two spare chunks.
// Emulation thread only.
class RewindBlobArena {
public:
    // Copies the bytes to the back, in a chunk of chunkSize bytes (or of
    // their own size when larger). The array refers to the arena's bytes
    // (it owns nothing) and stays valid until the span is released or the
    // arena cleared; null when the memory was not available.
    QByteArray append(QByteArrayView bytes, qsizetype chunkSize, RewindArenaSpan& span);
    // The span must be the oldest or the newest one held.
    void release(const RewindArenaSpan& span);
    void clear();

    qsizetype chunkCount() const { return qsizetype(m_chunks.size()); }

private:
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        qsizetype capacity = 0;
        qsizetype used = 0;
        qsizetype live = 0;
    };

    bool startChunk(qsizetype size, qsizetype chunkSize);
    void recycle(Chunk& chunk);

    // Few enough to shift on the erase at the front; the vector keeps its
    // capacity.
    std::vector<Chunk> m_chunks;
    // The serial of m_chunks.front().
    quint64 m_firstSerial = 0;
    qsizetype m_chunkSize = 0;
    // Two, as the front may empty twice before the back fills again.
    std::array<Chunk, 2> m_spares;
};
