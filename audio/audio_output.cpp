#include "audio/audio_output.h"

#include "app/text_lookup.h"
#include "audio/audio_output_worker.h"
#include "audio/latency_profile.h"

#include <QMutexLocker>

#include <algorithm>

AudioOutput::AudioOutput(QObject* parent)
    : AudioOutput(std::make_shared<QtAudioBackend>(), parent)
{
}

AudioOutput::AudioOutput(std::shared_ptr<AudioBackend> backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_worker(new AudioOutputWorker(m_backend))
{
    connect(m_backend.get(), &AudioBackend::outputsChanged, this, [this] {
        selectDevice();
        emit outputDevicesChanged();
    });
    m_thread.setObjectName(QStringLiteral("Audio output"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &AudioOutputWorker::clockFeedback, this, &AudioOutput::clockFeedback, Qt::DirectConnection);
    connect(m_worker, &AudioOutputWorker::unavailable, this,
            [this](const QString& message) { emit unavailable(translateText(message)); });
    queueDevice(m_backend->defaultOutput());
    m_thread.start(QThread::InheritPriority);
}

AudioOutput::~AudioOutput()
{
    stop();
}

void AudioOutput::pushSamples(const QByteArray& samples, int sampleRate)
{
    const QMutexLocker locker(&m_mutex);
    if (!m_worker || samples.isEmpty() || sampleRate <= 0)
        return;
    m_worker->acceptSamples(samples, sampleRate);
}

void AudioOutput::reset()
{
    const QMutexLocker locker(&m_mutex);
    if (m_worker)
        m_worker->requestRestart();
}

void AudioOutput::setLatencyProfile(int profile)
{
    profile = normalizedLatencyProfile(profile);
    if (profile == m_latencyProfile)
        return;
    m_latencyProfile = profile;
    const QMutexLocker locker(&m_mutex);
    if (m_worker)
        m_worker->setLatencyProfile(profile);
}

void AudioOutput::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    const QMutexLocker locker(&m_mutex);
    if (AudioOutputWorker* worker = m_worker)
        QMetaObject::invokeMethod(worker, [worker, muted] { worker->setMuted(muted); }, Qt::QueuedConnection);
}

void AudioOutput::setVolume(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (percent == m_volume)
        return;
    m_volume = percent;
    const QMutexLocker locker(&m_mutex);
    if (AudioOutputWorker* worker = m_worker)
        QMetaObject::invokeMethod(worker, [worker, percent] { worker->setVolume(percent); }, Qt::QueuedConnection);
}

void AudioOutput::playChime()
{
    const QMutexLocker locker(&m_mutex);
    if (AudioOutputWorker* worker = m_worker)
        QMetaObject::invokeMethod(worker, [worker] { worker->startChime(); }, Qt::QueuedConnection);
}

void AudioOutput::setPreferredDevice(const QByteArray& id)
{
    if (id == m_preferredDeviceId)
        return;
    m_preferredDeviceId = id;
    selectDevice();
}

void AudioOutput::selectDevice()
{
    AudioTarget target = m_backend->defaultOutput();
    if (!m_preferredDeviceId.isEmpty()) {
        for (const AudioTarget& output : m_backend->outputs()) {
            if (output.id == m_preferredDeviceId) {
                target = output;
                break;
            }
        }
    }
    queueDevice(target);
}

void AudioOutput::queueDevice(const AudioTarget& target)
{
    const QMutexLocker locker(&m_mutex);
    if (AudioOutputWorker* worker = m_worker)
        QMetaObject::invokeMethod(worker, [worker, target] { worker->setDevice(target); }, Qt::QueuedConnection);
}

QList<AudioTarget> AudioOutput::outputs() const
{
    return m_backend->outputs();
}

AudioTarget AudioOutput::defaultOutput() const
{
    return m_backend->defaultOutput();
}

void AudioOutput::stop()
{
    AudioOutputWorker* worker = nullptr;
    {
        const QMutexLocker locker(&m_mutex);
        worker = std::exchange(m_worker, nullptr);
    }
    if (!worker)
        return;
    worker->markStopped();
    QMetaObject::invokeMethod(worker, [worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}
