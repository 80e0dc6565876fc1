#pragma once

#include "audio/audio_backend.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

class AudioOutputWorker;

// Plays the emulated sound: the session's blocks of interleaved stereo
// 16-bit samples go to a worker on the "Audio output" thread, which keeps
// them in a bounded queue and pumps them into the system's audio output.
// pushSamples and reset are called on the emulation thread, the rest on the
// GUI thread. The front's lock is always taken before the worker's.
class AudioOutput : public QObject {
    Q_OBJECT

public:
    explicit AudioOutput(QObject* parent = nullptr);
    // With another backend (tests use a fake one).
    explicit AudioOutput(std::shared_ptr<AudioBackend> backend, QObject* parent = nullptr);
    ~AudioOutput() override;

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Emulation thread: one block of whole stereo frames at sampleRate.
    void pushSamples(const QByteArray& samples, int sampleRate);
    // Drops all pending audio and restarts buffering.
    void reset();

    // 0 default, 1 low, 2 high latency; anything else is 0.
    void setLatencyProfile(int profile);
    void setMuted(bool muted);
    // Clamped to 0..100.
    void setVolume(int percent);
    // Mixes the notification chime into the playing stream.
    void playChime();
    // An empty id is the system's default output.
    void setPreferredDevice(const QByteArray& id);
    void selectDevice();
    // Final: later calls of every operation do nothing.
    void stop();

    QList<AudioTarget> outputs() const;
    AudioTarget defaultOutput() const;
    int latencyProfile() const { return m_latencyProfile; }
    const QByteArray& preferredDevice() const { return m_preferredDeviceId; }
    int volume() const { return m_volume; }
    bool isMuted() const { return m_muted; }

signals:
    void outputDevicesChanged();
    // Translated.
    void unavailable(const QString& message);
    void clockFeedback(qlonglong queuedUsecs, qlonglong targetUsecs, bool available);

private:
    void queueDevice(const AudioTarget& target);

    const std::shared_ptr<AudioBackend> m_backend;
    QMutex m_mutex;
    AudioOutputWorker* m_worker = nullptr;
    QThread m_thread;
    int m_latencyProfile = 0;
    QByteArray m_preferredDeviceId;
    int m_volume = 80;
    bool m_muted = false;
};
