#pragma once

#include <QAudio>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QList>
#include <QObject>

class QIODevice;

// An output device as the audio output chooses it; present is false when
// the system offers none.
struct AudioTarget {
    QByteArray id;
    QAudioDevice device;
    bool present = false;
};

// One opened output stream in push mode.
class AudioSinkPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts the stream; null when it cannot start.
    virtual QIODevice* start() = 0;
    virtual QAudio::State state() const = 0;
    virtual QAudio::Error error() const = 0;
    virtual qsizetype bufferSize() const = 0;
    virtual qsizetype bytesFree() const = 0;
    virtual void setVolume(double volume) = 0;
    // Stops the stream and discards what it holds.
    virtual void reset() = 0;

signals:
    void stateChanged(QAudio::State state);
};

// The system's audio outputs: the device list (GUI thread) and the streams
// (the audio thread). Qt Multimedia in the program; a fake in tests.
class AudioBackend : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual AudioTarget defaultOutput() const = 0;
    virtual QList<AudioTarget> outputs() const = 0;
    virtual bool isFormatSupported(const AudioTarget& target, const QAudioFormat& format) const = 0;
    // A stream with the given buffer size, parented to parent.
    virtual AudioSinkPort* createSink(const AudioTarget& target, const QAudioFormat& format, qsizetype bufferBytes,
                                      QObject* parent) = 0;

signals:
    void outputsChanged();
};

// Qt Multimedia's sinks and device list; follows the system's output list.
class QtAudioBackend : public AudioBackend {
    Q_OBJECT

public:
    explicit QtAudioBackend(QObject* parent = nullptr);

    AudioTarget defaultOutput() const override;
    QList<AudioTarget> outputs() const override;
    bool isFormatSupported(const AudioTarget& target, const QAudioFormat& format) const override;
    AudioSinkPort* createSink(const AudioTarget& target, const QAudioFormat& format, qsizetype bufferBytes,
                              QObject* parent) override;
};
