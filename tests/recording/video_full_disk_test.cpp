// A video recording onto a disk that fills up: the message names the
// system's reason, and the file keeps its whole fragments or goes.
#include "mov_probe.h"
#include "recorder_test_support.h"

#include "recording/mov_segment_file.h"
#include "recording/mov_segment_writer.h"
#include "recording/video_recorder.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace {

// The system's text for ENOSPC, expected at the end of the messages.
const QString kNoSpace = QStringLiteral(": No space left on device");

// Room for a number of bytes, shared by every file written onto it.
struct Disk {
    qint64 room = 0;
};

// A file on disk: a write past its room writes what fits and fails with
// ENOSPC, as a full disk does.
class FullDiskFile : public MovSegmentFile {
public:
    explicit FullDiskFile(std::shared_ptr<Disk> disk)
        : m_disk(std::move(disk))
    {
    }

protected:
    // With room for 10 bytes, a write of 100 stores 10 and returns 10. The attempt to write the
    // other 90 then finds no room and fails.
    ssize_t writeSome(int descriptor, const char* data, size_t length) override
    {
        if (m_disk->room <= 0) {
            // The reason travels in errno, as with the system's write, and ends up in the message
            // the tests check.
            errno = ENOSPC;
            return -1;
        }
        const size_t fits = size_t(std::min<qint64>(qint64(length), m_disk->room));
        const ssize_t written = MovSegmentFile::writeSome(descriptor, data, fits);
        // Only bytes that were really written use up room. A failed write returns -1 and must not
        // add to it.
        if (written > 0)
            m_disk->room -= written;
        return written;
    }

private:
    std::shared_ptr<Disk> m_disk;
};

// Where the top-level boxes of a fragmented MOV end: the header (ftyp and
// moov) and then each moof with its mdat.
struct FragmentLayout {
    qint64 headerEnd = 0;
    std::vector<qint64> fragmentEnds;
};

// Steps from box to box by the size in each 8-byte box header, without looking inside.
FragmentLayout readLayout(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    FragmentLayout layout;
    qint64 offset = 0;
    while (offset + 8 <= bytes.size()) {
        const auto* at = reinterpret_cast<const uchar*>(bytes.constData() + offset);
        // The size is big-endian: bytes 00 00 01 2C give 300. The cast keeps the top byte from
        // overflowing int when shifted.
        const qint64 size = qint64(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
        const QByteArray type = bytes.mid(offset + 4, 4);
        // A size of 0 would loop here forever. Stopping leaves offset short of the end, so the
        // check after the loop fails.
        if (size < 8)
            break;
        // Only the first moof marks the end of the header; later ones belong to later fragments.
        if (type == "moof" && layout.headerEnd == 0)
            layout.headerEnd = offset;
        if (type == "mdat")
            layout.fragmentEnds.push_back(offset + size);
        offset += size;
    }
    EXPECT_EQ(offset, bytes.size()) << "whole boxes only";
    return layout;
}

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFps = 60;
constexpr int kFrames = 200;
// 44100 / 60: one video frame's share of the audio.
constexpr int kPairsPerFrame = 735;

// Feeds kFrames frames as the recorder does: stop at the first error, then
// finish and close. The first error is returned.
QString recordOnto(const QString& path, std::unique_ptr<MovSegmentFile> file)
{
    MovSegmentWriter writer(std::move(file));
    QString error;
    // open takes the first frame for the format only. The loop sends frame 0 again, and the
    // reference still holds exactly 200 pictures.
    const QueuedVideoFrame first {patternFrame(kWidth, kHeight, 0), {}, 44100, AVRational {kFps, 1}};
    bool ok = writer.open(path, first, error);
    for (int i = 0; ok && i < kFrames; ++i) {
        const QImage rgb = patternFrame(kWidth, kHeight, i).convertToFormat(QImage::Format_RGB888);
        ok = writer.writeFrame(rgb, toneAudio(kPairsPerFrame, i * kPairsPerFrame), error);
    }
    QString finishError;
    // finish stands first in the condition so that it runs after a failed write too. Its error
    // counts only when nothing failed earlier, which keeps the first reason.
    if (!writer.finish(finishError) && ok)
        error = finishError;
    writer.close();
    return error;
}

TEST(VideoFullDisk, TheFileKeepsItsWholeFragmentsOrGoesAndTheMessageNamesTheReason)
{
    QTemporaryDir dir;
    const QString reference = dir.filePath(QStringLiteral("reference.mov"));
    // Without a file of its own the writer records with no limit on room. The sizes measured here
    // set the cut points below, which relies on equal input giving equal bytes.
    ASSERT_TRUE(recordOnto(reference, nullptr).isEmpty());
    const FragmentLayout layout = readLayout(reference);
    // A fragment every second: 60, 60, 60 and 20 frames.
    ASSERT_EQ(layout.fragmentEnds.size(), 4u);
    const qint64 fileSize = QFileInfo(reference).size();
    const MovProbe whole = probeMov(reference, MovPictures::Digests);
    ASSERT_EQ(whole.pictureDigests.size(), size_t(kFrames));
    const std::vector<qint64>& ends = layout.fragmentEnds;

    struct Case {
        const char* name;
        qint64 room;
        int wholeFragments; // -1: the recording went through
    };
    // The cases lie on both sides of a boundary: ends[0] - 1 leaves no whole fragment and so no
    // file, while ends[0] leaves one.
    const Case cases[] = {
        {"no room at all", 0, 0},
        {"inside the header", layout.headerEnd / 2, 0},
        {"the header only", layout.headerEnd, 0},
        {"inside the first fragment", (layout.headerEnd + ends[0]) / 2, 0},
        {"one byte short of the first fragment", ends[0] - 1, 0},
        {"exactly the first fragment", ends[0], 1},
        {"inside the second fragment", (ends[0] + ends[1]) / 2, 1},
        {"inside the third fragment", (ends[1] + ends[2]) / 2, 2},
        {"inside the last fragment, written as the file is finished", ends[3] - 1, 3},
        {"exactly the whole file", fileSize, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // c is a reference into the array, so the pointer difference is its index and gives
        // cut0.mov to cut9.mov.
        const QString path = dir.filePath(QStringLiteral("cut%1.mov").arg(&c - cases));
        const QString error = recordOnto(path, std::make_unique<FullDiskFile>(std::make_shared<Disk>(Disk {c.room})));
        if (c.wholeFragments < 0) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(QFileInfo(path).size(), fileSize);
            continue;
        }
        EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось ")) && error.endsWith(kNoSpace)) << error.toStdString();
        if (c.wholeFragments == 0) {
            EXPECT_FALSE(QFile::exists(path)) << "no whole fragment, no file";
            continue;
        }
        // Room halfway between ends[1] and ends[2] must leave a file of ends[1] bytes: the started
        // third fragment is cut off again.
        EXPECT_EQ(QFileInfo(path).size(), ends[size_t(c.wholeFragments - 1)]) << "cut after the last whole fragment";
        const MovProbe probe = probeMov(path, MovPictures::Digests);
        ASSERT_TRUE(probe.opened) << probe.error.toStdString();
        // At most three fragments are expected here, each of 60 frames, so the short last one
        // never enters this product.
        const size_t frames = size_t(c.wholeFragments * kFps);
        ASSERT_EQ(probe.pictureDigests.size(), frames);
        // This form of std::equal needs the second range to be at least as long. It has 200
        // digests against at most 180.
        EXPECT_TRUE(std::equal(probe.pictureDigests.begin(), probe.pictureDigests.end(), whole.pictureDigests.begin()))
            << "the frames of the whole fragments, in order";
        EXPECT_GT(probe.decodedSamples, 0);
    }
}

// An error sticks to the file. Bytes added after a cut would follow a broken box, so later writes
// must return the first error even when there is room again.
TEST(VideoFullDisk, SpaceFreedAfterAFailedWriteTakesNoMoreBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("freed.mov"));
    const auto disk = std::make_shared<Disk>(Disk {10});
    FullDiskFile file(disk);
    ASSERT_EQ(file.create(path), 0);
    const QByteArray box(100, 'x');
    EXPECT_EQ(file.write(box.constData(), box.size(), false), ENOSPC);
    disk->room = 1000;
    EXPECT_EQ(file.write(box.constData(), box.size(), true), ENOSPC) << "the header was cut";
    EXPECT_EQ(file.write(box.constData(), box.size(), true), ENOSPC);
    // Declaring everything whole must not rescue a file whose first write was cut: close still
    // removes it.
    file.markAllWhole();
    file.close();
    EXPECT_FALSE(QFile::exists(path));
}

class VideoRecorderFullDisk : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // Records count frames of 64x48 and then of 80x48 onto a disk with
    // room for room bytes.
    VideoRecordingResult record(qint64 room, int count)
    {
        VideoRecorder recorder;
        const auto disk = std::make_shared<Disk>(Disk {room});
        // All files of one recording share the same disk, so the second part gets only the room
        // that the first left.
        recorder.setSegmentFileFactory([disk] { return std::make_unique<FullDiskFile>(disk); });
        QString error;
        EXPECT_TRUE(recorder.start(path(QStringLiteral("clip.mov")), error)) << error.toStdString();
        // The change of width at i == count makes the recorder start a second file,
        // clip.part002.mov.
        for (int i = 0; i < 2 * count; ++i) {
            const int width = i < count ? 64 : 80;
            if (!submitWaiting(recorder, patternFrame(width, 48, i), toneAudio(735, i * 735), 44100, 60.0))
                break;
        }
        // The result is read only after stop and the wait, when the recorder has finished its
        // files.
        recorder.stop();
        EXPECT_TRUE(waitFinished(recorder));
        return recorder.result();
    }

    QTemporaryDir dir;
};

TEST_F(VideoRecorderFullDisk, TheResultNamesTheReasonAndListsOnlyTheFilesThatStayed)
{
    // 2^40 bytes is more than the clip can use, so this run gives the normal size of the first
    // part.
    const VideoRecordingResult fits = record(qint64(1) << 40, 10);
    ASSERT_TRUE(fits.error.isEmpty()) << fits.error.toStdString();
    ASSERT_EQ(fits.files.size(), 2);
    const qint64 firstPart = QFileInfo(path(QStringLiteral("clip.mov"))).size();
    // The next run uses the same names, so files left from this one could satisfy its checks.
    ASSERT_TRUE(QFile::remove(fits.files[0]) && QFile::remove(fits.files[1]));

    // Room for the first part and a little: the second part ends before its
    // first fragment is whole.
    const VideoRecordingResult full = record(firstPart + 100, 10);
    EXPECT_TRUE(full.error.endsWith(kNoSpace)) << full.error.toStdString();
    EXPECT_EQ(full.files, QStringList {path(QStringLiteral("clip.mov"))});
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("clip.part002.mov"))));
    // The first part was finished before the disk filled up, so it keeps all 10 frames, though
    // they last less than a second.
    EXPECT_EQ(probeMov(path(QStringLiteral("clip.mov"))).videoPackets, 10);
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("clip.mov"))));

    // With no room even the first header fails, so the result lists no file and none stays on
    // disk.
    const VideoRecordingResult none = record(0, 10);
    EXPECT_TRUE(none.error.endsWith(kNoSpace)) << none.error.toStdString();
    EXPECT_TRUE(none.files.isEmpty());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("clip.mov"))));
}

} // namespace
