/*
 * Turns TasCommand requests into changes of an input editor, seeks in a frame cache and movie file
 * tasks. An edit changes m_editor first, and markEdited() then raises m_generation and seeks
 * m_cache, so the shown frame is brought in line with the new input. During playback
 * recordFrameInput() supplies the input of a frame and endFrame() moves on after it. Loading and
 * saving run on a one-thread pool that works only on its own data; poll() collects the result,
 * starts autosaves and advances a running seek in slices. The generation stored with a file task
 * tells whether the project changed, or was closed, in the meantime.
 */
#include "recording/tas_controller.h"

#include "app/failure.h"
#include "core/core_host.h"
#include "netplay/rollback/frame_input.h"
#include "platform/monotonic_clock.h"
#include "recording/movie_session.h"
#include "recording/tas_command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

// The clipboard limit counts runs, not frames: at 88 bytes a run, 95325 runs (8388600 bytes) fit
// and 95326 do not. A long stretch of equal input can therefore cost very little.
constexpr qint64 kClipboardLimit = 8388608;
constexpr qint64 kRunStorage = 88;
constexpr quint32 kRowLimit = 512;
constexpr quint64 kFrameLimit = 1000000000;
constexpr quint64 kCopyLimit = 10000;
constexpr quint32 kSeekSliceFrames = 32;
constexpr qint64 kSeekSliceMs = 8;
constexpr qint64 kBackupBlock = 65536;

// Covers kinds 9 to 20, 24 to 28, 30 and 31. Copy is among them although it changes nothing, so it
// too stops playback and is refused while a file task runs.
bool isEditingKind(qint32 kind)
{
    return (kind >= TasCommand::BeginEditGroup && kind <= TasCommand::Redo)
        || (kind >= TasCommand::SetMarker && kind <= TasCommand::DeleteVariant) || kind == TasCommand::RepeatRange
        || kind == TasCommand::Truncate;
}

bool isSaveKind(qint32 kind)
{
    return kind == TasCommand::ExportMovie || kind == TasCommand::SaveProject || kind == TasCommand::Autosave;
}

bool isOpenKind(qint32 kind)
{
    return kind == TasCommand::ImportMovie || kind == TasCommand::OpenProject;
}

bool valueError(QString* error)
{
    return failText(error, "Некорректное значение ввода TAS.");
}

// Negative values arrive sign-extended to 64 bits. -1 is therefore 0xFFFFFFFFFFFFFFFF and passes,
// while 0xFFFF means 65535 and is refused.
bool fitsSigned16(quint64 value)
{
    const qint64 signedValue = qint64(value);
    return signedValue >= -32768 && signedValue <= 32767;
}

void setBit(quint8& byte, quint32 bit, bool on)
{
    byte = on ? quint8(byte | (1u << bit)) : quint8(byte & ~(1u << bit));
}

// Writes the low byte at the given index and the high byte after it, so the index must be at most
// 30.
void putLittle16(std::array<quint8, 32>& bytes, int at, quint16 value)
{
    bytes[size_t(at)] = quint8(value & 0xFF);
    bytes[size_t(at + 1)] = quint8(value >> 8);
}

bool succeed(QString* error)
{
    if (error)
        error->clear();
    return true;
}

} // namespace

// Edits a copy and assigns it back only after every check has passed, so a refused value leaves
// the caller's input as it was. The meaning of port depends on the field: a player, a device or a
// bit number.
bool applyTasInputValue(MovieInput& input, quint32 field, quint32 port, quint64 value, QString* error)
{
    MovieInput edited = input;
    if (field < 16) {
        switch (field) {
        case 0:
            if (port > 7 || value > 0xFFFF)
                return valueError(error);
            edited.buttons[port] = quint16(value);
            break;
        case 1:
        case 2: {
            if (port > 2 || !fitsSigned16(value))
                return valueError(error);
            // Field 1 is the low half of the device's low 32 bits and field 2 the high half.
            // Setting field 2 to -2 stores 0xFFFE in bits 16 to 31 and keeps all other bits. The
            // cast to quint16 drops the sign extension, which would otherwise spill into the
            // higher bits.
            const int shift = field == 1 ? 0 : 16;
            quint64& word = edited.devices[port];
            word = (word & ~(quint64(0xFFFF) << shift)) | (quint64(quint16(value)) << shift);
            break;
        }
        case 3:
            if (port > 2 || value > 1)
                return valueError(error);
            // Bit 32 sits just above the two 16-bit halves. The value is 0 or 1 here, so the shift
            // cannot touch another bit.
            edited.devices[port] = (edited.devices[port] & ~(quint64(1) << 32)) | (value << 32);
            break;
        case 4:
            if (value > 1)
                return valueError(error);
            edited.events = quint8(value);
            break;
        default:
            return valueError(error);
        }
        input = edited;
        return succeed(error);
    }

    auto& e = edited.extension;
    if (field == 16 && value > 1)
        return valueError(error);
    // Switching the extension off wipes all its bytes, so switching it on again starts from the
    // defaults below and not from the earlier values.
    if (field == 16 && value == 0) {
        e.fill(0);
        input = edited;
        return succeed(error);
    }
    // Writing any extension field to an input whose extension is off switches it on first, with
    // byte 1 at 255. Field 16 with value 1 needs nothing more than this, and leaves an extension
    // that is already on unchanged.
    if (e[0] == 0) {
        e[0] = 1;
        e[1] = 255;
    }
    switch (field) {
    case 16:
        break;
    case 17:
    case 33:
    case 34:
    case 35:
    case 36:
        if (value > 255)
            return valueError(error);
        // Field 17 goes to byte 1; fields 33 to 36 go to bytes 17 to 20.
        e[field == 17 ? 1 : size_t(field - 16)] = quint8(value);
        break;
    case 40:
    case 41:
        if (value > 1023)
            return valueError(error);
        // The maximum 1023 is stored as 0xFF, 0x03, in bytes 4 and 5 for field 40 or bytes 6 and 7
        // for field 41.
        putLittle16(e, field == 40 ? 4 : 6, quint16(value));
        break;
    case 42:
    case 43:
        if (!fitsSigned16(value))
            return valueError(error);
        putLittle16(e, field == 42 ? 12 : 14, quint16(value));
        break;
    case 44:
    case 45:
    case 47: {
        // For these fields port selects a bit: five bits in byte 2, four in byte 3 or three in
        // byte 16.
        const quint32 bits = field == 44 ? 5 : field == 45 ? 4 : 3;
        if (port >= bits || value > 1)
            return valueError(error);
        setBit(e[field == 44 ? 2 : field == 45 ? 3 : 16], port, value != 0);
        break;
    }
    case 46:
        if (port > 20 || value > 1)
            return valueError(error);
        // The 21 bits spread over bytes 8 to 10. Port 20, for example, is bit 4 of byte 10.
        setBit(e[8 + port / 8], port % 8, value != 0);
        break;
    default:
        return valueError(error);
    }
    // The range checks above look at one field; this one judges the finished input as a whole
    // before the caller sees it.
    if (!edited.isValid())
        return valueError(error);
    input = edited;
    return succeed(error);
}

// m_cache receives m_editor here once, and its later open() calls name no editor. Projects must
// therefore be imported or swapped into this same object.
TasController::TasController(CoreHost& coreHost, MovieSession& movieSession, const QString& moviesFolder)
    : m_coreHost(coreHost)
    , m_movieSession(movieSession)
    , m_editor(editorBudget, undoEntries)
    , m_cache(coreHost, movieSession, m_editor, cacheBudget, cacheInterval)
    , m_moviesFolder(moviesFolder)
    , m_clock([] { return qint64(vc::platform::monotonicNanoseconds()); })
{
    // With one thread, file tasks cannot overlap. The negative expiry keeps that thread alive
    // between tasks.
    m_filePool.setMaxThreadCount(1);
    m_filePool.setExpiryTimeout(-1);
}

// Ends playback and closes the cache before the editor it works with is emptied. A file task still
// running is waited for, so a save in progress is completed, but its result is dropped.
TasController::~TasController()
{
    stopPlayback();
    QString ignored;
    m_cache.close(&ignored, false);
    m_editor.clear();
    m_clipboard = {};
    m_projectPath.clear();
    m_dirty = false;
    m_filePool.waitForDone(-1);
    m_pending.reset();
}

void TasController::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

bool TasController::projectOpen() const
{
    return m_cache.status().open != 0;
}

// Call this for every change that a save should contain. File tasks remember the number, and a
// difference later shows that the project has moved on.
void TasController::bumpGeneration()
{
    ++m_generation;
    m_dirty = true;
}

// Also closes the edit group that recording over opened, so every way of stopping must come
// through here or end the group itself. It is called when nothing is playing as well.
void TasController::stopPlayback()
{
    m_playing = false;
    m_recordingOver = false;
    m_editor.endEditGroup();
}

// Expects the new project to be in m_editor already. If the cache cannot open it, the editor is
// emptied again so that no half-open project remains. A successful start marks the project dirty,
// which the caller must undo for one just loaded from its own file.
bool TasController::startProject(QString* error)
{
    const bool opened = m_cache.open(error);
    if (opened) {
        bumpGeneration();
        // Forgets the autosave of the previous project, and the first autosave of this one is due
        // a full interval from now.
        m_autosavedGeneration = 0;
        m_windowFirst = 0;
        m_nextAutosave = m_clock() + autosaveInterval;
    } else {
        m_editor.clear();
        m_projectPath.clear();
        m_dirty = false;
    }
    stopPlayback();
    return opened;
}

bool TasController::markEdited(QString* error)
{
    bumpGeneration();
    const TasCacheStatus status = m_cache.status();
    // A running seek keeps its goal instead of stopping where it has got to. If the goal was 900
    // and the edit cut the movie to 500 frames, the new target is 500.
    const quint64 target = std::min(m_editor.frameCount(), status.seeking ? status.targetFrame : status.currentFrame);
    return m_cache.seek(target, error);
}

// Checks what holds for whole groups of commands, then hands over to editCommand() or
// runCommand(). Kinds 0 to 3 pass without an open project; a negative or unknown kind is refused
// at the first check when none is open.
bool TasController::command(const TasCommand& command, QString* error)
{
    if (error)
        error->clear();
    const qint32 kind = command.kind;
    // Opening a project needs none open, whatever its number says.
    if ((kind < 0 || kind >= TasCommand::Seek) && kind != TasCommand::OpenProject && !projectOpen())
        return failText(error, "Нет активного редактора TAS.");
    // Play, Step and Seek stay available during a file task. Only commands that would edit or
    // start another save have to wait.
    if ((isEditingKind(kind) || isSaveKind(kind)) && fileTaskRunning())
        return failText(error, "Дождитесь завершения текущей операции с записью.");
    if (isEditingKind(kind)) {
        if (m_playing || m_recordingOver)
            stopPlayback();
        return editCommand(command, error);
    }
    return runCommand(command, error);
}

bool TasController::runCommand(const TasCommand& command, QString* error)
{
    switch (command.kind) {
    case TasCommand::NewProject:
        return newProject(error);
    case TasCommand::CloseProject:
        return close(error, false);
    // Only stores the request; viewState() builds the rows and returns the sequence number with
    // them. A count of 0 becomes 1 and 5000 becomes 512.
    case TasCommand::ViewWindow:
        m_windowFirst = command.frame;
        m_windowRows = quint32(std::clamp<quint64>(command.count, 1, kRowLimit));
        m_windowSequence = command.sequence;
        return true;
    case TasCommand::Seek:
        stopPlayback();
        return m_cache.seek(command.frame, error);
    case TasCommand::Stop:
        stopPlayback();
        return m_cache.settle(error);
    case TasCommand::Play:
    case TasCommand::RecordOver:
        return setPlayback(command, error);
    case TasCommand::Step: {
        stopPlayback();
        const quint64 current = m_cache.status().currentFrame;
        // The direction is the sign of value. Stepping back from frame 0 stays there, as the
        // unsigned subtraction would wrap, and stepping forward stops at the frame count.
        const quint64 target = qint64(command.value) < 0 ? (current == 0 ? 0 : current - 1)
                                                          : std::min(m_editor.frameCount(), current + 1);
        return m_cache.seek(target, error);
    }
    case TasCommand::ImportMovie:
    case TasCommand::OpenProject:
    case TasCommand::ExportMovie:
    case TasCommand::SaveProject:
    case TasCommand::Autosave:
        return startFileTask(command, error);
    default:
        return failText(error, "Неизвестная команда TAS.");
    }
}

// Cases that set done share the ending below, which calls markEdited() only if the editor's change
// generation moved. Cases that return by themselves either change no input or handle m_generation
// and the seek on their own.
bool TasController::editCommand(const TasCommand& command, QString* error)
{
    const quint64 before = m_editor.lastChange().generation;
    const MovieInput blank;
    bool done = false;
    switch (command.kind) {
    case TasCommand::BeginEditGroup:
        m_editor.beginEditGroup();
        return true;
    case TasCommand::EndEditGroup:
        m_editor.endEditGroup();
        return true;
    case TasCommand::SetButtons:
        done = m_editor.setButtons(command.frame, command.count, command.port, command.mask, command.value != 0,
                                   error);
        break;
    case TasCommand::SetInputField:
        done = setInputField(command, error);
        break;
    case TasCommand::InsertFrames:
        // Removing zero frames makes replaceFrames() a pure insertion, as in Paste. ClearInput
        // removes and inserts the same count, so later frames keep their numbers.
        done = m_editor.replaceFrames(command.frame, 0, {{blank, command.count}}, error);
        break;
    case TasCommand::DeleteFrames:
        done = m_editor.replaceFrames(command.frame, command.count, {}, error);
        break;
    case TasCommand::ClearInput:
        done = m_editor.replaceFrames(command.frame, command.count, {{blank, command.count}}, error);
        break;
    case TasCommand::Copy:
        return copyRange(command, error);
    case TasCommand::Paste:
        done = m_editor.replaceFrames(command.frame, 0, m_clipboard, error);
        break;
    case TasCommand::ShiftButtons:
        done = m_editor.shiftButtons(command.frame, command.count, qint64(command.value), command.port, command.mask,
                                     error);
        break;
    case TasCommand::Undo:
        done = m_editor.undo();
        break;
    case TasCommand::Redo:
        done = m_editor.redo();
        break;
    case TasCommand::SetMarker:
        done = m_editor.setMark(command.frame, command.text, error);
        break;
    case TasCommand::DeleteMarker:
        done = m_editor.deleteMark(command.frame, error);
        break;
    case TasCommand::NewVariant:
        // The variant is created at the current frame. The project needs saving afterwards, but no
        // seek is made.
        if (!m_editor.createVariant(command.text, m_cache.status().currentFrame, error))
            return false;
        bumpGeneration();
        return true;
    case TasCommand::SwitchVariant: {
        quint64 frame = 0;
        if (!m_editor.switchVariant(command.frame, frame, error))
            return false;
        bumpGeneration();
        // The editor now holds the other variant, which may be shorter, so the frame it handed
        // back is limited to the new length.
        return m_cache.seek(std::min(frame, m_editor.frameCount()), error);
    }
    case TasCommand::DeleteVariant:
        // Deleting nothing is not reported as an error; the project is then simply not marked as
        // changed.
        if (m_editor.deleteVariant(command.frame))
            bumpGeneration();
        return true;
    case TasCommand::RepeatRange:
        done = repeatRange(command, error);
        break;
    case TasCommand::Truncate: {
        const quint64 frames = m_editor.frameCount();
        // In a movie of 1000 frames, frame 600 removes 400. Frame 1200 gives a count of 0, where a
        // plain subtraction would wrap to a huge number.
        done = m_editor.replaceFrames(command.frame, frames - std::min(command.frame, frames), {}, error);
        break;
    }
    default:
        return failText(error, "Неизвестная команда TAS.");
    }
    // A false result without a message counts as success with nothing done. Undo and redo take no
    // error parameter, so this is how their false comes out.
    if (!done)
        return error ? error->isEmpty() : true;
    // An edit that left the input as it was must not mark the project dirty or cause a seek.
    if (m_editor.lastChange().generation == before)
        return true;
    return markEdited(error);
}

bool TasController::newProject(QString* error)
{
    // The session has to be idle because the start state is obtained by starting a recording in
    // it.
    if (projectOpen() || m_movieSession.mode != MovieSession::Idle || fileTaskRunning())
        return failText(error, "Сначала закройте текущий проект TAS.");
    // An in-memory recording of the running game gives the description and
    // the start state.
    MovieTape tape;
    QString message;
    // The steps depend on each other and stop at the first failure: record, take the tape out of
    // the session, then append 300 frames of blank input so the new project has something to edit.
    const bool made = m_movieSession.startRecording(QString(), message, false)
        && m_movieSession.detachRecording(tape, message) && tape.appendRun(MovieInput(), 300, message);
    if (!made)
        return fail(error, message);
    if (!m_editor.importTape(tape, error))
        return false;
    m_projectPath.clear();
    return startProject(error);
}

// A nonzero value starts and zero stops. Play with zero leaves m_recordingOver set, so a later
// Play resumes recording over in a new edit group; RecordOver with zero ends it.
bool TasController::setPlayback(const TasCommand& command, QString* error)
{
    const bool recordOver = command.kind == TasCommand::RecordOver;
    if (command.value != 0) {
        if (m_cache.status().seeking)
            return failText(error, "Дождитесь завершения перехода TAS.");
        if (recordOver) {
            if (fileTaskRunning())
                return failText(error, "Дождитесь завершения текущей операции с записью.");
            // Each of the eight low bits selects one player: mask 5, for example, records players
            // 0 and 2.
            if (command.mask < 1 || command.mask > 255)
                return failText(error, "Некорректный игрок TAS.");
            // Closes the edit group of an earlier recording before a new one is opened below.
            stopPlayback();
            m_recordingOver = true;
            m_playerMask = command.mask;
        }
        m_playing = true;
        // Frames recorded until playback stops belong to one edit group.
        if (m_recordingOver)
            m_editor.beginEditGroup();
        return true;
    }
    m_playing = false;
    if (recordOver)
        m_recordingOver = false;
    m_editor.endEditGroup();
    return m_cache.settle(error);
}

// Changes one field over a range and keeps the rest of each input. Values are applied to copies,
// so an invalid one is refused before the editor is touched.
bool TasController::setInputField(const TasCommand& command, QString* error)
{
    const quint32 field = command.field;
    if (command.count >= 2) {
        // Fields outside this list, such as 4 or 17, are accepted for a single frame only.
        static constexpr quint32 kRangeFields[] = {0, 1, 2, 3, 16, 36, 40, 41, 42, 43, 44, 45, 46, 47};
        if (std::find(std::begin(kRangeFields), std::end(kRangeFields), field) == std::end(kRangeFields))
            return failText(error, "Событие TAS редактируется только в одном кадре.");
    }
    if (field >= 16 && !(m_coreHost.gameLoaded && m_coreHost.picoProfile != 0))
        return valueError(error);
    if (command.count == 1) {
        MovieInput input;
        if (!m_editor.inputAt(command.frame, input))
            return failText(error, "Некорректный диапазон кадров TAS.");
        if (!applyTasInputValue(input, field, command.port, command.value, error))
            return false;
        return m_editor.setFrameInput(command.frame, input, error);
    }
    std::vector<TasInputRun> runs;
    if (!m_editor.copyFrames(command.frame, command.count, runs, error))
        return false;
    // A run holds one input for many equal frames, so the value is applied once per run instead of
    // once per frame.
    for (TasInputRun& run : runs) {
        if (!applyTasInputValue(run.input, field, command.port, command.value, error))
            return false;
    }
    return m_editor.replaceFrames(command.frame, command.count, runs, error);
}

bool TasController::copyRange(const TasCommand& command, QString* error)
{
    std::vector<TasInputRun> runs;
    if (!m_editor.copyFrames(command.frame, command.count, runs, error))
        return false;
    if (qint64(runs.size()) * kRunStorage > kClipboardLimit)
        return failText(error, "Буфер обмена TAS превышает 8 МиБ.");
    // Replaced only after both checks, so a failed copy keeps the earlier clipboard.
    m_clipboard = std::move(runs);
    return true;
}

bool TasController::repeatRange(const TasCommand& command, QString* error)
{
    const quint64 copies = command.value;
    // Dividing the limit avoids overflow in count times copies. With 10000 copies, a range may
    // have up to 100000 frames.
    if (copies < 1 || copies > kCopyLimit || command.count < 1 || command.count > kFrameLimit / copies)
        return failText(error, "Некорректный диапазон кадров TAS.");
    std::vector<TasInputRun> runs;
    if (!m_editor.copyFrames(command.frame, command.count, runs, error))
        return false;
    // The same division guards the number of runs, before memory is reserved for them.
    if (runs.size() > TasInputEditor::runLimit / copies)
        return failText(error, "Достигнут предел памяти ввода TAS.");
    std::vector<TasInputRun> repeated;
    repeated.reserve(runs.size() * copies);
    for (quint64 i = 0; i < copies; ++i)
        repeated.insert(repeated.end(), runs.begin(), runs.end());
    // The copies go right behind the original. Frames 100 to 109 with 3 copies insert 30 frames at
    // 110, so the passage then occurs four times.
    return m_editor.replaceFrames(command.frame + command.count, 0, repeated, error);
}

// Returns true only when the session has processed input for this frame. False with an empty error
// is normal: nothing is playing, a seek is running or the movie has ended. When recording over,
// live input is written to the editor first, so the frame is then played from the edited movie.
bool TasController::recordFrameInput(FrameInput& live, QString* error, MovieInput& applied)
{
    if (error)
        error->clear();
    if (!m_playing || m_cache.status().seeking)
        return false;
    const quint64 current = m_movieSession.currentFrame;
    if (m_recordingOver) {
        MovieInput input;
        // Beyond the last frame there is no stored input; the recording then starts from a blank
        // one and appends it instead of overwriting.
        const bool inside = m_editor.inputAt(current, input);
        // Players outside the mask keep what the movie already holds, which allows recording one
        // player over the others.
        for (quint32 player = 0; player < 8; ++player) {
            if (m_playerMask & (1u << player))
                input.buttons[player] = live.pads[player];
        }
        // Mask bits 0 to 2 also select the device of the same number, and the extension goes with
        // player 0.
        if (m_playerMask & 1) {
            input.devices[0] = live.devices[0];
            input.extension = live.pico;
        }
        if (m_playerMask & 2)
            input.devices[1] = live.devices[1];
        if (m_playerMask & 4)
            input.devices[2] = live.devices[2];
        const bool written = inside ? m_editor.setFrameInput(current, input, error)
                                    : m_editor.replaceFrames(current, 0, {{input, 1}}, error);
        if (!written || !markEdited(error)) {
            stopPlayback();
            return false;
        }
    }
    // A frame appended above already counts here, so recording over can continue past the old end,
    // while plain playback stops there.
    if (current < m_editor.frameCount()) {
        QString message;
        if (m_movieSession.processFrameInput(movieInputOf(live), message, &applied))
            return true;
        setError(error, message);
        stopPlayback();
        return false;
    }
    stopPlayback();
    return false;
}

// Call once after each played frame. The session's counter has to advance first, because the end
// test below reads it. Recording over is exempt, since its next frame may extend the movie.
void TasController::endFrame()
{
    m_movieSession.advanceFrame();
    m_cache.afterFrame();
    if (!m_recordingOver && m_movieSession.currentFrame >= m_editor.frameCount())
        stopPlayback();
}

// If the cache refuses to close, the project stays intact and only playback has stopped.
bool TasController::close(QString* error, bool unloadGame)
{
    stopPlayback();
    if (!m_cache.close(error, unloadGame))
        return false;
    m_editor.clear();
    m_clipboard = {};
    m_projectPath.clear();
    m_dirty = false;
    // The worker is not interrupted. Generation 0 makes collectFileTask() discard its result, so a
    // late file cannot affect a project that is already closed.
    if (m_pending)
        m_pending->generation = 0;
    return true;
}

// Meant to be called repeatedly; true means there is something new to show. While a seek is
// running it returns true each time and does one slice of the work.
bool TasController::poll(QString* error)
{
    if (error)
        error->clear();
    bool changed = collectFileTask(error);
    // An autosave is not started right after a file task that reported an error, so that message
    // is not replaced.
    if (!changed || (error && error->isEmpty())) {
        QString autosaveError;
        if (autosaveWhenDue(&autosaveError)) {
            changed = true;
        }
        if (!autosaveError.isEmpty())
            setError(error, autosaveError);
    }
    if (m_cache.status().seeking) {
        QString seekError;
        if (m_cache.advanceSeek(&seekError, kSeekSliceFrames, kSeekSliceMs) == TasSeekFailed) {
            stopPlayback();
            setError(error, seekError);
        }
        changed = true;
    }
    return changed;
}

// ---- File tasks ------------------------------------------------------------------

bool TasController::startFileTask(const TasCommand& command, QString* error)
{
    const qint32 kind = command.kind;
    std::shared_ptr<const TasInputEditor::Frozen> frozen;
    if (isOpenKind(kind)) {
        if (projectOpen() || m_movieSession.mode != MovieSession::Idle || fileTaskRunning())
            return failText(error, "Сначала закройте текущий проект TAS.");
    } else {
        // The snapshot is taken here, before the worker starts, so the worker never reads m_editor
        // while it is being edited.
        frozen = m_editor.freeze(m_cache.status().currentFrame);
    }
    const QString path = command.text;
    // A packaged_task can only be moved, while the pool takes a copyable function, hence the
    // shared pointer. The inner function captures its data by value and not the controller.
    auto task = std::make_shared<std::packaged_task<FileResult()>>([kind, path, frozen] {
        return isOpenKind(kind) ? runOpenTask(kind, path) : runSaveTask(kind, path, frozen);
    });
    PendingTask pending;
    pending.future = task->get_future();
    pending.kind = kind;
    pending.path = path;
    // Opening has no generation to compare, so 1 merely stands for a wanted result, as opposed to
    // the 0 set by close().
    pending.generation = isOpenKind(kind) ? 1 : m_generation;
    m_pending = std::move(pending);
    m_filePool.start([task] { (*task)(); });
    return true;
}

// Runs on the worker and loads into a tape or an editor of its own; applyFileResult() later moves
// the content into m_editor. A failed load leaves the editor pointer empty.
TasController::FileResult TasController::runOpenTask(int kind, const QString& path)
{
    FileResult result;
    if (kind == TasCommand::ImportMovie) {
        result.tape.load(path, result.error);
        return result;
    }
    result.editor = std::make_unique<TasInputEditor>(editorBudget, undoEntries);
    if (!result.editor->loadProject(path, result.frame, &result.error))
        result.editor.reset();
    return result;
}

namespace {

// Copies the previous autosave to path + ".bak" through an atomic save file.
bool backUp(const QString& path, QString* error)
{
    QFile old(path);
    QSaveFile backup(path + QStringLiteral(".bak"));
    if (!old.open(QIODevice::ReadOnly) || !backup.open(QIODevice::WriteOnly))
        return failText(error, "Не удалось сохранить резервную копию TAS.");
    const qint64 size = old.size();
    qint64 copied = 0;
    // Copies in blocks, so a large file is not held in memory: 150000 bytes take reads of 65536,
    // 65536 and 18928.
    while (copied < size) {
        const QByteArray block = old.read(kBackupBlock);
        // An empty read before the expected size is a failure; without this check the loop would
        // not end.
        if (block.isEmpty())
            return fail(error, old.errorString());
        if (backup.write(block) != block.size())
            return fail(error, backup.errorString());
        copied += block.size();
    }
    // QSaveFile replaces the old backup only on commit, so the earlier returns leave it as it was.
    if (!backup.commit())
        return fail(error, backup.errorString());
    return true;
}

} // namespace

TasController::FileResult TasController::runSaveTask(int kind, const QString& path,
                                                     const std::shared_ptr<const TasInputEditor::Frozen>& frozen)
{
    FileResult result;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        result.error = translateText(QStringLiteral("Не удалось создать папку проекта TAS."));
        return result;
    }
    if (kind == TasCommand::ExportMovie) {
        TasInputEditor::exportMovie(frozen, path, &result.error);
        return result;
    }
    // If the backup fails, the autosave is skipped, which leaves the previous autosave file in
    // place.
    if (kind == TasCommand::Autosave && QFileInfo::exists(path) && !backUp(path, &result.error))
        return result;
    TasInputEditor::saveProject(frozen, path, &result.error);
    return result;
}

// Never blocks: a wait of zero seconds only asks whether the worker has finished.
bool TasController::collectFileTask(QString* error)
{
    if (!m_pending || m_pending->future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    // Emptied before the result is applied, so the controller no longer counts the finished task
    // as pending.
    PendingTask task = std::move(*m_pending);
    m_pending.reset();
    FileResult result;
    try {
        // An exception thrown on the worker is stored in the future and thrown again here, where
        // it becomes an ordinary error text.
        result = task.future.get();
    } catch (const std::exception& exception) {
        result.error = QString::fromUtf8(exception.what());
    }
    if (task.generation == 0)
        return true;
    if (!result.error.isEmpty())
        return fail(error, result.error);
    return applyFileResult(task, result, error);
}

bool TasController::applyFileResult(PendingTask& task, FileResult& result, QString* error)
{
    switch (task.kind) {
    case TasCommand::ImportMovie:
        if (!m_editor.importTape(result.tape, error))
            return true;
        m_projectPath.clear();
        startProject(error);
        return true;
    case TasCommand::OpenProject:
        // The content is exchanged and the object stays, because m_cache keeps working with
        // m_editor.
        m_editor.swap(*result.editor);
        m_projectPath = task.path;
        if (!startProject(error))
            return true;
        // startProject() has just marked the project dirty, yet it matches the file it came from.
        m_dirty = false;
        m_cache.seek(std::min(result.frame, m_editor.frameCount()), error);
        return true;
    case TasCommand::SaveProject:
        m_projectPath = task.path;
        // Saving does not stop a recording that is already running. Frames recorded while the
        // worker writes raise m_generation, and the project then stays dirty.
        if (task.generation == m_generation)
            m_dirty = false;
        return true;
    case TasCommand::Autosave:
        // m_dirty stays set, as the user's own file is still out of date. The number only prevents
        // another autosave of the same state.
        m_autosavedGeneration = task.generation;
        return true;
    default:
        return true;
    }
}

// An open file "run.vctas" gives "run.autosave.vctas", the 6 being the length of the extension,
// and "run.dat" gives "run.dat.autosave.vctas". Without a project file the name comes from the
// game and the folder is m_moviesFolder.
QString TasController::autosavePath() const
{
    static const QString suffix = QStringLiteral(".autosave.vctas");
    if (!m_projectPath.isEmpty()) {
        if (m_projectPath.endsWith(QStringLiteral(".vctas"), Qt::CaseInsensitive))
            return m_projectPath.chopped(6) + suffix;
        return m_projectPath + suffix;
    }
    return QDir(m_moviesFolder).filePath(QFileInfo(m_coreHost.gamePath).completeBaseName() + suffix);
}

bool TasController::autosaveWhenDue(QString* error)
{
    if (!projectOpen() || fileTaskRunning() || !m_dirty || m_autosavedGeneration == m_generation
        || m_moviesFolder.isEmpty())
        return false;
    const qint64 now = m_clock();
    if (now < m_nextAutosave)
        return false;
    // Set before the attempt, so a failing autosave is tried again after an interval and not on
    // every poll.
    m_nextAutosave = now + autosaveInterval;
    TasCommand autosave;
    autosave.kind = TasCommand::Autosave;
    autosave.text = autosavePath();
    return command(autosave, error);
}

// Collects a snapshot for display without changing the controller. Input is included only for the
// requested window, which keeps the cost independent of the movie's length.
TasViewState TasController::viewState() const
{
    const TasCacheStatus status = m_cache.status();
    TasViewState state;
    state.projectOpen = status.open != 0;
    state.fileTaskRunning = fileTaskRunning();
    state.seeking = status.seeking != 0;
    state.playing = m_playing;
    state.recordingOver = m_recordingOver;
    state.dirty = m_dirty;
    state.canUndo = m_editor.canUndo();
    state.canRedo = m_editor.canRedo();
    state.clipboardFilled = !m_clipboard.empty();
    state.videoCurrent = status.videoCurrent != 0;
    state.frameCount = m_editor.frameCount();
    state.currentFrame = status.currentFrame;
    state.targetFrame = status.targetFrame;
    state.furthestFrame = status.furthestFrame;
    state.cacheBytes = status.bytesUsed;
    state.inputGeneration = m_editor.lastChange().generation;
    state.windowFirst = m_windowFirst;
    state.windowSequence = m_windowSequence;
    state.inputBytes = quint64(m_editor.memoryUsage());
    state.frameRate = m_movieSession.frameRate();
    state.ports = m_coreHost.portInputSnapshot(false);
    state.marks = m_editor.marks();
    state.variants = m_editor.variants();
    state.description = m_editor.description();
    state.projectPath = m_projectPath;
    state.gameName = QFileInfo(m_coreHost.gamePath).completeBaseName();
    if (m_windowFirst < state.frameCount) {
        // The window is cut at the end of the movie: 50 rows from frame 990 of 1000 give 10. A
        // window that starts beyond the end gives no rows.
        const quint64 rows = std::min<quint64>(m_windowRows, state.frameCount - m_windowFirst);
        state.rows.reserve(qsizetype(rows));
        MovieInput input;
        for (quint64 f = m_windowFirst; f < m_windowFirst + rows; ++f) {
            m_editor.inputAt(f, input);
            state.rows.append(input);
        }
    }
    return state;
}
