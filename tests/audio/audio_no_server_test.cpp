// The audio output with no sound server at all: it says so once and keeps
// out of the way.
#include "audio/audio_output.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(AudioWithoutSoundServer, ReportsTheMissingDeviceOnceAndStops)
{
    AudioOutput output;
    QStringList messages;
    QObject::connect(&output, &AudioOutput::unavailable, [&messages](const QString& m) { messages.append(m); });
    const QByteArray block(735 * 4, '\0');
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500) {
        output.pushSamples(block, 44100);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(16);
    }
    output.setVolume(30);
    output.playChime();
    output.stop();
    EXPECT_EQ(messages, QStringList {QStringLiteral("Звук недоступен: устройство вывода не найдено")});
}

} // namespace

int main(int argc, char** argv)
{
    // A server address where nothing listens; set before Qt Multimedia
    // first looks for one, and it also keeps a client from starting a server.
    qputenv("PULSE_SERVER", "unix:/nonexistent/vimo-corvisio-no-server");
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
