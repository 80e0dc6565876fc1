// The gates every command passes on the emulation thread, driven through a
// run loop on the test thread with its neighbours put into the gated states.
#include "session_test_support.h"

#include "app/text_lookup.h"
#include "recording/movie_tape.h"
#include "recording/tas_command.h"

#include <functional>

namespace {

// The user-visible answers of the pipeline, in the order they were given.
class SignalLog {
public:
    // Connects each signal that can carry an answer to a lambda that appends a prefixed line. The
    // prefix keeps the channels apart, so a test notices when the right text arrives through the
    // wrong signal.
    explicit SignalLog(EmulationSession& session)
    {
        QObject::connect(&session, &EmulationSession::actionNotice, &m_context,
                         [this](const QString& text) { m_entries << QStringLiteral("notice: ") + text; });
        QObject::connect(&session, &EmulationSession::errorOccurred, &m_context,
                         [this](const QString& text) { m_entries << QStringLiteral("error: ") + text; });
        QObject::connect(&session, &EmulationSession::videoRecordingFinished, &m_context,
                         [this](const QString& path, const QString& error) {
                             m_entries << QStringLiteral("video finished: %1: %2").arg(path, error);
                         });
        QObject::connect(&session, &EmulationSession::achievementsChanged, &m_context,
                         [this](const AchievementsState& state) {
                             m_entries << QStringLiteral("achievements: ") + state.statusMessage;
                         });
        // The signal carries no data, so the state is fetched from the session before its message
        // is logged.
        QObject::connect(&session, &EmulationSession::tasReady, &m_context, [this, &session] {
            TasViewState state;
            session.takeTasViewState(state);
            m_entries << QStringLiteral("tas view: ") + state.message;
        });
        QObject::connect(&session, &EmulationSession::pausedChanged, &m_context, [this](bool paused) {
            m_entries << QStringLiteral("paused: %1").arg(paused ? "true" : "false");
        });
    }

    QStringList entries() const { return m_entries; }

private:
    // Ends the connections with the log.
    QObject m_context;
    QStringList m_entries;
};

// Puts a source text through the translation lookup, so that an expected answer matches whatever
// language the lookup gives.
QString text(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

// The rows below compare this text as it stands, without text().
const char* const kHostOnly = "Сохранение в файл доступно только хосту онлайн-сессии.";
const char* const kLeaveSession = "Завершите онлайн-сессию перед этим действием.";
const char* const kHardcore = "Это действие недоступно в Hardcore. Переключите режим в настройках достижений.";
const char* const kMovieLock = "Сначала завершите запись: параметры консоли зафиксированы в записи.";
const char* const kMovieBusy = "Дождитесь завершения текущей операции с записью.";
// What the save handlers answer without a game.
const char* const kNoGameSlot = "Нет игры или неверный слот сохранения.";
const char* const kNoGameFile = "Нет игры или не выбран файл сохранения.";

// Builds a record from a bare number. The tests spell kinds as numbers, so a change in the
// numbering of CommandKind shows up here.
SessionCommand command(qint32 kind, qint32 intArg = 0)
{
    SessionCommand record;
    record.kind = kind;
    record.intArg = intArg;
    return record;
}

// The fromNetwork flag marks the command as coming from another participant of the session, which
// the host answers differently from its own.
SessionCommand fromPeer(qint32 kind)
{
    SessionCommand record = command(kind);
    record.fromNetwork = true;
    return record;
}

// Takes the record by value, so a row can add a path to a command() in one expression.
SessionCommand withPath(SessionCommand record, const QString& path)
{
    record.path = path;
    return record;
}

// One row of the gate table: the state the loop is put into, the command sent, the outcome, and
// the exact answers in their order. An empty answer list is a claim too: the command must pass
// silently.
struct GateCase {
    const char* name;
    std::function<void(SessionRunLoop&)> state;
    SessionCommand command;
    CommandOutcome outcome;
    QStringList answers;
};

// Each of these functions sets a single field of a fresh loop, so a gate is tested without a real
// export, session or recording behind it.
const auto exporting = [](SessionRunLoop& loop) { loop.videoExportActive = true; };
// Mode 2 is the guest and mode 1 the host; 0, the value outside a session, needs no function.
const auto guest = [](SessionRunLoop& loop) { loop.networkMode = 2; };
const auto host = [](SessionRunLoop& loop) { loop.networkMode = 1; };
const auto hardcore = [](SessionRunLoop& loop) { loop.hardcoreActive = true; };
const auto recording = [](SessionRunLoop& loop) { loop.movieSession.mode = MovieSession::Recording; };
const auto movieFileBusy = [](SessionRunLoop& loop) { loop.pendingMovieOperation.pending = true; };
// An empty tape is enough, because the held recording counts as present once the pointer is set.
const auto recordingHeld = [](SessionRunLoop& loop) { loop.heldRecording.tape = std::make_shared<MovieTape>(); };

class CommandPipelineTest : public ::testing::Test {
protected:
    QTemporaryDir data;
    // Declared after the directory whose path it takes. The core file does not exist, so no game
    // can run, and commands that get past the gates end in the handlers' answers for a missing
    // game.
    EmulationSession session {QStringLiteral("/nonexistent/core.so"), data.path()};
};

TEST_F(CommandPipelineTest, GatesRefuseDropAndDivertWithTheirNotices)
{
    const QStringList none;
    // Kind 2 with the argument 0 resumes, so a pause command that really ran leaves this line in
    // the log.
    const QString resumed = QStringLiteral("paused: false");
    // Port commands pack the port into the low three bits and the value above them: 0 | 4 << 3 =
    // 32 is device 4 on port 0, and 5 | 1 << 3 = 13 is six buttons on port 5. While a movie
    // records, a setting that is already in effect is dropped without a word, and only a real
    // change is refused with a notice. Save rows that pass their gate are recognised by the
    // handler's error about the missing game.
    const std::vector<GateCase> cases {
        {"export: pause dropped", exporting, command(2), CommandOutcome::Dropped, none},
        {"export: stop video runs", exporting, command(60), CommandOutcome::Executed, none},
        {"export: Lua command runs", exporting, command(71), CommandOutcome::Executed, none},
        {"export: achievements reply runs", exporting, command(31), CommandOutcome::Executed, none},
        {"guest: save to file", guest, command(56), CommandOutcome::Refused, {QStringLiteral("notice: ") + kHostOnly}},
        {"guest: load from file", guest, command(57), CommandOutcome::Refused,
         {QStringLiteral("notice: ") + kHostOnly}},
        {"guest: change disc", guest, command(18), CommandOutcome::Refused,
         {QStringLiteral("notice: ") + kLeaveSession}},
        {"guest: record from here", guest, command(24), CommandOutcome::Refused,
         {QStringLiteral("error: ") + text(kLeaveSession)}},
        {"guest: pause runs", guest, command(2), CommandOutcome::Executed, {resumed}},
        {"host: save to file runs", host, command(56), CommandOutcome::Executed,
         {QStringLiteral("error: ") + text(kNoGameFile)}},
        {"host: play movie", host, command(22), CommandOutcome::Refused,
         {QStringLiteral("error: ") + text(kLeaveSession)}},
        {"host: record movie", host, command(21), CommandOutcome::Refused,
         {QStringLiteral("error: ") + text(kLeaveSession)}},
        {"hardcore: checksum repair off runs", hardcore, command(9, 0), CommandOutcome::Executed, none},
        {"hardcore: checksum repair on", hardcore, command(9, 1), CommandOutcome::Refused,
         {QStringLiteral("achievements: ") + text(kHardcore)}},
        {"hardcore: frame advance", hardcore, command(13), CommandOutcome::Refused,
         {QStringLiteral("achievements: ") + text(kHardcore)}},
        {"hardcore: play movie", hardcore, command(22), CommandOutcome::Refused,
         {QStringLiteral("error: ") + text(kHardcore)}},
        {"hardcore: resume movie", hardcore, command(23), CommandOutcome::Refused,
         {QStringLiteral("error: ") + text(kHardcore)}},
        {"hardcore: record from here", hardcore, command(24), CommandOutcome::Refused,
         {QStringLiteral("error: ") + text(kHardcore)}},
        {"hardcore: step back", hardcore, command(61), CommandOutcome::Refused,
         {QStringLiteral("achievements: ") + text(kHardcore)}},
        {"hardcore: save slot runs", hardcore, command(15), CommandOutcome::Executed,
         {QStringLiteral("error: ") + text(kNoGameSlot)}},
        {"movie: reset", recording, command(3), CommandOutcome::Refused,
         {QStringLiteral("notice: ") + text(kMovieLock)}},
        {"movie: cheats", recording, command(14), CommandOutcome::Refused,
         {QStringLiteral("notice: ") + text(kMovieLock)}},
        {"movie: device in effect", recording, command(12, 0 | 0 << 3), CommandOutcome::Dropped, none},
        {"movie: another device", recording, command(12, 0 | 4 << 3), CommandOutcome::Refused,
         {QStringLiteral("notice: ") + text(kMovieLock)}},
        {"movie: port 0 stays connected", recording, command(10, 0 | 1 << 3), CommandOutcome::Dropped, none},
        {"movie: connecting port 1", recording, command(10, 1 | 1 << 3), CommandOutcome::Refused,
         {QStringLiteral("notice: ") + text(kMovieLock)}},
        {"movie: six buttons stay", recording, command(11, 5 | 1 << 3), CommandOutcome::Dropped, none},
        {"movie: adapter in effect", recording, command(53, 0), CommandOutcome::Dropped, none},
        {"movie: another adapter", recording, command(53, 1), CommandOutcome::Refused,
         {QStringLiteral("notice: ") + text(kMovieLock)}},
        {"movie: pause runs", recording, command(2), CommandOutcome::Executed, {resumed}},
        {"movie: cheat search runs", recording, command(54), CommandOutcome::Executed, none},
        {"movie file busy: record", movieFileBusy, command(21), CommandOutcome::Refused,
         {QStringLiteral("error: ") + text(kMovieBusy)}},
        {"movie file busy: export", movieFileBusy, withPath(command(59), QStringLiteral("o.mov")),
         CommandOutcome::Refused, {QStringLiteral("video finished: o.mov: ") + text(kMovieBusy)}},
        {"recording held: play", recordingHeld, command(22), CommandOutcome::Refused,
         {QStringLiteral("error: ") + text(kMovieBusy)}},
        {"recording held: stop retries the save", recordingHeld, command(25), CommandOutcome::Diverted, none},
        {"movie file busy: stop runs", movieFileBusy, command(25), CommandOutcome::Executed, none},
    };
    // Each row gets a loop of its own, so no state set for one gate reaches the next row. The
    // session is shared by all of them.
    for (const GateCase& row : cases) {
        SCOPED_TRACE(row.name);
        SessionRunLoop loop(session);
        row.state(loop);
        // Connected after the state is set, so the log holds only what the command itself causes.
        SignalLog log(session);
        // Executed as a copy; the row is const and stays as written in the table.
        SessionCommand record = row.command;
        EXPECT_EQ(loop.executeCommand(record), row.outcome);
        EXPECT_EQ(log.entries(), row.answers);
    }
}

TEST_F(CommandPipelineTest, APeerCommandThatDoesNotReplayMakesTheHostResynchronise)
{
    // All three kinds are executed for the peer, but only kind 3, the reset, makes the host ask
    // for a snapshot. The other two show that the request depends on the kind and not merely on
    // the peer flag.
    const std::vector<std::pair<qint32, bool>> cases {{3, true}, {13, false}, {19, false}};
    for (const auto& [kind, resynchronises] : cases) {
        SCOPED_TRACE(kind);
        SessionRunLoop loop(session);
        host(loop);
        SessionCommand record = fromPeer(kind);
        EXPECT_EQ(loop.executeCommand(record), CommandOutcome::Executed);
        EXPECT_EQ(loop.snapshotRequested, resynchronises);
    }
    // The same reset in a guest's loop: requesting a snapshot is left to the host.
    SessionRunLoop guestLoop(session);
    guest(guestLoop);
    SessionCommand record = fromPeer(3);
    guestLoop.executeCommand(record);
    EXPECT_FALSE(guestLoop.snapshotRequested);
}

TEST_F(CommandPipelineTest, AStopWhileTheHeldRecordingIsSavingWaitsSilently)
{
    SessionRunLoop loop(session);
    // Both states at once: a recording is still held, and the file operation that saves it is
    // under way.
    recordingHeld(loop);
    movieFileBusy(loop);
    SignalLog log(session);
    SessionCommand record = command(25);
    // The stop is diverted without a busy notice, and the flag below remembers that the user asked
    // for it.
    EXPECT_EQ(loop.executeCommand(record), CommandOutcome::Diverted);
    EXPECT_TRUE(log.entries().isEmpty());
    EXPECT_TRUE(loop.userStopInFlight);

    // As if the operation had ended with the recording still held: the next stop begins another
    // save, which shows as a new pending operation with no movie error.
    loop.pendingMovieOperation.pending = false;
    record = command(25);
    loop.executeCommand(record);
    EXPECT_TRUE(loop.userStopInFlight);
    EXPECT_TRUE(loop.pendingMovieOperation.pending);
    EXPECT_TRUE(loop.lastMovieError.isEmpty());
}

TEST_F(CommandPipelineTest, ContextChangingKindsCountTheScriptsContextUp)
{
    SessionRunLoop loop(session);
    int changes = 0;
    QObject context;
    QObject::connect(&session, &EmulationSession::scriptsContextChanged, &context, [&] { ++changes; });
    // All six kinds run, and three of them count. The total does not tell which three, so a kind
    // that starts to count while another stops would pass unnoticed.
    for (const qint32 kind : {4, 5, 18, 2, 3, 37}) {
        SessionCommand record = command(kind);
        EXPECT_EQ(loop.executeCommand(record), CommandOutcome::Executed) << kind;
    }
    EXPECT_EQ(changes, 3);
}

// Sends each kind below Count to one loop with no session, export or recording active, so no gate
// may hold it back. A kind added to the enumeration is covered without a change here. The loop is
// shared, so what one kind leaves behind must not block a later one.
TEST_F(CommandPipelineTest, EveryKindReachesTheDispatchOffline)
{
    SessionRunLoop loop(session);
    for (qint32 kind = 0; kind < CommandKind::Count; ++kind) {
        SessionCommand record = command(kind);
        EXPECT_EQ(loop.executeCommand(record), CommandOutcome::Executed) << kind;
    }
    // The Tas kind without a payload was executed in the loop above; with a payload it is
    // diverted.
    SessionCommand tas = command(CommandKind::Tas);
    tas.tas = std::make_shared<TasCommand>();
    EXPECT_EQ(loop.executeCommand(tas), CommandOutcome::Diverted);
}

} // namespace
