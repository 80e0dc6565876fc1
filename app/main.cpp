#include "core/core_host.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <thread>

namespace {

// Binds the core on a thread of its own and hands it the game, as the
// emulation thread will; returns a line describing the outcome.
QString probeCore(const QString& corePath, const QString& dataDirectory, const QString& gamePath)
{
    QString status;
    std::thread emulation([&] {
        CoreHost host(corePath, dataDirectory);
        QString error;
        if (!host.load(&error)) {
            status = error;
            return;
        }
        status = QStringLiteral("Core %1\nSHA-256 %2").arg(corePath, QString::fromLatin1(host.coreFileDigest.toHex()));
        if (gamePath.isEmpty())
            return;
        QFile game(gamePath);
        if (!game.open(QIODevice::ReadOnly)) {
            status += QStringLiteral("\nCannot read %1").arg(gamePath);
            return;
        }
        const QByteArray rom = game.readAll();
        const QByteArray path = QFile::encodeName(gamePath);
        const retro_game_info info {path.constData(), rom.constData(), static_cast<size_t>(rom.size()), nullptr};
        status += host.loadCoreGame(info)
            ? QStringLiteral("\nGame %1: %2×%3 at %4 fps")
                  .arg(gamePath)
                  .arg(host.avInfo.geometry.base_width)
                  .arg(host.avInfo.geometry.base_height)
                  .arg(host.avInfo.timing.fps)
            : QStringLiteral("\nThe core refused %1").arg(gamePath);
    });
    emulation.join();
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vimo Corvisio"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption coreOption("core", "Core module.", "path",
                                        QDir(QApplication::applicationDirPath()).filePath("cores/genesis_plus_gx_libretro.so"));
    const QCommandLineOption dataOption("data", "Data directory.", "path",
                                        QDir(QApplication::applicationDirPath()).filePath("data"));
    const QCommandLineOption smokeOption("smoke-test", "Start, take a screenshot when asked, and quit.");
    const QCommandLineOption screenshotOption("screenshot", "Smoke-test screenshot.", "path");
    parser.addOptions({coreOption, dataOption, smokeOption, screenshotOption});
    parser.addPositionalArgument("game", "Game to open.");
    parser.process(app);

    const QStringList games = parser.positionalArguments();
    QLabel window(probeCore(parser.value(coreOption), parser.value(dataOption), games.value(0)));
    window.setWindowTitle(QStringLiteral("Vimo Corvisio"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(920, 620);
    window.show();

    if (parser.isSet(smokeOption)) {
        QTimer::singleShot(500, &window, [&] {
            const QString shot = parser.value(screenshotOption);
            const bool saved = shot.isEmpty() || window.grab().save(shot);
            QApplication::exit(saved ? 0 : 4);
        });
    }
    return app.exec();
}
