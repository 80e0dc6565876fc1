// The progress blob's bytes, its refusals, and progress restored from a
// state: a hit count saved midway goes on from where it was.

#include "achievements/achievement_progress_blob.h"
#include "achievements/achievements_runtime.h"
#include "achievements/memory_token_store.h"
#include "achievements/service_answers.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <array>
#include <deque>

namespace {

// 32 bytes each, which the layout relies on: 8 bytes of mark and these two put the length field at
// offset 72.
const QByteArray kGame(32, 'g');
const QByteArray kUser(32, 'u');

TEST(ProgressBlob, FramesWithLittleEndianLengthAndDigest)
{
    QByteArray blob = AchievementProgressBlob::frame(kGame, kUser, 300);
    // Progress is written between frame() and seal(), because the digest covers it; a change after
    // sealing would make the blob fail its check.
    AchievementProgressBlob::progress(blob)[0] = 7;
    AchievementProgressBlob::seal(blob, true);
    // 8 of mark, 32 + 32 of game and user, 4 of length, 300 of progress and 32 of digest make 408.
    ASSERT_EQ(blob.size(), 408);
    EXPECT_EQ(blob.first(8), QByteArray("VCACT001"));
    // 300 is 0x012c, so the low byte 2c comes first.
    EXPECT_EQ(blob.mid(72, 4), QByteArray::fromHex("2c010000"));
    // The digest covers everything before itself: 408 - 32 = 376 bytes.
    EXPECT_EQ(blob.last(32), QCryptographicHash::hash(blob.first(376), QCryptographicHash::Sha256));

    QByteArrayView progress;
    ASSERT_TRUE(AchievementProgressBlob::open(blob, kGame, kUser, false, &progress));
    EXPECT_EQ(progress.size(), 300);
    EXPECT_EQ(progress[0], 7);
}

TEST(ProgressBlob, RefusesBlobsOfOthersAndDamagedOnes)
{
    // Without progress a blob is 108 bytes, the shortest whole one, so the case of 107 bytes is
    // just one short.
    QByteArray good = AchievementProgressBlob::frame(kGame, kUser, 0);
    AchievementProgressBlob::seal(good, true);
    QByteArray flipped = good;
    // Changes one bit of the digest and nothing else, so only the digest check can refuse this
    // blob.
    flipped[flipped.size() - 1] = char(flipped.back() ^ 1);
    QByteArray undigested = good;
    AchievementProgressBlob::seal(undigested, false);
    // One byte more than the length field accounts for.
    QByteArray longer = good + 'x';

    struct Case {
        const char* name;
        QByteArray blob;
        QByteArray game;
        QByteArray user;
        bool trusted;
        bool accepted;
    };
    // A trusted blob skips the digest check alone. The cases with a wrong user, game or size are
    // marked trusted so that their refusal cannot come from the digest.
    const Case cases[] = {
        {"n = 0 is whole", good, kGame, kUser, false, true},
        {"another user", good, kGame, QByteArray(32, 'v'), true, false},
        {"another game", good, QByteArray(32, 'h'), kUser, true, false},
        {"107 bytes", good.first(107), kGame, kUser, true, false},
        {"empty", QByteArray(), kGame, kUser, true, false},
        {"length differs", longer, kGame, kUser, true, false},
        {"flipped trailer, checked", flipped, kGame, kUser, false, false},
        {"flipped trailer, trusted", flipped, kGame, kUser, true, true},
        {"zero trailer, checked", undigested, kGame, kUser, false, false},
        {"zero trailer, trusted", undigested, kGame, kUser, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AchievementProgressBlob::open(c.blob, c.game, c.user, c.trusted, nullptr), c.accepted) << c.name;
}

class ProgressRuntimeTest : public ::testing::Test {
protected:
    ProgressRuntimeTest()
    {
        game.hash = QStringLiteral("0123456789abcdef0123456789abcdef");
        startRuntime();
    }

    void startRuntime()
    {
        // The old runtime goes first, so that anything it still sends or reports while shutting
        // down is cleared with the rest. Directory and token store are kept, which makes this a
        // restart over the same data.
        runtime.reset();
        requests.clear();
        unlocks.clear();
        AchievementsCallbacks callbacks;
        callbacks.readMemory = [this](quint32 address, quint8* buffer, quint32 size) -> quint32 {
            quint32 copied = 0;
            // Copies only what lies inside the 256 bytes and returns that count: 4 bytes asked for
            // at 0xFE give 2, and an address beyond the end gives 0.
            for (; copied < size && address + copied < memory.size(); ++copied)
                buffer[copied] = memory[address + copied];
            return copied;
        };
        callbacks.httpRequest = [this](const AchievementHttpRequest& request) { requests.push_back(request); };
        callbacks.notice = [this](const AchievementNotice& notice) {
            if (notice.kind == AchievementNotice::AchievementUnlocked)
                unlocks.append(notice.title);
        };
        runtime = std::make_unique<AchievementsRuntime>(directory.path(), std::move(callbacks), AchievementServer(),
                                                        [] { return qint64(1000); }, tokens);
    }

    void serve()
    {
        while (!requests.empty()) {
            // Copied and removed before it is answered, since completeRequest() may queue
            // follow-up calls. The loop goes on until those are answered too.
            const AchievementHttpRequest request = requests.front();
            requests.pop_front();
            runtime->completeRequest(request.requestId, 200, serviceAnswer(request.postData, game));
        }
    }

    void logInAndLoad()
    {
        runtime->setEnabled(true, false);
        runtime->login(QStringLiteral("u"), QStringLiteral("p"));
        // The login must be answered before the game is loaded, as loading needs the session.
        serve();
        runtime->loadGame(game.hash, 1);
        serve();
        // One frame on zeroed memory starts every condition from false. It also clears the 7 left
        // by an earlier run in the same test.
        memory.fill(0);
        runtime->doFrame();
    }

    // Frames until "Hold" (seven held for 300 frames) unlocks, or -1.
    int holdFrames(int limit)
    {
        for (int frame = 1; frame <= limit; ++frame) {
            runtime->doFrame();
            serve();
            if (unlocks.contains(QStringLiteral("Hold")))
                return frame;
        }
        return -1;
    }

    QTemporaryDir directory;
    ServiceGame game;
    std::array<quint8, 0x100> memory {};
    std::deque<AchievementHttpRequest> requests;
    QStringList unlocks;
    std::shared_ptr<MemoryTokenStore> tokens = std::make_shared<MemoryTokenStore>();
    // Declared last and so destroyed first, while the memory, lists and directory that it and its
    // callbacks use still exist.
    std::unique_ptr<AchievementsRuntime> runtime;
};

TEST_F(ProgressRuntimeTest, StateSavedMidHitCountUnlocksAtTheOriginalFrame)
{
    EXPECT_TRUE(runtime->saveProgress(true).isEmpty()) << "nothing to save while off";
    logInAndLoad();
    memory[0x12] = 7;
    for (int i = 0; i < 100; ++i)
        runtime->doFrame();
    const QByteArray saved = runtime->saveProgress(true);
    ASSERT_GT(saved.size(), AchievementProgressBlob::kFrameSize);
    const int original = holdFrames(400);
    // 100 of the 300 frames are already counted, so about 200 remain. The window also excludes the
    // -1 of a run that never unlocked.
    ASSERT_GT(original, 150);
    ASSERT_LT(original, 250);

    startRuntime();
    logInAndLoad();
    memory[0x12] = 7;
    runtime->restoreProgress(saved, false);
    // With the count lost, the unlock would take about 300 frames, still within the limit of 400,
    // so only a restored count gives the same number.
    EXPECT_EQ(holdFrames(400), original);
}

TEST_F(ProgressRuntimeTest, RefusedBlobResetsTheConditions)
{
    logInAndLoad();
    QByteArray blob = runtime->saveProgress(true);
    // Flips a bit in the digest at the blob's end; the progress itself is intact.
    blob[blob.size() - 1] = char(blob.back() ^ 1);
    runtime->restoreProgress(blob, false);
    // The message says that condition progress was reset because the state does not match, so the
    // refusal is shown to the user.
    EXPECT_EQ(runtime->state().statusMessage,
              QStringLiteral("Прогресс условий достижений сброшен: состояние не совпадает"));
}

} // namespace
