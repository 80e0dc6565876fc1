/*
 * Records and plays movies on top of the core host. A start captures the console's present state,
 * applies the movie's settings, loads its starting state and only then takes the tape over, so
 * that a failure can return to the earlier session. For each frame processFrameInput records or
 * fetches the input at currentFrame, and advanceFrame moves that cursor once the frame has run.
 * Stopping, detaching, slots and checkpoints pair a captured core state with the tape at the same
 * cursor. While a TAS editor is attached, input and length come from it and the tape supplies only
 * the description.
 */
#include "recording/movie_session.h"

#include "app/outside_file.h"
#include "app/text_lookup.h"
#include "core/core_host.h"
#include "core/recording_identity.h"
#include "core/recording_option_set.h"
#include "media/slot_file_writer.h"
#include "recording/movie_slot_file.h"
#include "recording/tas_input_editor.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <cmath>

namespace {

constexpr qint64 kCheckpointLimit = 72 * 1024 * 1024;
// 104 MiB plus 4 bytes. restoreCheckpointState refuses longer input before it copies out the
// parts.
constexpr qsizetype kLargestTemporaryPart = 109'051'908;

QString text(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

// An empty path stays empty, which stop takes as a recording kept in memory. Other paths become
// absolute and cleaned, so recordFromHere can compare them as plain strings: "a/../b.vcm" and
// "b.vcm" come out equal.
QString absolutePathOf(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isStateSize(qsizetype size)
{
    return size >= 1 && size <= MovieTape::stateLimit;
}

} // namespace

MovieSession::MovieSession(CoreHost& coreHost, const QString& dataDirectory)
    : m_coreHost(coreHost)
    , m_dataDirectory(dataDirectory)
{
}

// True means refused, with error filled in.
bool MovieSession::refuseUnlessIdleWithGame(QString& error) const
{
    if (mode == Idle && m_coreHost.gameLoaded)
        return false;
    error = text("Сначала откройте игру и закончите текущую запись.");
    return true;
}

// The console state is captured twice: saved, from before the settings change, is what a failure
// goes back to, and startState, from after it, becomes the beginning of the tape. The members
// tape, moviePath and mode are assigned only when every step has succeeded.
bool MovieSession::startRecording(const QString& path, QString& error, bool writeNow)
{
    error.clear();
    if (refuseUnlessIdleWithGame(error) || !m_coreHost.flushSaveRam(&error))
        return false;
    const unsigned discIndex = m_coreHost.discDrive().currentIndex();
    const QByteArray saved = m_coreHost.movie().startState(true);
    if (saved.isEmpty()) {
        error = text("Не удалось сохранить текущее состояние перед началом записи.");
        return false;
    }
    m_coreHost.movieActive = true;
    QJsonObject configured = RecordingIdentity(m_coreHost).description(true);
    configured.remove(QStringLiteral("frameRate"));
    // The third argument of restorePreviousSession tells whether the identity had been applied by
    // then: false here, true further down. startTape passes its identityPassed in the same place.
    if (!RecordingOptionSet(m_coreHost).applyRecordingIdentity(configured, &error)) {
        m_coreHost.movie().restorePreviousSession(saved, discIndex, false, error);
        return false;
    }

    const QJsonObject description = RecordingIdentity(m_coreHost).description(false);
    const QByteArray startState = m_coreHost.movie().startState(true);
    MovieTape fresh;
    // Loading the state that was just captured makes the recording begin from the same bytes a
    // later playback loads. The chain stops at the first failure, so the file is written only for
    // a complete tape.
    const bool prepared = !startState.isEmpty() && m_coreHost.movie().loadStartState(startState, &error, false)
        && fresh.create(description, startState, error) && fresh.setContinuation(startState, 0, error)
        && (!writeNow || fresh.save(path, error));
    if (!prepared) {
        // An empty startState ends the chain before any call could set a message.
        if (error.isEmpty())
            error = text("Не удалось подготовить начальное состояние записи.");
        m_coreHost.movie().restorePreviousSession(saved, discIndex, true, error);
        return false;
    }
    tape = std::move(fresh);
    moviePath = absolutePathOf(path);
    createNew = !writeNow;
    currentFrame = 0;
    mode = Recording;
    return true;
}

bool MovieSession::openMovie(const QString& path, bool resume, QString& error)
{
    error.clear();
    // Checked before the file is read, so a refused call loads nothing. startTape checks again for
    // callers that bring their own tape.
    if (refuseUnlessIdleWithGame(error))
        return false;
    MovieTape loaded;
    return loaded.load(path, error) && startTape(path, loaded, resume, error);
}

// Plays from startState at frame 0, or with resume records on from continuationState at
// continuationFrame. If a 500-frame tape has its point at 300, recording goes on at 300 and the
// first new frame cuts off the old ones from there. The caller's source is moved from only after
// the last step that can fail.
bool MovieSession::startTape(const QString& path, MovieTape& source, bool resume, QString& error)
{
    error.clear();
    if (refuseUnlessIdleWithGame(error))
        return false;
    if (resume && source.continuationState.isEmpty()) {
        error = text("В этой записи нет точки продолжения. Воспроизведите его и выберите запись с нужного места.");
        return false;
    }
    if (!m_coreHost.flushSaveRam(&error))
        return false;
    const unsigned discIndex = m_coreHost.discDrive().currentIndex();
    const QByteArray saved = m_coreHost.movie().startState(true);
    if (saved.isEmpty()) {
        error = text("Не удалось сохранить текущее состояние перед загрузкой записи.");
        return false;
    }
    m_coreHost.movieActive = true;
    const bool identityPassed = RecordingOptionSet(m_coreHost).applyRecordingIdentity(source.description, &error);
    // Taken only when the identity was applied, so a start that fails here leaves no warning from
    // an earlier movie.
    compatibilityWarning = identityPassed ? m_coreHost.recordingWarning : QString();
    bool hadTiming = false;
    if (!identityPassed
        || !m_coreHost.movie().loadStartState(resume ? source.continuationState : source.startState, &error, false,
                                           &hadTiming)) {
        m_coreHost.movie().restorePreviousSession(saved, discIndex, identityPassed, error);
        return false;
    }
    currentFrame = resume ? source.continuationFrame : 0;
    // A state without timing leaves the counters to be worked out from the tape. This has to come
    // before the move below, which empties source.
    if (!hadTiming)
        restoreCoreTiming(m_coreHost, source, currentFrame);
    tape = std::move(source);
    source.clear();
    moviePath = absolutePathOf(path);
    // A tape without frames has nothing to play and is Finished at once, so processFrameInput
    // refuses the first frame.
    mode = resume ? Recording : (tape.frameCount == 0 ? Finished : Playing);
    createNew = false;
    return true;
}

bool MovieSession::recordFromHere(const QString& newPath, QString& error, bool writeNow)
{
    error.clear();
    if (editor) {
        error = text("Операция недоступна во время редактирования TAS.");
        return false;
    }
    if (mode != Playing && mode != Finished) {
        error = text("Сначала включите воспроизведение записи.");
        return false;
    }
    const QString target = absolutePathOf(newPath);
    // Both sides went through absolutePathOf, so another spelling of the same path is caught too.
    // A tape played from memory has an empty moviePath, so an empty newPath is refused as well.
    if (target == moviePath) {
        error = text("Выберите новое имя: исходная запись останется без изменений.");
        return false;
    }
    const QByteArray state = m_coreHost.movie().startState(true);
    if (!isStateSize(state.size())) {
        error = text("Недопустимое состояние для продолжения записи.");
        return false;
    }
    if (writeNow) {
        // Saving can fail, so the branch is made and written from a copy. The tape being played is
        // replaced only once its new file is there.
        MovieTape branch = tape;
        if (!branch.branchAt(currentFrame, error) || !branch.setContinuation(state, currentFrame, error)
            || !branch.save(newPath, error))
            return false;
        tape = std::move(branch);
    } else if (!tape.branchAt(currentFrame, error) || !tape.setContinuation(state, currentFrame, error)) {
        return false;
    }
    moviePath = target;
    mode = Recording;
    m_coreHost.movieActive = true;
    createNew = !writeNow;
    return true;
}

// Drops the frames past the cursor, which remain when a state load has moved it back, and makes
// the console's present state the point to record on from. With 500 frames and the cursor at 420,
// the tape then ends at 420.
bool MovieSession::storeContinuation(QString& error)
{
    tape.truncate(currentFrame);
    return tape.setContinuation(m_coreHost.movie().startState(true), currentFrame, error);
}

bool MovieSession::stop(bool unloadGame, QString& error)
{
    error.clear();
    if (mode == Recording) {
        // Capture and save come before the unload and the reset of the mode. A failure in either
        // returns with the game still loaded and the mode still Recording, so stop can be called
        // again.
        if (!storeContinuation(error))
            return false;
        // An empty moviePath means a recording in memory only; it is dropped by the clear at the
        // end. To keep it, the caller uses one of the detach methods instead.
        if (!moviePath.isEmpty() && !tape.save(moviePath, error, createNew, false))
            return false;
    }
    if (unloadGame)
        m_coreHost.unloadGame();
    // Comes after the unload, and the second argument is false when the game has just been
    // unloaded.
    if (mode != Idle && !RecordingOptionSet(m_coreHost).restoreHostSet(&error, !unloadGame))
        return false;
    endMovie();
    tape.clear();
    return true;
}

bool MovieSession::detachRecording(MovieTape& target, QString& error)
{
    error.clear();
    if (mode != Recording || !storeContinuation(error))
        return false;
    handOverRecording(target);
    return true;
}

bool MovieSession::detachRecordingAsRecorded(MovieTape& target, QString& captureError)
{
    captureError.clear();
    if (mode != Recording)
        return false;
    // The method returns true either way, so captureError is the caller's only sign that the new
    // continuation point is missing and must not stay empty. The tape still ends at the cursor, as
    // storeContinuation truncates before it captures.
    if (!storeContinuation(captureError) && captureError.isEmpty())
        captureError = text("Недопустимое состояние для продолжения записи.");
    handOverRecording(target);
    return true;
}

// The host's options are put back first, and a failure there does not hold up the hand-over.
// target's former contents are replaced.
void MovieSession::handOverRecording(MovieTape& target)
{
    RecordingOptionSet(m_coreHost).restoreHostSet(nullptr, true);
    target = std::move(tape);
    tape.clear();
    endMovie();
}

// Leaves tape and compatibilityWarning as they are; both callers clear the tape themselves.
void MovieSession::endMovie()
{
    m_coreHost.movieActive = false;
    mode = Idle;
    currentFrame = 0;
    moviePath.clear();
    createNew = false;
    editor = nullptr;
}

bool MovieSession::attachTasEditor(TasInputEditor& project, QString& error)
{
    error.clear();
    if (!project.isOpen())
        return false;
    // This tape carries only the project's description and start state, so that startTape can set
    // the console up as for any movie. The mode startTape chose from the tape's own length is then
    // replaced by one from the editor's length.
    MovieTape fresh;
    if (!fresh.create(project.description(), project.startState(), error) || !startTape(QString(), fresh, false, error))
        return false;
    moviePath.clear();
    editor = &project;
    mode = project.frameCount() == 0 ? Finished : Playing;
    return true;
}

bool MovieSession::restoreTasState(const QByteArray& state, quint64 frame, QString& error, bool allowMissingDigest)
{
    error.clear();
    if (!editor || frame > editor->frameCount())
        return false;
    // Going back to the start applies the movie's settings again, and this has to happen before
    // the state is loaded.
    if (frame == 0 && !RecordingOptionSet(m_coreHost).applyRecordingIdentity(tape.description, &error))
        return false;
    bool hadTiming = false;
    if (!m_coreHost.movie().loadStartState(state, &error, allowMissingDigest, &hadTiming))
        return false;
    // Nothing has run before frame 0, so both counters are known to be zero when the state brings
    // no timing.
    if (frame == 0 && !hadTiming) {
        m_coreHost.frameCounter = 0;
        m_coreHost.emulatedTime = 0;
    }
    currentFrame = frame;
    // The cursor may stand just past the last frame: in a project of 100 frames, 99 gives Playing
    // and 100 gives Finished.
    mode = frame == frameCount() ? Finished : Playing;
    return true;
}

// False with an empty error means that playback has reached its end; false with a message is a
// failure. When idle, the live input is applied unchanged. The cursor stays where it is, since
// advanceFrame moves it after the frame has run.
bool MovieSession::processFrameInput(const MovieInput& live, QString& error, MovieInput* applied)
{
    error.clear();
    MovieInput input = live;
    if (editor) {
        // The mode is decided anew on each call, because the editor's length can change between
        // frames: playback that had finished goes on once frames are added.
        if (currentFrame >= editor->frameCount()) {
            mode = Finished;
            return false;
        }
        mode = Playing;
        editor->inputAt(currentFrame, input);
        m_coreHost.movie().applyInput(input);
        if (applied)
            *applied = input;
        return true;
    }
    switch (mode) {
    case Idle:
        break;
    case Finished:
        return false;
    case Recording:
        // Frames past the cursor are left over from before a state load. They must go first, so
        // that the new frame lands at index currentFrame: with 60 frames and the cursor at 40, the
        // tape is cut to 40 and frame 40 is appended.
        if (currentFrame < tape.frameCount)
            tape.truncate(currentFrame);
        if (!tape.appendFrame(live, error))
            return false;
        break;
    default:
        if (!tape.inputAt(currentFrame, input)) {
            error = text("Запись не содержит ожидаемый кадр.");
            return false;
        }
        break;
    }
    m_coreHost.movie().applyInput(input);
    if (applied)
        *applied = input;
    return true;
}

// In Idle and Finished the cursor stands still. Playing three frames moves it from 0 to 3, and the
// third call sets Finished.
void MovieSession::advanceFrame()
{
    if (mode != Recording && mode != Playing)
        return;
    ++currentFrame;
    if (mode == Playing && currentFrame >= frameCount())
        mode = Finished;
}

quint64 MovieSession::frameCount() const
{
    return editor ? editor->frameCount() : tape.frameCount;
}

double MovieSession::frameRate() const
{
    const double coreRate = m_coreHost.avInfo.timing.fps;
    if (mode == Idle)
        return coreRate;
    // The rate stored in the movie goes before the core's own, which serves only when the
    // description holds no number.
    const QJsonValue rate = tape.description.value(QStringLiteral("frameRate"));
    return rate.isDouble() ? rate.toDouble() : coreRate;
}

QByteArray MovieSession::controllerTopology() const
{
    if (mode == Idle)
        return {};
    const QJsonValue controllers = tape.description.value(QStringLiteral("controllers"));
    // A list of exactly three controllers is returned as a bare array, any other as an object with
    // the adapter and jcart fields, where missing ones become 0 or false. QJsonObject keeps its
    // keys sorted, so equal set-ups give equal bytes.
    if (controllers.isArray() && controllers.toArray().size() == 3)
        return QJsonDocument(controllers.toArray()).toJson(QJsonDocument::Compact);
    const QJsonObject topology {
        {QStringLiteral("adapter"), tape.description.value(QStringLiteral("adapter")).toInt(0)},
        {QStringLiteral("jcart"), tape.description.value(QStringLiteral("jcart")).toBool(false)},
        {QStringLiteral("jcartBase"), tape.description.value(QStringLiteral("jcartBase")).toInt(0)},
        {QStringLiteral("controllers"), controllers.toArray()},
    };
    return QJsonDocument(topology).toJson(QJsonDocument::Compact);
}

// Recording keeps its mode, so after a state load it records on from the earlier frame.
void MovieSession::settleAt(quint64 frame)
{
    currentFrame = frame;
    if (mode == Playing || mode == Finished)
        mode = frame == frameCount() ? Finished : Playing;
}

QByteArray MovieSession::captureStateBlob()
{
    QByteArray blob = m_coreHost.movie().startState(false);
    if (blob.isEmpty())
        return {};
    // The cursor goes last, as 8 big-endian bytes: a state of 1000 bytes at frame 300 gives 1008
    // bytes ending in 01 2C.
    char frame[8];
    qToBigEndian(currentFrame, frame);
    blob.append(frame, 8);
    return blob;
}

// Loads the state but leaves the cursor alone; restoreStateBlob moves it as well. A blob refused
// by the first check leaves error empty.
bool MovieSession::applyStateBlob(const QByteArray& blob, QString& error)
{
    error.clear();
    // The size test has to stand before the read of the last 8 bytes, which would otherwise start
    // before the blob.
    if (mode == Idle || blob.size() < 8 || qFromBigEndian<quint64>(blob.constData() + blob.size() - 8) > frameCount())
        return false;
    // captureStateBlob takes its states without a digest, so a missing one must be accepted here.
    return m_coreHost.movie().loadStartState(blob.chopped(8), &error, true);
}

bool MovieSession::restoreStateBlob(const QByteArray& blob, QString& error)
{
    if (!applyStateBlob(blob, error))
        return false;
    settleAt(qFromBigEndian<quint64>(blob.constData() + blob.size() - 8));
    return true;
}

bool MovieSession::restoreCheckpoint(const QByteArray& state, const QByteArray& checkpoint, QString& error)
{
    error.clear();
    bool hadTiming = false;
    // Kept apart from error, so that a message from applyCheckpoint itself goes first and the
    // loading error is used only when there is none.
    QString loadError;
    quint64 frame = 0;
    const bool verifyOnly = mode == Playing || mode == Finished;
    const bool applied = tape.applyCheckpoint(checkpoint, frame, verifyOnly, error, [&] {
        return m_coreHost.movie().loadStartState(state, &loadError, false, &hadTiming);
    });
    if (!applied) {
        if (error.isEmpty())
            error = loadError;
        return false;
    }
    // Has to follow applyCheckpoint, which supplies frame.
    if (!hadTiming)
        restoreCoreTiming(m_coreHost, tape, frame);
    settleAt(frame);
    return true;
}

// A negative byteBudget leaves only the fixed limits. Otherwise the result has to fit the budget:
// of 1000 bytes, a 600-byte state and the 4-byte length leave 396 for the checkpoint, while a
// 996-byte state is refused as nothing would be left.
QByteArray MovieSession::checkpointState(QString& error, qint64 byteBudget)
{
    error.clear();
    if (editor) {
        error = text("Операция недоступна во время редактирования TAS.");
        return {};
    }
    if (mode == Idle) {
        error = text("Нет активной записи.");
        return {};
    }
    const QByteArray state = m_coreHost.movie().startState(true);
    if (!isStateSize(state.size()) || (byteBudget >= 0 && state.size() + 4 >= byteBudget)) {
        error = text("Состояние записи слишком велико или недоступно.");
        return {};
    }
    const qint64 checkpointBudget = byteBudget >= 0 ? qMin(byteBudget - state.size() - 4, kCheckpointLimit)
                                                    : kCheckpointLimit;
    const QByteArray checkpoint = tape.checkpoint(currentFrame, error, checkpointBudget);
    if (checkpoint.isEmpty())
        return {};
    QByteArray bytes;
    bytes.reserve(state.size() + checkpoint.size() + 4);
    bytes.append(state).append(checkpoint);
    char length[4];
    qToBigEndian(quint32(state.size()), length);
    bytes.append(length, 4);
    return bytes;
}

bool MovieSession::restoreCheckpointState(const QByteArray& bytes, QString& error)
{
    error.clear();
    if (editor) {
        error = text("Операция недоступна во время редактирования TAS.");
        return false;
    }
    // Input too short to hold a length gives 0, which isStateSize refuses below.
    const qsizetype stateSize = bytes.size() >= 5 ? qsizetype(qFromBigEndian<quint32>(bytes.constData() + bytes.size() - 4)) : 0;
    // Negative when the stored length goes beyond the data; the test for less than 1 then refuses
    // it before first and sliced are reached. In 100 bytes, a length of 60 leaves 36 for the
    // checkpoint, and 99 gives -3.
    const qsizetype checkpointSize = bytes.size() - 4 - stateSize;
    if (mode == Idle || bytes.size() < 5 || bytes.size() > kLargestTemporaryPart || !isStateSize(stateSize)
        || checkpointSize < 1 || checkpointSize > kCheckpointLimit) {
        error = text("Сохранение записи повреждено или несовместимо.");
        return false;
    }
    return restoreCheckpoint(bytes.first(stateSize), bytes.sliced(stateSize, checkpointSize), error);
}

void restoreCoreTiming(CoreHost& coreHost, const MovieTape& tape, quint64 frame)
{
    const quint64 frames = tape.framesSinceReset(frame);
    double rate = tape.description.value(QStringLiteral("frameRate")).toDouble(coreHost.avInfo.timing.fps);
    // A stored rate that is zero, negative or not finite gives way to the core's. If that is
    // unusable too, the time becomes 0 while the frame counter keeps its value.
    if (!std::isfinite(rate) || rate <= 0)
        rate = coreHost.avInfo.timing.fps;
    coreHost.frameCounter = frames;
    if (!std::isfinite(rate) || rate <= 0) {
        coreHost.emulatedTime = 0;
        return;
    }
    // Time counts 2^32 units to the second. The length of one frame is rounded first and then
    // multiplied: at 60 fps it is 71582788, so 120 frames give 8589934560, where rounding the
    // product would give 8589934592.
    coreHost.emulatedTime = qint64(frames) * qint64(std::llround(4294967296.0 / rate));
}

namespace {

constexpr int kLastSlot = 9;

// Lets callers pass null for results they do not want.
template <typename Out>
void setOut(Out* out, const Out& value)
{
    if (out)
        *out = value;
}

// The constant false lets a check report and leave in one statement.
bool failWith(QString* error, const QString& message)
{
    setOut(error, message);
    return false;
}

} // namespace

QString MovieSession::slotPath(int slot) const
{
    // Both parts go into a single arg call, so a "%2" within the movie's name is not filled in. A
    // recording without a path has an empty base name and is told apart by its UUID alone.
    const QString folder = QStringLiteral("movies/%1_%2")
                               .arg(QFileInfo(moviePath).completeBaseName(), QString::fromLatin1(tape.uuid.toHex()));
    return QDir(m_coreHost.folderPath(QStringLiteral("states")))
        .filePath(folder + QStringLiteral("/slot%1.vcs").arg(slot));
}

bool MovieSession::saveSlot(int slot, QString* error)
{
    if (mode == Idle || slot < 0 || slot > kLastSlot)
        return failWith(error, text("Нет активной записи."));
    return writeSlotFile(slotPath(slot), error, true);
}

bool MovieSession::saveToFile(const QString& path, QString* error)
{
    return writeSlotFile(path, error, false);
}

// State and checkpoint are captured in one call with no frame run between them, so both belong to
// currentFrame. The folder and the file are touched only after everything has been gathered and
// encoded.
bool MovieSession::writeSlotFile(const QString& path, QString* error, bool slotMode)
{
    setOut(error, QString());
    if (mode == Idle || path.isEmpty())
        return failWith(error, text("Нет активной записи или не выбран файл сохранения."));
    QString message;
    MovieSlotContents contents;
    contents.state = m_coreHost.movie().startState(true);
    if (!isStateSize(contents.state.size()))
        return failWith(error, text("Состояние записи слишком велико или недоступно."));
    contents.checkpoint = tape.checkpoint(currentFrame, message);
    if (contents.checkpoint.isEmpty() || contents.checkpoint.size() > kCheckpointLimit)
        return failWith(error, message.isEmpty() ? text("Состояние записи слишком велико или недоступно.") : message);
    // The size limit was checked on the bare state above. loadFromFile likewise unwraps before it
    // checks the size.
    if (!wrapScriptState(contents.state))
        return failWith(error, text("Состояние записи слишком велико или недоступно."));
    contents.preview = m_coreHost.frameImage();
    contents.aspect = m_coreHost.aspectRatio();
    const QByteArray file = encodeMovieSlotFile(contents, message);
    if (file.isEmpty())
        return failWith(error, message);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return failWith(error, text("Не удалось создать папку сохранения записи."));
    return saveSlotFileLocked(path, file, slotMode, error);
}

// The scripts' timeline values travel with the state; false when they are
// too large to.
bool MovieSession::wrapScriptState(QByteArray& state) const
{
    const StateFiles& hooks = m_coreHost.stateFiles();
    const QByteArray scriptBytes = hooks.scriptTimelineProvider ? hooks.scriptTimelineProvider() : QByteArray();
    // No provider or no values leaves the state unwrapped and counts as success.
    if (scriptBytes.isEmpty())
        return true;
    if (scriptBytes.size() > kMaxScriptSaveBytes)
        return false;
    state = wrapScriptSaveBlob(state, scriptBytes);
    return !state.isEmpty();
}

bool MovieSession::loadSlot(int slot, QImage* preview, double* aspect, bool* notFound, QString* error)
{
    setOut(notFound, false);
    if (mode == Idle || slot < 0 || slot > kLastSlot)
        return failWith(error, text("Нет активной записи."));
    // A local flag, since notFound may be null while the message below depends on the answer: a
    // missing slot is reported by its number instead of its path.
    bool missing = false;
    if (loadFromFile(slotPath(slot), preview, aspect, &missing, error))
        return true;
    setOut(notFound, missing);
    if (missing)
        setOut(error, text("Сохранение записи в слоте %1 не найдено").arg(slot));
    return false;
}

// The file is read, decoded and checked in full before restoreCheckpoint first touches the
// console. Scripts, preview and aspect follow only when that succeeded, so a refused file leaves
// them as they were.
bool MovieSession::loadFromFile(const QString& path, QImage* preview, double* aspect, bool* notFound, QString* error)
{
    setOut(notFound, false);
    setOut(error, QString());
    if (mode == Idle || path.isEmpty())
        return failWith(error, text("Нет активной записи или не выбран файл сохранения."));
    QByteArray bytes;
    QString reason;
    switch (readOutsideFile(path, movie_slot_limits::kFileLimit, bytes, OutsideFileLinks::Follow, &reason)) {
    case OutsideFileRead::Done:
        break;
    case OutsideFileRead::Missing:
        setOut(notFound, true);
        return failWith(error, text("Файл сохранения записи не найден: %1").arg(QDir::toNativeSeparators(path)));
    case OutsideFileRead::Failed:
        return failWith(error, text("Не удалось прочитать сохранение записи: %1").arg(reason));
    default: // not a regular file, or too large
        return failWith(error, text("Сохранение записи повреждено или несовместимо."));
    }
    QString message;
    MovieSlotContents contents;
    QByteArray state;
    QByteArray scriptBytes;
    if (!decodeMovieSlotFile(bytes, contents, message)
        || !unwrapScriptSaveBlob(contents.state, state, scriptBytes) || !isStateSize(state.size()))
        return failWith(error, text("Сохранение записи повреждено или несовместимо."));
    const StateFiles& hooks = m_coreHost.stateFiles();
    // Asked before the state is loaded: a refusal afterwards would leave the console at the saved
    // frame and the scripts at another.
    if (!scriptBytes.isEmpty() && hooks.scriptTimelineValidator && !hooks.scriptTimelineValidator(scriptBytes))
        return failWith(error, text("Сохранение записи повреждено или несовместимо."));
    if (!restoreCheckpoint(state, contents.checkpoint, message))
        return failWith(error, message);
    // Called even when scriptBytes is empty, so the scripts also learn of a save that holds no
    // values for them.
    if (hooks.scriptTimelineConsumer)
        hooks.scriptTimelineConsumer(scriptBytes);
    setOut(preview, contents.preview);
    setOut(aspect, contents.aspect);
    return true;
}

// Bit n stands for slot n: files in slots 0 and 3 give 1 + 8 = 9. Only the file's existence is
// tested, so a damaged one counts as occupied too.
quint32 MovieSession::occupiedSlots() const
{
    if (mode == Idle)
        return 0;
    quint32 mask = 0;
    for (int slot = 0; slot <= kLastSlot; ++slot) {
        if (QFileInfo::exists(slotPath(slot)))
            mask |= 1u << slot;
    }
    return mask;
}
