// Online play through the whole program in three processes on 127.0.0.1:
// each builds the main window on a real session with the stand-in core and
// its own data folder, plays the lobby's part by emitting the lobby's
// signals and presses its first pad from a seeded pattern. The host opens the
// demo game and creates a session with a password; the guest opens its own
// copy of the game, joins through a TCP relay of the test by the invitation
// that carries the password and is made player 2. While they play, a
// spectator without the game joins and downloads it, and the guest sends a
// cheat list and saves slot 3, each once; the relay then cuts the guest's
// link, and it comes back by itself. The stand-in logs the state digest of
// every frame it runs (a frame run again by a rollback logs again; its last
// line counts), and the test compares the logs frame by frame from each
// snapshot on. Each data folder keeps its files (the users' own cheat files
// among them) but for netplay/, a joiner's identity key and the host's own
// save RAM.
//
// The test binary is its own child: "--netplay-step=host|guest|spectator
// <folder>" runs one program instead of the tests. VC_KEEP_NETPLAY keeps the
// folder with the logs.
#include "cheats/cheat_entry.h"
#include "netplay/netplay_controller.h"
#include "netplay/netplay_lobby.h"
#include "session/emulation_session.h"
#include "support/file_bytes.h"
#include "support/folder_files.h"
#include "support/gui_thread_spy.h"
#include "support/standin_module.h"
#include "tests/app/program_runner.h"
#include "tests/app/toy_games.h"
#include "tests/ui/frame_log.h"
#include "tests/ui/program_steps.h"
#include "tests/ui/screen_support.h"
#include "tests/ui/scripted_prompts.h"
#include "tests/ui/session_watch.h"
#include "ui/main_window.h"
#include "ui/session_port.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

constexpr int kComparedFrames = 600;
constexpr int kComparedAfterReconnect = 300;
// A lost guest tries again every 5 s; back, its snapshot waits its turn
// until the host's game has run as long as it stood waiting for the guest:
// one attempt and its turn, with room for a second attempt.
constexpr qint64 kReconnectMs = 20000;
constexpr int kComparedBySpectator = 300;
// Frames each side runs past the compared ones, so that every compared frame
// is confirmed on both sides before either leaves.
constexpr int kTrailingFrames = 180;
// Frames the compared range runs on past the last step taken inside it.
constexpr int kComparedAfterSteps = 300;
// A new snapshot restarts the rollback at the host's frame F, confirmed or
// not: the host may have run up to 8 frames (the rollback's prediction limit)
// past the guest's last input it holds, and the guest up to 8 past the host's.
// The last digests of frames F - 15 .. F, run before the restart, need not
// agree; everything before and after must.
constexpr quint64 kUnconfirmedBeforeEpoch = 16;
const QString kPeerCheat = QStringLiteral("FF0003:0005");
constexpr int kStepTimeoutMs = 300000;
constexpr int kWaitMs = 120000;
const QString kPassword = QStringLiteral("пароль 1&2");

QString gamePath(const QDir& folder, const char* side)
{
    return folder.filePath(QLatin1String(side) + QStringLiteral("/demo.md"));
}
QString dataPath(const QDir& folder, const char* side)
{
    return folder.filePath(QLatin1String(side) + QStringLiteral("/data"));
}
QString logPath(const QDir& folder, const char* side)
{
    return folder.filePath(QLatin1String(side) + QStringLiteral(".log"));
}
QString markPath(const QDir& folder, const char* name) { return folder.filePath(QLatin1String(name)); }

bool writeMark(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

QByteArray readMark(const QString& path) { return fileBytes(path).trimmed(); }

// Waits for another step's mark; false when it never came or a step failed.
bool waitForMark(const QDir& folder, const char* name)
{
    waitFor([&] { return QFileInfo::exists(markPath(folder, name)) || QFileInfo::exists(markPath(folder, "failed")); },
            kWaitMs);
    return QFileInfo::exists(markPath(folder, name));
}

// What the session left in a data folder besides what it may: the files
// there before are byte-identical (but for the host's own save RAM), and
// every new file lies under netplay/, but a joiner's identity key (0600) and
// the host's own save RAM.
void requireOnlyNetplayFiles(const QMap<QString, QByteArray>& before, const QString& dataFolder, bool hosting)
{
    const QMap<QString, QByteArray> after = folderFiles(dataFolder);
    const auto ownSaveRam = [&](const QString& path) {
        return hosting && path.startsWith(QStringLiteral("saves/")) && path.contains(QStringLiteral(".srm"));
    };
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        require(ownSaveRam(it.key()) || after.value(it.key()) == it.value(),
                    QStringLiteral("the session changed %1").arg(it.key()));
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.contains(it.key()) || it.key().startsWith(QStringLiteral("netplay/")) || ownSaveRam(it.key()))
            continue;
        const bool identity = !hosting && it.key() == QStringLiteral("netplay-identity.key");
        require(identity, QStringLiteral("the session left %1").arg(it.key()));
        require(QFile::permissions(QDir(dataFolder).filePath(it.key()))
                    == (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
                QStringLiteral("the identity key is not 0600"));
    }
}

// The main window on a real session with the stand-in core, and the frame
// the stand-in's machine stands at after the last published picture.
class Program {
public:
    explicit Program(const QDir& folder, const char* side)
        : session(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), dataPath(folder, side))
        , window(port, prompts, dataPath(folder, side), false)
    {
        // The module handle here resets the controls the module read when it loaded.
        standIn.control(qgetenv("VCSTANDIN_CONTROLS").toStdString());
        trackStandInFrame(session, standIn, frame);
        collectSessionMessages(session, &window, messages);
        QObject::connect(&padTimer, &QTimer::timeout, [this] { port.setPadState(0, padPattern.generate() & 0x3F3); });
        // The frame each applied snapshot put the machine at, read on the
        // emulation thread before it runs on.
        QObject::connect(
            &session, &EmulationSession::networkSnapshotApplied, &session,
            [this](bool success) {
                if (!success)
                    return;
                const QMutexLocker locker(&epochLock);
                epochFrames << QByteArray::fromStdString(standIn.query("frame"));
            },
            Qt::DirectConnection);
        // Queued behind the controller's own handler of the same signal, so
        // that the controller has taken each result in when it is counted.
        QObject::connect(
            &session, &EmulationSession::networkSnapshotApplied, &window,
            [this](bool success) { applied << success; }, Qt::QueuedConnection);
    }

    // Stores a cheat list of the user's own, before any session, and waits
    // until the game's cheat file holds it.
    void storeOwnCheats(const QString& code, const QString& dataFolder)
    {
        port.setCheats(CheatList {CheatEntry {code, QStringLiteral("own"), true}});
        const auto stored = [&] {
            const QMap<QString, QByteArray> files = folderFiles(dataFolder);
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
                if (it.key().startsWith(QStringLiteral("cheats/")) && it.value().contains(code.toUtf8()))
                    return true;
            }
            return false;
        };
        require(waitFor(stored, kWaitMs), QStringLiteral("the own cheat list was never stored"));
    }

    // Writes the frames the applied snapshots started at, one a line.
    void writeEpochFrames(const QString& path)
    {
        const QMutexLocker locker(&epochLock);
        require(writeMark(path, epochFrames.join('\n')), QStringLiteral("could not write the epoch frames"));
    }

    void open(const QString& game)
    {
        require(showAtCorner(window), QStringLiteral("the main window was never shown"));
        lobby = window.findChild<NetplayLobby*>();
        require(lobby != nullptr, QStringLiteral("the window has no netplay lobby"));
        GuiThreadSpy loaded(&session, &EmulationSession::gameLoaded);
        window.openGame(game, true);
        require(waitFor([&] { return !loaded.isEmpty() && frame.load() > 10; }, kWaitMs),
                QStringLiteral("the game did not start"));
    }

    // Presses the first pad from the seeded pattern, a new word every 50 ms.
    void startPressing(quint32 seed)
    {
        padPattern.seed(seed);
        padTimer.start(50);
    }

    // Saves state slot 3 once and waits until the session lists it.
    void saveSlotThree()
    {
        GuiThreadSpy slotChanges(&session, &EmulationSession::stateSlotsChanged);
        const auto saved = [&] { return !slotChanges.isEmpty() && (slotChanges.last()[1].toUInt() & (1u << 3)) != 0; };
        port.quickSave(3);
        require(waitFor(saved, kWaitMs), [&] { return QStringLiteral("slot 3 was never saved: ") + describeLobby(); });
    }

    QJsonObject lobbyState() const { return lobby->state(); }
    QJsonArray participants() const { return lobbyState().value(QStringLiteral("participants")).toArray(); }
    // The first participant that is (or is not) the host, or the one with id.
    QJsonObject participant(bool host, const QString& id = QString()) const
    {
        for (const QJsonValue& value : participants()) {
            const QJsonObject record = value.toObject();
            if (record.value(QStringLiteral("host")).toBool() == host
                && (id.isEmpty() || record.value(QStringLiteral("id")).toString() == id))
                return record;
        }
        return {};
    }
    QString localId() const
    {
        for (const QJsonValue& value : participants()) {
            if (value.toObject().value(QStringLiteral("local")).toBool())
                return value.toObject().value(QStringLiteral("id")).toString();
        }
        return {};
    }
    QString describeLobby() const
    {
        return QString::fromUtf8(QJsonDocument(lobbyState()).toJson(QJsonDocument::Compact))
            + QStringLiteral("; the session said: ") + messages.join(QStringLiteral(" | "));
    }

    // Runs until the machine went count frames past from, and the other side
    // said it did the same.
    void runAlongside(quint64 from, int count, const QDir& folder, const char* ownMark, const char* otherMark)
    {
        require(waitFor([&] { return frame.load() >= from + count + kTrailingFrames; }, kWaitMs),
                [&] { return QStringLiteral("the game stalled at frame %1: %2").arg(frame.load()).arg(describeLobby()); });
        require(writeMark(markPath(folder, ownMark), QByteArray::number(frame.load())),
                QStringLiteral("could not write the mark"));
        require(waitForMark(folder, otherMark),
                [&] { return QStringLiteral("the other side never finished: ") + describeLobby(); });
    }

    void leave()
    {
        emit lobby->leaveRequested();
        require(waitFor([&] { return !lobbyState().value(QStringLiteral("active")).toBool(); }, kWaitMs),
                QStringLiteral("the session did not end"));
    }

    StandInModule standIn;
    std::atomic<quint64> frame {0};
    EmulationSession session;
    SessionPort port {&session};
    ScriptedPrompts prompts;
    MainWindow window;
    NetplayLobby* lobby = nullptr;
    QTimer padTimer;
    QRandomGenerator padPattern;
    QStringList messages;
    QMutex epochLock;
    QByteArrayList epochFrames;
    QList<bool> applied;
};

// Waits until count participants besides the host are ready and stay so
// while the host runs 30 frames: no snapshot is on its way to any of them.
bool waitForSettledPlayers(Program& program, int count)
{
    const auto allReady = [&] {
        int ready = 0;
        for (const QJsonValue& value : program.participants()) {
            const QJsonObject record = value.toObject();
            if (!record.value(QStringLiteral("host")).toBool()
                && record.value(QStringLiteral("readiness")).toString() == QStringLiteral("ready"))
                ++ready;
        }
        return ready == count;
    };
    quint64 readySince = 0;
    return waitFor(
        [&] {
            if (!allReady()) {
                readySince = 0;
                return false;
            }
            if (readySince == 0)
                readySince = program.frame.load();
            return program.frame.load() >= readySince + 30;
        },
        kWaitMs);
}

void hostStep(const QDir& folder)
{
    Program program(folder, "host");
    program.open(gamePath(folder, "host"));
    program.storeOwnCheats(QStringLiteral("FF0005:0001"), dataPath(folder, "host"));
    program.saveSlotThree();
    const QMap<QString, QByteArray> before = folderFiles(dataPath(folder, "host"));
    emit program.lobby->createRequested(0, QStringLiteral("127.0.0.1"), kPassword, QString());
    require(waitFor([&] { return !program.lobby->invitation(InvitationKind::WithPassword).isEmpty(); },
                    kWaitMs),
            [&] { return QStringLiteral("no invitation: ") + program.describeLobby(); });
    emit program.lobby->allowDownloadsRequested(true);
    const QString invite = program.lobby->invitation(InvitationKind::WithPassword);
    require(writeMark(markPath(folder, "invite"), invite.toUtf8()), QStringLiteral("could not write the invitation"));

    // The guest appears as a spectator and is made player 2.
    require(waitFor([&] { return !program.participant(false).isEmpty(); }, kWaitMs),
            QStringLiteral("the guest never joined"));
    const QString guestId = program.participant(false).value(QStringLiteral("id")).toString();
    emit program.lobby->roleRequested(guestId, QStringLiteral("player2"));
    require(waitFor(
                [&] {
                    const QJsonObject guest = program.participant(false, guestId);
                    return guest.value(QStringLiteral("role")).toString() == QStringLiteral("player2")
                        && guest.value(QStringLiteral("readiness")).toString() == QStringLiteral("ready");
                },
                kWaitMs),
            [&] { return QStringLiteral("the guest never became a ready player 2: ") + program.describeLobby(); });
    program.startPressing(0x5EED0001);
    require(waitForMark(folder, "guest.start"),
            QStringLiteral("the guest never applied a snapshot"));

    // The spectator joins during the compared frames. Once it and the guest
    // have settled into one epoch, the guest takes its steps.
    require(writeMark(markPath(folder, "midgame"), "1"), QStringLiteral("could not write the mark"));
    require(waitForSettledPlayers(program, 2), [&] { return QStringLiteral("the spectator never settled: ")
                                                         + program.describeLobby(); });
    require(writeMark(markPath(folder, "settled"), "1"), QStringLiteral("could not write the mark"));
    require(waitForMark(folder, "guest.compared"), QStringLiteral("the guest never took its steps"));
    program.runAlongside(readMark(markPath(folder, "guest.compared")).toULongLong(), 0, folder, "host.done",
                         "guest.done");

    // The guest's link is cut: its slot is held, and the game with it, until
    // it is back.
    require(waitFor([&] { return program.participant(false, guestId).value(QStringLiteral("readiness")).toString()
                                  == QStringLiteral("reconnecting"); }, kWaitMs),
            [&] { return QStringLiteral("the guest was not waited for: ") + program.describeLobby(); });
    const quint64 held = program.frame.load();
    quint64 lastHeld = held;
    require(waitFor(
                [&] {
                    const QJsonObject guest = program.participant(false, guestId);
                    if (guest.value(QStringLiteral("readiness")).toString() == QStringLiteral("reconnecting")) {
                        lastHeld = program.frame.load();
                        return false;
                    }
                    return guest.value(QStringLiteral("role")).toString() == QStringLiteral("player2")
                        && guest.value(QStringLiteral("readiness")).toString() == QStringLiteral("ready");
                },
                kWaitMs),
            [&] { return QStringLiteral("the guest did not come back as player 2: ") + program.describeLobby(); });
    require(lastHeld <= held + 2,
            [&] { return QStringLiteral("the host ran on from frame %1 to %2 while waiting").arg(held).arg(lastHeld); });
    require(waitForMark(folder, "guest.restart"),
            QStringLiteral("the guest never played again"));
    program.runAlongside(readMark(markPath(folder, "guest.restart")).toULongLong(), kComparedAfterReconnect, folder,
                         "host.done2", "guest.done2");
    require(waitForMark(folder, "spectator.done"),
            QStringLiteral("the spectator never finished"));
    require(program.prompts.warnings.isEmpty(),
            [&] { return QStringLiteral("the host warned: ") + program.prompts.warnings.join(QStringLiteral(" | ")); });
    program.leave();
    requireOnlyNetplayFiles(before, dataPath(folder, "host"), true);
}

// Waits until a snapshot later than the first known ones was applied and
// this side plays as player 2 in step with the host; the frame it stands at.
quint64 waitUntilPlaying(Program& program, qsizetype knownSnapshots)
{
    const QList<bool>& applied = program.applied;
    require(waitFor(
                [&] {
                    const QJsonObject state = program.lobbyState();
                    return applied.count() > knownSnapshots && applied.last()
                        && state.value(QStringLiteral("status")).toString() == QStringLiteral("Игра синхронизирована")
                        && state.value(QStringLiteral("rom")).toObject().value(QStringLiteral("status")).toString()
                        == QStringLiteral("matched")
                        && program.participant(false, program.localId()).value(QStringLiteral("role")).toString()
                        == QStringLiteral("player2");
                },
                kWaitMs),
            [&] { return QStringLiteral("not playing as player 2: ") + program.describeLobby(); });
    return program.frame.load();
}

// Sends the player's cheat list to the host and waits until a snapshot of
// the host brought it back in force.
void sendCheatList(Program& program)
{
    GuiThreadSpy cheats(&program.session, &EmulationSession::cheatsChanged);
    const qsizetype known = program.applied.count();
    program.port.setCheats(CheatList {CheatEntry {kPeerCheat, QStringLiteral("peer"), true}});
    const auto inForce = [&] {
        return !cheats.isEmpty()
            && cheats.last()[0].value<CheatList>() == CheatList {CheatEntry {kPeerCheat, QStringLiteral("peer"), true}};
    };
    require(waitFor([&] { return inForce() && program.applied.count() > known; }, kWaitMs),
            [&] { return QStringLiteral("the cheat list never came back: ") + program.describeLobby(); });
    waitUntilPlaying(program, known);
}

void guestStep(const QDir& folder)
{
    Program program(folder, "guest");
    program.open(gamePath(folder, "guest"));
    program.storeOwnCheats(QStringLiteral("FF0007:0002"), dataPath(folder, "guest"));
    const QMap<QString, QByteArray> before = folderFiles(dataPath(folder, "guest"));
    const QList<bool>& applied = program.applied;
    require(waitForMark(folder, "guest.invite"),
            QStringLiteral("the host never invited"));
    emit program.lobby->joinRequested(QString::fromUtf8(readMark(markPath(folder, "guest.invite"))), QString());
    const quint64 start = waitUntilPlaying(program, 0);
    require(writeMark(markPath(folder, "guest.start"), QByteArray::number(start)),
            QStringLiteral("could not write the start"));
    program.startPressing(0x5EED0002);

    // Once the spectator has settled, the player's cheat list and its save of
    // slot 3 go to the host, each once; the host's snapshot brings the list
    // back, its slot mask the save.
    require(waitForMark(folder, "settled"), QStringLiteral("the host never settled"));
    sendCheatList(program);
    program.saveSlotThree();
    const quint64 compared = std::max(start + kComparedFrames, program.frame.load() + kComparedAfterSteps);
    require(writeMark(markPath(folder, "guest.compared"), QByteArray::number(compared)),
            QStringLiteral("could not write the mark"));
    program.runAlongside(compared, 0, folder, "guest.done", "host.done");

    // The relay cuts the link; the guest reconnects by itself.
    const qsizetype snapshots = applied.count();
    require(writeMark(markPath(folder, "cut.request"), "1"), QStringLiteral("could not ask for the cut"));
    require(waitFor([&] {
        return program.lobbyState().value(QStringLiteral("status")).toString()
            == QStringLiteral("Связь потеряна. Переподключение…");
    }, kWaitMs),
            [&] { return QStringLiteral("the lost link was not told: ") + program.describeLobby(); });
    QElapsedTimer away;
    away.start();
    const quint64 restart = waitUntilPlaying(program, snapshots);
    require(away.elapsed() <= kReconnectMs,
            [&] { return QStringLiteral("the guest came back after %1 ms").arg(away.elapsed()); });
    require(writeMark(markPath(folder, "guest.restart"), QByteArray::number(restart)),
            QStringLiteral("could not write the restart"));
    program.runAlongside(restart, kComparedAfterReconnect, folder, "guest.done2", "host.done2");
    require(program.prompts.warnings.isEmpty(),
            [&] { return QStringLiteral("the guest warned: ") + program.prompts.warnings.join(QStringLiteral(" | ")); });
    program.leave();
    program.writeEpochFrames(markPath(folder, "guest.epochs"));
    requireOnlyNetplayFiles(before, dataPath(folder, "guest"), false);
}

// Joins mid-game without the game, downloads it from the host and plays
// along as a spectator from its snapshot on.
void spectatorStep(const QDir& folder)
{
    Program program(folder, "spectator");
    require(showAtCorner(program.window), QStringLiteral("the main window was never shown"));
    program.lobby = program.window.findChild<NetplayLobby*>();
    require(program.lobby != nullptr, QStringLiteral("the window has no netplay lobby"));
    const QList<bool>& applied = program.applied;
    GuiThreadSpy loaded(&program.session, &EmulationSession::gameLoaded);
    require(waitForMark(folder, "midgame"),
            QStringLiteral("the game never started"));
    const QMap<QString, QByteArray> before = folderFiles(dataPath(folder, "spectator"));
    emit program.lobby->joinRequested(QString::fromUtf8(readMark(markPath(folder, "invite"))), QString());
    const auto rom = [&] { return program.lobbyState().value(QStringLiteral("rom")).toObject(); };
    require(waitFor([&] { return rom().value(QStringLiteral("canDownload")).toBool(); }, kWaitMs),
            [&] { return QStringLiteral("nothing to download: ") + program.describeLobby(); });
    emit program.lobby->downloadRomRequested();
    require(waitFor(
                [&] {
                    return !applied.isEmpty() && applied.last()
                        && program.lobbyState().value(QStringLiteral("status")).toString()
                        == QStringLiteral("Игра синхронизирована");
                },
                kWaitMs),
            [&] { return QStringLiteral("the spectator never played along: ") + program.describeLobby(); });
    const quint64 start = program.frame.load();
    const QString downloads = QDir(dataPath(folder, "spectator")).filePath(QStringLiteral("netplay/downloads/"));
    const QRegularExpression where(QStringLiteral("^") + QRegularExpression::escape(downloads)
                                   + QStringLiteral("v2-[0-9a-f]{32}/[0-9a-f]{64}/[^/]+$"));
    require(loaded.count() == 1 && where.match(loaded.last()[0].toString()).hasMatch(),
            [&] { return QStringLiteral("the game opened from elsewhere: ") + loaded.last()[0].toString(); });
    require(program.participant(false, program.localId()).value(QStringLiteral("role")).toString()
                == QStringLiteral("spectator"),
            [&] { return QStringLiteral("not a spectator: ") + program.describeLobby(); });
    require(writeMark(markPath(folder, "spectator.start"), QByteArray::number(start)),
            QStringLiteral("could not write the start"));
    require(waitFor([&] { return program.frame.load() >= start + kComparedBySpectator + kTrailingFrames; }, kWaitMs),
            [&] { return QStringLiteral("the spectator stalled at frame %1").arg(program.frame.load()); });
    require(writeMark(markPath(folder, "spectator.done"), QByteArray::number(program.frame.load())),
            QStringLiteral("could not write the mark"));
    // Leaving starts a new epoch; the guest's commands come first.
    require(waitForMark(folder, "guest.compared"), QStringLiteral("the guest never took its steps"));
    program.leave();
    program.writeEpochFrames(markPath(folder, "spectator.epochs"));
    requireOnlyNetplayFiles(before, dataPath(folder, "spectator"), false);
}

// What the guest's step is told when it comes back after its place went.
const QString kGivenUpTold = QStringLiteral("Вы не вернулись вовремя, и хост отдал ваше место игрока: теперь вы зритель.");

// Makes the guest player 2, then waits out its absence: the host gives its
// place up once the reconnect wait has passed, saying so, and takes it back
// as a spectator.
void awayHostStep(const QDir& folder)
{
    Program program(folder, "host");
    program.open(gamePath(folder, "host"));
    emit program.lobby->createRequested(0, QStringLiteral("127.0.0.1"), kPassword, QString());
    require(waitFor([&] { return !program.lobby->invitation(InvitationKind::WithPassword).isEmpty(); }, kWaitMs),
            [&] { return QStringLiteral("no invitation: ") + program.describeLobby(); });
    require(writeMark(markPath(folder, "invite"), program.lobby->invitation(InvitationKind::WithPassword).toUtf8()),
            QStringLiteral("could not write the invitation"));
    require(waitFor([&] { return !program.participant(false).isEmpty(); }, kWaitMs),
            QStringLiteral("the guest never joined"));
    const QJsonObject joined = program.participant(false);
    const QString guestId = joined.value(QStringLiteral("id")).toString();
    emit program.lobby->roleRequested(guestId, QStringLiteral("player2"));
    require(waitFor([&] { return program.participant(false, guestId).value(QStringLiteral("readiness")).toString()
                                  == QStringLiteral("reconnecting"); }, kWaitMs),
            [&] { return QStringLiteral("the guest was not waited for: ") + program.describeLobby(); });
    const QString givenUp
        = QStringLiteral("Участник %1 не вернулся за 15 с: его место игрока отдано, вернувшись, он станет зрителем.")
              .arg(joined.value(QStringLiteral("nickname")).toString());
    require(waitFor([&] { return program.participant(false, guestId).isEmpty(); }, kWaitMs),
            [&] { return QStringLiteral("the guest's place was never given up: ") + program.describeLobby(); });
    require(program.lobbyState().value(QStringLiteral("status")).toString() == givenUp,
            [&] { return QStringLiteral("the lobby did not say the place went: ") + program.describeLobby(); });
    require(waitFor([&] { return program.participant(false, guestId).value(QStringLiteral("role")).toString()
                                  == QStringLiteral("spectator"); }, kWaitMs),
            [&] { return QStringLiteral("the guest did not come back as a spectator: ") + program.describeLobby(); });
    require(waitForMark(folder, "guest.done"), QStringLiteral("the guest never heard why"));
    program.leave();
}

// Plays as player 2, then is away longer than the host waits; back, it is
// told its place went and plays on as a spectator.
void awayGuestStep(const QDir& folder)
{
    Program program(folder, "guest");
    program.open(gamePath(folder, "guest"));
    auto* controller = program.window.findChild<NetplayController*>();
    require(controller != nullptr, QStringLiteral("the window has no netplay controller"));
    QStringList notices;
    QObject::connect(controller, &NetplayController::notice, [&](const QString& text) { notices << text; });
    require(waitForMark(folder, "guest.invite"), QStringLiteral("the host never invited"));
    emit program.lobby->joinRequested(QString::fromUtf8(readMark(markPath(folder, "guest.invite"))), QString());
    waitUntilPlaying(program, 0);
    require(writeMark(markPath(folder, "away.request"), "1"), QStringLiteral("could not ask to be away"));
    require(waitFor([&] { return notices.contains(kGivenUpTold); }, kWaitMs),
            [&] { return QStringLiteral("never told why: ") + notices.join(u'|') + u' ' + program.describeLobby(); });
    require(program.participant(false, program.localId()).value(QStringLiteral("role")).toString()
                == QStringLiteral("spectator"),
            [&] { return QStringLiteral("not a spectator: ") + program.describeLobby(); });
    require(writeMark(markPath(folder, "guest.done"), "1"), QStringLiteral("could not write the mark"));
    program.leave();
}

QProcessEnvironment stepEnvironment(const QDir& folder, const char* side)
{
    QProcessEnvironment environment = programEnvironment();
    environment.insert(QStringLiteral("VCSTANDIN_CONTROLS"), QStringLiteral("frame_digest=1"));
    environment.insert(QStringLiteral("VCSTANDIN_LOG_FILE"), logPath(folder, side));
    return environment;
}

// A running child of this binary for one side.
class StepProcess {
public:
    StepProcess(const QDir& folder, const char* side)
    {
        process.setProcessEnvironment(stepEnvironment(folder, side));
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--netplay-step=") + QLatin1String(side), folder.path()});
    }
    ~StepProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // The exit code of a finished step, -1 when it crashed.
    int exitCode() const { return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1; }
    QByteArray errors() { return process.readAllStandardError(); }

    QProcess process;
};

bool hostRanCheat(const QString& path, quint64 first, quint64 last)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray set = "retro_cheat_set 0 1 " + kPeerCheat.toUtf8();
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        const quint64 frame = line.left(line.indexOf(' ')).toULongLong();
        if (line.contains(set) && frame > first && frame <= last)
            return true;
    }
    return false;
}

bool hasPressed(const FrameLog& log, quint64 first, quint64 last, int pad)
{
    for (auto it = log.pads.lowerBound(first); it != log.pads.end() && it.key() <= last; ++it) {
        if (it.value().size() > pad && it.value()[pad].toULongLong(nullptr, 16) != 0)
            return true;
    }
    return false;
}

// Passes the guest's TCP connections on to the host until it cuts them all;
// it takes new ones afterwards.
class TcpRelay {
public:
    explicit TcpRelay(quint16 hostPort)
        : m_hostPort(hostPort)
    {
        m_server.listen(QHostAddress::LocalHost);
        m_port = m_server.serverPort();
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* incoming = m_server.nextPendingConnection())
                pass(incoming);
        });
    }

    quint16 port() const { return m_port; }
    int connections() const { return m_connections; }
    void cut()
    {
        for (const auto& [incoming, outgoing] : m_pairs) {
            incoming->abort();
            outgoing->abort();
        }
        m_pairs.clear();
    }
    // Cuts every connection and refuses new ones for ms.
    void cutFor(int ms)
    {
        cut();
        m_server.close();
        QTimer::singleShot(ms, &m_server, [this] { m_server.listen(QHostAddress::LocalHost, m_port); });
    }

private:
    void pass(QTcpSocket* incoming)
    {
        ++m_connections;
        auto* outgoing = new QTcpSocket(incoming);
        m_pairs.push_back({incoming, outgoing});
        QObject::connect(incoming, &QTcpSocket::readyRead, outgoing, [incoming, outgoing] {
            if (outgoing->state() == QAbstractSocket::ConnectedState)
                outgoing->write(incoming->readAll());
        });
        QObject::connect(outgoing, &QTcpSocket::connected, incoming,
                         [incoming, outgoing] { outgoing->write(incoming->readAll()); });
        QObject::connect(outgoing, &QTcpSocket::readyRead, incoming,
                         [incoming, outgoing] { incoming->write(outgoing->readAll()); });
        QObject::connect(incoming, &QTcpSocket::disconnected, outgoing, &QTcpSocket::disconnectFromHost);
        QObject::connect(outgoing, &QTcpSocket::disconnected, incoming, &QTcpSocket::disconnectFromHost);
        outgoing->connectToHost(QHostAddress::LocalHost, m_hostPort);
    }

    const quint16 m_hostPort;
    QTcpServer m_server;
    quint16 m_port = 0;
    std::vector<std::pair<QTcpSocket*, QTcpSocket*>> m_pairs;
    int m_connections = 0;
};

// The host's invitation with the relay in place of the host's port.
QString throughRelay(const QString& invite, quint16 port)
{
    QString link = invite;
    return link.replace(QRegularExpression(QStringLiteral("([?&])port=\\d+")),
                        QStringLiteral("\\1port=%1").arg(port));
}

// Once the host wrote its invitation: a relay to the host's port, and the
// guest's invitation through it; else null.
std::unique_ptr<TcpRelay> relayOnceInvited(const QDir& folder)
{
    if (!QFileInfo::exists(markPath(folder, "invite")))
        return nullptr;
    const QString invite = QString::fromUtf8(readMark(markPath(folder, "invite")));
    const QUrlQuery query(QUrl(invite).query());
    auto relay = std::make_unique<TcpRelay>(quint16(query.queryItemValue(QStringLiteral("port")).toUInt()));
    writeMark(markPath(folder, "guest.invite"), throughRelay(invite, relay->port()).toUtf8());
    return relay;
}

// The frames a client's applied snapshots started at.
QList<quint64> readEpochFrames(const QString& path)
{
    QList<quint64> frames;
    for (const QByteArray& line : readMark(path).split('\n')) {
        if (!line.isEmpty())
            frames << line.toULongLong();
    }
    return frames;
}

// Whether a frame ran just before a snapshot restarted the rollback, so that
// the two sides need not have confirmed it (kUnconfirmedBeforeEpoch).
bool cutOffByEpoch(quint64 frame, const QList<quint64>& epochFrames)
{
    return std::any_of(epochFrames.cbegin(), epochFrames.cend(), [frame](quint64 epoch) {
        return frame <= epoch && frame + kUnconfirmedBeforeEpoch > epoch;
    });
}

// Both logs frame by frame from first on: the last digests alike (but for
// frames a later snapshot cut off unconfirmed), and pads 1 and 2 pressed in
// both.
void compareLogs(const FrameLog& host, const FrameLog& guest, const QList<quint64>& epochFrames, quint64 first,
                 int count)
{
    int cutOff = 0;
    for (quint64 frame = first; frame < first + count; ++frame) {
        if (cutOffByEpoch(frame, epochFrames)) {
            ++cutOff;
            continue;
        }
        ASSERT_TRUE(host.digests.contains(frame) && guest.digests.contains(frame)) << "frame " << frame;
        ASSERT_EQ(host.digests.value(frame), guest.digests.value(frame)) << "frame " << frame;
    }
    EXPECT_LT(cutOff, count / 4) << "from frame " << first;
    for (const FrameLog* log : {&host, &guest}) {
        EXPECT_TRUE(hasPressed(*log, first, first + count, 0)) << "from frame " << first;
        EXPECT_TRUE(hasPressed(*log, first, first + count, 1)) << "from frame " << first;
    }
}

TEST(NetplayProcesses, AHostAndAGuestOnLoopbackRunEveryFrameAlikeAcrossALostLink)
{
    QTemporaryDir temporary;
    temporary.setAutoRemove(qEnvironmentVariableIsEmpty("VC_KEEP_NETPLAY"));
    const QDir folder(temporary.path());
    for (const char* side : {"host", "guest"}) {
        ASSERT_TRUE(folder.mkpath(QLatin1String(side)));
        ASSERT_TRUE(writeDemoGame(gamePath(folder, side)));
    }
    ASSERT_TRUE(folder.mkpath(QStringLiteral("spectator")));

    StepProcess host(folder, "host");
    StepProcess guest(folder, "guest");
    StepProcess spectator(folder, "spectator");
    std::unique_ptr<TcpRelay> relay;
    bool cut = false;
    const bool ended = waitFor(
        [&] {
            if (!relay)
                relay = relayOnceInvited(folder);
            if (relay && !cut && QFileInfo::exists(markPath(folder, "cut.request"))) {
                relay->cut();
                cut = true;
            }
            return host.process.state() == QProcess::NotRunning && guest.process.state() == QProcess::NotRunning
                && spectator.process.state() == QProcess::NotRunning;
        },
        kStepTimeoutMs);
    ASSERT_TRUE(ended) << "the steps ran out of time";
    EXPECT_EQ(host.exitCode(), 0) << host.errors().toStdString();
    EXPECT_EQ(guest.exitCode(), 0) << guest.errors().toStdString();
    EXPECT_EQ(spectator.exitCode(), 0) << spectator.errors().toStdString();
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(relay);
    EXPECT_GE(relay->connections(), 2);

    const FrameLog hostLog = readFrameLog(logPath(folder, "host"));
    const FrameLog guestLog = readFrameLog(logPath(folder, "guest"));
    const QList<quint64> guestEpochs = readEpochFrames(markPath(folder, "guest.epochs"));
    const quint64 guestStart = readMark(markPath(folder, "guest.start")).toULongLong();
    const quint64 guestCompared = readMark(markPath(folder, "guest.compared")).toULongLong();
    compareLogs(hostLog, guestLog, guestEpochs, guestStart + 1, int(guestCompared - guestStart));
    compareLogs(hostLog, guestLog, guestEpochs, readMark(markPath(folder, "guest.restart")).toULongLong() + 1,
                kComparedAfterReconnect);
    const FrameLog spectatorLog = readFrameLog(logPath(folder, "spectator"));
    compareLogs(hostLog, spectatorLog, readEpochFrames(markPath(folder, "spectator.epochs")),
                readMark(markPath(folder, "spectator.start")).toULongLong() + 1, kComparedBySpectator);

    // The spectator joined and the host took the guest's cheat list inside
    // the guest's compared frames.
    const quint64 spectatorStart = readMark(markPath(folder, "spectator.start")).toULongLong();
    EXPECT_TRUE(spectatorStart > guestStart && spectatorStart < guestCompared) << spectatorStart;
    EXPECT_TRUE(hostRanCheat(logPath(folder, "host"), guestStart, guestCompared));
}

// A player away longer than the host's reconnect wait: the relay refuses its
// link for 25 s. The host's lobby and error output say its place went, and
// the player, back as a spectator, is told so in its lobby and error output.
TEST(NetplayProcesses, APlayerAwayPastTheReconnectWaitIsToldItsPlaceWent)
{
    QTemporaryDir temporary;
    temporary.setAutoRemove(qEnvironmentVariableIsEmpty("VC_KEEP_NETPLAY"));
    const QDir folder(temporary.path());
    for (const char* side : {"host", "guest"}) {
        ASSERT_TRUE(folder.mkpath(QLatin1String(side)));
        ASSERT_TRUE(writeDemoGame(gamePath(folder, side)));
    }
    StepProcess host(folder, "away-host");
    StepProcess guest(folder, "away-guest");
    std::unique_ptr<TcpRelay> relay;
    bool away = false;
    const bool ended = waitFor(
        [&] {
            if (!relay)
                relay = relayOnceInvited(folder);
            if (relay && !away && QFileInfo::exists(markPath(folder, "away.request"))) {
                relay->cutFor(25000);
                away = true;
            }
            return host.process.state() == QProcess::NotRunning && guest.process.state() == QProcess::NotRunning;
        },
        kStepTimeoutMs);
    ASSERT_TRUE(ended) << "the steps ran out of time";
    const QString hostErrors = QString::fromLocal8Bit(host.errors());
    const QString guestErrors = QString::fromLocal8Bit(guest.errors());
    EXPECT_EQ(host.exitCode(), 0) << hostErrors.toStdString();
    EXPECT_EQ(guest.exitCode(), 0) << guestErrors.toStdString();
    EXPECT_TRUE(hostErrors.contains(QStringLiteral("не вернулся за 15 с: его место игрока отдано"))) << hostErrors.toStdString();
    EXPECT_TRUE(guestErrors.contains(kGivenUpTold + u'\n')) << guestErrors.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString step = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QDir folder(argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString());
    void (*run)(const QDir&) = step == QStringLiteral("--netplay-step=host") ? hostStep
        : step == QStringLiteral("--netplay-step=guest")                      ? guestStep
        : step == QStringLiteral("--netplay-step=spectator")                  ? spectatorStep
        : step == QStringLiteral("--netplay-step=away-host")                  ? awayHostStep
        : step == QStringLiteral("--netplay-step=away-guest")                 ? awayGuestStep
                                                                               : nullptr;
    if (run) {
        // A failed step lets the others stop waiting for it.
        const int failed = runStep(qPrintable(step), run, folder);
        if (failed)
            writeMark(markPath(folder, "failed"), "1");
        return failed;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
