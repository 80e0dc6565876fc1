#pragma once

#include <QByteArray>
#include <QString>

class CoreHost;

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

    // Compact JSON of the movie's controller set-up.
    QByteArray controllerTopology() const;

    qint32 mode = Idle;
    quint64 currentFrame = 0;
    QString path;

private:
    CoreHost& m_coreHost;
    const QString m_dataDirectory;
};
