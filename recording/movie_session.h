#pragma once

#include "recording/movie_input.h"
#include "recording/movie_tape.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class CoreHost;
class TasInputEditor;

// The movie player and recorder of the emulation thread. It owns the active
// recording or playback; the session reads its mode before every command.
class MovieSession {
public:
    enum Mode : qint32 {
        Idle = 0,
        Recording = 1,
        Playing = 2,
        // Playback reached the last recorded frame.
        Finished = 3,
    };

    MovieSession(CoreHost& coreHost, const QString& dataDirectory);

    MovieSession(const MovieSession&) = delete;
    MovieSession& operator=(const MovieSession&) = delete;

    // writeNow false: the file is first written when the recording stops. An
    // empty path records into memory only.
    bool startRecording(const QString& path, QString& error, bool writeNow);
    bool openMovie(const QString& path, bool resume, QString& error);
    // Plays the tape, or records on from its continuation point; the tape is
    // moved in only on success.
    bool startTape(const QString& path, MovieTape& source, bool resume, QString& error);
    // Branches the played recording at the cursor and records on into a new file.
    bool recordFromHere(const QString& newPath, QString& error, bool writeNow);
    // A recording is written first; on failure it keeps running.
    bool stop(bool unloadGame, QString& error);
    // Hands the recording, cut at the cursor with its continuation point, to
    // target without writing it; only while recording.
    bool detachRecording(MovieTape& target, QString& error);
    // As detachRecording, but when the state at the cursor cannot be
    // captured the recording is handed over all the same, with the
    // continuation point it had, and captureError tells why.
    bool detachRecordingAsRecorded(MovieTape& target, QString& captureError);

    // Before every frame: the input of the frame (the live one, recorded, or
    // the movie's), applied to the console and copied to applied.
    bool processFrameInput(const MovieInput& live, QString& error, MovieInput* applied = nullptr);
    // After every frame that was run.
    void advanceFrame();

    // TAS playback: the input and the length come from the editor; false
    // without a message when the editor holds no project.
    bool attachTasEditor(TasInputEditor& editor, QString& error);
    // Loads a state the TAS frame cache kept and moves the cursor to its
    // frame; false without a message without an editor or beyond its end.
    bool restoreTasState(const QByteArray& state, quint64 frame, QString& error, bool allowMissingDigest);
    bool hasTasEditor() const { return editor != nullptr; }

    // The editor's frame count while one is attached, else the tape's.
    quint64 frameCount() const;
    double frameRate() const;
    // Compact JSON of the movie's controller set-up; empty when idle.
    QByteArray controllerTopology() const;

    // Rewind and rollback history: the undigested state and the cursor.
    QByteArray captureStateBlob();
    bool applyStateBlob(const QByteArray& blob, QString& error);
    bool restoreStateBlob(const QByteArray& blob, QString& error);
    bool restoreCheckpoint(const QByteArray& state, const QByteArray& checkpoint, QString& error);
    // The movie part of a temporary save: state, checkpoint and the state's
    // length as a big-endian u32.
    QByteArray checkpointState(QString& error, qint64 byteBudget);
    bool restoreCheckpointState(const QByteArray& bytes, QString& error);

    // The movie's own save states ("VCMSLOT1"): the core state, the tape's
    // checkpoint at the cursor and a preview. Each recording (UUID) has its
    // own slots 0..9 under "states/movies/<base>_<uuid>/".
    bool saveSlot(int slot, QString* error);
    bool saveToFile(const QString& path, QString* error);
    bool writeSlotFile(const QString& path, QString* error, bool slotMode);
    // preview and aspect take the saved picture; notFound tells that the
    // file does not exist.
    bool loadSlot(int slot, QImage* preview, double* aspect, bool* notFound, QString* error);
    bool loadFromFile(const QString& path, QImage* preview, double* aspect, bool* notFound, QString* error);
    QString slotPath(int slot) const;
    // Slots 0..9 of the movie that hold a state.
    quint32 occupiedSlots() const;

    qint32 mode = Idle;
    quint64 currentFrame = 0;
    QString moviePath;
    MovieTape tape;
    // The movie file has not been written yet: stop creates it and never
    // replaces an existing file.
    bool createNew = false;
    // Set during TAS playback; not owned.
    TasInputEditor* editor = nullptr;
    // Left by the last start when the movie was made with another core or
    // settings; empty when none.
    QString compatibilityWarning;

private:
    bool refuseUnlessIdleWithGame(QString& error) const;
    bool storeContinuation(QString& error);
    void handOverRecording(MovieTape& target);
    void endMovie();
    void settleAt(quint64 frame);
    bool wrapScriptState(QByteArray& state) const;

    CoreHost& m_coreHost;
    const QString m_dataDirectory;
};

// Sets the core host's frame and time counters to what a run from the last
// soft reset before frame took.
void restoreCoreTiming(CoreHost& coreHost, const MovieTape& tape, quint64 frame);
