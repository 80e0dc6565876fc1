// The video recorder: a bounded frame queue filled by the emulation thread
// and drained by an encoder thread that writes the MOV segments.
#include "recording/video_recorder.h"

#include "app/text_lookup.h"
#include "recording/mov_segment_writer.h"
#include "recording/queued_video_frame.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <array>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>

extern "C" {
#include <libavutil/rational.h>
}

namespace {

// Takes frames from the emulation thread into a ring of eight slots and encodes them on one thread
// that lives until the recorder is destroyed. start() sets busy and recording; submitFrame() fills
// the ring, and encodeRecording() empties it into segments, opening a new one when the writer no
// longer accepts a frame. Clearing recording ends the input, but frames already queued are still
// encoded before publishEnd() clears busy and sets finished. One mutex guards the shared state,
// and slow work such as conversion and writing runs outside it.
constexpr int kQueueCapacity = 8;
constexpr int kMaxSegments = 256;
constexpr int kMaxSide = 2048;
constexpr qint64 kMaxPixels = 1048576;
// Four bytes for each pixel of the largest picture: 1048576 * 4 = 4194304. An image with wider
// pixels therefore reaches this limit before kMaxPixels.
constexpr qint64 kMaxImageBytes = 4194304;
constexpr qsizetype kMaxAudioBytes = 262144;
constexpr int kMinSampleRate = 8000;
constexpr int kMaxSampleRate = 192000;
constexpr double kMinFps = 1.0;
constexpr double kMaxFps = 1000.0;
constexpr int kRationalLimit = 1000000;

bool validFrame(const QImage& image, const QByteArray& audio, int sampleRate, double fps)
{
    // The product is taken in 64 bits so that huge sides cannot overflow int. Both limits count:
    // 2048 x 512 just passes, while 2048 x 513 fails on pixels and 4096 x 16 on its width.
    if (image.isNull() || qint64(image.width()) * image.height() > kMaxPixels || image.width() > kMaxSide
        || image.height() > kMaxSide || image.sizeInBytes() > kMaxImageBytes)
        return false;
    // One stereo sample pair takes 2 * 2 = 4 bytes, so any other remainder means a torn pair. A
    // frame without sound has size 0 and passes.
    if (audio.size() > kMaxAudioBytes || audio.size() % 4 != 0)
        return false;
    if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
        return false;
    return std::isfinite(fps) && fps >= kMinFps && fps <= kMaxFps;
}

// "clip.mov" continues in "clip.part002.mov", whatever its suffix.
QString segmentPath(const QString& outputPath, int segment)
{
    if (segment == 1)
        return outputPath;
    const QFileInfo info(outputPath);
    return info.dir().filePath(
        QStringLiteral("%1.part%2.mov").arg(info.completeBaseName()).arg(segment, 3, 10, QLatin1Char('0')));
}

// Impl and OpenSegment refer to each other, so the name has to be known before Impl declares
// openSegment().
class OpenSegment;

} // namespace

class VideoRecorder::Impl : public QThread {
public:
    ~Impl() override = default;

    void run() override;

    std::mutex mutex;
    // Only the encoder thread waits here, either for a recording to begin or for the next frame,
    // so each change to busy, recording, quit or queueCount that it waits for is followed by a
    // notify.
    std::condition_variable wake;
    std::array<QueuedVideoFrame, kQueueCapacity> queue;
    int queueHead = 0;
    int queueCount = 0;
    QString outputPath;
    QStringList files;
    QString error;
    quint64 frames = 0;
    // busy lasts from start() until the last segment is closed, recording only as long as frames
    // are taken. Between stop() and the end of the drain, busy is true and recording false.
    bool busy = false;
    bool recording = false;
    bool finished = false;
    bool quit = false;
    std::function<void(quint64)> frameHook;
    std::function<std::unique_ptr<MovSegmentFile>()> fileFactory;

    // The caller holds the mutex and has checked for a free slot; a ninth frame would overwrite
    // the oldest. With queueHead 6 and queueCount 3 the frame goes to slot (6 + 3) % 8 = 1.
    void push(QueuedVideoFrame frame)
    {
        queue[size_t((queueHead + queueCount) % kQueueCapacity)] = std::move(frame);
        ++queueCount;
    }
    QueuedVideoFrame take()
    {
        QueuedVideoFrame frame = std::move(queue[size_t(queueHead)]);
        // The slot is reset so that it does not hold on to picture and sound data until the ring
        // comes round again.
        queue[size_t(queueHead)] = QueuedVideoFrame {};
        queueHead = (queueHead + 1) % kQueueCapacity;
        --queueCount;
        return frame;
    }
    void dropQueued()
    {
        while (queueCount > 0)
            take();
        queueHead = 0;
    }
    // The first error wins, as later ones are mostly consequences of it. The caller holds the
    // mutex.
    void storeError(const QString& message)
    {
        if (error.isEmpty())
            error = message;
    }
    // A segment file that was removed at its close is no file of the result.
    void forgetFile(const QString& path)
    {
        // Takes the mutex itself, so OpenSegment::end() must not run while the calling thread
        // holds it; std::mutex is not recursive.
        const std::lock_guard lock(mutex);
        files.removeAll(path);
    }

private:
    void encodeRecording();
    // Opens the next segment for frame; false with the run error set.
    bool openSegment(OpenSegment& segment, int& segmentCount, const QueuedVideoFrame& frame, QString& runError);
    void publishEnd(const QString& runError);
};

namespace {

// The open segment of a run: whatever way the run ends, also by an
// exception, the segment is finished and closed, so the file keeps its
// trailer and no FFmpeg object is left behind.
class OpenSegment {
public:
    explicit OpenSegment(VideoRecorder::Impl& recorder)
        : m_recorder(recorder)
    {
    }
    ~OpenSegment() { end(nullptr); }

    MovSegmentWriter* get() const { return m_writer.get(); }
    void replace(std::unique_ptr<MovSegmentWriter> writer) { m_writer = std::move(writer); }

    // Finishes and closes the writer; its error goes to error when given.
    bool end(QString* error)
    {
        // Ending twice, or before any segment was opened, counts as success. That lets the
        // destructor follow an explicit end().
        if (!m_writer)
            return true;
        QString message;
        const bool ok = m_writer->finish(message);
        m_writer->close();
        // Asked after close() and before reset(), since the writer knows only then whether its
        // file stayed and is gone afterwards.
        if (!m_writer->keptFile())
            m_recorder.forgetFile(m_writer->filePath());
        m_writer.reset();
        if (!ok && error)
            *error = message;
        return ok;
    }

private:
    VideoRecorder::Impl& m_recorder;
    std::unique_ptr<MovSegmentWriter> m_writer;
};

} // namespace

void VideoRecorder::Impl::run()
{
    for (;;) {
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return busy || quit; });
            // quit alone ends the thread. If a recording is still busy it is encoded first, and
            // the next pass through the loop returns.
            if (!busy)
                return;
        }
        try {
            encodeRecording();
        } catch (const std::exception&) {
            // The OpenSegment in encodeRecording() was destroyed while the exception unwound, so
            // its file is already closed when finished becomes true. Without clearing busy here,
            // start() would refuse every later recording.
            const std::lock_guard lock(mutex);
            storeError(translateText(QStringLiteral("Не удалось завершить запись видео.")));
            dropQueued();
            busy = false;
            recording = false;
            finished = true;
        }
    }
}

void VideoRecorder::Impl::encodeRecording()
{
    OpenSegment segment(*this);
    QString runError;
    int segmentCount = 0;
    std::function<void(quint64)> hook;
    {
        const std::lock_guard lock(mutex);
        // Copied once for each recording and called without the mutex, so a hook that blocks does
        // not stall submitFrame().
        hook = frameHook;
    }
    for (;;) {
        if (hook)
            hook(frames);
        QueuedVideoFrame frame;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return queueCount > 0 || !recording; });
            // The predicate held with an empty queue, so recording is false and all frames are
            // drained. This is the regular end of a run.
            if (queueCount == 0)
                break;
            frame = take();
        }
        if (!segment.get() || !segment.get()->accepts(frame)) {
            // The old segment is finished before the next one is opened, and a failure there ends
            // the run. For the first frame there is no writer and end() simply succeeds.
            if (!segment.end(&runError))
                break;
            if (!openSegment(segment, segmentCount, frame, runError))
                break;
        }
        const QImage rgb = frame.image.convertToFormat(QImage::Format_RGB888);
        if (rgb.isNull()) {
            runError = translateText(QStringLiteral("Не удалось преобразовать исходный кадр игры."));
            break;
        }
        if (!segment.get()->writeFrame(rgb, frame.audio, runError))
            break;
        const std::lock_guard lock(mutex);
        ++frames;
    }
    QString finishError;
    // end() stands first in the condition so that it runs even after an error; swapping the
    // operands would skip it then. An earlier error is kept over the one from finishing.
    if (!segment.end(&finishError) && runError.isEmpty())
        runError = finishError;
    publishEnd(runError);
}

bool VideoRecorder::Impl::openSegment(OpenSegment& segment, int& segmentCount, const QueuedVideoFrame& frame,
                                      QString& runError)
{
    QString base;
    {
        const std::lock_guard lock(mutex);
        base = outputPath;
    }
    // Bounds the number of files when the format keeps changing: 256 segments are opened, the next
    // change ends the recording with an error.
    if (segmentCount >= kMaxSegments) {
        runError = translateText(QStringLiteral("Слишком много изменений видеоформата. Начните новую видеозапись."));
        return false;
    }
    ++segmentCount;
    const QString path = segmentPath(base, segmentCount);
    std::function<std::unique_ptr<MovSegmentFile>()> makeFile;
    {
        const std::lock_guard lock(mutex);
        makeFile = fileFactory;
    }
    auto writer = std::make_unique<MovSegmentWriter>(makeFile ? makeFile() : nullptr);
    if (!writer->open(path, frame, runError)) {
        writer->close();
        return false;
    }
    segment.replace(std::move(writer));
    // The path is listed only once the file is open, so a failed open leaves no entry in the
    // result.
    const std::lock_guard lock(mutex);
    files.append(path);
    return true;
}

void VideoRecorder::Impl::publishEnd(const QString& runError)
{
    const std::lock_guard lock(mutex);
    // The run's own error is stored before the check for an empty recording, so that the cause is
    // reported and not merely the lack of frames.
    if (!runError.isEmpty())
        storeError(runError);
    if (frames == 0)
        storeError(translateText(QStringLiteral("Видеозапись не содержит кадров.")));
    // Frames remain here only when an error broke off the loop. All end flags change under one
    // lock, so a caller that sees finished also sees the final files and error.
    dropQueued();
    busy = false;
    recording = false;
    finished = true;
}

VideoRecorder::VideoRecorder() : m_impl(std::make_unique<Impl>()) {}

VideoRecorder::~VideoRecorder()
{
    {
        const std::lock_guard lock(m_impl->mutex);
        m_impl->quit = true;
        m_impl->recording = false;
    }
    m_impl->wake.notify_all();
    // Impl must outlive its thread, so this blocks until the queue is drained and the last segment
    // closed.
    m_impl->wait();
}

bool VideoRecorder::start(const QString& path, QString& error)
{
    Impl& impl = *m_impl;
    {
        const std::lock_guard lock(impl.mutex);
        if (impl.busy) {
            error = translateText(QStringLiteral("Предыдущая видеозапись ещё завершается."));
            return false;
        }
    }
    // The refusals come before any state is reset, so the result of the previous recording can
    // still be read after them.
    if (path.isEmpty()) {
        error = translateText(QStringLiteral("Выберите файл для записи видео."));
        return false;
    }
    if (QFileInfo::exists(path)) {
        error = translateText(QStringLiteral("Файл для записи видео уже существует."));
        return false;
    }
    {
        const std::lock_guard lock(impl.mutex);
        // Made absolute so that later segments land beside the first one even if the working
        // directory changes.
        impl.outputPath = QFileInfo(path).absoluteFilePath();
        impl.files.clear();
        impl.error.clear();
        impl.frames = 0;
        impl.dropQueued();
        impl.busy = true;
        impl.recording = true;
        impl.finished = false;
        // The thread is started by the first recording and reused by later ones. It may start
        // while the mutex is held: run() then waits for the lock and finds busy already set.
        if (!impl.isRunning()) {
            impl.start(QThread::InheritPriority);
            if (!impl.isRunning()) {
                impl.busy = false;
                impl.recording = false;
                error = translateText(QStringLiteral("Не удалось запустить запись видео."));
                return false;
            }
        }
    }
    impl.wake.notify_all();
    error.clear();
    return true;
}

bool VideoRecorder::submitFrame(const QImage& image, const QByteArray& audio, int sampleRate, double fps)
{
    Impl& impl = *m_impl;
    bool queued = false;
    {
        const std::lock_guard lock(impl.mutex);
        // A full queue is refused without waiting, so the emulation thread is never held up by a
        // slow encoder.
        if (!impl.recording || impl.queueCount >= kQueueCapacity)
            return false;
        queued = validFrame(image, audio, sampleRate, fps);
        if (queued) {
            // FFmpeg expresses rates as fractions; 60.0 becomes 60/1.
            impl.push(QueuedVideoFrame {image, audio, sampleRate, av_d2q(fps, kRationalLimit)});
        } else {
            impl.error = translateText(QStringLiteral("Неверный исходный кадр видео или стереозвука."));
            impl.recording = false;
        }
    }
    impl.wake.notify_all();
    return queued;
}

bool VideoRecorder::canAcceptFrame() const
{
    const std::lock_guard lock(m_impl->mutex);
    // A true answer can be outdated at once if the encoder ends the run with an error, so the
    // return value of submitFrame() still counts.
    return m_impl->recording && m_impl->queueCount < kQueueCapacity;
}

void VideoRecorder::stop()
{
    {
        const std::lock_guard lock(m_impl->mutex);
        m_impl->recording = false;
    }
    m_impl->wake.notify_all();
}

void VideoRecorder::fail(const QString& message)
{
    {
        const std::lock_guard lock(m_impl->mutex);
        m_impl->storeError(message);
        m_impl->recording = false;
    }
    m_impl->wake.notify_all();
}

bool VideoRecorder::isRecording() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->recording;
}

bool VideoRecorder::isBusy() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->busy;
}

bool VideoRecorder::hasFinished() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->finished;
}

VideoRecordingResult VideoRecorder::result() const
{
    const std::lock_guard lock(m_impl->mutex);
    // Copied under the lock, so it may also be read during a recording; files and frames are then
    // those reached so far.
    return VideoRecordingResult {m_impl->outputPath, m_impl->files, m_impl->error, m_impl->frames};
}

void VideoRecorder::setFrameHook(std::function<void(quint64)> hook)
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->frameHook = std::move(hook);
}

void VideoRecorder::setSegmentFileFactory(std::function<std::unique_ptr<MovSegmentFile>()> factory)
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->fileFactory = std::move(factory);
}
