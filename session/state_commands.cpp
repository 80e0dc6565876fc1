// Saving and loading states in the ten slots and in chosen files, the slot
// selection and the RAM search. With a movie active the movie saves and
// loads, so that its position goes with the state.
#include "session/session_run_loop.h"

#include "app/text_lookup.h"
#include "session/emulation_session.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Limits the rows in one reply. The reply's "count" comes from candidateCount() instead, so it can
// be larger than the number of rows listed.
constexpr int kSearchResultLimit = 256;

// True for the two kinds whose intArg is a slot number; the other save and load kinds use path.
// SelectStateSlot is not included, so the network check in stateCommand lets it through.
bool isSlotCommand(const SessionCommand& command)
{
    return command.kind == CommandKind::QuickSave || command.kind == CommandKind::QuickLoad;
}

QString loadedText(const SessionCommand& command)
{
    if (isSlotCommand(command))
        return translateText(QStringLiteral("Загружено: слот %1")).arg(command.intArg);
    return translateText(QStringLiteral("Загружено из файла: %1")).arg(QFileInfo(command.path).fileName());
}

QJsonArray resultRows(const QList<CheatSearchRow>& rows)
{
    QJsonArray array;
    for (const CheatSearchRow& row : rows) {
        // JSON numbers are doubles, which hold any 32-bit integer exactly.
        array.append(QJsonObject {
            {QStringLiteral("address"), double(row.address)},
            {QStringLiteral("previous"), double(row.previous)},
            {QStringLiteral("value"), double(row.value)},
        });
    }
    return array;
}

// "value" is truncated toward zero and cut to its low 32 bits; a number
// beyond the 64-bit range (or not a number) reads as 0 rather than being
// converted out of range.
quint32 requestValue(const QJsonObject& request)
{
    // A missing or non-numeric "value" reads as 0.
    const double value = request.value(QStringLiteral("value")).toDouble(0.0);
    // As a double this literal rounds up to 2^63, one more than qint64 can hold, so the comparison
    // below must stay strict.
    constexpr double kLimit = 9223372036854775807.0;
    if (!(value > -kLimit && value < kLimit))
        return 0;
    // The step through qint64 keeps negative numbers defined, as converting a negative double
    // straight to unsigned is not. So -1.5 becomes -1 and then 4294967295, and 4294967298 becomes
    // 2.
    return quint32(quint64(qint64(value)));
}

} // namespace

void SessionRunLoop::stateCommand(const SessionCommand& command)
{
    // In a network mode the slots are the session's, never the user's files.
    if (isSlotCommand(command) && networkMode != 0 && !netplay.hasSessionStates()) {
        emit session.errorOccurred(translateText(QStringLiteral("Слоты сохранений онлайн-сессии недоступны.")));
        return;
    }
    switch (command.kind) {
    case CommandKind::QuickSave:
    case CommandKind::SaveStateFile:
        saveStateCommand(command);
        break;
    case CommandKind::QuickLoad:
    case CommandKind::LoadStateFile:
        loadStateCommand(command);
        break;
    case CommandKind::SelectStateSlot:
        publishSlots(command.intArg);
        break;
    case CommandKind::CheatSearchStep:
        cheatSearchCommand(command);
        break;
    case CommandKind::CheatSearchReset:
        // Unlike a search step, a reset sends no reply.
        cheatSearch.reset();
        break;
    default:
        break;
    }
}

// The target is picked twice: movie or core by the movie mode, then slot or file by the command
// kind. Both error paths share m_commandError, which is reported once below.
void SessionRunLoop::saveStateCommand(const SessionCommand& command)
{
    const bool slot = isSlotCommand(command);
    bool saved = false;
    if (movieSession.mode != MovieSession::Idle) {
        saved = slot ? movieSession.saveSlot(command.intArg, &m_commandError)
                     : movieSession.saveToFile(command.path, &m_commandError);
    } else {
        saved = slot ? coreHost.stateFiles().saveSlot(command.intArg, &m_commandError)
                     : coreHost.stateFiles().saveFile(command.path, &m_commandError);
    }
    if (!saved) {
        emit session.errorOccurred(m_commandError);
        return;
    }
    if (slot) {
        // Only a slot save changes what the slot list shows; a save to a chosen file leaves it
        // alone.
        publishSlots(-1);
        emit session.actionCompleted(translateText(QStringLiteral("Сохранено: слот %1")).arg(command.intArg));
    } else {
        emit session.actionCompleted(
            translateText(QStringLiteral("Сохранено в файл: %1")).arg(QFileInfo(command.path).fileName()));
    }
}

void SessionRunLoop::loadStateCommand(const SessionCommand& command)
{
    if (movieSession.mode != MovieSession::Idle)
        loadMovieState(command);
    else
        loadCoreState(command);
}

// The input display draws from a cached snapshot, so without this it would keep showing the input
// from before the load until something else refreshed it.
void SessionRunLoop::refreshInputDisplayAfterLoad()
{
    if (!inputDisplayEnabled)
        return;
    inputSnapshot = coreHost.portInputSnapshot(false);
    publishInputDisplay();
}

// A movie's load failure is a notice: the movie goes on where it was.
void SessionRunLoop::loadMovieState(const SessionCommand& command)
{
    QImage preview;
    // Starts as the current ratio, so publishFrame has a usable value even if the load leaves it
    // untouched.
    double aspect = coreHost.aspectRatio();
    bool restarted = false;
    const bool loaded = isSlotCommand(command)
        ? movieSession.loadSlot(command.intArg, &preview, &aspect, &restarted, &m_commandError)
        : movieSession.loadFromFile(command.path, &preview, &aspect, &restarted, &m_commandError);
    if (!loaded) {
        emit session.actionNotice(m_commandError);
    } else {
        // Raised before the scripts are notified, so anything run by that event already sees the
        // new epoch.
        ++stateEpoch;
        scriptBridge.notifyEvent(ScriptBridge::kLoadStateEvent);
        refreshInputDisplayAfterLoad();
        achievements->reset();
        // The recorded history leads up to the moment before the load, so rewinding through it
        // would leave the loaded state.
        resetRewindHistory();
        resetAudioOutput();
        resetFpsCounter();
        if (!preview.isNull())
            publishFrame(preview, aspect, QImage(), coreHost.inputViewport(), nullptr);
        publishMovieStatus(true);
        emit session.actionCompleted(loadedText(command));
        restartPacing();
    }
    // Reached after success and failure alike.
    publishSlots(-1);
}

// Shared by the first load and the retry in refreshPictureAfterLoad, so both read the same slot or
// file.
bool SessionRunLoop::loadCoreStateOnce(const SessionCommand& command, QString* error, StateLoadStatus* status)
{
    return isSlotCommand(command) ? coreHost.stateFiles().loadSlot(command.intArg, error, status)
                                  : coreHost.stateFiles().loadFile(command.path, error, status);
}

// A missing state file is a notice; any other failure an error.
void SessionRunLoop::loadCoreState(const SessionCommand& command)
{
    // Read only when the load fails, to tell a missing file from other errors.
    StateLoadStatus status = StateLoaded;
    if (!loadCoreStateOnce(command, &m_commandError, &status)) {
        if (status == StateFileNotFound)
            emit session.actionNotice(m_commandError);
        else
            emit session.errorOccurred(m_commandError);
        publishSlots(-1);
        return;
    }
    ++stateEpoch;
    scriptBridge.notifyEvent(ScriptBridge::kLoadStateEvent);
    refreshInputDisplayAfterLoad();
    resetRewindHistory();
    resetAudioOutput();
    resetFpsCounter();

    // suspendHeld is read directly because heldPause is updated later in the pass, after the
    // commands have run. A suspension that has just begun would still show heldPause as false
    // here.
    const bool noFrameRuns = paused || session.suspendHeld.load() != 0 || networkMode == 1;
    // On false the error has already been reported, so no completion message may follow.
    if (noFrameRuns && !refreshPictureAfterLoad(command))
        return;
    emit session.actionCompleted(loadedText(command));
    restartPacing();
    publishSlots(-1);
}

// No frame will show the loaded state, so its picture is drawn now. A failed
// redraw may have run the state on: it is loaded once more, without handing
// its script timeline over a second time.
bool SessionRunLoop::refreshPictureAfterLoad(const SessionCommand& command)
{
    // Drops slowed audio still queued from the frame before the load. With a zero deadline
    // releaseSlowMotionAudio returns at once and hands out no more chunks.
    slowMotion.pcm.resize(0);
    slowMotion.deadline = 0;
    slowMotion.released = 0;
    if (coreHost.redrawCurrentFrame()) {
        lastPublishedFrameData.reset();
        publishCurrentFrame();
    } else {
        // Takes the consumer out and leaves null in its place, so the second load has nobody to
        // hand the timeline to.
        std::function<void(const QByteArray&)> timelineHook =
            std::exchange(coreHost.stateFiles().scriptTimelineConsumer, nullptr);
        StateLoadStatus status = StateLoaded;
        const bool reloaded = loadCoreStateOnce(command, &m_commandError, &status);
        // Put back before the result is checked; otherwise a failed reload would leave later loads
        // without a consumer.
        coreHost.stateFiles().scriptTimelineConsumer = std::move(timelineHook);
        if (!reloaded) {
            emit session.errorOccurred(m_commandError);
            flagHostChange();
            return false;
        }
        // The state itself did load, so this is only a notice and the caller still reports
        // success.
        emit session.actionNotice(translateText(QStringLiteral("Не удалось обновить изображение сохранения.")));
    }
    flagHostChange();
    return true;
}

// Every request is answered; when the search did not run, "error" says why.
void SessionRunLoop::cheatSearchCommand(const SessionCommand& command)
{
    // Malformed JSON yields an empty object, so every field takes its default: width, comparison
    // and value 0, restart false.
    const QJsonObject request = QJsonDocument::fromJson(command.bytes).object();
    const int width = request.value(QStringLiteral("width")).toInt(0);
    QString error;
    QByteArray memory;
    quint32 base = 0;
    bool bigEndian = false;
    quint32 domain = 0;
    QJsonArray rows;
    // On refusal no memory is read: base and domain stay 0 and the rows empty, while "count" still
    // reflects the candidates held from earlier steps.
    if (hardcoreActive || movieSession.mode != MovieSession::Idle) {
        error = translateText(QStringLiteral("Поиск читов недоступен в текущем режиме."));
    } else if (coreHost.snapshotSearchMemory(&memory, &base, &bigEndian, &error, &domain)) {
        const int comparison = request.value(QStringLiteral("comparison")).toInt(0);
        const bool restart = request.value(QStringLiteral("restart")).toBool(false);
        if (cheatSearch.search(memory, base, bigEndian, width, comparison, requestValue(request), restart, &error))
            rows = resultRows(cheatSearch.results(kSearchResultLimit));
    }
    const QJsonObject result {
        {QStringLiteral("error"), error},
        {QStringLiteral("count"), double(cheatSearch.candidateCount())},
        {QStringLiteral("width"), width},
        {QStringLiteral("base"), double(base)},
        {QStringLiteral("bigEndian"), bigEndian},
        {QStringLiteral("watchDomain"), double(domain)},
        {QStringLiteral("results"), rows},
    };
    // wideArg goes back unchanged beside the reply.
    emit session.cheatSearchResults(command.wideArg, QJsonDocument(result).toJson(QJsonDocument::Compact));
}
