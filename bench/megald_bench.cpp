// MegaLD images and the Paprium soundtrack: opening a sparse 4 GiB image
// and its identity (bytes read), QON decoding at 720x480 (sequential key and
// delta frames, the worst seek), the soundtrack scan beside 10 and 10,000
// files, and a track switch.
#include "bench/support/heap_watch.h"
#include "core/mp3_wav_stream.h"
#include "media/megald_identity.h"
#include "media/mmi_image.h"
#include "media/paprium_music.h"
#include "media/qon_video.h"
#include "testcore/fixture/mmi_writer.h"
#include "testcore/fixture/mp3_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace {

constexpr uint32_t kWidth = 720;
constexpr uint32_t kHeight = 480;
// Both the length of the video and the key interval that leaves frame 0 as the only key frame.
constexpr uint32_t kSeekFrames = 600;

QTemporaryDir& benchDirectory()
{
    static QTemporaryDir directory;
    return directory;
}

// Reads rchar from Linux's per-process counters: the bytes that read calls have returned,
// including those served from the page cache. It gives -1 where the file or the line is missing.
qint64 bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// What reading /proc/self/io itself adds to rchar.
qint64 ioReadCost()
{
    // Two readings with nothing between them differ by the bytes of one reading. Callers take one
    // before and one after their work and subtract this cost once.
    const qint64 first = bytesReadByProcess();
    return bytesReadByProcess() - first;
}

QString sparseImage()
{
    static QString path;
    // An empty path stands for an image that could not be written; it is not kept as a result, so
    // the next call tries again.
    if (!path.isEmpty())
        return path;
    path = benchDirectory().filePath(QStringLiteral("sparse.mmi"));
    vcstandin::MmiImageRecipe recipe;
    // Widened before the shift, because 4 GiB does not fit in 32 bits.
    recipe.paddingHole = uint64_t(4) << 30;
    recipe.sides[0].audioFrames = 4096;
    std::string error;
    if (!vcstandin::writeMmiImage(path.toStdString(), recipe, error))
        path.clear();
    return path;
}

// A moving gradient with a bright bar: smooth areas, runs and differences.
std::vector<uint8_t> picture(uint32_t frame)
{
    // Depends only on the frame number, so equal streams come out of equal arguments. One picture
    // takes 720 x 480 x 3 = 1,036,800 bytes.
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
            // The bar is 40 pixels wide and moves 4 pixels to the left per frame, wrapping at the
            // edge: columns 0 to 39 in frame 0, then 0 to 35 and 716 to 719 in frame 1. It is back
            // in place after 180 frames.
            const bool bar = (x + frame * 4) % kWidth < 40;
            // The cast wraps red and green modulo 256 on purpose of range: at x = 719 in frame 599
            // the sum gives 439, stored as 183. Blue does not depend on the frame, so outside the
            // bar's path it stays equal between pictures.
            p[0] = bar ? 250 : uint8_t((x + frame) / 3);
            p[1] = uint8_t((y + frame) / 2);
            p[2] = uint8_t((x ^ y) >> 3);
        }
    }
    return rgb;
}

// A QON stream of frames with a key frame every keyInterval frames.
std::vector<uint8_t> qonStream(uint32_t frames, uint32_t keyInterval)
{
    QonHeader header;
    header.frame = Qoi2Descriptor {kWidth, kHeight, 3, 0};
    header.frameCount = frames;
    // Layout: the header, an index of 8 bytes per frame, then the records, each a 4-byte length
    // followed by the coded frame. The index space is reserved here and filled as the records are
    // appended, which needs the frame count to be fixed beforehand.
    std::vector<uint8_t> stream(kQonHeaderSize + 8 * size_t(frames));
    qonEncodeHeader(header, stream.data());
    // Sized once for the worst case and reused; only the first length bytes are valid after each
    // encode.
    std::vector<uint8_t> coded(size_t(qoi2MaxEncodedSize(header.frame)));
    std::vector<uint8_t> previous;
    uint64_t recordOffset = 0;
    for (uint32_t n = 0; n < frames; ++n) {
        const std::vector<uint8_t> current = picture(n);
        // Frame 0 is a key frame for any interval, so previous is never used while still empty.
        // The interval must not be 0.
        const bool key = n % keyInterval == 0;
        size_t length = 0;
        qoi2EncodeFrame(current.data(), 3, header.frame, key ? nullptr : previous.data(), coded.data(), coded.size(),
                        &length);
        // Offsets count from the first record, not from the start of the stream. A first frame
        // coded in 1000 bytes puts the second record at 1004. The entry is written byte by byte,
        // lowest first, whatever the byte order of the machine.
        const uint64_t entry = qonPackIndexEntry(recordOffset, key ? 0 : kQonDeltaFlag);
        for (int i = 0; i < 8; ++i)
            stream[kQonHeaderSize + 8 * size_t(n) + size_t(i)] = uint8_t(entry >> (8 * i));
        uint8_t lengthBytes[4];
        storeU32(lengthBytes, uint32_t(length));
        stream.insert(stream.end(), lengthBytes, lengthBytes + 4);
        stream.insert(stream.end(), coded.begin(), coded.begin() + std::ptrdiff_t(length));
        recordOffset += 4 + length;
        previous = current;
    }
    return stream;
}

QString videoImage(uint32_t keyInterval)
{
    // One image per key interval, since encoding 600 frames is slow compared with the benchmarks
    // that use them. A failed write is remembered as an empty path and not tried again.
    static std::map<uint32_t, QString> made;
    if (auto found = made.find(keyInterval); found != made.end())
        return found->second;
    const QString path = benchDirectory().filePath(QStringLiteral("video%1.mmi").arg(keyInterval));
    vcstandin::MmiImageRecipe recipe;
    recipe.sides[0].frames = kSeekFrames;
    recipe.sides[0].video = qonStream(kSeekFrames, keyInterval);
    std::string error;
    made[keyInterval] = vcstandin::writeMmiImage(path.toStdString(), recipe, error) ? path : QString();
    return made[keyInterval];
}

// Ties an open image to a scope. A failed open leaves reader null, which callers can test; the
// error text is dropped with the local buffer.
struct Reader {
    explicit Reader(const QString& path)
    {
        char error[512];
        reader = mmiOpen(path.toUtf8().constData(), error, sizeof error);
    }
    ~Reader() { mmiClose(reader); }
    MmiImageReader* reader = nullptr;
};

void BM_MmiOpenSparse4GiB(benchmark::State& state)
{
    const QString path = sparseImage();
    const qint64 ioCost = ioReadCost();
    qint64 bytes = 0;
    for (auto _ : state) {
        const qint64 before = bytesReadByProcess();
        Reader opened(path);
        // Taken before the reader goes out of scope, so the count covers the opening alone, while
        // the clock also includes the close at the end of the iteration.
        bytes = bytesReadByProcess() - before - ioCost;
        if (!opened.reader)
            state.SkipWithError("mmiOpen failed");
    }
    // The file's logical length, which includes the hole, to set beside the bytes really read.
    state.counters["image_GiB"] = double(QFileInfo(path).size()) / (1 << 30);
    state.counters["bytes_read"] = double(bytes);
}
BENCHMARK(BM_MmiOpenSparse4GiB)->Unit(benchmark::kMicrosecond);

void BM_MegaLdIdentity4GiB(benchmark::State& state)
{
    const QString path = sparseImage();
    Reader opened(path);
    // The image is opened and its metadata copied outside the clock, leaving only the identity
    // itself to be timed.
    const MmiMetadata info = *mmiMetadata(opened.reader);
    const qint64 ioCost = ioReadCost();
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray identity;
        const qint64 before = bytesReadByProcess();
        if (!megaLdImageIdentity(info, path, &identity, nullptr))
            state.SkipWithError("identity failed");
        bytes = bytesReadByProcess() - before - ioCost;
    }
    state.counters["bytes_read"] = double(bytes);
}
BENCHMARK(BM_MegaLdIdentity4GiB)->Unit(benchmark::kMicrosecond);

// Arg 1: every frame a key frame; 600: one key frame, then deltas.
void BM_QonSequential720x480(benchmark::State& state)
{
    Reader opened(videoImage(uint32_t(state.range(0))));
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 3);
    uint32_t next = 0;
    for (uint32_t n = 0; n < 2; ++n) // buffers grow once
        mmiReadVideoFrame(opened.reader, 0, next++, frame.data(), frame.size(), kWidth * 3);
    // Both totals only grow, so they are noted after the two warm-up reads and the counters below
    // report the difference per iteration.
    const uint64_t allocationsBefore = heapwatch::allocations();
    const uint64_t decodedBefore = mmiDecodedFrameCount(opened.reader);
    for (auto _ : state) {
        // Wrapping from frame 599 straight to 0 would put a backward seek into a sequential
        // measurement. Frame 0 is read with the clock stopped, and timing goes on at frame 1.
        if (next == kSeekFrames) { // the stream starts again at its key frame
            state.PauseTiming();
            next = 0;
            mmiReadVideoFrame(opened.reader, 0, next++, frame.data(), frame.size(), kWidth * 3);
            state.ResumeTiming();
        }
        if (!mmiReadVideoFrame(opened.reader, 0, next++, frame.data(), frame.size(), kWidth * 3))
            state.SkipWithError("fetch failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocs_per_fetch"] =
        double(heapwatch::allocations() - allocationsBefore) / double(state.iterations());
    state.counters["decodes_per_fetch"] =
        double(mmiDecodedFrameCount(opened.reader) - decodedBefore) / double(state.iterations());
    // Says whether heapwatch was following the heap, which the allocation figure needs to mean
    // anything.
    state.counters["following_heap"] = heapwatch::following() ? 1 : 0;
}
BENCHMARK(BM_QonSequential720x480)->Arg(1)->Arg(600)->Unit(benchmark::kMillisecond);

// Frame 599 of a stream whose only key frame is frame 0: 600 decodes.
void BM_QonWorstSeek720x480(benchmark::State& state)
{
    Reader opened(videoImage(kSeekFrames));
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the reader back at the key frame outside the clock. Without it, each iteration
        // after the first would ask for the frame it had just fetched.
        mmiReadVideoFrame(opened.reader, 0, 0, frame.data(), frame.size(), kWidth * 3);
        state.ResumeTiming();
        if (!mmiReadVideoFrame(opened.reader, 0, kSeekFrames - 1, frame.data(), frame.size(), kWidth * 3))
            state.SkipWithError("seek failed");
    }
}
BENCHMARK(BM_QonWorstSeek720x480)->Unit(benchmark::kMillisecond);

// Builds a folder of empty files, with the count in its name so that both arguments can exist side
// by side. An existing folder is taken as complete and returned as it is.
QString papriumFolder(int otherFiles)
{
    const QString folder = benchDirectory().filePath(QStringLiteral("paprium%1").arg(otherFiles));
    if (QDir(folder).exists())
        return folder;
    QDir().mkpath(folder);
    for (int i = 0; i < otherFiles; ++i) {
        QFile file(QDir(folder).filePath(QStringLiteral("other %1.mp3").arg(i)));
        file.open(QIODevice::WriteOnly);
    }
    QFile game(QDir(folder).filePath(QStringLiteral("paprium.bin")));
    game.open(QIODevice::WriteOnly);
    return folder;
}

void BM_PapriumScan(benchmark::State& state)
{
    // The folder is prepared before the loop, so creating 10,000 files is not part of the scan's
    // time.
    const QString game = QDir(papriumFolder(int(state.range(0)))).filePath(QStringLiteral("paprium.bin"));
    for (auto _ : state)
        benchmark::DoNotOptimize(findPapriumTracks(game));
}
BENCHMARK(BM_PapriumScan)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Reading 1024 frames from the other of two 3-minute tracks each time: the
// previous decoder goes and the next track opens.
void BM_PapriumTrackSwitch(benchmark::State& state)
{
    const QString folder = benchDirectory().filePath(QStringLiteral("soundtrack"));
    QDir().mkpath(folder);
    vcstandin::Mp3Recipe recipe;
    recipe.seconds = 180;
    std::string error;
    for (const char* name : {"01 Theme of Paprium.mp3", "47 House.mp3"}) {
        if (!vcstandin::writeMp3(QDir(folder).filePath(QString::fromLatin1(name)).toStdString(), recipe, error))
            state.SkipWithError(error.c_str());
    }
    PapriumMusic music;
    music.open(QDir(folder).filePath(QStringLiteral("paprium.bin")));
    // Room for 1024 frames of two 16-bit samples each.
    std::vector<int16_t> frames(2 * 1024);
    // Starting at 57 makes the first iteration ask for 37, and the two then alternate, so no read
    // continues the track of the one before.
    int track = 57;
    for (auto _ : state) {
        track = track == 57 ? 37 : 57;
        if (music.readFrames(track, 44100, frames.data(), 1024) != 1024)
            state.SkipWithError("read failed");
    }
}
BENCHMARK(BM_PapriumTrackSwitch)->Unit(benchmark::kMillisecond);

} // namespace
