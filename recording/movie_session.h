#pragma once

#include "recording/movie_input.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class CoreHost;
struct FrameInput;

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

    // Ends a recording or playback and restores the options the movie
    // imposed; with unloadGameFirst the game is closed before. False with a
    // text when the movie could not be ended; it then stays active.
    bool stop(bool unloadGameFirst, QString* error);

    // Decides the input of the next frame: a recording keeps the live
    // input, a playback replaces it from the movie. The input used is
    // applied to the console and written into record. False when no input
    // can be supplied (with a text when one applies).
    bool processFrameInput(FrameInput& input, QString* error, MovieInput& record);
    // Moves the current frame on after a recorded or played frame.
    void advanceFrame();

    // Compact JSON of the movie's controller set-up.
    QByteArray controllerTopology() const;

    // The movie's own save states, which keep its position with the state.
    // Movie files and their slots are not built yet: each fails with a text.
    bool saveSlot(int slot, QString* error);
    bool saveToFile(const QString& path, QString* error);
    // preview and aspect take the saved picture; restarted tells whether the
    // movie had to start over.
    bool loadSlot(int slot, QImage* preview, double* aspect, bool* restarted, QString* error);
    bool loadFromFile(const QString& path, QImage* preview, double* aspect, bool* restarted, QString* error);
    // Slots 0..9 of the movie that hold a state.
    quint32 occupiedSlots() const;
    // The movie's length in frames and its frame rate (the core's).
    quint64 frameCount() const;
    double frameRate() const;

    qint32 mode = Idle;
    quint64 currentFrame = 0;
    QString path;
    // Left by the last start when the movie was made with another core or
    // settings; empty when none.
    QString compatibilityWarning;

private:
    CoreHost& m_coreHost;
    const QString m_dataDirectory;
};
