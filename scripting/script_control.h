#pragma once

#include <QByteArray>

#include <memory>

// One machine action a running script asked for, queued by the script host
// and carried out by the session after the script's call has returned.
struct ScriptControl {
    enum Kind : qint32 {
        Pause = 0,
        Reset = 1,
        RestoreSave = 2,
        FrameAdvance = 3,
        MemoryWrite = 4,
        RegisterWrite = 5,
        MovieAction = 6,
    };

    qint32 kind = Pause;
    quint64 scriptId = 0;
    // The serial of the requesting script instance; 0 for a control the
    // session builds itself.
    quint64 serial = 0;
    // Pause: true pauses, false resumes. Reset: true for a hard reset.
    bool flag = false;
    // Restore: the temporary save.
    std::shared_ptr<const QByteArray> payload;
    quint32 console = 0;
    // Memory write: the domain id; register write: the CPU id.
    quint32 target = 0;
    quint32 offset = 0;
    quint32 value = 0;
    // Memory write: the bytes; movie action: the movie file name.
    QByteArray data;
    QByteArray registerName;
    quint64 requestGeneration = 0;
    qint32 movieAction = 4;
};
