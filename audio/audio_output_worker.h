#pragma once

#include "audio/audio_backend.h"
#include "audio/chime.h"
#include "audio/latency_profile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QIODevice;

// The audio output's worker: a bounded queue of interleaved stereo 16-bit
// audio that a 5 ms pump writes into a push-mode sink, with clock feedback
// for the frame pacer, recovery from device failures and the notification
// chime. It lives on the "Audio output" thread; the methods marked "any
// thread" take the worker's lock themselves.
class AudioOutputWorker : public QObject {
    Q_OBJECT

public:
    // Milliseconds of a monotonic clock; the retry deadline's time base.
    using Clock = std::function<qint64()>;

    static constexpr qint64 kRetryDelayMs = 1000;
    static constexpr int kPumpIntervalMs = 5;

    explicit AudioOutputWorker(std::shared_ptr<AudioBackend> backend, Clock clock = Clock());
    ~AudioOutputWorker() override;

    // Any thread. Queues one block at its rate (a new rate restarts the
    // stream) and schedules a pump unless the pump timer runs; a trailing
    // partial frame is dropped.
    void acceptSamples(const QByteArray& samples, int sampleRate);
    // Any thread. Drops all pending audio and restarts buffering.
    void requestRestart();
    // Any thread. Ends the output for good; the pending audio goes.
    void markStopped();
    // Any thread. Values other than 1 and 2 mean 0.
    void setLatencyProfile(int profile);

    // Worker thread.
    void setDevice(const AudioTarget& target);
    void setMuted(bool muted);
    void setVolume(int percent);
    void startChime();
    void shutdown();
    void pump();

    // Any thread; for inspection.
    bool isChimeActive() const;
    QByteArray pendingAudio() const;
    qint64 capBytes() const;

signals:
    void unavailable(const QString& message);
    void clockFeedback(qlonglong queuedUsecs, qlonglong targetUsecs, bool available);

private:
    // Callers hold m_mutex.
    void restartStream();
    void appendSamples(const QByteArray& samples);
    void appendUnderCap(const char* data, qint64 bytes);
    bool mixChimeAndAppend(const char* data, qint64 bytes);
    void schedulePumpLocked();
    bool isStale(quint64 generation) const;
    qint64 targetUsecs() const;

    void runScheduledPump();
    void startPumpTimer();
    void stopPumpTimer();
    void stopChime();
    bool writePending(quint64 generation, int sampleRate, qint64 fillUsecs, qint64 inSink, qint64& written);
    void reportClock(quint64 generation, qint64 inSink, bool available);
    bool openSink(int sampleRate, qint64 fillUsecs, quint64 generation);
    void closeSink();
    void handleSinkFailure(const QString& message, quint64 generation);
    void handleSinkState(QAudio::State state, quint64 sinkGeneration, quint64 generation);
    void applyVolume();
    qint64 now() const;

    const std::shared_ptr<AudioBackend> m_backend;
    const Clock m_clockOverride;
    const ChimeSamples m_chimeSamples;

    // Guarded by m_mutex.
    mutable QMutex m_mutex;
    LatencyProfile m_profile = LatencyDefault;
    QByteArray m_pending;
    QByteArray m_mixScratch;
    int m_sampleRate = 0;
    qint64 m_capBytes = 0;
    qint64 m_headPhase = 0;
    quint64 m_generation = 0;
    bool m_restartRequested = false;
    bool m_clearRetryDeadline = false;
    bool m_pumpScheduled = false;
    bool m_pumpTimerRunning = false; // set by the worker thread
    bool m_stopped = false;
    quint64 m_chimePosition = 0;
    bool m_chimeActive = false;
    bool m_streamPlaying = false;
    bool m_mutedFlag = false;

    // Worker thread only.
    QTimer m_pumpTimer {this};
    QElapsedTimer m_clock;
    AudioTarget m_device;
    bool m_deviceChosen = false;
    AudioSinkPort* m_sink = nullptr;
    QIODevice* m_sinkIo = nullptr;
    int m_sinkRate = 0;
    quint64 m_sinkGeneration = 0;
    qint64 m_retryDeadline = 0;
    int m_volumePercent = 80;
    bool m_unavailableReported = false;
    bool m_waitingForPrefill = true;
    bool m_hasWritten = false;
};
