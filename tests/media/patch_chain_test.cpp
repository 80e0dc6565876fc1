/*
 * Applies chains of IPS and BPS patches to a small image in memory and compares the result, the
 * list of applied files and the error text. A test lays patch files in the games folder, the
 * patches folder or both, then calls run, which hands applyPatchChain a path for the game; the
 * game file itself is never created. What joins a chain, and in which order, follows from the
 * folder and the file names. The size tests use files with holes to reach the limits cheaply.
 */
#include "media/patch_chain.h"

#include "patch_fixtures.h"
#include "qt_printers.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Byte k is 5k + 1 cut to 8 bits, so neighbours differ and bytes copied from the wrong place show
// up.
QByteArray sampleImage(qsizetype size = 1024)
{
    QByteArray image(size, '\0');
    for (qsizetype k = 0; k < size; ++k)
        image[k] = char(k * 5 + 1);
    return image;
}

QByteArray settingByte(quint32 offset, char value)
{
    return IpsBuilder().record(offset, QByteArray(1, value)).end();
}

QByteArray withByte(QByteArray image, qsizetype offset, char value)
{
    image[offset] = value;
    return image;
}

struct ChainOutcome {
    bool ok = false;
    QByteArray image;
    QStringList applied;
    QString error;
};

// A game folder and a "patches" folder in a fresh temporary directory.
class PatchChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath("games"));
        ASSERT_TRUE(QDir(m_root.path()).mkpath("patches"));
    }

    QString gamesDir() const { return m_root.filePath("games"); }
    QString patchesDir() const { return m_root.filePath("patches"); }

    void putBeside(const QString& name, const QByteArray& bytes) const
    {
        ASSERT_TRUE(writeBytes(gamesDir() + '/' + name, bytes)) << name.toStdString();
    }

    void putInPatches(const QString& name, const QByteArray& bytes) const
    {
        ASSERT_TRUE(writeBytes(patchesDir() + '/' + name, bytes)) << name.toStdString();
    }

    // Sets the length without writing data, so the file reads as zeros. Opening it with WriteOnly
    // empties a file left by an earlier call with the same name.
    void putSparse(const QString& name, qint64 size) const
    {
        QFile file(gamesDir() + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size)) << name.toStdString();
    }

    ChainOutcome run(const QByteArray& image, const QString& gameFile = QStringLiteral("game.md"),
                     const QString& gameFileName = {}) const
    {
        ChainOutcome outcome;
        outcome.image = image;
        // Both outputs start as "stale", so a call that leaves them untouched fails the checks for
        // an empty list or text.
        outcome.applied = QStringList {"stale"};
        outcome.error = "stale";
        const QString name = gameFileName.isEmpty() ? gameFile : gameFileName;
        outcome.ok = applyPatchChain(&outcome.image, gamesDir() + '/' + gameFile, name, patchesDir(),
                                     &outcome.applied, &outcome.error);
        return outcome;
    }

private:
    QTemporaryDir m_root;
};

TEST_F(PatchChainTest, NoPatchesLeavesTheImageAlone)
{
    putBeside("other.ips", settingByte(0, 'X'));
    // The base name is "game", without the suffix, so a patch named after the full file name does
    // not match.
    putBeside("game.md.ips", settingByte(0, 'X'));
    const ChainOutcome outcome = run(sampleImage());
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.image, sampleImage());
    EXPECT_TRUE(outcome.applied.isEmpty());
    EXPECT_EQ(outcome.error, "");
}

TEST_F(PatchChainTest, BpsWinsOverIpsOfTheSameStep)
{
    const QByteArray image = sampleImage();
    const QByteArray target = withByte(image, 0, 'B');
    putBeside("game.ips", settingByte(0, 'I'));
    putBeside("game.bps", BpsBuilder(1024, 1024).targetRead("B").sourceRead(1023).finish(image, target));
    const ChainOutcome outcome = run(image);
    EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(outcome.applied, QStringList {"game.bps"});
    EXPECT_EQ(outcome.image, target);
}

TEST_F(PatchChainTest, StepsApplyInOrderEachToThePreviousResult)
{
    const QByteArray image = sampleImage();
    const QByteArray afterStep0 = withByte(image, 0, 'a');
    const QByteArray afterStep1 = withByte(afterStep0, 1, 'b');
    const QByteArray afterStep2 = withByte(afterStep1, 2, 'c');
    putBeside("game.ips", settingByte(0, 'a'));
    putBeside("Game.1.IPS", settingByte(1, 'b'));
    // Built against the result of steps 0 and 1. Its source CRC-32 does not fit the original
    // image, so success shows that the steps ran in order. The three commands cover 2 + 1 + 1021 =
    // 1024 bytes.
    putBeside("game.02.bps",
              BpsBuilder(1024, 1024).sourceRead(2).targetRead("c").sourceRead(1021).finish(afterStep1, afterStep2));
    putBeside("GAME.3.ips", settingByte(3, 'd'));
    // The next three names are not a base name, an optional number and a patch suffix, so they are
    // passed over without an error; byte 9 would become 'X' if one were applied.
    putBeside("game.beta.ips", settingByte(9, 'X'));
    putBeside("game.1.2.ips", settingByte(9, 'X'));
    putBeside("game.4.ips.txt", settingByte(9, 'X'));
    const ChainOutcome outcome = run(image);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(outcome.applied, (QStringList {"game.ips", "Game.1.IPS", "game.02.bps", "GAME.3.ips"}));
    EXPECT_EQ(outcome.image, withByte(afterStep2, 3, 'd'));
}

TEST_F(PatchChainTest, PatchesBesideTheGameHideThePatchesFolder)
{
    putInPatches("game.ips", settingByte(0, 'P'));
    putInPatches("game.1.ips", settingByte(1, 'P'));
    ChainOutcome outcome = run(sampleImage());
    EXPECT_EQ(outcome.applied, (QStringList {"game.ips", "game.1.ips"}));

    // One patch beside the game is enough to shut out the whole patches folder: step 1 from there
    // is not added to the chain.
    putBeside("game.ips", settingByte(0, 'G'));
    outcome = run(sampleImage());
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.applied, QStringList {"game.ips"});
    EXPECT_EQ(outcome.image, withByte(sampleImage(), 0, 'G'));
}

TEST_F(PatchChainTest, ArchiveEntryTakesItsBaseNameAndTheArchiveFolder)
{
    putBeside("Game.ips", settingByte(0, 'Z'));
    putBeside("collection.ips", settingByte(0, 'C'));
    // The base name comes from the entry, roms/Game.md, and the folder from the archive path. The
    // patch named after the archive, collection.ips, must stay unused.
    const ChainOutcome outcome = run(sampleImage(), "collection.zip", "roms/Game.md");
    EXPECT_EQ(outcome.applied, QStringList {"Game.ips"});
    EXPECT_EQ(outcome.image, withByte(sampleImage(), 0, 'Z'));
}

TEST_F(PatchChainTest, ThirtyTwoNumberedStepsAreAccepted)
{
    QByteArray expected = sampleImage();
    // No unnumbered patch is written here, so this also shows that a chain may start at step 1.
    for (int step = 1; step <= 32; ++step) {
        putBeside(QStringLiteral("game.%1.ips").arg(step), settingByte(quint32(step), char('A' + step % 26)));
        expected[step] = char('A' + step % 26);
    }
    const ChainOutcome outcome = run(sampleImage());
    EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(outcome.applied.size(), 32);
    EXPECT_EQ(outcome.image, expected);
}

TEST_F(PatchChainTest, BadChainsFailAndLeaveTheImageAlone)
{
    struct Case {
        QStringList files;
        const char* error;
    };
    // One unnumbered patch and 32 numbered ones make 33 files, one over the limit, though each
    // number is valid by itself.
    QStringList overlong {"game.ips"};
    for (int step = 1; step <= 32; ++step)
        overlong.append(QStringLiteral("game.%1.bps").arg(step));
    // Two files of one step are named in sorted order, game.01.ips before game.1.ips, whatever
    // order they were created in. GAME.IPS and game.ips can exist together only on a
    // case-sensitive file system. The number of twenty nines does not fit in 64 bits and must be
    // refused, not wrapped.
    const Case cases[] = {
        {{"game.2.ips"}, "The ROM patch chain is missing step 1."},
        {{"game.1.ips", "game.3.bps"}, "The ROM patch chain is missing step 2."},
        {{"game.0.ips"}, "Invalid ROM patch number in game.0.ips."},
        {{"game.33.ips"}, "Invalid ROM patch number in game.33.ips."},
        {{"game.99999999999999999999.bps"}, "Invalid ROM patch number in game.99999999999999999999.bps."},
        {{"game.1.ips", "game.01.ips"}, "ROM patches game.01.ips and game.1.ips match the same step."},
        {{"game.ips", "GAME.IPS"}, "ROM patches GAME.IPS and game.ips match the same step."},
        {overlong, "The ROM patch chain contains more than 32 patches."},
    };
    for (const Case& c : cases) {
        // Starts each case from an empty folder, so files of the case before cannot join the
        // chain.
        QDir(gamesDir()).removeRecursively();
        QDir().mkpath(gamesDir());
        for (const QString& file : c.files)
            putBeside(file, settingByte(0, 'X'));
        const ChainOutcome outcome = run(sampleImage());
        EXPECT_FALSE(outcome.ok) << c.error;
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.image, sampleImage()) << c.error;
        EXPECT_TRUE(outcome.applied.isEmpty()) << c.error;
    }
}

TEST_F(PatchChainTest, FailedStepLeavesTheImageAlone)
{
    const QByteArray image = sampleImage();
    putBeside("game.1.ips", settingByte(0, 'a'));
    // Made against the original image, not against the result of step 1.
    putBeside("game.2.bps", BpsBuilder(1024, 1024).sourceRead(1024).finish(image, image));
    ChainOutcome outcome = run(image);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "Could not apply ROM patch game.2.bps. The BPS patch does not match the source ROM.");
    // Step 1 succeeds before step 2 fails, yet neither the caller's image nor the applied list may
    // show it.
    EXPECT_EQ(outcome.image, image);
    EXPECT_TRUE(outcome.applied.isEmpty());

    // Has to go first, because a BPS file wins over the IPS file of the same step.
    QFile::remove(gamesDir() + "/game.2.bps");
    putBeside("game.2.ips", "PATCH\x00\x00");
    outcome = run(image);
    EXPECT_EQ(outcome.error, "Could not apply ROM patch game.2.ips. The IPS patch is malformed or incomplete.");
    EXPECT_EQ(outcome.image, image);
}

TEST_F(PatchChainTest, PatchFileOverTheLimitIsNotRead)
{
    // 268435456 bytes, or 256 MiB, is the largest file still read; its zeros then match no patch
    // format. One byte more is refused for its size.
    putSparse("game.ips", 268435456);
    EXPECT_EQ(run(sampleImage()).error, "Could not apply ROM patch game.ips. Unrecognized ROM patch format.");
    putSparse("game.ips", 268435457);
    EXPECT_EQ(run(sampleImage()).error, "Could not read ROM patch game.ips. The ROM patch is too large.");
}

// An identity BPS patch whose metadata of the given size is a hole in the
// file, so a large patch costs no disk.
void writeSparseIdentityBps(const QString& path, const QByteArray& image, qint64 metadataSize)
{
    const quint64 size = quint64(image.size());
    const QByteArray beforeHole = "BPS1" + BpsBuilder::encodeNumber(size) + BpsBuilder::encodeNumber(size)
        + BpsBuilder::encodeNumber(quint64(metadataSize));
    QByteArray afterHole = BpsBuilder::encodeCommand(size, 0);
    appendLe32(&afterHole, crc32Of(image));
    appendLe32(&afterHole, crc32Of(image));
    // The patch CRC-32 covers every byte before it, so it runs on through the start, the zeros of
    // the hole and the tail with the two image checksums, and is appended last. The hole is fed in
    // blocks of 1 MiB, which makes 200 rounds for 200 MiB.
    quint32 crc = crc32Of(beforeHole);
    const QByteArray zeros(1 << 20, '\0');
    for (qint64 left = metadataSize; left > 0; left -= zeros.size()) {
        const qint64 count = std::min<qint64>(left, zeros.size());
        crc = quint32(crc32_z(crc, reinterpret_cast<const Bytef*>(zeros.constData()), size_t(count)));
    }
    crc = quint32(crc32_z(crc, reinterpret_cast<const Bytef*>(afterHole.constData()), size_t(afterHole.size())));
    appendLe32(&afterHole, crc);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(beforeHole), beforeHole.size());
    ASSERT_TRUE(file.seek(beforeHole.size() + metadataSize));
    ASSERT_EQ(file.write(afterHole), afterHole.size());
}

TEST_F(PatchChainTest, ChainOverTheBudgetStopsBeforeReading)
{
    const QByteArray image = sampleImage();
    const qint64 patchSize = 200 * 1024 * 1024;
    writeSparseIdentityBps(gamesDir() + "/game.1.bps", image, patchSize);
    writeSparseIdentityBps(gamesDir() + "/game.2.bps", image, patchSize);
    // The budget of 512 MiB counts whole files, so the bytes around the metadata are taken off
    // too. Just under 112 MiB are left, well below the 256 MiB allowed for one file, so it is the
    // chain limit that refuses step 3.
    const qint64 left = 536870912 - 2 * QFileInfo(gamesDir() + "/game.1.bps").size();
    putSparse("game.3.ips", left + 1);
    EXPECT_EQ(run(image).error, "Could not read ROM patch game.3.ips. The ROM patch chain is too large.");
    putSparse("game.3.ips", left);
    EXPECT_EQ(run(image).error, "Could not apply ROM patch game.3.ips. Unrecognized ROM patch format.");
}

TEST(FindPatchChain, EmptyFolderOrBaseNameGivesAnEmptyChain)
{
    // The stale entry shows that the list is cleared even with nothing to search. An empty folder
    // name, an empty base name and a missing folder all count as success.
    QFileInfoList chain {QFileInfo("stale")};
    QString error;
    EXPECT_TRUE(findPatchChain({}, QStringLiteral("game"), &chain, &error));
    EXPECT_TRUE(chain.isEmpty());
    chain = {QFileInfo("stale")};
    EXPECT_TRUE(findPatchChain(QDir::tempPath(), {}, &chain, &error));
    EXPECT_TRUE(chain.isEmpty());
    EXPECT_TRUE(findPatchChain(QStringLiteral("/nonexistent/patches"), QStringLiteral("game"), &chain, &error));
    EXPECT_TRUE(chain.isEmpty());
}

} // namespace
