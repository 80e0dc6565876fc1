// An honest netplay guest in a process of its own, for benchmarks and
// end-to-end runs against a real host:
//   netplay_honest_guest --invite LINK --rom PATH --folder DIR
//                        [--identity N] [--nickname NAME] [--pad-period FRAMES]
// It joins by the invitation with the identity of number N (default 1),
// plays the game in PATH on the stand-in module with the host's epochs
// (GuestLink, GuestConsole), its pad changing every FRAMES frames (default
// 7; 0 keeps it still), and keeps its console's files in DIR. Its lines go
// to stdout; it leaves and ends when stdin closes (exit code 0) or when the
// host ends the session (exit code 1); 2 when it cannot start.
#include "bench/support/guest_console.h"
#include "bench/support/guest_link.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kLoadLimitMs = 30000;

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int refuse(const QString& text)
{
    say("failed " + text.toUtf8());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption invite(QStringLiteral("invite"), QString(), QStringLiteral("link"));
    const QCommandLineOption rom(QStringLiteral("rom"), QString(), QStringLiteral("path"));
    const QCommandLineOption folder(QStringLiteral("folder"), QString(), QStringLiteral("dir"));
    const QCommandLineOption identity(QStringLiteral("identity"), QString(), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption nickname(QStringLiteral("nickname"), QString(), QStringLiteral("name"),
                                      QStringLiteral("Guest"));
    const QCommandLineOption padPeriod(QStringLiteral("pad-period"), QString(), QStringLiteral("frames"),
                                       QStringLiteral("7"));
    parser.addOptions({invite, rom, folder, identity, nickname, padPeriod});
    if (!parser.parse(application.arguments()) || !parser.isSet(invite) || !parser.isSet(rom) || !parser.isSet(folder))
        return refuse(QStringLiteral("usage: --invite LINK --rom PATH --folder DIR"));

    QFile romFile(parser.value(rom));
    constexpr qint64 kRomLimit = 16 * 1024 * 1024;
    if (!romFile.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("the game does not open: %1").arg(romFile.errorString()));
    const QByteArray bytes = romFile.read(kRomLimit + 1);
    if (bytes.isEmpty() || bytes.size() > kRomLimit)
        return refuse(QStringLiteral("the game is empty or larger than 16 MiB"));

    GuestConsole console(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), parser.value(folder),
                         std::vector<uint8_t>(bytes.begin(), bytes.end()), parser.value(padPeriod).toInt());
    GuestLink link(console, &say);
    int exitCode = 0;
    link.ended = [&] {
        exitCode = 1;
        application.quit();
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            application.quit();
        }
    });
    console.start();
    // The game runs before the guest joins.
    const QDeadlineTimer loading(kLoadLimitMs);
    while (!console.loaded() && console.loadError().isEmpty() && !loading.hasExpired())
        QThread::msleep(5);
    if (!console.loaded())
        return refuse(console.loadError().isEmpty() ? QStringLiteral("the game does not load in time") : console.loadError());
    QString error;
    if (!link.join(parser.value(invite), parser.value(identity).toInt(), parser.value(nickname), error))
        return refuse(error);
    application.exec();
    // The console sends through the link: it stops first.
    console.stop();
    link.leave();
    return exitCode;
}
