#pragma once

#include "recording/movie_tape.h"
#include "recording/tas_frame_cache.h"
#include "recording/tas_input_editor.h"
#include "recording/tas_view_state.h"

#include <QString>
#include <QThreadPool>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class CoreHost;
class MovieSession;
struct FrameInput;
struct MovieInput;
struct TasCommand;

// The back-end of the TAS editor on the emulation thread: it owns the project
// input, the frame cache, the clipboard and a one-thread pool for file work,
// and executes the editor window's commands.
class TasController {
public:
    TasController(CoreHost& coreHost, MovieSession& movieSession, const QString& moviesFolder);
    ~TasController();

    TasController(const TasController&) = delete;
    TasController& operator=(const TasController&) = delete;

    // Executes one editor command; false with a text when it was refused or
    // failed. File kinds start a background task and return at once.
    bool command(const TasCommand& command, QString* error);
    // Collects a finished file task, autosaves when due and runs a seek
    // slice; true when something changed.
    bool poll(QString* error);
    // The input of the next frame while a project is open: record-over
    // writes the live input into the project, playback reads it.
    bool recordFrameInput(FrameInput& live, QString* error, MovieInput& applied);
    void endFrame();
    // Closes the project; a running file task goes on but its result is
    // dropped. unloadGame is passed to the movie session.
    bool close(QString* error, bool unloadGame);
    TasViewState viewState() const;

    bool startProject(QString* error);
    bool markEdited(QString* error);
    void stopPlayback();

    bool projectOpen() const;
    bool fileTaskRunning() const { return m_pending.has_value(); }
    bool playing() const { return m_playing; }
    bool recordingOver() const { return m_recordingOver; }
    bool dirty() const { return m_dirty; }
    TasFrameCache& cache() { return m_cache; }
    const TasInputEditor& editor() const { return m_editor; }

    // The steady clock of the autosave, in nanoseconds (replaceable in tests).
    void setClock(std::function<qint64()> clock);

    static constexpr qint64 editorBudget = 100663296;
    static constexpr quint64 undoEntries = 256;
    static constexpr qint64 cacheBudget = 67108864;
    static constexpr quint64 cacheInterval = 60;
    static constexpr qint64 autosaveInterval = 120000000000;

private:
    struct FileResult {
        MovieTape tape;
        std::unique_ptr<TasInputEditor> editor;
        quint64 frame = 0;
        QString error;
    };
    struct PendingTask {
        std::future<FileResult> future;
        int kind = 0;
        QString path;
        quint64 generation = 0;
    };

    bool runCommand(const TasCommand& command, QString* error);
    bool editCommand(const TasCommand& command, QString* error);
    bool newProject(QString* error);
    bool startFileTask(const TasCommand& command, QString* error);
    bool setPlayback(const TasCommand& command, QString* error);
    bool setInputField(const TasCommand& command, QString* error);
    bool copyRange(const TasCommand& command, QString* error);
    bool repeatRange(const TasCommand& command, QString* error);
    bool collectFileTask(QString* error);
    bool applyFileResult(PendingTask& task, FileResult& result, QString* error);
    bool autosaveWhenDue(QString* error);
    QString autosavePath() const;
    void bumpGeneration();
    static FileResult runOpenTask(int kind, const QString& path);
    static FileResult runSaveTask(int kind, const QString& path,
                                  const std::shared_ptr<const TasInputEditor::Frozen>& frozen);

    CoreHost& m_coreHost;
    MovieSession& m_movieSession;
    TasInputEditor m_editor;
    TasFrameCache m_cache;
    std::vector<TasInputRun> m_clipboard;
    QThreadPool m_filePool;
    std::optional<PendingTask> m_pending;
    quint64 m_windowFirst = 0;
    quint32 m_windowRows = 128;
    quint64 m_windowSequence = 0;
    quint32 m_playerMask = 1;
    bool m_playing = false;
    bool m_recordingOver = false;
    bool m_dirty = false;
    QString m_projectPath;
    const QString m_moviesFolder;
    quint64 m_autosavedGeneration = 0;
    qint64 m_nextAutosave = 0;
    quint64 m_generation = 1;
    std::function<qint64()> m_clock;
};

// Writes value into one editable field of an input; false (with the value
// message) for a value, port or field outside the field table.
bool applyTasInputValue(MovieInput& input, quint32 field, quint32 port, quint64 value, QString* error);
