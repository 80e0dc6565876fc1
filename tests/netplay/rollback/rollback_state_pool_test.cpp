// The state pool the library's saves fill: its budget, its ten slots and the
// host's rewind previews, through the save and free callbacks on the
// stand-in console.
#include "netplay/rollback/rollback_callbacks.h"
#include "netplay/rollback/rollback_session.h"
#include "netplay/rollback/rollback_state_pool.h"

#include "rollback_console.h"
#include "rollback_session_access.h"

#include <stdexcept>
#include <string>

namespace {

// Exercises the state pool directly through store, release and keepImages, then through
// RollbackCallbacks with a session made current by a scope object. Refusals are thrown as
// std::runtime_error, and failureOf turns them into text, empty when the step passed, so tests
// compare strings. States and preview images count against one budget, while the number of states
// is limited separately. The callback tests look into the session's pool through
// RollbackSessionTestAccess.
std::string failureOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

TEST(RollbackStatePool, KeepsTenStatesWithinTheBudget)
{
    RollbackStatePool pool;
    // Nine states of 7 MiB make 63 MiB and fit; a tenth would make 70 MiB. A slot is still free
    // then, so it is the budget that refuses.
    const QByteArray seven(7 * 1048576, 's');
    for (int frame = 0; frame < 9; ++frame)
        pool.store(seven, frame);
    EXPECT_EQ(failureOf([&] { pool.store(seven, 9); }), "RBK rollback state exceeds memory budget");
    EXPECT_EQ(pool.bytes(), 9 * seven.size());
    // An empty state is refused with the same text, although it would add no bytes.
    EXPECT_EQ(failureOf([&] { pool.store(QByteArray(), 9); }), "RBK rollback state exceeds memory budget");

    RollbackStatePool small;
    // Ten states of 64 bytes take only 640 bytes, so here the slots run out long before the
    // budget.
    const QByteArray state(64, 's');
    for (int frame = 0; frame < 10; ++frame)
        small.store(state, frame);
    EXPECT_EQ(failureOf([&] { small.store(state, 10); }), "RBK state pool exhausted");
    EXPECT_EQ(small.bytes(), 640);
    // Each slot holds bytes of its own, though all came from one array.
    EXPECT_NE(small.entries()[0].state.constData(), small.entries()[1].state.constData());
    // Freeing what no slot holds changes nothing; freeing a slot makes room.
    small.release(state.constData());
    EXPECT_EQ(small.bytes(), 640);
    // A slot is found by the address of its bytes, which is why the pointer must come from the
    // pool's own copy. 640 - 64 leaves 576.
    small.release(small.entries()[3].state.constData());
    EXPECT_EQ(small.bytes(), 576);
    EXPECT_EQ(small.store(state, 10).frame, 10);
    // The freed slot is the one reused, and withFrame returns a pointer to the entry itself.
    EXPECT_EQ(&small.entries()[3], small.withFrame(10));
}

TEST(RollbackStatePool, PreviewsShareTheBudget)
{
    RollbackStatePool pool;
    StatePoolSlot& slot = pool.store(QByteArray(60 * 1048576, 's'), 1);
    const QImage large(1024, 1024, QImage::Format_ARGB32); // 4 MiB
    // The two images are judged together: 60 MiB + 4 MiB fits exactly, but the second image adds 4
    // bytes. Neither is kept after the refusal.
    EXPECT_EQ(failureOf([&] { pool.keepImages(slot, large, QImage(1, 1, QImage::Format_ARGB32)); }),
              "RBK rewind preview exceeds memory budget");
    EXPECT_FALSE(slot.hasPreview);
    // A null second image costs nothing, so the total lands on 64 MiB and is accepted.
    pool.keepImages(slot, large, QImage());
    EXPECT_EQ(pool.bytes(), 64 * 1048576);
    pool.clearPreviews();
    EXPECT_EQ(pool.bytes(), 60 * 1048576);
    EXPECT_TRUE(slot.image.isNull());
}

class RollbackSaveTest : public RollbackConsoleTest {
protected:
    // One save through the library's callback; the error text, or empty.
    std::string save(RollbackSession& session, int frame)
    {
        // The callback takes no session argument, so the session must be made current for the
        // length of the call.
        CurrentRollbackSessionScope scope(&session);
        uint8_t* buffer = nullptr;
        int length = 0;
        // Starts at -1 so that the 0 expected below proves the callback wrote it.
        int checksum = -1;
        const std::string failure = failureOf([&] { RollbackCallbacks::saveGameState(&buffer, &length, &checksum, frame); });
        if (failure.empty()) {
            EXPECT_NE(buffer, nullptr);
            EXPECT_GT(length, 0);
            EXPECT_EQ(checksum, 0);
        }
        return failure;
    }

};

TEST_F(RollbackSaveTest, LargeStatesExhaustTheBudgetAndAnEleventhSaveThePool)
{
    // 7340032 is 7 MiB. The padding comes on top of the console's own state, so each save is
    // somewhat larger.
    ASSERT_GT(module.control("state_padding=7340032"), 0);
    const auto session = RollbackSession::create();
    RollbackSessionTestAccess::bind(*session, host, 0);
    std::string failure;
    int saved = 0;
    // The counter is both the next frame number and the number of saves that passed. The bound of
    // 12, above the ten slots, ends the loop should nothing be refused.
    while ((failure = save(*session, saved)).empty() && saved < 12)
        ++saved;
    EXPECT_EQ(failure, "RBK rollback state exceeds memory budget");
    const qint64 stateSize = RollbackSessionTestAccess::pool(*session).withFrame(0)->state.size();
    EXPECT_GT(stateSize, 7340032);
    // Integer division gives the number of whole states that fit.
    EXPECT_EQ(saved, int(RollbackStatePool::kBudget / stateSize));
    EXPECT_EQ(RollbackSessionTestAccess::pool(*session).bytes(), saved * stateSize);

    ASSERT_GT(module.control("state_padding=0"), 0);
    const auto small = RollbackSession::create();
    RollbackSessionTestAccess::bind(*small, host, 0);
    for (int frame = 0; frame < 10; ++frame)
        ASSERT_EQ(save(*small, frame), "") << frame;
    EXPECT_EQ(save(*small, 10), "RBK state pool exhausted");
    // The library frees a slot before it saves again.
    {
        CurrentRollbackSessionScope scope(small.get());
        // The callback takes a mutable pointer, hence the cast; the address tells which slot to
        // free.
        RollbackCallbacks::freeBuffer(const_cast<char*>(RollbackSessionTestAccess::pool(*small).withFrame(0)->state.constData()));
    }
    EXPECT_EQ(save(*small, 10), "");
}

TEST_F(RollbackSaveTest, OnlyTheHostKeepsPreviewsAndTheNextFrameInheritsThem)
{
    // Id 0 is the host and 7 a guest; both go through the same saves, and only the preview
    // expectations differ.
    for (const quint64 localId : {quint64(0), quint64(7)}) {
        const auto session = RollbackSession::create();
        RollbackSessionTestAccess::bind(*session, host, localId);
        session->setRewindCapture(true); // capture starts at frame 0
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_EQ(save(*session, frame), "");
        const RollbackStatePool& pool = RollbackSessionTestAccess::pool(*session);
        // From here to the end of the loop body this flag hides the fixture's host, which bind
        // needed above.
        const bool host = localId == 0;
        // Even the host has no preview for frame 0. Frame 1 gets an image of its own, and frame 2
        // is marked as inheriting it and holds none itself.
        EXPECT_FALSE(pool.withFrame(0)->hasPreview) << localId;
        EXPECT_EQ(pool.withFrame(1)->hasPreview, host) << localId;
        EXPECT_EQ(!pool.withFrame(1)->image.isNull(), host) << localId;
        EXPECT_FALSE(pool.withFrame(1)->imagesInherited) << localId;
        EXPECT_EQ(pool.withFrame(2)->hasPreview, host) << localId;
        EXPECT_EQ(pool.withFrame(2)->imagesInherited, host) << localId;
        EXPECT_TRUE(pool.withFrame(2)->image.isNull()) << localId;
        const qint64 states = pool.withFrame(0)->state.size() * 3;
        // The image is counted once, for frame 1; the inherited preview adds no bytes.
        EXPECT_EQ(pool.bytes(), states + (host ? pool.withFrame(1)->image.sizeInBytes() : 0)) << localId;
        // Switching capture off drops the previews and keeps the states.
        session->setRewindCapture(false);
        EXPECT_EQ(pool.bytes(), states);
        EXPECT_FALSE(pool.withFrame(2)->hasPreview);
    }
}

} // namespace
