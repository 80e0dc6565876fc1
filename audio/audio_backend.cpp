#include "audio/audio_backend.h"

#include <QAudioSink>
#include <QMediaDevices>

namespace {

AudioTarget targetOf(const QAudioDevice& device)
{
    return {device.id(), device, !device.isNull()};
}

class QtAudioSinkPort : public AudioSinkPort {
public:
    QtAudioSinkPort(const QAudioDevice& device, const QAudioFormat& format, qsizetype bufferBytes, QObject* parent)
        : AudioSinkPort(parent)
        , m_sink(device, format, this)
    {
        m_sink.setBufferSize(bufferBytes);
        connect(&m_sink, &QAudioSink::stateChanged, this, &AudioSinkPort::stateChanged);
    }

    QIODevice* start() override { return m_sink.start(); }
    QAudio::State state() const override { return m_sink.state(); }
    QAudio::Error error() const override { return m_sink.error(); }
    qsizetype bufferSize() const override { return m_sink.bufferSize(); }
    qsizetype bytesFree() const override { return m_sink.bytesFree(); }
    void setVolume(double volume) override { m_sink.setVolume(volume); }
    void reset() override { m_sink.reset(); }

private:
    QAudioSink m_sink;
};

} // namespace

QtAudioBackend::QtAudioBackend(QObject* parent)
    : AudioBackend(parent)
{
    auto* devices = new QMediaDevices(this);
    connect(devices, &QMediaDevices::audioOutputsChanged, this, &AudioBackend::outputsChanged);
}

AudioTarget QtAudioBackend::defaultOutput() const
{
    return targetOf(QMediaDevices::defaultAudioOutput());
}

QList<AudioTarget> QtAudioBackend::outputs() const
{
    QList<AudioTarget> targets;
    for (const QAudioDevice& device : QMediaDevices::audioOutputs())
        targets.append(targetOf(device));
    return targets;
}

bool QtAudioBackend::isFormatSupported(const AudioTarget& target, const QAudioFormat& format) const
{
    return target.device.isFormatSupported(format);
}

AudioSinkPort* QtAudioBackend::createSink(const AudioTarget& target, const QAudioFormat& format, qsizetype bufferBytes,
                                          QObject* parent)
{
    return new QtAudioSinkPort(target.device, format, bufferBytes, parent);
}
