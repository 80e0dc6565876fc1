/*
 * Moves sound from a producer thread to an audio device through a byte queue that both sides reach
 * under one mutex. A block is appended, trimmed to the cap and followed by a queued pump; the pump
 * then runs from a timer, opens the device once enough audio has gathered and keeps it topped up.
 * A change of rate, profile or device empties the queue and raises a generation number, and work
 * begun under an older number gives up when it next checks. A failed device is closed and tried
 * again after a delay.
 */
#include "audio/audio_output_worker.h"

#include <QIODevice>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr qint64 kBytesPerFrame = 4;
constexpr int kWritesPerPump = 8;
// The largest product of rate and microseconds that openSink() still turns into one 4-byte frame;
// 1250000 / 250000 would already give 5.
constexpr qint64 kSmallBufferProduct = 1249999;

// The failure texts are the Russian source texts; the front translates them.
const QString kNoDevice = QStringLiteral("Звук недоступен: устройство вывода не найдено");
const QString kFormatUnsupported = QStringLiteral("Звук недоступен: формат ядра не поддерживается устройством");
const QString kStartFailed = QStringLiteral("Не удалось запустить вывод звука; повторная попытка…");
const QString kDeviceLost = QStringLiteral("Устройство звука отключено; повторное подключение…");
const QString kSinkHalted = QStringLiteral("Вывод звука остановлен; повторная попытка…");
const QString kWriteFailed = QStringLiteral("Ошибка передачи звука; повторная попытка…");

qint64 wholeFrames(qint64 bytes)
{
    return bytes / kBytesPerFrame * kBytesPerFrame;
}

// Adds in int and clamps, since a wrapped sum would click: 32000 + 2600 gives 32767, not -30936.
qint16 saturatedSum(qint16 a, qint16 b)
{
    return qint16(std::clamp(int(a) + int(b), -32768, 32767));
}

QAudioFormat streamFormat(int sampleRate)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

} // namespace

AudioOutputWorker::AudioOutputWorker(std::shared_ptr<AudioBackend> backend, Clock clock)
    : m_backend(std::move(backend))
    , m_clockOverride(std::move(clock))
    , m_chimeSamples(synthesizeChime())
{
    m_clock.start();
    m_pumpTimer.setTimerType(Qt::PreciseTimer);
    m_pumpTimer.setInterval(kPumpIntervalMs);
    connect(&m_pumpTimer, &QTimer::timeout, this, &AudioOutputWorker::pump);
}

AudioOutputWorker::~AudioOutputWorker()
{
    closeSink();
}

qint64 AudioOutputWorker::now() const
{
    return m_clockOverride ? m_clockOverride() : m_clock.elapsed();
}

// The pump clears m_restartRequested when it takes its snapshot, so finding it set again means a
// restart came in since. The caller holds the mutex.
bool AudioOutputWorker::isStale(quint64 generation) const
{
    return m_stopped || m_generation != generation || m_restartRequested;
}

qint64 AudioOutputWorker::targetUsecs() const
{
    return latencyDurations(m_profile).target;
}

// ---- Any thread -------------------------------------------------------------

void AudioOutputWorker::acceptSamples(const QByteArray& samples, int sampleRate)
{
    const QMutexLocker locker(&m_mutex);
    if (m_stopped)
        return;
    // restartStream() drops the old audio before this block goes in, so the queue never mixes two
    // rates. At 48000 Hz the default 60 ms cap is 11520 bytes.
    if (sampleRate != m_sampleRate) {
        m_sampleRate = sampleRate;
        m_capBytes = durationBytes(sampleRate, latencyDurations(m_profile).cap);
        restartStream();
    }
    appendSamples(samples);
    // A running pump timer takes the block within its interval.
    if (!m_pumpTimerRunning)
        schedulePumpLocked();
}

void AudioOutputWorker::requestRestart()
{
    const QMutexLocker locker(&m_mutex);
    if (!m_stopped)
        restartStream();
}

// Silences the queue from the calling thread; closing the sink is left to shutdown(), since the
// sink belongs to the worker thread.
void AudioOutputWorker::markStopped()
{
    const QMutexLocker locker(&m_mutex);
    m_stopped = true;
    m_pending.clear();
    m_headPhase = 0;
}

void AudioOutputWorker::setLatencyProfile(int profile)
{
    const LatencyProfile normalized = normalizedLatencyProfile(profile);
    const QMutexLocker locker(&m_mutex);
    if (m_stopped || normalized == m_profile)
        return;
    m_profile = normalized;
    // Before the first block there is no rate, so the cap stays 0 until acceptSamples() works it
    // out.
    m_capBytes = m_sampleRate < 1 ? 0 : durationBytes(m_sampleRate, latencyDurations(normalized).cap);
    m_pending.truncate(0);
    m_headPhase = 0;
    restartStream();
}

bool AudioOutputWorker::isChimeActive() const
{
    const QMutexLocker locker(&m_mutex);
    return m_chimeActive;
}

QByteArray AudioOutputWorker::pendingAudio() const
{
    const QMutexLocker locker(&m_mutex);
    // A deep copy, so that the queue never has to detach on the emulation
    // thread.
    return QByteArray(m_pending.constData(), m_pending.size());
}

qint64 AudioOutputWorker::capBytes() const
{
    const QMutexLocker locker(&m_mutex);
    return m_capBytes;
}

void AudioOutputWorker::restartStream()
{
    // Keeps the buffer's allocation for the audio that follows, where clear() would free it.
    m_pending.truncate(0);
    // Makes a pump in progress stale; the request flag below has the next pump close the sink on
    // its own thread.
    ++m_generation;
    m_chimeActive = false;
    m_streamPlaying = false;
    m_headPhase = 0;
    m_restartRequested = true;
    m_clearRetryDeadline = true;
    // Sent with the mutex held, so a directly connected slot must not call a method that locks it.
    emit clockFeedback(0, targetUsecs(), false);
    schedulePumpLocked();
}

// One queued pump is enough, as it reads the current state when it runs: ten blocks arriving
// before it post one event.
void AudioOutputWorker::schedulePumpLocked()
{
    if (m_stopped || m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, &AudioOutputWorker::runScheduledPump, Qt::QueuedConnection);
}

void AudioOutputWorker::appendSamples(const QByteArray& samples)
{
    const qint64 bytes = wholeFrames(samples.size());
    const bool mixing = m_chimeActive && m_streamPlaying && !m_mutedFlag && !m_restartRequested;
    if (!mixing || !mixChimeAndAppend(samples.constData(), bytes))
        appendUnderCap(samples.constData(), bytes);
}

// Mixes the chime into the part of the block that the cap keeps and appends
// it; false when the chime ended first and the block is still to append.
bool AudioOutputWorker::mixChimeAndAppend(const char* data, qint64 bytes)
{
    // Frames that the cap would drop from the front of the block are not mixed, but the chime
    // still advances past them to keep time.
    const qint64 kept = std::min(bytes, wholeFrames(m_capBytes));
    if (kept < 1)
        return false;
    const quint64 end = quint64(kChimeLength) << 32;
    if (m_chimePosition >= end) {
        m_chimeActive = false;
        return false;
    }
    // Position and step are 32.32 fixed point, with the chime sample's index in the upper half. At
    // 24000 Hz the step is 2.0 and skips alternate samples; at 96000 Hz it is 0.5 and uses a
    // sample twice.
    const quint64 step = (quint64(kChimeSampleRate) << 32) / quint64(m_sampleRate);
    const quint64 skipped = quint64((bytes - kept) / kBytesPerFrame);
    // Rounded up to count the frames that still read a sample: from position 11997.5 with step
    // 1.0, three frames remain.
    const quint64 framesToEnd = (end - m_chimePosition + step - 1) / step;
    if (skipped >= framesToEnd) {
        m_chimeActive = false;
        return false;
    }
    m_chimePosition += skipped * step;
    m_mixScratch.resize(kept);
    std::memcpy(m_mixScratch.data(), data + (bytes - kept), size_t(kept));
    auto* samples = reinterpret_cast<qint16*>(m_mixScratch.data());
    const qint64 frames = kept / kBytesPerFrame;
    for (qint64 frame = 0; frame < frames; ++frame) {
        const quint64 index = m_chimePosition >> 32;
        // The chime may end inside the block; the rest of the copy stays unmixed and is still
        // appended below.
        if (index >= quint64(kChimeLength)) {
            m_chimeActive = false;
            break;
        }
        const qint16 chime = m_chimeSamples[size_t(index)];
        samples[2 * frame] = saturatedSum(samples[2 * frame], chime);
        samples[2 * frame + 1] = saturatedSum(samples[2 * frame + 1], chime);
        m_chimePosition += step;
    }
    appendUnderCap(m_mixScratch.constData(), kept);
    return true;
}

// Appends keeping the newest audio: the oldest whole frames after a partly
// written head frame go first, then the front of the new data.
void AudioOutputWorker::appendUnderCap(const char* data, qint64 bytes)
{
    if (bytes < 1 || m_capBytes < 1)
        return;
    // The bytes still owed from a split frame. Dropping them would shift all later samples off
    // their channel. Phase 3 leaves 1 byte; phase 0 leaves none, thanks to the outer modulo.
    const qint64 head = std::min<qint64>(m_pending.size(), (kBytesPerFrame - m_headPhase) % kBytesPerFrame);
    const qint64 body = m_pending.size() - head;
    const qint64 room = wholeFrames(m_capBytes - head);
    const qint64 excess = bytes + body - room;
    if (excess <= 0) {
        m_pending.append(data, bytes);
    } else if (excess < body) {
        // With a cap of 11520, 10000 bytes queued and 3200 new, the oldest 1680 go.
        m_pending.remove(head, excess);
        m_pending.append(data, bytes);
    } else {
        // The block alone fills the room: with 10000 queued and 16000 new, the excess of 14480
        // takes the whole body and 4480 bytes off the block's front.
        m_pending.remove(head, body);
        const qint64 skipped = excess - body;
        m_pending.append(data + skipped, bytes - skipped);
    }
}

// ---- Worker thread ----------------------------------------------------------

void AudioOutputWorker::setDevice(const AudioTarget& target)
{
    // The id alone decides on a restart, but the target is stored either way, so its other fields
    // are current at the next open.
    const bool sameDevice = m_deviceChosen && target.id == m_device.id;
    m_device = target;
    m_deviceChosen = true;
    if (sameDevice)
        return;
    m_retryDeadline = 0;
    const QMutexLocker locker(&m_mutex);
    if (!m_stopped)
        restartStream();
}

// Muting ends a running chime rather than pausing it. The lock is released before applyVolume(),
// which takes it again and would deadlock.
void AudioOutputWorker::setMuted(bool muted)
{
    {
        const QMutexLocker locker(&m_mutex);
        m_mutedFlag = muted;
        if (muted)
            m_chimeActive = false;
    }
    applyVolume();
}

void AudioOutputWorker::setVolume(int percent)
{
    m_volumePercent = std::clamp(percent, 0, 100);
    applyVolume();
}

void AudioOutputWorker::applyVolume()
{
    if (!m_sink)
        return;
    bool muted = false;
    {
        const QMutexLocker locker(&m_mutex);
        muted = m_mutedFlag;
    }
    m_sink->setVolume(muted ? 0.0 : m_volumePercent / 100.0);
}

void AudioOutputWorker::startChime()
{
    const QMutexLocker locker(&m_mutex);
    // A chime that cannot be mixed right now is dropped, not postponed; a call during a chime
    // starts it over.
    const bool ready = !m_stopped && !m_mutedFlag && !m_restartRequested && m_streamPlaying && m_sink && m_sinkIo
                       && m_sampleRate > 0 && m_sampleRate == m_sinkRate
                       && m_sink->state() == QAudio::ActiveState;
    if (!ready)
        return;
    m_chimePosition = 0;
    m_chimeActive = true;
}

void AudioOutputWorker::shutdown()
{
    {
        const QMutexLocker locker(&m_mutex);
        // Stopping and emptying the queue first keeps stopPumpTimer() from scheduling another
        // pump.
        m_stopped = true;
        m_pending.clear();
        m_headPhase = 0;
    }
    stopPumpTimer();
    stopChime();
    closeSink();
}

void AudioOutputWorker::stopChime()
{
    const QMutexLocker locker(&m_mutex);
    m_chimeActive = false;
    m_streamPlaying = false;
}

void AudioOutputWorker::startPumpTimer()
{
    {
        const QMutexLocker locker(&m_mutex);
        // A copy of the timer's state that acceptSamples() can read under the lock from another
        // thread.
        m_pumpTimerRunning = true;
    }
    m_pumpTimer.start();
}

// Audio queued after the pump found none gets its own pump, since its block
// scheduled none while the timer ran.
void AudioOutputWorker::stopPumpTimer()
{
    m_pumpTimer.stop();
    const QMutexLocker locker(&m_mutex);
    m_pumpTimerRunning = false;
    if (!m_pending.isEmpty())
        schedulePumpLocked();
}

void AudioOutputWorker::runScheduledPump()
{
    {
        const QMutexLocker locker(&m_mutex);
        // Cleared before the pump, so that audio arriving during it can schedule the next one.
        m_pumpScheduled = false;
        if (m_stopped)
            return;
    }
    pump();
}

void AudioOutputWorker::pump()
{
    int sampleRate = 0;
    quint64 generation = 0;
    bool restart = false;
    bool clearDeadline = false;
    qint64 queued = 0;
    LatencyDurations durations;
    {
        const QMutexLocker locker(&m_mutex);
        if (m_stopped)
            return;
        sampleRate = m_sampleRate;
        generation = m_generation;
        restart = std::exchange(m_restartRequested, false);
        clearDeadline = std::exchange(m_clearRetryDeadline, false);
        queued = bytesToMicroseconds(m_pending.size(), sampleRate);
        durations = latencyDurations(m_profile);
    }
    // Runs after the lock is released, since closeSink() takes it through stopChime().
    if (restart)
        closeSink();
    if (clearDeadline)
        m_retryDeadline = 0;

    // With nothing to play and no device to feed, the timer rests until a new block schedules a
    // pump.
    if (queued == 0 && !m_sink) {
        stopPumpTimer();
        reportClock(generation, 0, false);
        return;
    }
    if (!m_pumpTimer.isActive())
        startPumpTimer();
    if (!m_sink) {
        // The timer keeps running, so both conditions are checked again at its next tick. The
        // default start of 30 ms is 5760 bytes at 48000 Hz.
        if (queued < durations.start || now() < m_retryDeadline) {
            reportClock(generation, 0, false);
            return;
        }
        if (!openSink(sampleRate, durations.fill, generation))
            return;
    }
    if (m_sinkRate != sampleRate)
        return;

    const QAudio::State state = m_sink->state();
    if (state == QAudio::StoppedState || state == QAudio::SuspendedState) {
        handleSinkFailure(kSinkHalted, generation);
        return;
    }
    qint64 inSink = m_sink->bufferSize() - m_sink->bytesFree();
    // The device has run dry, so writing waits for the start amount again instead of playing block
    // by block with gaps.
    if (m_hasWritten && state == QAudio::IdleState && inSink < 1)
        m_waitingForPrefill = true;
    if (queued < durations.start && m_waitingForPrefill) {
        reportClock(generation, 0, false);
        // The sink stays open while the timer rests, so playback can resume without reopening the
        // device.
        if (queued == 0 && inSink < 1) {
            stopChime();
            stopPumpTimer();
        }
        return;
    }
    m_waitingForPrefill = false;

    qint64 written = 0;
    if (!writePending(generation, sampleRate, durations.fill, inSink, written))
        return;
    if (written > 0) {
        // Audio reached the device: the next failure is a new streak. (A sink
        // that opens but never takes data keeps the streak going, so that a
        // broken device is not reported every second.)
        m_unavailableReported = false;
        m_hasWritten = true;
        // A restart may have slipped in since the write; the flag it cleared must then stay
        // cleared.
        const QMutexLocker locker(&m_mutex);
        if (!isStale(generation))
            m_streamPlaying = true;
    }
    inSink = std::max<qint64>(m_sink->bufferSize() - m_sink->bytesFree(), 0);
    reportClock(generation, inSink, m_hasWritten);
}

// Tops the device up to the fill duration in at most eight writes. False
// when the pump is to end: a stale stream or a failed write.
bool AudioOutputWorker::writePending(quint64 generation, int sampleRate, qint64 fillUsecs, qint64 inSink,
                                     qint64& written)
{
    // Held through the writes, because they read straight from m_pending, which an append could
    // move.
    QMutexLocker locker(&m_mutex);
    if (isStale(generation))
        return false;
    // The default fill of 40 ms is 7680 bytes at 48000 Hz; with 5000 in the device, 2680 are
    // wanted.
    const qint64 want = sampleRate < 1 ? 0 : std::max<qint64>(durationBytes(sampleRate, fillUsecs) - std::max<qint64>(inSink, 0), 0);
    qint64 limit = std::min<qint64>(want, m_sink->bytesFree());
    for (int i = 0; i < kWritesPerPump && limit > 0 && !m_pending.isEmpty(); ++i) {
        const qint64 request = std::min<qint64>(limit, m_pending.size());
        const qint64 result = m_sinkIo->write(m_pending.constData(), request);
        if (result < 0 || result > request) {
            // handleSinkFailure() takes the mutex itself.
            locker.unlock();
            handleSinkFailure(kWriteFailed, generation);
            return false;
        }
        if (result == 0)
            break;
        m_pending.remove(0, result);
        // The device may split a frame: 10 bytes taken from phase 0 leave phase 2.
        m_headPhase = (m_headPhase + result) % kBytesPerFrame;
        written += result;
        limit -= result;
    }
    return true;
}

// Sums the device's and the queue's audio under the lock and emits after it: 7680 + 1920 bytes at
// 48000 Hz report 50000. A stale report is withheld so that it cannot follow the restart's own.
void AudioOutputWorker::reportClock(quint64 generation, qint64 inSink, bool available)
{
    qint64 queuedUsecs = 0;
    qint64 target = 0;
    {
        const QMutexLocker locker(&m_mutex);
        if (isStale(generation))
            return;
        target = targetUsecs();
        if (available)
            queuedUsecs = bytesToMicroseconds(inSink + m_pending.size(), m_sampleRate);
    }
    emit clockFeedback(queuedUsecs, target, available);
}

bool AudioOutputWorker::openSink(int sampleRate, qint64 fillUsecs, quint64 generation)
{
    closeSink();
    {
        const QMutexLocker locker(&m_mutex);
        if (isStale(generation))
            return false;
    }
    if (!m_device.present) {
        handleSinkFailure(kNoDevice, generation);
        return false;
    }
    const QAudioFormat format = streamFormat(sampleRate);
    if (!m_backend->isFormatSupported(m_device, format)) {
        handleSinkFailure(kFormatUnsupported, generation);
        return false;
    }
    const qint64 product = qint64(sampleRate) * fillUsecs;
    // The fill duration in bytes: 48000 x 40000 / 250000 is 7680.
    const qsizetype bufferBytes = product > kSmallBufferProduct ? qsizetype(product / 250000) : 4;
    m_sink = m_backend->createSink(m_device, format, bufferBytes, this);
    applyVolume();
    const quint64 sinkGeneration = m_sinkGeneration;
    // Queued, so a state change raised inside a sink call is handled after that call returns and
    // cannot delete the sink under it.
    connect(
        m_sink, &AudioSinkPort::stateChanged, this,
        [this, sinkGeneration, generation](QAudio::State state) { handleSinkState(state, sinkGeneration, generation); },
        Qt::QueuedConnection);
    m_sinkIo = m_sink->start();
    if (!m_sinkIo || m_sink->error() != QAudio::NoError) {
        handleSinkFailure(kStartFailed, generation);
        return false;
    }
    m_sinkRate = sampleRate;
    m_retryDeadline = 0;
    return true;
}

void AudioOutputWorker::handleSinkState(QAudio::State state, quint64 sinkGeneration, quint64 generation)
{
    // A queued notice can outlive its sink, and the number tells them apart. A stop without an
    // error is left to the pump.
    if (m_sink && sinkGeneration == m_sinkGeneration && state == QAudio::StoppedState
        && m_sink->error() != QAudio::NoError)
        handleSinkFailure(kDeviceLost, generation);
}

// Call with the mutex free, as stopChime() locks it. Raising the sink number disowns notices
// already queued.
void AudioOutputWorker::closeSink()
{
    stopChime();
    ++m_sinkGeneration;
    m_sinkRate = 0;
    m_waitingForPrefill = true;
    m_hasWritten = false;
    AudioSinkPort* sink = std::exchange(m_sink, nullptr);
    m_sinkIo = nullptr;
    if (!sink)
        return;
    // Comes before reset(), whose state change would otherwise be reported back here.
    disconnect(sink, nullptr, this, nullptr);
    sink->reset();
    delete sink;
}

void AudioOutputWorker::handleSinkFailure(const QString& message, quint64 generation)
{
    closeSink();
    {
        const QMutexLocker locker(&m_mutex);
        // A restart that is already due reopens at once, so neither the delay nor the message
        // applies.
        if (isStale(generation))
            return;
        m_retryDeadline = now() + kRetryDelayMs;
        // A new device must begin on a frame boundary, so the rest of a split frame goes.
        const qint64 head = std::min<qint64>(m_pending.size(), (kBytesPerFrame - m_headPhase) % kBytesPerFrame);
        m_pending.remove(0, head);
        m_headPhase = 0;
        // The default 35 ms is 6720 bytes at 48000 Hz. Each profile's target exceeds its start, so
        // a queue this full can open as soon as the deadline passes.
        const qint64 keep = durationBytes(m_sampleRate, targetUsecs());
        if (m_pending.size() > keep)
            m_pending.remove(0, m_pending.size() - keep);
    }
    reportClock(generation, 0, false);
    // One message per streak of failures; the pump clears the flag once a write succeeds.
    if (m_unavailableReported)
        return;
    m_unavailableReported = true;
    emit unavailable(message);
}
