// A stand-in for the system's audio outputs: sinks that keep what they are
// given and play it when the test says so (or in real time), with failures
// on demand. One FakeAudio is shared by the backend, its sinks and the test.
#pragma once

#include "audio/audio_backend.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

// The switches are atomics, so a test can flip one without taking the mutex, and the next call
// that reads it follows the new value. The records further down are plain containers and a plain
// counter: whoever reads or changes them while an output may be running has to hold the mutex.
struct FakeAudio {
    // What the backend offers and how its sinks fail.
    std::atomic<bool> present {true};
    std::atomic<bool> formatSupported {true};
    std::atomic<bool> startFails {false};
    std::atomic<bool> writeFails {false};
    // Sinks drain at their rate as time passes instead of on play().
    std::atomic<bool> realTime {false};
    // Bytes the sinks still take before they report themselves full; -1 for
    // no limit.
    std::atomic<qint64> acceptBudget {-1};

    // What happened.
    mutable QMutex lock;
    std::vector<int> openedRates;
    std::vector<qsizetype> bufferSizes;
    std::vector<double> volumes;
    QByteArray played; // everything written, in order
    int formatQueries = 0;

    // The sink constructed last, not owned. It is null before the first sink and after that latest
    // one is destroyed, and the mutex does not cover it.
    class Sink* current = nullptr;

    // Counts the sinks ever created, not those alive: the backend appends a rate for each, so
    // sinks since deleted and sinks whose start failed are included.
    int sinkCount() const
    {
        const QMutexLocker locker(&lock);
        return int(openedRates.size());
    }
};

class FakeSinkDevice : public QIODevice {
public:
    explicit FakeSinkDevice(class Sink& sink)
        : m_sink(sink)
    {
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Defined below the sink class, because forwarding the bytes needs its complete type.
    qint64 writeData(const char* data, qint64 length) override;

private:
    class Sink& m_sink;
};

class Sink : public AudioSinkPort {
public:
    Sink(std::shared_ptr<FakeAudio> audio, int sampleRate, qsizetype bufferBytes, QObject* parent)
        : AudioSinkPort(parent)
        , m_audio(std::move(audio))
        , m_rate(sampleRate)
        , m_bufferBytes(bufferBytes)
        , m_device(*this)
    {
        // A new sink takes over the pointer even while the previous one still exists.
        m_audio->current = this;
        m_clock.start();
    }
    ~Sink() override
    {
        // If a replacement was built before this sink went away, the pointer already names the
        // replacement and must survive.
        if (m_audio->current == this)
            m_audio->current = nullptr;
    }

    QIODevice* start() override
    {
        if (m_audio->startFails) {
            m_state = QAudio::StoppedState;
            m_error = QAudio::OpenError;
            return nullptr;
        }
        m_device.open(QIODevice::WriteOnly);
        m_state = QAudio::IdleState;
        return &m_device;
    }
    // Not a plain getter: in real time it first plays what is due, so asking can itself turn an
    // active sink idle.
    QAudio::State state() const override
    {
        drain();
        return m_state;
    }
    QAudio::Error error() const override { return m_error; }
    qsizetype bufferSize() const override { return m_bufferBytes; }
    qsizetype bytesFree() const override
    {
        drain();
        return m_bufferBytes - m_held;
    }
    // Only logged; the recorded bytes stay exactly as written, whatever the volume.
    void setVolume(double volume) override
    {
        const QMutexLocker locker(&m_audio->lock);
        m_audio->volumes.push_back(volume);
    }
    void reset() override
    {
        // Bytes not yet played are dropped from the buffer but stay in the shared record, which
        // lists what was written, not what was heard.
        m_held = 0;
        m_state = QAudio::StoppedState;
    }

    // The device plays this many bytes.
    void play(qsizetype bytes)
    {
        // Playing more than is held stops at zero: 100 bytes held and 400 played leave 0. Only an
        // active sink then turns idle; a suspended or stopped one keeps its state.
        m_held = std::max<qsizetype>(m_held - bytes, 0);
        if (m_held == 0 && m_state == QAudio::ActiveState)
            m_state = QAudio::IdleState;
    }
    // Unplugged: stopped with an error, announced.
    void unplug()
    {
        // State and error are set before the signal, so a slot that queries the sink sees the
        // failure.
        m_state = QAudio::StoppedState;
        m_error = QAudio::IOError;
        emit stateChanged(m_state);
    }
    void suspend() { m_state = QAudio::SuspendedState; }
    qsizetype held() const { return m_held; }

    // Takes what fits and may return less than offered, even 0. With a buffer of 4000 bytes, 3000
    // held, a budget of 500 and 2000 offered, the free space allows 1000, the budget cuts that to
    // 500, and the next write takes 0. A forced failure returns before anything is recorded or
    // charged to the budget.
    qint64 accept(const char* data, qint64 length)
    {
        if (m_audio->writeFails)
            return -1;
        drain();
        qint64 taken = std::min<qint64>(length, m_bufferBytes - m_held);
        if (m_audio->acceptBudget >= 0) {
            taken = std::min<qint64>(taken, m_audio->acceptBudget);
            m_audio->acceptBudget -= taken;
        }
        m_held += taken;
        {
            const QMutexLocker locker(&m_audio->lock);
            m_audio->played.append(data, taken);
        }
        if (taken > 0 && m_state == QAudio::IdleState)
            m_state = QAudio::ActiveState;
        return taken;
    }

private:
    void drain() const
    {
        if (!m_audio->realTime)
            return;
        // Four bytes make one stereo 16-bit frame, so 10 ms at 44100 Hz are 1764 bytes. The total
        // is computed from the clock's start and the part already drained subtracted, so rounding
        // does not add up over many short calls.
        const qint64 due = m_clock.nsecsElapsed() * m_rate * 4 / 1000000000;
        const qint64 step = due - m_drained;
        m_drained = due;
        // The const queries have to move playback forward too, hence the cast.
        const_cast<Sink*>(this)->play(qsizetype(step));
    }

    std::shared_ptr<FakeAudio> m_audio;
    int m_rate;
    qsizetype m_bufferBytes;
    qsizetype m_held = 0;
    QAudio::State m_state = QAudio::StoppedState;
    QAudio::Error m_error = QAudio::NoError;
    FakeSinkDevice m_device;
    QElapsedTimer m_clock;
    mutable qint64 m_drained = 0;
};

inline qint64 FakeSinkDevice::writeData(const char* data, qint64 length)
{
    return m_sink.accept(data, length);
}

class FakeAudioBackend : public AudioBackend {
public:
    explicit FakeAudioBackend(std::shared_ptr<FakeAudio> audio)
        : m_audio(std::move(audio))
    {
    }

    // Each target carries a default-constructed device, so no real hardware is involved and the id
    // alone tells the two outputs apart.
    static AudioTarget device(const QByteArray& id = "fake") { return {id, QAudioDevice(), true}; }

    AudioTarget defaultOutput() const override
    {
        return m_audio->present ? device() : AudioTarget();
    }
    QList<AudioTarget> outputs() const override
    {
        return m_audio->present ? QList<AudioTarget> {device(), device("second")} : QList<AudioTarget> {};
    }
    bool isFormatSupported(const AudioTarget&, const QAudioFormat& format) const override
    {
        const QMutexLocker locker(&m_audio->lock);
        // Refused queries count as well.
        ++m_audio->formatQueries;
        return m_audio->formatSupported && format.channelCount() == 2 && format.sampleFormat() == QAudioFormat::Int16;
    }
    AudioSinkPort* createSink(const AudioTarget&, const QAudioFormat& format, qsizetype bufferBytes,
                              QObject* parent) override
    {
        {
            const QMutexLocker locker(&m_audio->lock);
            // Recorded before the sink is started, so an attempt that fails to open still leaves
            // its rate and buffer size.
            m_audio->openedRates.push_back(format.sampleRate());
            m_audio->bufferSizes.push_back(bufferBytes);
        }
        return new Sink(m_audio, format.sampleRate(), bufferBytes, parent);
    }

private:
    std::shared_ptr<FakeAudio> m_audio;
};
