// The arena of the rewind history's compressed states: blobs let go of at
// either end, the chunk kept for reuse and blobs larger than a chunk.
#include "session/rewind_blob_arena.h"

#include <gtest/gtest.h>

#include <deque>
#include <utility>

namespace {

QByteArray blobOf(int index, qsizetype size)
{
    return QByteArray(size, char('a' + index % 26));
}

TEST(RewindBlobArena, BlobsStayIntactAsTheOldestAndTheNewestGo)
{
    RewindBlobArena arena;
    std::deque<std::pair<QByteArray, RewindArenaSpan>> held;
    std::deque<int> indices;
    int next = 0;
    const auto push = [&](qsizetype size) {
        RewindArenaSpan span;
        const QByteArray stored = arena.append(blobOf(next, size), 1024, span);
        ASSERT_EQ(stored, blobOf(next, size));
        held.emplace_back(stored, span);
        indices.push_back(next++);
    };
    const auto check = [&] {
        for (size_t i = 0; i < held.size(); ++i)
            ASSERT_EQ(held[i].first, blobOf(indices[i], held[i].first.size())) << indices[i];
    };
    // Growing, then steady (the oldest goes for each new one), then
    // stepping back (the newest goes), with a blob over the chunk size.
    for (int i = 0; i < 40; ++i)
        push(100 + i % 7);
    check();
    for (int i = 0; i < 200; ++i) {
        push(i == 50 ? 5000 : 90 + i % 11);
        arena.release(held.front().second);
        held.pop_front();
        indices.pop_front();
        check();
    }
    EXPECT_LE(arena.chunkCount(), 7) << "emptied chunks were not let go of";
    for (int i = 0; i < 30; ++i) {
        arena.release(held.back().second);
        held.pop_back();
        indices.pop_back();
        push(120);
        arena.release(held.back().second);
        held.pop_back();
        indices.pop_back();
    }
    check();
    while (!held.empty()) {
        arena.release(held.back().second);
        held.pop_back();
    }
    EXPECT_EQ(arena.chunkCount(), 1);
}

TEST(RewindBlobArena, TheNewestBlobGivesItsRoomBack)
{
    RewindBlobArena arena;
    RewindArenaSpan first, second, third;
    const QByteArray a = arena.append("first", 64, first);
    arena.append("second", 64, second);
    arena.release(second);
    const QByteArray c = arena.append("third", 64, third);
    EXPECT_EQ(third.offset, second.offset);
    EXPECT_EQ(arena.chunkCount(), 1);
    EXPECT_EQ(a, QByteArray("first"));
    EXPECT_EQ(c, QByteArray("third"));
    arena.clear();
    EXPECT_EQ(arena.chunkCount(), 0);
}

} // namespace
