/*
 * Pins down the movie file and checkpoint formats byte by byte, along with the rules for saving
 * and loading them. Tapes are built run by run, saved into a temporary folder and loaded back, or
 * their bytes are damaged and the exact error is compared. A file is a 60-byte header, the
 * description, the start state, an optional continuation state, the runs and a SHA-256 digest of
 * all that precedes it, hence the constant 92 in the sizes. Damage meant to get past the digest
 * check needs redigest() after the change.
 */
#include "movie_tape_fixture.h"

#include "recording/movie_file.h"
#include "support/file_bytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>

namespace {

class MovieFileTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    // ASSERT_TRUE needs a function returning void, which is why helpers that return a tape append
    // through this one.
    static void append(MovieTape& tape, const MovieInput& input, quint64 count = 1)
    {
        QString error;
        ASSERT_TRUE(tape.appendRun(input, count, error)) << error.toStdString();
    }

    // Neighbouring frames always differ, so no two of them share a run: the tape has as many runs
    // as frames, which makes the file size predictable.
    static MovieTape alternatingTape(int frames)
    {
        MovieTape tape = freshTape();
        for (int i = 0; i < frames; ++i)
            append(tape, padInput(quint16(i & 1 ? 0x10 : 0x20)));
        return tape;
    }

    QString saved(const MovieTape& tape, const char* name)
    {
        QString error;
        EXPECT_TRUE(tape.save(path(name), error)) << error.toStdString();
        return path(name);
    }

    // Loads into an empty tape, which a refused load must leave empty.
    static QString loadError(const QString& file)
    {
        MovieTape tape;
        QString error;
        EXPECT_FALSE(tape.load(file, error));
        EXPECT_TRUE(tape.isEmpty());
        return error;
    }

    // The digest is the last 32 bytes and covers everything before them, so the old one must be
    // cut off before hashing.
    static void redigest(QByteArray& bytes)
    {
        bytes.chop(32);
        bytes.append(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    }

    static void expectEqualTapes(const MovieTape& a, const MovieTape& b)
    {
        EXPECT_EQ(a.uuid, b.uuid);
        EXPECT_EQ(a.startDigest, b.startDigest);
        EXPECT_EQ(a.descriptionJson, b.descriptionJson);
        EXPECT_EQ(a.startState, b.startState);
        EXPECT_EQ(a.continuationState, b.continuationState);
        EXPECT_EQ(a.continuationFrame, b.continuationFrame);
        EXPECT_EQ(a.frameCount, b.frameCount);
        EXPECT_EQ(a.extendedInput, b.extendedInput);
        // Stops here on a difference, as the loop below indexes both lists by the length of the
        // first.
        ASSERT_EQ(a.runs.size(), b.runs.size());
        for (size_t i = 0; i < a.runs.size(); ++i) {
            EXPECT_EQ(a.runs[i].end, b.runs[i].end);
            EXPECT_TRUE(a.runs[i].input == b.runs[i].input);
        }
    }

    QTemporaryDir m_dir;
};

TEST_F(MovieFileTest, VersionThreeWithAPicoFrameAndAContinuationRoundTrips)
{
    MovieTape tape = alternatingTape(10000);
    // One frame with Pico input moves the whole file to version 3, where every run takes 77 bytes
    // instead of 45, the 10000 pad runs included.
    append(tape, picoInput(9));
    QString error;
    ASSERT_TRUE(tape.setContinuation("continuation-state", 600, error));
    const QString file = saved(tape, "pico.vcm");
    const QByteArray bytes = fileBytes(file);
    const qsizetype expected = 92 + tape.descriptionJson.size() + tape.startState.size()
        + tape.continuationState.size() + 10001 * 77;
    EXPECT_EQ(bytes.size(), expected);
    // The version follows the 8-byte magic.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 8), 3u);

    MovieTape loaded;
    ASSERT_TRUE(loaded.load(file, error)) << error.toStdString();
    expectEqualTapes(tape, loaded);
}

TEST_F(MovieFileTest, WithoutPicoInputTheFileIsVersionTwo)
{
    const MovieTape tape = alternatingTape(10000);
    const QByteArray bytes = fileBytes(saved(tape, "plain.VCM"));
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 8), 2u);
    EXPECT_EQ(bytes.size(), 92 + tape.descriptionJson.size() + tape.startState.size() + 10000 * 45);
    MovieTape loaded;
    QString error;
    ASSERT_TRUE(loaded.load(path("plain.VCM"), error)) << error.toStdString();
    expectEqualTapes(tape, loaded);
}

TEST_F(MovieFileTest, AnEmptyTapeRoundTrips)
{
    const MovieTape tape = freshTape();
    MovieTape loaded;
    QString error;
    ASSERT_TRUE(loaded.load(saved(tape, "empty.vcm"), error)) << error.toStdString();
    EXPECT_EQ(loaded.frameCount, 0u);
    EXPECT_EQ(loaded.uuid, tape.uuid);
}

// Version 1: 35-byte runs with the pads of ports 1-3 only.
TEST_F(MovieFileTest, AHandMadeVersionOneFileLoadsAndIsSavedAsVersionTwo)
{
    const QByteArray json = R"({"frameRate":60})";
    const QByteArray state = "start";
    const QByteArray uuid = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    QByteArray file("VCMOVIE1");
    // Appends the value in the machine's own byte order, which matches the file's on a
    // little-endian host.
    const auto u32 = [&file](quint32 v) { file.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u64 = [&file](quint64 v) { file.append(reinterpret_cast<const char*>(&v), 8); };
    u32(1);
    u32(quint32(json.size()));
    u32(quint32(state.size()));
    // Two runs, and then their total of 3 + 4 = 7 frames; the header and the runs have to agree.
    u32(2);
    u64(7);
    file.append(uuid);
    // No continuation: the zero fields at offsets 48 and 52 complete the 60-byte header.
    u32(0);
    u64(0);
    file.append(json).append(state);
    for (auto [length, pad] : {std::pair {3u, 0x11}, std::pair {4u, 0x22}}) {
        u32(length);
        for (int port = 0; port < 3; ++port)
            file.append(char(pad + port)).append('\0');
        // Completes the run: 4 bytes of length, 6 of pads, 24 zeros and 1 more make 35.
        file.append(QByteArray(24, '\0')).append('\0');
    }
    // Room for the digest, which redigest() cuts off and replaces.
    file.append(QByteArray(32, '\0'));
    redigest(file);
    ASSERT_TRUE(writeBytes(path("v1.vcm"), file));

    MovieTape tape;
    QString error;
    ASSERT_TRUE(tape.load(path("v1.vcm"), error)) << error.toStdString();
    EXPECT_EQ(tape.frameCount, 7u);
    EXPECT_EQ(tape.uuid, uuid);
    MovieInput input;
    // Frames 0-2 belong to the first run and 3-6 to the second, so frame 5 has pad 0x22 + 2 = 0x24
    // on the third port. The fourth port isn't stored in version 1 and reads as 0.
    ASSERT_TRUE(tape.inputAt(5, input));
    EXPECT_EQ(input.buttons[2], 0x24);
    EXPECT_EQ(input.buttons[3], 0);
    ASSERT_TRUE(tape.save(path("v2.vcm"), error)) << error.toStdString();
    const QByteArray rewritten = fileBytes(path("v2.vcm"));
    EXPECT_EQ(qFromLittleEndian<quint32>(rewritten.constData() + 8), 2u);
    EXPECT_EQ(rewritten.size(), 92 + json.size() + state.size() + 2 * 45);
}

TEST_F(MovieFileTest, DamagedFilesAreRefusedAndLeaveTheTape)
{
    const QString file = saved(alternatingTape(3), "small.vcm");
    const QByteArray bytes = fileBytes(file);

    // One byte less than the 92 an empty file needs, so it is refused for its size and not as
    // damaged.
    ASSERT_TRUE(writeBytes(path("short.vcm"), bytes.left(91)));
    EXPECT_EQ(loadError(path("short.vcm")),
              QStringLiteral("Не удалось прочитать файл записи или превышен предел размера: %1").arg(path("short.vcm")));

    const QString corrupt = QStringLiteral("Повреждённый или неподдерживаемый файл записи: %1").arg(path("bad.vcm"));
    ASSERT_TRUE(writeBytes(path("bad.vcm"), bytes.chopped(1)));
    EXPECT_EQ(loadError(path("bad.vcm")), corrupt);
    // Flips each bit of the file in turn, the digest's own bits included. Every flip must give the
    // same error and leave the loaded-into tape with its old uuid.
    for (qsizetype bit = 0; bit < bytes.size() * 8; ++bit) {
        QByteArray flipped = bytes;
        flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
        ASSERT_TRUE(writeBytes(path("bad.vcm"), flipped));
        MovieTape tape = freshTape();
        const QByteArray uuid = tape.uuid;
        QString error;
        ASSERT_FALSE(tape.load(path("bad.vcm"), error)) << bit;
        ASSERT_EQ(error, corrupt) << bit;
        ASSERT_EQ(tape.uuid, uuid);
    }
}

TEST_F(MovieFileTest, BadContentBehindAGoodDigest)
{
    const QByteArray bytes = fileBytes(saved(alternatingTape(3), "three.vcm"));
    // Offset of the first run, counted back from the end: 32 bytes of digest and three runs of 45.
    const qsizetype runs = bytes.size() - 32 - 3 * 45;
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
        QString message;
    };
    const QString corrupt = QStringLiteral("Повреждённый или неподдерживаемый файл записи: %1");
    // Each change breaks one rule. Neighbouring runs may not hold equal input (41 bytes are
    // copied, the length is kept), a run may not be empty, and run lengths must add up to the
    // frame count: 2 + 1 + 1 is not 3. Byte 60 is the first of the description, and byte 52 sets a
    // continuation frame without a continuation state.
    const std::vector<Case> cases {
        {"equal-runs.vcm", [&](QByteArray& b) { std::memcpy(b.data() + runs + 45 + 4, b.constData() + runs + 4, 41); },
         QStringLiteral("Повреждённые данные ввода в записи.")},
        {"zero-length.vcm", [&](QByteArray& b) { std::memset(b.data() + runs, 0, 4); },
         QStringLiteral("Повреждённые данные ввода в записи.")},
        {"long-run.vcm", [&](QByteArray& b) { b[runs] = 2; },
         QStringLiteral("Число кадров записи не совпадает с данными ввода.")},
        {"description.vcm", [&](QByteArray& b) { b[60] = '['; }, QStringLiteral("Повреждено описание записи.")},
        {"frames-without-runs.vcm",
         [&](QByteArray& b) {
             // Removes the runs and sets the run count at offset 20 to 0, while the header still
             // promises 3 frames.
             b.remove(runs, 3 * 45);
             std::memset(b.data() + 20, 0, 4);
         },
         corrupt},
        {"continuation-frame.vcm", [&](QByteArray& b) { b[52] = 1; }, corrupt},
    };
    for (const Case& c : cases) {
        QByteArray damaged = bytes;
        c.damage(damaged);
        // Without a matching digest each case would stop at the digest check and never reach the
        // rule it is about.
        redigest(damaged);
        ASSERT_TRUE(writeBytes(path(c.name), damaged));
        // Only some messages name the file, so the path is filled in just where there is a place
        // for it.
        const QString expected = c.message.contains(QLatin1String("%1")) ? c.message.arg(path(c.name)) : c.message;
        EXPECT_EQ(loadError(path(c.name)), expected) << c.name;
    }
}

// Gives 0 when the file can't be examined. A file replaced by renaming another over it gets a
// different inode, which its bytes alone wouldn't show.
ino_t inodeOf(const QString& file)
{
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(MovieFileTest, TheWriterKeepsOtherFiles)
{
    const MovieTape tape = alternatingTape(20);
    const QString file = saved(tape, "movie.vcm");
    const QByteArray before = fileBytes(file);
    const ino_t inode = inodeOf(file);
    QString error;

    ASSERT_TRUE(tape.save(file, error));
    // Saving the same tape again succeeds without putting a new file in place of the old one.
    EXPECT_EQ(inodeOf(file), inode);

    const MovieTape other = alternatingTape(5);
    EXPECT_FALSE(other.save(file, error));
    EXPECT_EQ(error, QStringLiteral("Файл содержит другую запись; выберите новое имя: %1").arg(file));
    EXPECT_EQ(fileBytes(file), before);
    // The last argument permits replacing a different recording, which the call above refused.
    EXPECT_TRUE(other.save(file, error, false, true)) << error.toStdString();

    // Longer than the smallest valid file, yet not a recording: an unreadable file is kept too,
    // under its own message.
    ASSERT_TRUE(writeBytes(path("random.vcm"), QByteArray(200, 'x')));
    EXPECT_FALSE(tape.save(path("random.vcm"), error));
    EXPECT_EQ(error, QStringLiteral("Прежний файл записи повреждён; он оставлен без изменений: %1").arg(path("random.vcm")));
    EXPECT_EQ(fileBytes(path("random.vcm")), QByteArray(200, 'x'));

    // The name must end in .vcm, so having it in the middle isn't enough. The empty name gives the
    // folder itself.
    for (const char* name : {"movie.vcm.bak", "movie.txt", ""}) {
        EXPECT_FALSE(tape.save(path(name), error));
        EXPECT_EQ(error, QStringLiteral("Для записи нужен путь файла .vcm."));
    }
    // A tape that was never started has nothing to save.
    EXPECT_FALSE(MovieTape().save(path("none.vcm"), error));
}

TEST_F(MovieFileTest, CreateNewNeverReplaces)
{
    const MovieTape tape = alternatingTape(20);
    const QByteArray existing = "someone else's file";
    ASSERT_TRUE(writeBytes(path("taken.vcm"), existing));
    QString error;
    // The third argument demands a free name, whatever the present file holds.
    EXPECT_FALSE(tape.save(path("taken.vcm"), error, true));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось сохранить запись %1: ").arg(path("taken.vcm"))))
        << error.toStdString();
    EXPECT_EQ(fileBytes(path("taken.vcm")), existing);
    // Hidden files are listed as well, so a temporary file left by the failed save would show up.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("taken.vcm")});

    ASSERT_TRUE(tape.save(path("new.vcm"), error, true)) << error.toStdString();
    EXPECT_EQ(fileBytes(path("new.vcm")), tape.fileBytes());
}

TEST_F(MovieFileTest, CheckpointSizesAndCuts)
{
    MovieTape tape = freshTape();
    append(tape, padInput(1), 10);
    append(tape, padInput(2), 10);
    QString error;
    // A checkpoint without runs takes 104 bytes: 72 before the runs and 32 of digest. Each run up
    // to the position adds 45.
    EXPECT_EQ(tape.checkpoint(0, error).size(), 104);
    const QByteArray inside = tape.checkpoint(15, error);
    EXPECT_EQ(inside.size(), 104 + 2 * 45);
    // Frame 15 lies inside the second run, which is stored cut to 15 - 10 = 5 frames.
    EXPECT_EQ(qFromLittleEndian<quint32>(inside.constData() + 72 + 45), 5u);
    // The tape has 20 frames, so 20 is the last valid position.
    EXPECT_TRUE(tape.checkpoint(21, error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Недопустимая позиция записи."));
    // The limit is one byte below the 194 needed. The checkpoint is refused whole, not shortened.
    EXPECT_TRUE(tape.checkpoint(15, error, 104 + 2 * 45 - 1).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Превышен предел контрольной точки записи."));

    quint64 frame = 0;
    // With false the tape is cut back to the checkpoint's position. With true, as the next test
    // shows, the tape is only compared and keeps its length.
    ASSERT_TRUE(tape.applyCheckpoint(inside, frame, false, error)) << error.toStdString();
    EXPECT_EQ(frame, 15u);
    EXPECT_EQ(tape.frameCount, 15u);
    // A run stores the frame at which it ends, counted from the start of the tape, so the cut run
    // ends at 15 and not at 5.
    EXPECT_EQ(tape.runs.back().end, 15u);
}

TEST_F(MovieFileTest, CheckpointsBelongToTheirRecordingAndBranch)
{
    MovieTape branchA = freshTape();
    append(branchA, padInput(1), 10);
    // Copied after the shared first 10 frames, so both branches belong to one recording and part
    // at frame 10.
    MovieTape branchB = branchA;
    append(branchA, padInput(2), 10);
    append(branchB, padInput(3), 10);
    QString error;
    const QByteArray checkpointA = branchA.checkpoint(15, error);
    quint64 frame = 0;

    // Frames 10-14 hold pad 2 in the checkpoint and pad 3 in this branch, so playback can't go on
    // from it.
    EXPECT_FALSE(branchB.applyCheckpoint(checkpointA, frame, true, error));
    EXPECT_EQ(error, QStringLiteral("Контрольная точка не совпадает с текущей веткой воспроизведения."));
    bool called = false;
    EXPECT_TRUE(branchA.applyCheckpoint(checkpointA, frame, true, error, [&] { return called = true; }));
    EXPECT_TRUE(called);
    EXPECT_EQ(branchA.frameCount, 20u);
    // The callback has the last word: when it returns false the call fails and the tape keeps all
    // its frames.
    EXPECT_FALSE(branchB.applyCheckpoint(checkpointA, frame, false, error, [] { return false; }));
    EXPECT_EQ(branchB.frameCount, 20u);
    // Without the playback flag a checkpoint of another branch is accepted, and the tape goes back
    // to frame 15.
    EXPECT_TRUE(branchB.applyCheckpoint(checkpointA, frame, false, error));
    EXPECT_EQ(branchB.frameCount, 15u);

    // A fresh tape is a recording of its own, so the checkpoint is refused even without the
    // playback flag.
    MovieTape other = freshTape();
    EXPECT_FALSE(other.applyCheckpoint(checkpointA, frame, false, error));
    EXPECT_EQ(error, QStringLiteral("Контрольная точка относится к другой записи или игре."));
    QByteArray flipped = checkpointA;
    // Byte 80 lies in the first run, behind the 72 bytes of header, and the digest no longer
    // matches.
    flipped[80] = char(flipped[80] ^ 1);
    EXPECT_FALSE(branchA.applyCheckpoint(flipped, frame, true, error));
    EXPECT_EQ(error, QStringLiteral("Повреждена контрольная точка записи."));
    QByteArray longer = checkpointA;
    // An extra zero run with a correct digest: the digest check passes, and the surplus 45 bytes
    // must be refused by size.
    longer.insert(72, QByteArray(45, '\0'));
    redigest(longer);
    EXPECT_FALSE(branchA.applyCheckpoint(longer, frame, true, error));
    EXPECT_EQ(error, QStringLiteral("Превышен предел контрольной точки записи."));
}

} // namespace
