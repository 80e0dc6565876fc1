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
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <vector>
#include <unistd.h>

namespace {

constexpr int kLoadLimitMs = 30000;
constexpr int kLeaveFlushMs = 500;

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

struct Options {
    QString invite;
    QString rom;
    QString folder;
    int identity = 1;
    QString nickname;
    int padPeriod = 7;
};

std::optional<Options> parseOptions(const QStringList& arguments)
{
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
    if (!parser.parse(arguments) || !parser.isSet(invite) || !parser.isSet(rom) || !parser.isSet(folder))
        return std::nullopt;
    return Options {parser.value(invite), parser.value(rom), parser.value(folder), parser.value(identity).toInt(),
                    parser.value(nickname), parser.value(padPeriod).toInt()};
}

// The game's bytes: a regular file of at most 16 MiB.
std::optional<std::vector<uint8_t>> readGame(const QString& path, QString& error)
{
    constexpr qint64 kRomLimit = 16 * 1024 * 1024;
    QFile file(path);
    if (!QFileInfo(file).isFile()) {
        error = QStringLiteral("the game is not a regular file");
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the game does not open: %1").arg(file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.read(kRomLimit + 1);
    if (bytes.isEmpty() || bytes.size() > kRomLimit) {
        error = QStringLiteral("the game is empty or larger than 16 MiB");
        return std::nullopt;
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Starts the console and waits until its game runs.
bool startConsole(GuestConsole& console, QString& error)
{
    console.start();
    const QDeadlineTimer loading(kLoadLimitMs);
    while (!console.loaded() && console.loadError().isEmpty() && !loading.hasExpired())
        QThread::msleep(5);
    if (console.loaded())
        return true;
    error = console.loadError().isEmpty() ? QStringLiteral("the game does not load in time") : console.loadError();
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::optional<Options> options = parseOptions(application.arguments());
    if (!options)
        return refuse(QStringLiteral("usage: --invite LINK --rom PATH --folder DIR"));
    QString error;
    std::optional<std::vector<uint8_t>> game = readGame(options->rom, error);
    if (!game)
        return refuse(error);

    GuestConsole console(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), options->folder, std::move(*game),
                         options->padPeriod);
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
    // The game runs before the guest joins.
    if (!startConsole(console, error) || !link.join(options->invite, options->identity, options->nickname, error))
        return refuse(error);
    application.exec();
    // The console sends through the link: it stops first. The leave goes
    // out before the process ends.
    console.stop();
    link.leave();
    QTimer::singleShot(kLeaveFlushMs, &application, &QCoreApplication::quit);
    application.exec();
    return exitCode;
}
